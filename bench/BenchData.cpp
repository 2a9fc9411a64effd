// The generator of the benchmark files: a tree of sections, groups, entries and leaves written
// through the storage in a shuffled order (so the flush has a real sort to do), with value texts
// of every common kind. Random choices come from a 64-bit Mersenne Twister with a fixed seed,
// whose output the C++ standard fixes, so every machine makes the same file.
#include "BenchData.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>

#include "arbel/rtl/Strings.h"

namespace arbel::bench {

namespace {

// Each generator starts from this number, some with a depth or a kind added. A new value changes
// the generated files, but files already in the data folder stay as they are until they are made
// again with --force.
constexpr std::uint64_t Seed = 0x5e771495u;

constexpr const char* Words[] = {
    "Window",  "Editor",   "Recent", "Toolbar", "Plugin",  "Project", "Search", "Theme",
    "Network", "Account",  "Print",  "Export",  "Import",  "Layout",  "Font",   "Color",
    "History", "Bookmark", "Cache",  "Session", "Profile", "Sync",    "Update", "Language",
    "Startup", "Panel",    "Dialog", "Filter",  "Column",  "View",    "Grid",   "Shortcut"};
constexpr int WordCount = sizeof(Words) / sizeof(Words[0]);

// Leaf 0 is the one that WriteEntry always fills with an integer and SamplePaths reads. The array
// takes its length from LeavesPerEntry, so raising that without adding names leaves null pointers
// for LeafName.
constexpr const char* LeafNames[LeavesPerEntry] = {"Value",   "Left",    "Top",  "Width",  "Height",
                                                   "Caption", "Visible", "Data", "Enabled"};

// Some entries hold &, < or quotes, so that the file's writer has markup characters to escape.
constexpr const char* TextWords[] = {"alpha", "beta",    "gamma", "delta", "file", "C:/Users/me",
                                     "a&b",   "x < y",   "\"q\"", "main",  "docs", "report.pdf",
                                     "2026",  "release", "draft", "final"};
constexpr int TextWordCount = sizeof(TextWords) / sizeof(TextWords[0]);

class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : FEngine(seed) {}
  // A number in 0..n-1 (n > 0); the modulo bias is irrelevant here, the sequence is what counts.
  int Below(int n) { return static_cast<int>(FEngine() % static_cast<std::uint64_t>(n)); }
  std::uint64_t Next() { return FEngine(); }
  template <typename T>
  void Shuffle(std::vector<T>& items) {
    // A Fisher-Yates shuffle from the end: each step swaps the last open place with one of the i
    // places still open, itself included. The algorithm is written out because std::shuffle leaves
    // its use of the engine to each library.
    for (std::size_t i = items.size(); i > 1; --i) {
      std::swap(items[i - 1], items[static_cast<std::size_t>(Below(static_cast<int>(i)))]);
    }
  }

 private:
  std::mt19937_64 FEngine;
};

std::vector<int> ShuffledIndexes(int count, TRandom& random) {
  std::vector<int> indexes(static_cast<std::size_t>(count));
  std::iota(indexes.begin(), indexes.end(), 0);
  random.Shuffle(indexes);
  return indexes;
}

AnsiString RandomText(TRandom& random) {
  AnsiString text;
  const int words = 1 + random.Below(5);
  for (int i = 0; i < words; ++i) {
    if (i > 0) text += ' ';
    text += TextWords[random.Below(TextWordCount)];
  }
  return text;
}

// One leaf value of a kind chosen at random, written as the typed write makes it.
void WriteLeaf(IArbel& storage, const WideString& path, TRandom& random) {
  // The kinds draw different counts of random numbers, so changing one kind changes every value
  // drawn after it.
  switch (random.Below(8)) {
    case 0:
      storage.WriteInteger(path, random.Below(1000000) - 500000, false);
      break;
    case 1:
      storage.WriteFloat(path, static_cast<double>(random.Below(10000000)) / 1000.0, false);
      break;
    case 2:
      storage.WriteBool(path, random.Below(2) == 1, false);
      break;
    case 3:
      // Whole days from 40000 to 49999 plus a whole number of seconds as a fraction of a day:
      // 43200 seconds add 0.5.
      storage.WriteDateTime(path, 40000.0 + random.Below(10000) + random.Below(86400) / 86400.0,
                            false);
      break;
    case 4:
      storage.WriteColor(path, static_cast<TColor>(random.Next() & 0xFFFFFF), false);
      break;
    case 5:
      storage.WriteString(path, RandomText(random), false);
      break;
    case 6: {
      std::uint8_t bytes[48];
      // Below(41) gives 0 to 40, so the size runs from 8 to 48 and at most fills the array
      // exactly.
      const int size = 8 + random.Below(41);
      for (int i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(random.Next());
      storage.WriteBuffer(path, bytes, size, false);
      break;
    }
    default:
      // Braced initialisers are evaluated from left to right, which fixes the order of the four
      // draws.
      storage.WriteRect(
          path,
          TRect{random.Below(2000), random.Below(2000), random.Below(4000), random.Below(4000)},
          false);
  }
}

// Joins the names without a leading backslash, as in "EditorItem0\Value", so the path is taken
// from the current key that WriteSection opened.
WideString Relative(std::initializer_list<const std::string*> names) {
  UTF8String path;
  for (const std::string* name : names) {
    if (!path.empty()) path += '\\';
    path += *name;
  }
  return Utf8ToWide(path);
}

// Needs the group to be the current key. The entry's own number packs its place in decimal digits:
// section 12, group 3, entry 7 gives 120307. Group and entry stay below 30, so their two digits
// never run into each other.
void WriteEntry(IArbel& storage, int section, int group, int entry, TRandom& random) {
  const std::string entryName = EntryName(entry);
  storage.WriteInteger(Relative({&entryName}), section * 10000 + group * 100 + entry, false);
  for (int leaf : ShuffledIndexes(LeavesPerEntry, random)) {
    const std::string leafName = LeafName(leaf);
    const WideString path = Relative({&entryName, &leafName});
    // The first leaf must be a number that is not negative, because Verify reads it at depth 4 and
    // takes anything below 0 as a failure. WriteLeaf could make it a text or a negative integer.
    if (leaf == 0) {
      storage.WriteInteger(path, random.Below(100000), false);
    } else {
      WriteLeaf(storage, path, random);
    }
  }
}

void WriteSection(IArbel& storage, int section, TRandom& random) {
  const WideString sectionPath = ToStoragePath({SectionName(section)});
  storage.WriteInteger(sectionPath, section, false);
  for (int group : ShuffledIndexes(GroupsPerSection, random)) {
    // The absolute path makes each group independent of the one opened before it. The empty path
    // in the next write means the group's own slot.
    storage.OpenKey(ToStoragePath({SectionName(section), GroupName(group)}), true);
    storage.WriteInteger(u"", group, false);
    for (int entry : ShuffledIndexes(EntriesPerGroup, random)) {
      WriteEntry(storage, section, group, entry, random);
    }
  }
}

// Every sampled key of every depth holds an integer; the number of sections is right.
void Verify(const std::string& fileName, int sections) {
  IArbelPtr storage = OpenStorage(fileName);
  if (storage->GetSubKeyCount(u"\\") != sections) {
    throw std::runtime_error("generated file has the wrong number of sections: " + fileName);
  }
  for (int depth = 1; depth <= 4; ++depth) {
    // For the same sections and depth, these are the first 64 paths of any longer sample, so the
    // check covers keys that the benchmarks read.
    for (const TKeyPath& path : SamplePaths(sections, depth, 64)) {
      // The numbers written at sampled keys are 0 or more, so the default of -1 can only mean a
      // missing or unreadable value.
      if (storage->ReadInteger(ToStoragePath(path), -1) < 0) {
        throw std::runtime_error("generated file does not read back: " + fileName);
      }
    }
  }
}

}  // namespace

std::string DataFolder() {
  const char* folder = std::getenv("ARBEL_BENCH_DATA");
  // A variable that is set but empty counts as unset.
  return folder && *folder ? folder : "bench-data";
}

std::string DataFilePath(const TDataFile& file) {
  const char* prefix = file.Kind == TDataKind::Settings ? "/settings-" : "/";
  return DataFolder() + prefix + file.Label + ".xml";
}

// Relies on DataFiles being listed in ascending size.
const TDataFile& LargestFile() { return DataFiles[std::size(DataFiles) - 1]; }

std::string SectionName(int section) {
  // The multiplier is odd and there are 32 words, so 32 sections in a row use each word once, out
  // of alphabetical order. Section 0 is "Toolbar0" and section 1 is "Print1"; the number keeps
  // names unique once the words repeat.
  return std::string(Words[(section * 7 + 3) % WordCount]) + std::to_string(section);
}

std::string GroupName(int group) {
  return std::string(Words[(group * 11 + 5) % WordCount]) + std::to_string(group);
}

std::string EntryName(int entry) {
  return std::string(Words[(entry * 13 + 1) % WordCount]) + "Item" + std::to_string(entry);
}

std::string LeafName(int leaf) { return LeafNames[leaf]; }

// Needs sections above 0. Adding the depth to the seed gives each depth its own sequence. Paths
// may repeat: at depth 1 a file of one section yields the same path every time.
std::vector<TKeyPath> SamplePaths(int sections, int depth, int count) {
  TRandom random(Seed + static_cast<std::uint64_t>(depth));
  std::vector<TKeyPath> paths;
  paths.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    TKeyPath path{SectionName(random.Below(sections))};
    if (depth >= 2) path.push_back(GroupName(random.Below(GroupsPerSection)));
    if (depth >= 3) path.push_back(EntryName(random.Below(EntriesPerGroup)));
    if (depth >= 4) path.push_back(LeafName(0));
    paths.push_back(std::move(path));
  }
  return paths;
}

WideString ToStoragePath(const TKeyPath& path) {
  UTF8String text;
  for (const std::string& name : path) {
    text += '\\';
    text += name;
  }
  return Utf8ToWide(text);
}

void GenerateSettingsFile(const std::string& fileName, int sections) {
  {
    // The inner scope releases the storage before Verify opens the same file, so the check reads
    // what was written to disk.
    TRandom random(Seed);
    IArbelPtr storage = OpenStorage(fileName);
    for (int section : ShuffledIndexes(sections, random)) WriteSection(*storage, section, random);
    storage->Flush();
  }
  Verify(fileName, sections);
}

void GenerateSmallFile(const std::string& fileName) {
  TRandom random(Seed);
  IArbelPtr storage = OpenStorage(fileName);
  for (int i = 0; i < SmallFileKeys; ++i) {
    storage->WriteInteger(AnsiToWide("\\Window\\Key" + std::to_string(i)), i, false);
  }
  // Unlike in WriteEntry, leaf 0 gets a random kind here too; this file is not passed to Verify.
  for (int i = 0; i < 8; ++i) {
    WriteLeaf(*storage, AnsiToWide("\\Recent\\" + LeafName(i)), random);
  }
  storage->Flush();
}

namespace {

// A text of 1 to 5 letters.
std::string Word(TRandom& random) {
  std::string word;
  const int letters = 1 + random.Below(5);
  for (int i = 0; i < letters; ++i) word += static_cast<char>('a' + random.Below(26));
  return word;
}

void WriteFlatBody(std::string& text, std::size_t size, TRandom& random) {
  // The size is tested before each item and counts the XML declaration already in the text, so the
  // body passes the limit by less than one item. Word makes only letters, so nothing needs
  // escaping.
  for (std::uint64_t id = 0; text.size() < size; ++id) {
    text += "  <item id=\"" + std::to_string(id) + "\" name=\"" + Word(random) + "\" value=\"" +
            Word(random) + "\"/>\r\n";
  }
}

// Groups of 10 sections of 10 entries.
void WriteDeepBody(std::string& text, std::size_t size, TRandom& random) {
  // The size is tested only between groups, so the last group is always complete.
  for (int group = 0; text.size() < size; ++group) {
    text += "  <group id=\"" + std::to_string(group) + "\">\r\n";
    for (int section = 0; section < 10; ++section) {
      text += "    <section name=\"" + Word(random) + "\">\r\n";
      for (int entry = 0; entry < 10; ++entry) {
        text += "      <entry key=\"" + std::to_string(entry) + "\">" + Word(random) + " " +
                Word(random) + "</entry>\r\n";
      }
      text += "    </section>\r\n";
    }
    text += "  </group>\r\n";
  }
}

}  // namespace

void GenerateForeignFile(const std::string& fileName, const TDataFile& file) {
  // The sequence depends on the kind but not the size, so the elements of a smaller file are also
  // the first ones of a larger file of that kind.
  TRandom random(Seed + static_cast<std::uint64_t>(file.Kind));
  const std::size_t size = static_cast<std::size_t>(file.Sections) * 1000000;
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<data>\r\n";
  text.reserve(size + 4096);
  if (file.Kind == TDataKind::Flat) {
    WriteFlatBody(text, size, random);
  } else {
    WriteDeepBody(text, size, random);
  }
  text += "</data>\r\n";
  // Binary mode keeps the "\r\n" line ends as they are on every platform.
  std::FILE* out = std::fopen(fileName.c_str(), "wb");
  const bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Buffered bytes may fail only on closing, so the result of fclose counts too. Closing comes
  // before the test of written, so a short write does not leave the file open.
  if (out && std::fclose(out) != 0) throw std::runtime_error("cannot write " + fileName);
  if (!written) throw std::runtime_error("cannot write " + fileName);
}

void GenerateFile(const TDataFile& file) {
  const std::string path = DataFilePath(file);
  // The kind is tested first because Sections means megabytes for foreign files. Among settings
  // files, 0 sections marks the small one.
  if (file.Kind != TDataKind::Settings) {
    GenerateForeignFile(path, file);
  } else if (file.Sections == 0) {
    GenerateSmallFile(path);
  } else {
    GenerateSettingsFile(path, file.Sections);
  }
}

}  // namespace arbel::bench
