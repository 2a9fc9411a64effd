// How the cost of one operation grows with the size of a key: N new keys written under one parent
// (reported per write), a NextValue walk with a read at each step over a key of N slots (reported
// per step), and GetKeyNames of a key with 10^4 sub-keys. The storages live in memory (no file).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchData.h"
#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Strings.h"

namespace arbel::bench {

namespace {

std::vector<WideString> ChildPaths(const char* parent, std::int64_t count) {
  std::vector<WideString> paths;
  paths.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    paths.push_back(Utf8ToWide(std::string("\\") + parent + "\\Key" + std::to_string(i)));
  }
  return paths;
}

// A counter shown as the time of one of count steps of every iteration.
benchmark::Counter PerStep(std::int64_t count) {
  return benchmark::Counter(
      static_cast<double>(count),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void NewKeysUnderOneParent(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const std::vector<WideString> paths = ChildPaths("Parent", count);
  for (auto _ : state) {
    state.PauseTiming();
    IArbelPtr storage = OpenStorage("");
    state.ResumeTiming();
    for (std::int64_t i = 0; i < count; ++i) {
      storage->WriteInteger(paths[static_cast<std::size_t>(i)], static_cast<std::int32_t>(i),
                            false);
    }
    state.PauseTiming();
    storage = nullptr;
    state.ResumeTiming();
  }
  state.counters["per_write"] = PerStep(count);
}

void NextValueWalk(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  IArbelPtr storage = OpenStorage("");
  for (std::int64_t i = 0; i < count; ++i) {
    storage->WriteInteger(u"\\List", static_cast<std::int32_t>(i), true);
  }
  storage->OpenKey(u"\\List", false);
  std::int64_t sum = 0;
  for (auto _ : state) {
    storage->FirstValue();
    do {
      sum += storage->ReadInteger(u"", 0);
    } while (storage->NextValue());
  }
  benchmark::DoNotOptimize(sum);
  state.counters["per_step"] = PerStep(count);
}

void GetKeyNamesOfManySubKeys(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  IArbelPtr storage = OpenStorage("");
  for (const WideString& path : ChildPaths("Big", count)) storage->CreateKey(path);
  TStringList names;
  for (auto _ : state) {
    storage->GetKeyNames(&names, u"\\Big");
    benchmark::DoNotOptimize(names.Count());
  }
  state.counters["per_name"] = PerStep(count);
}

const bool Registered = [] {
  benchmark::RegisterBenchmark("Scaling/NewKeysUnderOneParent", NewKeysUnderOneParent)
      ->ArgName("N")
      ->RangeMultiplier(10)
      ->Range(100, 100000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Scaling/NextValueWalk", NextValueWalk)
      ->ArgName("N")
      ->RangeMultiplier(10)
      ->Range(100, 100000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Scaling/GetKeyNames", GetKeyNamesOfManySubKeys)
      ->ArgName("N")
      ->Arg(10000)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace

}  // namespace arbel::bench
