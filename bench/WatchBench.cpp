// Watching a settings file: how soon a watcher hears of another process's flush, and what an
// update costs.
//
// Watch/Latency: a writer process changes one key and flushes, 1,000 times; the watcher waits
// on its descriptor with Settings::poll and its callback notes the time it is called. The writer
// waits for the watcher's answer before its next change, so every change is timed alone. The
// times run from the moment the writer calls Flush (which includes the writing of the new file
// and its fsync) and from the moment Flush returns; the counters give their median and 99th
// percentile in milliseconds, and the flush's own median time.
//
// Watch/Update: another storage changes one key of the 10 MB file and flushes (untimed); the
// watching storage's Update, which reads the new version and tells the one change, is timed.
// From the second update on, the storage compares the bytes it kept of the version before.
// Beside it, in the same process, an open of the same file, and an Update that finds the file
// unchanged (a wake-up caused by another file of the folder).
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchData.h"
#include "arbel/ArbelWatch.h"
#include "arbel/Settings.h"
#include "support/TempDir.h"

namespace arbel::bench {

namespace {

constexpr int LatencyChanges = 1000;

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// When the writer called Flush and when it returned, per change, in memory both processes see.
struct TFlushTimes {
  std::int64_t Called[LatencyChanges];
  std::int64_t Returned[LatencyChanges];
};

// The writer: change i is \Stamp = i, flushed; then it waits for the watcher's byte.
[[noreturn]] void RunWriter(const std::string& file, TFlushTimes& times, int answers) {
  int code = 0;
  try {
    Settings writer(OpenStorage(file));
    for (int i = 0; i < LatencyChanges; ++i) {
      writer.set("\\Stamp", i);
      times.Called[i] = Now();
      writer.flush();
      times.Returned[i] = Now();
      char answer = 0;
      if (read(answers, &answer, 1) != 1) throw std::runtime_error("no answer");
    }
  } catch (...) {
    code = 1;
  }
  _exit(code);
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[at];
}

void WatchLatency(benchmark::State& state) {
  test::TempDir dir;
  const std::string file = dir.File("settings.xml");
  Settings(OpenStorage(file)).set("\\Stamp", -1);
  void* shared =
      mmap(nullptr, sizeof(TFlushTimes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  auto& times = *static_cast<TFlushTimes*>(shared);
  std::vector<std::int64_t> called(LatencyChanges, 0);
  for (auto _ : state) {
    Settings watcher(OpenStorage(file));
    int seen = -1;
    watcher.watch("\\Stamp", [&](const Settings::Change& change) {
      const std::int64_t now = Now();
      seen = std::stoi(change.values.at(0));
      called.at(static_cast<std::size_t>(seen)) = now;
    });
    int answers[2];
    if (pipe(answers) != 0) state.SkipWithError("no pipe");
    const pid_t writer = fork();
    if (writer == 0) RunWriter(file, times, answers[0]);
    for (int i = 0; i < LatencyChanges && !state.error_occurred(); ++i) {
      for (int wait = 0; seen < i && wait < 100; ++wait)
        watcher.poll(std::chrono::milliseconds(100));
      if (seen < i || write(answers[1], "", 1) != 1) state.SkipWithError("the writer is gone");
    }
    close(answers[0]);
    close(answers[1]);
    int status = 0;
    waitpid(writer, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the writer failed");
  }
  std::vector<double> fromCall;
  std::vector<double> fromReturn;
  std::vector<double> flushes;
  for (std::size_t i = 0; i < LatencyChanges; ++i) {
    fromCall.push_back(static_cast<double>(called[i] - times.Called[i]) / 1e6);
    fromReturn.push_back(static_cast<double>(called[i] - times.Returned[i]) / 1e6);
    flushes.push_back(static_cast<double>(times.Returned[i] - times.Called[i]) / 1e6);
  }
  munmap(shared, sizeof(TFlushTimes));
  state.counters["from_flush_median_ms"] = Percentile(fromCall, 0.5);
  state.counters["from_flush_p99_ms"] = Percentile(fromCall, 0.99);
  state.counters["after_flush_median_ms"] = Percentile(fromReturn, 0.5);
  state.counters["after_flush_p99_ms"] = Percentile(fromReturn, 0.99);
  state.counters["flush_median_ms"] = Percentile(flushes, 0.5);
}

// The data file copied into a folder of its own: the benchmarks change it.
class TCopy {
 public:
  explicit TCopy(const TDataFile& file) : FPath(FDir.File("settings.xml")) {
    std::filesystem::copy_file(DataFilePath(file), FPath);
  }
  const std::string& Path() const { return FPath; }

 private:
  test::TempDir FDir;
  std::string FPath;
};

IArbelWatchPtr WatchOf(const IArbelPtr& storage) {
  void* watch = nullptr;
  storage->QueryInterface(IID_IArbelWatch, &watch);
  return IArbelWatchPtr::Adopt(static_cast<IArbelWatch*>(watch));
}

std::int64_t SizeOf(const TCopy& copy) {
  return static_cast<std::int64_t>(std::filesystem::file_size(copy.Path()));
}

void WatchUpdate(benchmark::State& state, const TDataFile& file) {
  const TCopy copy(file);
  IArbelPtr writer = OpenStorage(copy.Path());
  IArbelPtr watched = OpenStorage(copy.Path());
  IArbelWatchPtr watch = WatchOf(watched);
  const WideString changed = ToStoragePath(SamplePaths(file.Sections, 3, 1).front());
  std::int32_t value = 0;
  for (auto _ : state) {
    state.PauseTiming();
    writer->WriteInteger(changed, value++, false);
    writer->Flush();
    state.ResumeTiming();
    if (watch->Update() != 1) state.SkipWithError("the update did not find the one change");
  }
  state.SetBytesProcessed(state.iterations() * SizeOf(copy));
}

void WatchUpdateUnchanged(benchmark::State& state, const TDataFile& file) {
  const TCopy copy(file);
  IArbelPtr watched = OpenStorage(copy.Path());
  IArbelWatchPtr watch = WatchOf(watched);
  watch->GetWatchHandle();
  for (auto _ : state) benchmark::DoNotOptimize(watch->Update());
}

// The open beside which the update is measured, of the same copy in the same process.
void WatchOpen(benchmark::State& state, const TDataFile& file) {
  const TCopy copy(file);
  for (auto _ : state) {
    IArbelPtr storage = OpenStorage(copy.Path());
    state.PauseTiming();
    storage.Reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * SizeOf(copy));
}

const bool Registered = [] {
  benchmark::RegisterBenchmark("Watch/Latency", WatchLatency)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  const TDataFile& file = DataFiles[1];
  const std::string label = file.Label;
  benchmark::RegisterBenchmark(("Watch/Open/" + label).c_str(), WatchOpen, file)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("Watch/Update/" + label).c_str(), WatchUpdate, file)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("Watch/UpdateUnchanged/" + label).c_str(), WatchUpdateUnchanged,
                               file);
  return true;
}();

}  // namespace

}  // namespace arbel::bench
