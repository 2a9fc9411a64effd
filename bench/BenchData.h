// The settings files the benchmarks run on, and the paths they read. A file of S sections is made
// by the storage itself (keys written through IArbel, then flushed), so it has the storage's own
// layout: every key holds one value slot, and the slots hold the mixed texts the typed writes
// make (integers, floats, Booleans, dates, colours, strings with markup characters, binary values
// and rectangles). A section is about 1 MB: 30 groups of 30 entries of 9 leaves. The section,
// group, entry and first leaf slots always hold integers, so ReadInteger finds a number at every
// depth. Everything comes from one generator with a fixed seed: the same S gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arbel/Arbel.h"
#include "support/Storage.h"

namespace arbel::bench {

// A storage object on the file (in memory when the name is empty), held by the smart pointer:
// the testing library's.
using test::OpenStorage;

inline constexpr int GroupsPerSection = 30;
inline constexpr int EntriesPerGroup = 30;
inline constexpr int LeavesPerEntry = 9;

// What a generated file holds: the storage's settings, or the XML of other programs, as a
// benchmark of XML libraries has it: a flat list of elements with three attributes each (about
// 46 bytes an element), or a tree three levels deep of elements with an attribute, whose leaves
// hold a text.
enum class TDataKind { Settings, Flat, Deep };

// The generated files: about 1, 10 and 100 MB.
struct TDataFile {
  const char* Label;  // "1MB", "10MB", "100MB"; "flat-1MB", "deep-1MB" ...
  int Sections;       // megabytes, for the foreign files
  TDataKind Kind = TDataKind::Settings;
};
inline constexpr TDataFile DataFiles[] = {{"1MB", 1}, {"10MB", 10}, {"100MB", 100}};
inline constexpr TDataFile ForeignFiles[] = {
    {"flat-1MB", 1, TDataKind::Flat},     {"flat-10MB", 10, TDataKind::Flat},
    {"flat-100MB", 100, TDataKind::Flat}, {"deep-1MB", 1, TDataKind::Deep},
    {"deep-10MB", 10, TDataKind::Deep},   {"deep-100MB", 100, TDataKind::Deep}};
// A small settings file (about 5 KB): what most programs keep.
inline constexpr TDataFile SmallFile = {"5KB", 0};
inline constexpr int SmallFileKeys = 80;

// The folder of the generated files: $ARBEL_BENCH_DATA, else "bench-data" in the working folder.
std::string DataFolder();
// The path of a generated file in the data folder.
std::string DataFilePath(const TDataFile& file);
// The largest file, on which the access benchmarks run.
const TDataFile& LargestFile();

// The key names of each level, fixed by the seed: index i of a level gives the same name in
// every file.
std::string SectionName(int section);
std::string GroupName(int group);
std::string EntryName(int entry);
std::string LeafName(int leaf);

// The held names of a path from the root, one per level (1 to 4 names).
using TKeyPath = std::vector<std::string>;
// Key paths of the given depth spread over a file of the given sections, fixed by the seed.
std::vector<TKeyPath> SamplePaths(int sections, int depth, int count);
// "\A\B\C" as the storage's paths are written.
WideString ToStoragePath(const TKeyPath& path);

// Writes the settings file of the given number of sections with the storage and flushes it;
// then opens it again and checks that the sampled keys read back. Throws std::runtime_error
// when they do not.
void GenerateSettingsFile(const std::string& fileName, int sections);
// Writes the small settings file: SmallFileKeys keys \Window\KeyN holding N, with a few more
// values beside them.
void GenerateSmallFile(const std::string& fileName);
// Writes a foreign file of the kind and size. Throws std::runtime_error when it cannot.
void GenerateForeignFile(const std::string& fileName, const TDataFile& file);
// The generation of any of the files above.
void GenerateFile(const TDataFile& file);

}  // namespace arbel::bench
