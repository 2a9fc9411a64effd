// Opening and flushing whole files, the storage beside its peers and the physical limits, on each
// generated file. Open is the constructor with the reading of the file (a peer's load into its
// DOM); freeing the tree is not timed. Flush is the sort and the write of the whole text to a
// temporary file, forced to the disk and renamed over the target (a peer's indented save with
// the same fsync and rename). Throughput is the size of the input file per second. The foreign
// files (other programs' XML) are opened by the storage and pugixml.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <tinyxml2.h>
#include <cstring>
#include <filesystem>
#include <limits>
#include <pugixml.hpp>

#include "BenchData.h"
#include "Peers.h"

namespace arbel::bench {

namespace {

// The process keeps the memory it frees, so that every library's loads after the first reuse
// warm memory alike. Otherwise whether a load pays for the kernel's page faults depends on
// which benchmark ran before (freeing a large mapped block raises malloc's trim threshold for
// the rest of the process). The cold open of a fresh process is measured by arbel_bench_memory.
const bool MemoryKept = [] {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  return true;
}();

std::int64_t FileSize(const std::string& fileName) {
  return static_cast<std::int64_t>(std::filesystem::file_size(fileName));
}

std::string OutputPath(const char* library, const TDataFile& file) {
  return DataFolder() + "/out-" + library + "-" + file.Label + ".xml";
}

// Times load(), and frees what it made with the timer paused.
template <typename TLoad>
void TimeLoads(benchmark::State& state, const TDataFile& file, TLoad load) {
  const std::string path = DataFilePath(file);
  for (auto _ : state) {
    auto loaded = load(path);
    benchmark::DoNotOptimize(loaded);
    state.PauseTiming();
    loaded = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * FileSize(path));
}

void OpenArbel(benchmark::State& state, const TDataFile& file) {
  TimeLoads(state, file, [](const std::string& path) { return OpenStorage(path); });
}

void OpenPugixml(benchmark::State& state, const TDataFile& file) {
  TimeLoads(state, file, [](const std::string& path) { return PugiLoad(path); });
}

void OpenTinyxml2(benchmark::State& state, const TDataFile& file) {
  TimeLoads(state, file, [](const std::string& path) { return TinyLoad(path); });
}

void OpenLibxml2(benchmark::State& state, const TDataFile& file) {
  TimeLoads(state, file, [](const std::string& path) { return Xml2Load(path); });
}

void OpenBoost(benchmark::State& state, const TDataFile& file) {
  TimeLoads(state, file, [](const std::string& path) { return BoostLoad(path); });
}

// read() of the whole file, from the page cache, into a buffer that exists already.
void OpenLimitRead(benchmark::State& state, const TDataFile& file) {
  const std::string path = DataFilePath(file);
  std::vector<char> buffer = ReadWholeFile(path);
  for (auto _ : state) {
    const int handle = open(path.c_str(), O_RDONLY);
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t n = read(handle, buffer.data() + done, buffer.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(handle);
    benchmark::DoNotOptimize(done);
  }
  state.SetBytesProcessed(state.iterations() * FileSize(path));
}

void OpenLimitMemcpy(benchmark::State& state, const TDataFile& file) {
  const std::string path = DataFilePath(file);
  const std::vector<char> source = ReadWholeFile(path);
  std::vector<char> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * FileSize(path));
}

// Each flush follows a change, so that there is something to write.
void FlushArbel(benchmark::State& state, const TDataFile& file) {
  const std::string output = OutputPath("arbel", file);
  std::filesystem::copy_file(DataFilePath(file), output,
                             std::filesystem::copy_options::overwrite_existing);
  IArbelPtr storage = OpenStorage(output);
  const WideString changed = ToStoragePath({SectionName(0)});
  std::int32_t value = 0;
  // The first flush after opening checks the order of the whole tree (the file's order is not
  // known); the flushes timed are those of a program that keeps its storage open.
  storage->WriteInteger(changed, value++, false);
  storage->Flush();
  for (auto _ : state) {
    storage->WriteInteger(changed, value++, false);
    storage->Flush();
  }
  state.SetBytesProcessed(state.iterations() * FileSize(DataFilePath(file)));
}

template <typename TDocument, typename TSave>
void TimeSaves(benchmark::State& state, const TDataFile& file, const char* library,
               TDocument document, TSave save) {
  const std::string output = OutputPath(library, file);
  for (auto _ : state) save(document, output);
  state.SetBytesProcessed(state.iterations() * FileSize(DataFilePath(file)));
}

void FlushPugixml(benchmark::State& state, const TDataFile& file) {
  TimeSaves(state, file, "pugixml", PugiLoad(DataFilePath(file)),
            [](const auto& document, const std::string& path) { PugiSave(*document, path); });
}

void FlushTinyxml2(benchmark::State& state, const TDataFile& file) {
  TimeSaves(state, file, "tinyxml2", TinyLoad(DataFilePath(file)),
            [](const auto& document, const std::string& path) { TinySave(*document, path); });
}

void FlushLibxml2(benchmark::State& state, const TDataFile& file) {
  TimeSaves(state, file, "libxml2", Xml2Load(DataFilePath(file)),
            [](const auto& document, const std::string& path) { Xml2Save(document, path); });
}

void FlushBoost(benchmark::State& state, const TDataFile& file) {
  TimeSaves(state, file, "boost", BoostLoad(DataFilePath(file)),
            [](const auto& tree, const std::string& path) { BoostSave(tree, path); });
}

void FlushLimitWrite(benchmark::State& state, const TDataFile& file) {
  const std::vector<char> bytes = ReadWholeFile(DataFilePath(file));
  const std::string output = OutputPath("write", file);
  for (auto _ : state) WriteWholeFile(bytes, output);
  state.SetBytesProcessed(state.iterations() * FileSize(DataFilePath(file)));
}

using TFileBenchmark = void (*)(benchmark::State&, const TDataFile&);

struct TRegistration {
  const char* Name;
  TFileBenchmark Function;
};

constexpr TRegistration Registrations[] = {
    {"Open/Arbel", OpenArbel},
    {"Open/pugixml", OpenPugixml},
    {"Open/tinyxml2", OpenTinyxml2},
    {"Open/libxml2", OpenLibxml2},
    {"Open/Boost", OpenBoost},
    {"Open/limit:read", OpenLimitRead},
    {"Open/limit:memcpy", OpenLimitMemcpy},
    {"Flush/Arbel", FlushArbel},
    {"Flush/pugixml", FlushPugixml},
    {"Flush/tinyxml2", FlushTinyxml2},
    {"Flush/libxml2", FlushLibxml2},
    {"Flush/Boost", FlushBoost},
    {"Flush/limit:write+fsync", FlushLimitWrite},
};

void Register(const TRegistration& registration, const TDataFile& file) {
  const std::string name = std::string(registration.Name) + "/" + file.Label;
  benchmark::RegisterBenchmark(name.c_str(), registration.Function, file)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

// The foreign files are opened by the storage and pugixml only: the other peers are far slower.
constexpr TRegistration ForeignRegistrations[] = {{"Open/Arbel", OpenArbel},
                                                  {"Open/pugixml", OpenPugixml}};

const bool Registered = [] {
  for (const TDataFile& file : DataFiles) {
    for (const TRegistration& registration : Registrations) Register(registration, file);
  }
  for (const TDataFile& file : ForeignFiles) {
    for (const TRegistration& registration : ForeignRegistrations) Register(registration, file);
  }
  return true;
}();

}  // namespace

}  // namespace arbel::bench
