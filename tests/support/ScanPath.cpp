// Forces the path of the reading (xml/XMLScanner.h) for a whole test program: the environment
// variable ARBEL_TEST_SCAN_PATH names it ("reference", "scalar", "sse2" or "avx2"), so that CTest
// runs the reading's tests once on each path. A path this machine cannot take ends the program
// with the status 77, which CTest reports as a skipped test; a name of no path with 2. Linked into
// the test programs as an object, so that it runs before their tests whether or not they refer to
// it.
#include <cstdio>
#include <cstdlib>

#include "xml/XMLScanner.h"

namespace {

constexpr int SkippedStatus = 77;
constexpr int UsageStatus = 2;

const bool PathForced = [] {
  const char* name = std::getenv("ARBEL_TEST_SCAN_PATH");
  if (!name || !*name) return false;
  const std::optional<arbel::TXMLScanPath> path = arbel::ScanPathNamed(name);
  if (!path) {
    std::fprintf(stderr, "ARBEL_TEST_SCAN_PATH: no path is named \"%s\"\n", name);
    std::exit(UsageStatus);
  }
  if (!arbel::SetXMLScanPath(*path)) {
    std::fprintf(stderr, "ARBEL_TEST_SCAN_PATH: this machine cannot take the path \"%s\"\n", name);
    std::exit(SkippedStatus);
  }
  return true;
}();

}  // namespace
