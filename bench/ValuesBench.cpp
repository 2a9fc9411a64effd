// The value kinds whose texts are large or built by a serializer: WriteBuffer and ReadBuffer of
// 1 MiB (hexadecimal text), and WritePersistent and ReadPersistent of an object with 20 published
// properties. The storages live in memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchData.h"
#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Properties.h"

namespace bench_objects {

using arbel::AnsiString;

// An application's window settings: 20 published properties of the common kinds.
class TWindowSettings : public arbel::TPersistent {
  ARBEL_CLASS_INFO()
 public:
  AnsiString Caption = "Main window";
  // An ampersand cannot stand bare in ordinary XML text, unlike the characters of the other
  // strings.
  AnsiString LastFile = "/home/user/documents/report & summary.txt";
  AnsiString Theme = "dark";
  AnsiString Language = "en-GB";
  AnsiString FontName = "DejaVu Sans";
  std::int32_t Left = 120;
  std::int32_t Top = 80;
  std::int32_t Width = 1280;
  std::int32_t Height = 800;
  std::int32_t FontSize = 11;
  std::int32_t RecentCount = 10;
  std::int32_t SplitterPos = 320;
  // Above 2,147,483,647, so it needs the 64-bit type.
  std::int64_t OpenedTimes = 123456789012;
  bool Maximized = false;
  bool ShowToolbar = true;
  bool ShowStatusBar = true;
  bool WordWrap = false;
  double Zoom = 1.25;
  // Unlike 1.25 and 2.5, this value has no exact binary form.
  double Opacity = 0.95;
  double AutoSaveMinutes = 2.5;
};
// The list names each of the 20 fields above, in their order. A field added to the class needs an
// entry here too, and the "20props" in the benchmark names would then have to change.
inline ARBEL_PUBLISHED(TWindowSettings, arbel::TPersistent, ARBEL_PROP(Caption, Caption, Caption),
                       ARBEL_PROP(LastFile, LastFile, LastFile), ARBEL_PROP(Theme, Theme, Theme),
                       ARBEL_PROP(Language, Language, Language),
                       ARBEL_PROP(FontName, FontName, FontName), ARBEL_PROP(Left, Left, Left),
                       ARBEL_PROP(Top, Top, Top), ARBEL_PROP(Width, Width, Width),
                       ARBEL_PROP(Height, Height, Height), ARBEL_PROP(FontSize, FontSize, FontSize),
                       ARBEL_PROP(RecentCount, RecentCount, RecentCount),
                       ARBEL_PROP(SplitterPos, SplitterPos, SplitterPos),
                       ARBEL_PROP(OpenedTimes, OpenedTimes, OpenedTimes),
                       ARBEL_PROP(Maximized, Maximized, Maximized),
                       ARBEL_PROP(ShowToolbar, ShowToolbar, ShowToolbar),
                       ARBEL_PROP(ShowStatusBar, ShowStatusBar, ShowStatusBar),
                       ARBEL_PROP(WordWrap, WordWrap, WordWrap), ARBEL_PROP(Zoom, Zoom, Zoom),
                       ARBEL_PROP(Opacity, Opacity, Opacity),
                       ARBEL_PROP(AutoSaveMinutes, AutoSaveMinutes, AutoSaveMinutes))

}  // namespace bench_objects

namespace arbel::bench {

namespace {

// 1,048,576 bytes.
constexpr std::int32_t BufferSize = 1 << 20;

std::vector<std::uint8_t> PatternBytes() {
  std::vector<std::uint8_t> bytes(BufferSize);
  // The cast keeps the product modulo 256: 0, 131, 6, 137 and so on. As 131 is odd, every run of
  // 256 bytes holds each byte value once, and the data is the same in every run.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131);
  return bytes;
}

// Append is false, so the iterations rewrite the one value and the storage does not grow with
// their number. The bytes are made before the loop and stay out of the time.
void WriteBuffer1MiB(benchmark::State& state) {
  IArbelPtr storage = OpenStorage("");
  const std::vector<std::uint8_t> bytes = PatternBytes();
  for (auto _ : state) storage->WriteBuffer(u"\\Blob", bytes.data(), BufferSize, false);
  // Throughput counts the raw bytes, not the hexadecimal text, which is twice as long: 100
  // iterations report 104,857,600 bytes.
  state.SetBytesProcessed(state.iterations() * BufferSize);
}

void ReadBuffer1MiB(benchmark::State& state) {
  IArbelPtr storage = OpenStorage("");
  const std::vector<std::uint8_t> bytes = PatternBytes();
  // The value is written once, before timing starts, and the target buffer is allocated once, so
  // the loop measures the read alone.
  storage->WriteBuffer(u"\\Blob", bytes.data(), BufferSize, false);
  std::vector<std::uint8_t> read(BufferSize);
  for (auto _ : state) {
    // Using the result keeps the compiler from dropping the call's outcome as unused.
    benchmark::DoNotOptimize(storage->ReadBuffer(u"\\Blob", read.data(), BufferSize));
  }
  state.SetBytesProcessed(state.iterations() * BufferSize);
}

// The first iteration meets an empty storage; the later ones write the same unchanged object over
// what is already there.
void WritePersistent20(benchmark::State& state) {
  IArbelPtr storage = OpenStorage("");
  bench_objects::TWindowSettings settings;
  for (auto _ : state) storage->WritePersistent(u"\\Window", &settings, false);
}

void ReadPersistent20(benchmark::State& state) {
  IArbelPtr storage = OpenStorage("");
  bench_objects::TWindowSettings written;
  storage->WritePersistent(u"\\Window", &written, false);
  // One object receives every read, so constructing it is not part of the time.
  bench_objects::TWindowSettings read;
  for (auto _ : state) benchmark::DoNotOptimize(storage->ReadPersistent(u"\\Window", &read));
}

// The constant exists for its initializer, which registers the benchmarks during static
// initialization, before they are run. Its unnamed namespace lets the other benchmark sources use
// the same name. The unit affects only how times are shown.
const bool Registered = [] {
  benchmark::RegisterBenchmark("Values/WriteBuffer/1MiB", WriteBuffer1MiB)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Values/ReadBuffer/1MiB", ReadBuffer1MiB)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Values/WritePersistent/20props", WritePersistent20)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Values/ReadPersistent/20props", ReadPersistent20)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace

}  // namespace arbel::bench
