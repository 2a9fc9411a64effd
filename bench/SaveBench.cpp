// The cost of saving safely, on a small settings file (64 keys, about 4 KB) in a folder of the
// build tree: the lock alone (follow the links, open, flock, check the path), a flush in each
// mode (default; merging on while the file is unchanged; merging on after another storage wrote
// the file, which re-reads and merges), and a flush in a folder that holds 1,000 other files,
// which the search for dead writers' temporaries reads. Every flush forces the file and its
// folder to the disk, which is most of its time. And what recording the changes for a merge adds
// to a write.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchData.h"
#include "arbel/ArbelMerge.h"
#include "arbel/rtl/Strings.h"

namespace arbel::bench {
namespace {

constexpr int SmallFileKeys = 64;

// A fresh folder with the small settings file in it, and others files beside it.
std::string SmallFile(const std::string& name, int others) {
  const std::filesystem::path folder = std::filesystem::path(DataFolder()) / ("save-" + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (int i = 0; i < others; ++i) {
    std::FILE* other = std::fopen((folder / ("other" + std::to_string(i))).c_str(), "w");
    if (other) std::fclose(other);
  }
  const std::string file = (folder / "settings.xml").string();
  IArbelPtr storage = OpenStorage(file);
  for (int i = 0; i < SmallFileKeys; ++i) {
    storage->WriteInteger(AnsiToWide("\\Window\\Key" + std::to_string(i)), i, false);
  }
  storage->Flush();
  return file;
}

void Merging(const IArbelPtr& storage, bool on) {
  void* merge = nullptr;
  if (storage->QueryInterface(IID_IArbelMerge, &merge) != S_OK) {
    throw std::runtime_error("the storage offers no merging");
  }
  IArbelMergePtr::Adopt(static_cast<IArbelMerge*>(merge))->SetMerging(on);
}

void Lock(benchmark::State& state) {
  const std::string file = SmallFile("lock", 0);
  for (auto _ : state) test::TakeAndReleaseLock(file);
}

void Flush(benchmark::State& state, bool merging, int others) {
  const std::string file = SmallFile("flush", others);
  IArbelPtr storage = OpenStorage(file);
  Merging(storage, merging);
  std::int32_t value = 0;
  for (auto _ : state) {
    storage->WriteInteger(u"\\Window\\Key0", value++, false);
    storage->Flush();
  }
}

// Another storage writes the file before each flush (not timed), so each flush merges.
void FlushMergingChanged(benchmark::State& state) {
  const std::string file = SmallFile("merge", 0);
  IArbelPtr storage = OpenStorage(file);
  IArbelPtr other = OpenStorage(file);
  Merging(storage, true);
  Merging(other, true);
  std::int32_t value = 0;
  for (auto _ : state) {
    state.PauseTiming();
    other->WriteInteger(u"\\Window\\Other", value, false);
    other->Flush();
    state.ResumeTiming();
    storage->WriteInteger(u"\\Window\\Key0", value++, false);
    storage->Flush();
  }
}

// The record of changes that a merge needs, measured as the difference between writes to a
// storage on a file (recorded) and to one in memory (never merges, so records nothing): integers
// written over and over to 10,000 existing keys two levels down.
void WriteRecorded(benchmark::State& state, bool onFile) {
  constexpr int Keys = 10'000;
  const std::string file = onFile ? SmallFile("track", 0) : std::string();
  IArbelPtr storage = OpenStorage(file);
  std::vector<WideString> paths;
  for (int i = 0; i < Keys; ++i) {
    paths.push_back(AnsiToWide("\\Group" + std::to_string(i % 100) + "\\Key" + std::to_string(i)));
    storage->WriteInteger(paths.back(), 0, false);
  }
  storage->Flush();
  std::size_t i = 0;
  for (auto _ : state) {
    storage->WriteInteger(paths[i], static_cast<std::int32_t>(i), false);
    i = i + 1 == paths.size() ? 0 : i + 1;
  }
}

const bool Registered = [] {
  benchmark::RegisterBenchmark("Save/Lock", Lock);
  benchmark::RegisterBenchmark("Save/Flush/Default",
                               [](benchmark::State& s) { Flush(s, false, 0); });
  benchmark::RegisterBenchmark("Save/Flush/MergingUnchanged",
                               [](benchmark::State& s) { Flush(s, true, 0); });
  benchmark::RegisterBenchmark("Save/Flush/MergingChanged", FlushMergingChanged);
  benchmark::RegisterBenchmark("Save/Flush/Default1000Others",
                               [](benchmark::State& s) { Flush(s, false, 1000); });
  benchmark::RegisterBenchmark("Save/WriteInteger/InMemory",
                               [](benchmark::State& s) { WriteRecorded(s, false); });
  benchmark::RegisterBenchmark("Save/WriteInteger/OnFile",
                               [](benchmark::State& s) { WriteRecorded(s, true); });
  return true;
}();

}  // namespace
}  // namespace arbel::bench
