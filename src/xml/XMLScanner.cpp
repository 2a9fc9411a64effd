// The choice of the scanner's path (XMLScanner.h): what the build holds and what the processor
// reports, asked once; the path the process's readings take.
#include "xml/XMLScanner.h"

#include <array>
#include <atomic>

#include "xml/XMLReading.h"

namespace arbel {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Keeps one process-wide scan path, initially the widest that the build and processor support, and
// dispatches a reading to the scanner for a given path. The default, the setter and the dispatch
// all go through CanScan. ReadXML uses the path its caller passes and does not consult the stored
// one.
constexpr bool X86 = true;
#else
constexpr bool X86 = false;
#endif

bool ProcessorHasAVX2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // Both features are required: a processor with AVX2 but no BMI falls back to SSE2.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
#else
  return false;
#endif
}

// Indexed by enumerator value, so the order must match TXMLScanPath: SSE2 is 2, giving "sse2".
constexpr std::array<std::string_view, 4> Names = {"reference", "scalar", "sse2", "avx2"};

std::atomic<TXMLScanPath>& CurrentPath() {
  static std::atomic<TXMLScanPath> path{WidestScanPath()};
  return path;
}

}  // namespace

bool CanScan(TXMLScanPath path) {
  switch (path) {
    case TXMLScanPath::Reference:
    case TXMLScanPath::Scalar:
      return true;
    case TXMLScanPath::SSE2:
      return X86;
    case TXMLScanPath::AVX2: {
      static const bool has = X86 && ProcessorHasAVX2();
      return has;
    }
  }
  return false;
}

TXMLScanPath WidestScanPath() {
  if (CanScan(TXMLScanPath::AVX2)) return TXMLScanPath::AVX2;
  return CanScan(TXMLScanPath::SSE2) ? TXMLScanPath::SSE2 : TXMLScanPath::Scalar;
}

TXMLScanPath XMLScanPath() { return CurrentPath().load(std::memory_order_relaxed); }

bool SetXMLScanPath(TXMLScanPath path) {
  if (!CanScan(path)) return false;
  // Relaxed order is enough because the path value publishes no other data.
  CurrentPath().store(path, std::memory_order_relaxed);
  return true;
}

std::string_view ScanPathName(TXMLScanPath path) { return Names[static_cast<std::size_t>(path)]; }

std::optional<TXMLScanPath> ScanPathNamed(std::string_view name) {
  for (std::size_t i = 0; i < Names.size(); ++i) {
    if (Names[i] == name) return static_cast<TXMLScanPath>(i);
  }
  // Matching is exact, so "SSE2" in capitals ends here.
  return std::nullopt;
}

void ReadXML(TXMLReading& reading, TXMLScanPath path) {
  // An unsupported path is replaced, so its instructions never run here.
  if (!CanScan(path)) path = WidestScanPath();
  switch (path) {
    case TXMLScanPath::Reference:
      reading.Tokens.ScanFrom(reading.Start);
      reading.Read();
      return;
    case TXMLScanPath::Scalar:
      ScanXMLScalar(reading);
      return;
    case TXMLScanPath::SSE2:
      ScanXMLSSE2(reading);
      return;
    case TXMLScanPath::AVX2:
      ScanXMLAVX2(reading);
      return;
  }
}

}  // namespace arbel
