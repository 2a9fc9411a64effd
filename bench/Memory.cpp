// arbel_bench_memory LIBRARY FILE: opens the file with one library (arbel, pugixml, tinyxml2,
// libxml2 or boost) in a process of its own and prints, as one JSON object, the heap in use after
// the opening (malloc's count of allocated bytes, mapped blocks included, less what was in use
// before), the peak resident memory of the process (less the resident memory before), and the
// time the opening took in this fresh process (a cold open: the memory is new to the process).
#include <malloc.h>
#include <sys/resource.h>

#include <tinyxml2.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <pugixml.hpp>
#include <string>

#include "BenchData.h"
#include "Peers.h"

namespace {

std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::size_t PeakResident() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

std::size_t Resident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}

void Report(const char* library, const char* file, std::size_t heap, std::size_t peak,
            double seconds) {
  std::printf(
      "{\"library\": \"%s\", \"file\": \"%s\", \"heap_bytes\": %zu, \"peak_rss_bytes\": %zu, "
      "\"open_seconds\": %.4f}\n",
      library, file, heap, peak, seconds);
}

// Opens the file with the library and measures while it is held.
template <typename TLoad>
void Measure(const char* library, const char* file, TLoad load) {
  const std::size_t heapBefore = HeapInUse();
  const std::size_t residentBefore = Resident();
  const auto start = std::chrono::steady_clock::now();
  // Kept to the end of the process, which ends without freeing: that is not measured.
  auto* loaded = new auto(load(file));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::size_t heap = HeapInUse() - heapBefore;
  const std::size_t peak = PeakResident() - residentBefore;
  Report(library, file, heap, peak, seconds);
  (void)loaded;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace arbel::bench;
  if (argc != 3) {
    std::fprintf(stderr, "usage: arbel_bench_memory arbel|pugixml|tinyxml2|libxml2|boost FILE\n");
    return 2;
  }
  const std::string library = argv[1];
  const char* file = argv[2];
  try {
    if (library == "arbel") {
      Measure(argv[1], file, [](const char* path) { return OpenStorage(path); });
    } else if (library == "pugixml") {
      Measure(argv[1], file, [](const char* path) { return PugiLoad(path); });
    } else if (library == "tinyxml2") {
      Measure(argv[1], file, [](const char* path) { return TinyLoad(path); });
    } else if (library == "libxml2") {
      Measure(argv[1], file, [](const char* path) { return Xml2Load(path); });
    } else if (library == "boost") {
      Measure(argv[1], file, [](const char* path) { return BoostLoad(path); });
    } else {
      std::fprintf(stderr, "arbel_bench_memory: unknown library %s\n", argv[1]);
      return 2;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "arbel_bench_memory: %s\n", error.what());
    return 1;
  }
  return 0;
}
