// A small settings file (about 5 KB, what most programs keep) opened, read ten times and
// released: what a program pays for its settings at its start, where the system calls and the
// first allocations weigh as much as the reading. Beside it pugixml: its load, ten walks to the
// same keys, and the freeing of its document.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "BenchData.h"
#include "Peers.h"
#include "arbel/rtl/Strings.h"

namespace arbel::bench {

namespace {

constexpr int Reads = 10;

std::vector<TKeyPath> SmallKeys() {
  std::vector<TKeyPath> keys;
  for (int i = 0; i < Reads; ++i) {
    keys.push_back({"Window", "Key" + std::to_string(i * SmallFileKeys / Reads)});
  }
  return keys;
}

void SmallArbel(benchmark::State& state) {
  const std::string file = DataFilePath(SmallFile);
  std::vector<WideString> paths;
  for (const TKeyPath& key : SmallKeys()) paths.push_back(ToStoragePath(key));
  for (auto _ : state) {
    IArbelPtr storage = OpenStorage(file);
    std::int32_t sum = 0;
    for (const WideString& path : paths) sum += storage->ReadInteger(path, 0);
    benchmark::DoNotOptimize(sum);
  }
}

void SmallPugixml(benchmark::State& state) {
  const std::string file = DataFilePath(SmallFile);
  const std::vector<TKeyPath> keys = SmallKeys();
  for (auto _ : state) {
    const auto document = PugiLoad(file);
    int sum = 0;
    for (const TKeyPath& key : keys) sum += PugiReadInteger(*document, key, 0);
    benchmark::DoNotOptimize(sum);
  }
}

const bool Registered = [] {
  benchmark::RegisterBenchmark("Small/OpenReadRelease/Arbel", SmallArbel)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Small/OpenReadRelease/pugixml", SmallPugixml)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace

}  // namespace arbel::bench
