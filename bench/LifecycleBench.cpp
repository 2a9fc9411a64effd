// The costs of a storage's life cycle that open and flush do not show on their own, on each
// generated file: releasing a storage (its tree freed) after opening the file, Reload, and the
// text building of a flush (the save-time order and the indented text in memory) apart from the
// temporary file, fsync and rename, after a change and as the first flush after an open, also on
// the foreign files. Beside them pugixml: freeing its document, and its indented save into a
// string.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <pugixml.hpp>
#include <string>

#include "BenchData.h"
#include "Peers.h"

namespace arbel::bench {

namespace {

std::int64_t FileSize(const TDataFile& file) {
  return static_cast<std::int64_t>(std::filesystem::file_size(DataFilePath(file)));
}

// Times the release of the last reference: the storage is unchanged, so nothing is flushed and
// only the tree is freed.
void ReleaseArbel(benchmark::State& state, const TDataFile& file) {
  for (auto _ : state) {
    state.PauseTiming();
    IArbelPtr storage = OpenStorage(DataFilePath(file));
    state.ResumeTiming();
    storage.Reset();
  }
  state.SetBytesProcessed(state.iterations() * FileSize(file));
}

void ReleasePugixml(benchmark::State& state, const TDataFile& file) {
  for (auto _ : state) {
    state.PauseTiming();
    auto document = PugiLoad(DataFilePath(file));
    state.ResumeTiming();
    document.reset();
  }
  state.SetBytesProcessed(state.iterations() * FileSize(file));
}

void ReloadArbel(benchmark::State& state, const TDataFile& file) {
  IArbelPtr storage = OpenStorage(DataFilePath(file));
  for (auto _ : state) storage->Reload();
  state.SetBytesProcessed(state.iterations() * FileSize(file));
}

// What a flush does before it writes the file: the save-time order after one change, and the
// whole text in memory (the document's text for the file, as the flush takes it, which reserves
// the size of the text before). The storage has been flushed once since it was opened, as in a
// program that keeps it open: the first flush after opening checks the order of the whole tree,
// and reserves the size of the file read.
void FlushTextArbel(benchmark::State& state, const TDataFile& file) {
  const std::string path = DataFilePath(file);
  IArbelPtr storage = OpenStorage(path);
  TStorageCore& arbel = test::Impl(storage);
  PrepareForSave(arbel.Document()->Root());
  benchmark::DoNotOptimize(arbel.Document()->FileText(path).data());
  const WideString changed = ToStoragePath({SectionName(0)});
  std::int32_t value = 0;
  std::size_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    storage->WriteInteger(changed, value++, false);
    state.ResumeTiming();
    PrepareForSave(arbel.Document()->Root());
    const AnsiString text = arbel.Document()->FileText(path);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["text_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(state.iterations() * FileSize(file));
  storage->Reload();  // the change goes, so that the release leaves the data file as generated
}

// The first flush's text after an open: the save-time order of a tree just read (whose order the
// reading saw) and the whole text. Each iteration opens the file again, untimed.
void FirstFlushTextArbel(benchmark::State& state, const TDataFile& file) {
  const std::string path = DataFilePath(file);
  std::size_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    IArbelPtr storage = OpenStorage(path);
    TStorageCore& arbel = test::Impl(storage);
    state.ResumeTiming();
    PrepareForSave(arbel.Document()->Root());
    const AnsiString text = arbel.Document()->FileText(path);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
    state.PauseTiming();
    storage.Reset();
    state.ResumeTiming();
  }
  state.counters["text_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(state.iterations() * FileSize(file));
}

// pugixml's indented save into a string that grows as it writes.
struct TStringWriter : pugi::xml_writer {
  std::string Text;
  void write(const void* data, std::size_t size) override {
    Text.append(static_cast<const char*>(data), size);
  }
};

void FlushTextPugixml(benchmark::State& state, const TDataFile& file) {
  const auto document = PugiLoad(DataFilePath(file));
  std::size_t size = 0;
  for (auto _ : state) {
    TStringWriter writer;
    document->save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    size = writer.Text.size();
    benchmark::DoNotOptimize(writer.Text.data());
  }
  state.counters["text_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(state.iterations() * FileSize(file));
}

using TFileBenchmark = void (*)(benchmark::State&, const TDataFile&);

struct TRegistration {
  const char* Name;
  TFileBenchmark Function;
  // A release takes far less time than the open before it, which is not timed: a fixed number
  // of iterations keeps the run short.
  int Iterations;
};

constexpr TRegistration Registrations[] = {
    {"Release/Arbel", ReleaseArbel, 8},         {"Release/pugixml", ReleasePugixml, 8},
    {"Reload/Arbel", ReloadArbel, 0},           {"FlushText/Arbel", FlushTextArbel, 0},
    {"FlushText/pugixml", FlushTextPugixml, 0}, {"FirstFlushText/Arbel", FirstFlushTextArbel, 0},
};

// The flush's text of other programs' XML, where every element is written with its attributes
// and most hold no child.
constexpr TRegistration ForeignRegistrations[] = {
    {"FlushText/Arbel", FlushTextArbel, 0},
    {"FlushText/pugixml", FlushTextPugixml, 0},
    {"FirstFlushText/Arbel", FirstFlushTextArbel, 0},
};

void Register(const TRegistration& registration, const TDataFile& file) {
  const std::string name = std::string(registration.Name) + "/" + file.Label;
  auto* benchmark = benchmark::RegisterBenchmark(name.c_str(), registration.Function, file)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
  if (registration.Iterations) benchmark->Iterations(registration.Iterations);
}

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
