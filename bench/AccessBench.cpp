// Reads and writes by path in the largest file, the storage beside Boost.PropertyTree's get<int>
// and put and a pugixml walk over the siblings of each level. Every benchmark cycles through the
// same 1024 sampled paths of its depth, spread over the whole file, so that no single key stays
// in the cache. The trees are loaded once and shared; the storage is never released, because
// its release would flush the benchmark's writes into the data file.
//
// Random reads of keys three levels deep in each file, 65536 sampled paths, beside the memory's
// limit for them: three dependent loads at random over memory as large as the storage's tree,
// what a read of three levels costs at the least when each level is a cache line to wait for.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <memory>
#include <numeric>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "BenchData.h"
#include "Peers.h"

namespace arbel::bench {

namespace {

constexpr int SampleCount = 1024;
constexpr int RandomSampleCount = 65536;

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A storage opened on a file for the rest of the process, and the heap its opening took.
struct TOpened {
  IArbel* Storage;
  std::size_t HeapBytes;
};

const TOpened& Opened(const TDataFile& file) {
  static std::map<std::string, TOpened> opened;
  const auto found = opened.find(file.Label);
  if (found != opened.end()) return found->second;
  const std::size_t before = HeapInUse();
  IArbelPtr storage = OpenStorage(DataFilePath(file));
  const std::size_t heap = HeapInUse() - before;
  IArbel* kept = storage.Get();
  kept->AddRef();  // deliberately never released
  return opened.emplace(file.Label, TOpened{kept, heap}).first->second;
}

IArbel& LargeStorage() { return *Opened(LargestFile()).Storage; }

const pugi::xml_document& LargePugiDocument() {
  static const std::unique_ptr<pugi::xml_document> document = PugiLoad(DataFilePath(LargestFile()));
  return *document;
}

const TBoostTreePtr& LargeBoostTree() {
  static const TBoostTreePtr tree = BoostLoad(DataFilePath(LargestFile()));
  return tree;
}

const std::vector<TKeyPath>& Samples(int depth) {
  static std::vector<TKeyPath> samples[5];
  std::vector<TKeyPath>& paths = samples[depth];
  if (paths.empty()) paths = SamplePaths(LargestFile().Sections, depth, SampleCount);
  return paths;
}

std::vector<WideString> StoragePaths(int depth) {
  std::vector<WideString> paths;
  for (const TKeyPath& path : Samples(depth)) paths.push_back(ToStoragePath(path));
  return paths;
}

template <typename TStep>
void CyclePaths(benchmark::State& state, std::size_t count, TStep step) {
  std::size_t i = 0;
  for (auto _ : state) {
    step(i);
    i = (i + 1) % count;
  }
  state.SetItemsProcessed(state.iterations());
}

void ReadIntegerArbel(benchmark::State& state) {
  IArbel& storage = LargeStorage();
  const std::vector<WideString> paths = StoragePaths(static_cast<int>(state.range(0)));
  CyclePaths(state, paths.size(),
             [&](std::size_t i) { benchmark::DoNotOptimize(storage.ReadInteger(paths[i], -1)); });
}

void ReadStringArbel(benchmark::State& state) {
  IArbel& storage = LargeStorage();
  const std::vector<WideString> paths = StoragePaths(static_cast<int>(state.range(0)));
  const AnsiString none;
  CyclePaths(state, paths.size(),
             [&](std::size_t i) { benchmark::DoNotOptimize(storage.ReadString(paths[i], none)); });
}

void WriteIntegerArbel(benchmark::State& state) {
  IArbel& storage = LargeStorage();
  const std::vector<WideString> paths = StoragePaths(static_cast<int>(state.range(0)));
  CyclePaths(state, paths.size(), [&](std::size_t i) {
    storage.WriteInteger(paths[i], static_cast<std::int32_t>(i), false);
  });
}

// OpenKey of the group, then a read of the entry below it by a relative path.
void OpenKeyThenRelativeReadArbel(benchmark::State& state) {
  IArbel& storage = LargeStorage();
  std::vector<WideString> groups;
  std::vector<WideString> entries;
  for (const TKeyPath& path : Samples(3)) {
    groups.push_back(ToStoragePath({path[0], path[1]}));
    entries.push_back(ToStoragePath({path[2]}).substr(1));
  }
  CyclePaths(state, groups.size(), [&](std::size_t i) {
    storage.OpenKey(groups[i], false);
    benchmark::DoNotOptimize(storage.ReadInteger(entries[i], -1));
  });
  storage.OpenKey(u"\\", false);
}

// Relative reads of entries and their leaves below one current group.
void RelativeReadArbel(benchmark::State& state) {
  IArbel& storage = LargeStorage();
  const TKeyPath& group = Samples(3)[0];
  storage.OpenKey(ToStoragePath({group[0], group[1]}), false);
  std::vector<WideString> paths;
  for (int entry = 0; entry < EntriesPerGroup; ++entry) {
    paths.push_back(ToStoragePath({EntryName(entry), LeafName(0)}).substr(1));
  }
  CyclePaths(state, paths.size(),
             [&](std::size_t i) { benchmark::DoNotOptimize(storage.ReadInteger(paths[i], -1)); });
  storage.OpenKey(u"\\", false);
}

void RandomReadArbel(benchmark::State& state, const TDataFile& file) {
  IArbel& storage = *Opened(file).Storage;
  std::vector<WideString> paths;
  for (const TKeyPath& path : SamplePaths(file.Sections, 3, RandomSampleCount)) {
    paths.push_back(ToStoragePath(path));
  }
  CyclePaths(state, paths.size(),
             [&](std::size_t i) { benchmark::DoNotOptimize(storage.ReadInteger(paths[i], -1)); });
}

// One cache line of the limit's memory: where the next load goes.
struct alignas(64) TMemoryLine {
  const TMemoryLine* Next;
};

void MemoryLimit(benchmark::State& state, const TDataFile& file) {
  const std::size_t lines = std::max<std::size_t>(Opened(file).HeapBytes / sizeof(TMemoryLine), 2);
  const std::unique_ptr<TMemoryLine[]> memory(new TMemoryLine[lines]);
  // One cycle through every line in a random order (Sattolo's shuffle), so that no load can be
  // guessed from the one before.
  std::vector<std::uint32_t> order(lines);
  std::iota(order.begin(), order.end(), 0);
  std::mt19937_64 random(lines);
  for (std::size_t i = lines - 1; i > 0; --i) {
    std::swap(order[i], order[std::uniform_int_distribution<std::size_t>(0, i - 1)(random)]);
  }
  for (std::size_t i = 0; i < lines; ++i) memory[order[i]].Next = &memory[order[(i + 1) % lines]];
  const TMemoryLine* line = &memory[order[0]];
  for (auto _ : state) {
    line = line->Next->Next->Next;
    benchmark::DoNotOptimize(line);
  }
  state.counters["memory_bytes"] = static_cast<double>(lines * sizeof(TMemoryLine));
  state.SetItemsProcessed(state.iterations());
}

void ReadIntegerPugixmlWalk(benchmark::State& state) {
  const pugi::xml_document& document = LargePugiDocument();
  const std::vector<TKeyPath>& paths = Samples(static_cast<int>(state.range(0)));
  CyclePaths(state, paths.size(), [&](std::size_t i) {
    benchmark::DoNotOptimize(PugiReadInteger(document, paths[i], -1));
  });
}

void ReadIntegerBoost(benchmark::State& state) {
  const TBoostTreePtr& tree = LargeBoostTree();
  const std::vector<TKeyPath>& paths = Samples(static_cast<int>(state.range(0)));
  CyclePaths(state, paths.size(), [&](std::size_t i) {
    benchmark::DoNotOptimize(BoostReadInteger(tree, paths[i], -1));
  });
}

void WriteIntegerBoost(benchmark::State& state) {
  const TBoostTreePtr& tree = LargeBoostTree();
  const std::vector<TKeyPath>& paths = Samples(static_cast<int>(state.range(0)));
  CyclePaths(state, paths.size(),
             [&](std::size_t i) { BoostWriteInteger(tree, paths[i], static_cast<int>(i)); });
}

const bool Registered = [] {
  auto depths = [](benchmark::internal::Benchmark* b) {
    b->ArgName("depth")->DenseRange(1, 4)->Unit(benchmark::kNanosecond);
  };
  depths(benchmark::RegisterBenchmark("Path/ReadInteger/Arbel", ReadIntegerArbel));
  depths(benchmark::RegisterBenchmark("Path/ReadInteger/Boost.get", ReadIntegerBoost));
  depths(benchmark::RegisterBenchmark("Path/ReadInteger/pugixml.walk", ReadIntegerPugixmlWalk));
  depths(benchmark::RegisterBenchmark("Path/ReadString/Arbel", ReadStringArbel));
  depths(benchmark::RegisterBenchmark("Path/WriteInteger/Arbel", WriteIntegerArbel));
  depths(benchmark::RegisterBenchmark("Path/WriteInteger/Boost.put", WriteIntegerBoost));
  benchmark::RegisterBenchmark("Path/OpenKeyThenRelativeRead/Arbel", OpenKeyThenRelativeReadArbel);
  benchmark::RegisterBenchmark("Path/RelativeRead/Arbel", RelativeReadArbel);
  for (const TDataFile& file : DataFiles) {
    const std::string label = file.Label;
    benchmark::RegisterBenchmark(("Path/RandomRead/Arbel/" + label).c_str(), RandomReadArbel, file)
        ->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark(("Path/RandomRead/limit:memory/" + label).c_str(), MemoryLimit,
                                 file)
        ->Unit(benchmark::kNanosecond);
  }
  return true;
}();

}  // namespace

}  // namespace arbel::bench
