// arbel_bench_generate: makes the benchmark files that are missing from the data folder
// ($ARBEL_BENCH_DATA, else ./bench-data), or all of them again with --force, and prints each
// file's size.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "BenchData.h"

int main(int argc, char** argv) {
  const bool force = argc > 1 && std::strcmp(argv[1], "--force") == 0;
  try {
    std::filesystem::create_directories(arbel::bench::DataFolder());
    for (const arbel::bench::TDataFile& file : arbel::bench::DataFiles) {
      const std::string path = arbel::bench::DataFilePath(file);
      if (force || !std::filesystem::exists(path)) {
        std::printf("generating %s ...\n", path.c_str());
        std::fflush(stdout);
        arbel::bench::GenerateSettingsFile(path, file.Sections);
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
