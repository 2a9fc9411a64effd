// arbel_bench_generate: makes the benchmark files (the settings files, the foreign files and the
// small file) that are missing from the data folder ($ARBEL_BENCH_DATA, else ./bench-data), or all
// of them again with --force, and prints each file's size.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <vector>

#include "BenchData.h"

int main(int argc, char** argv) {
  const bool force = argc > 1 && std::strcmp(argv[1], "--force") == 0;
  try {
    std::filesystem::create_directories(arbel::bench::DataFolder());
    std::vector<arbel::bench::TDataFile> files(std::begin(arbel::bench::DataFiles),
                                               std::end(arbel::bench::DataFiles));
    files.insert(files.end(), std::begin(arbel::bench::ForeignFiles),
                 std::end(arbel::bench::ForeignFiles));
    files.push_back(arbel::bench::SmallFile);
    for (const arbel::bench::TDataFile& file : files) {
      const std::string path = arbel::bench::DataFilePath(file);
      if (force || !std::filesystem::exists(path)) {
        std::printf("generating %s ...\n", path.c_str());
        std::fflush(stdout);
        arbel::bench::GenerateFile(file);
      }
      std::printf("%s: %ju bytes\n", path.c_str(),
                  static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "arbel_bench_generate: %s\n", error.what());
    return 1;
  }
  return 0;
}
