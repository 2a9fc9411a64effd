// The child process of the kill test: opens a storage on the file named by its argument and,
// from the generation the file holds, writes and flushes one generation after the other (see
// Generation.h) until it is killed. After each flush it reports the generation on standard
// output, so the test knows the last one that certainly reached the file. It dies with its
// parent. A second argument "named" has it write named temporaries only, as on file systems
// without unnamed ones.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Generation.h"
#include "support/FaultyFiles.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "named")) {
    std::fprintf(stderr, "usage: %s FILE [named]\n", argv[0]);
    return 2;
  }
  arbel::test::TFaultyFileSystem files;
  files.Unnamed = argc < 3;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  try {
    arbel::IArbel* raw = new arbel::TXMLArbel(argv[1], files);
    raw->AddRef();
    arbel::IArbelPtr storage = arbel::IArbelPtr::Adopt(raw);
    for (std::uint64_t g = arbel::test::GenerationOf(*storage) + 1;; ++g) {
      arbel::test::WriteGeneration(*storage, g);
      storage->Flush();
      const std::string report = std::to_string(g) + "\n";
      if (write(STDOUT_FILENO, report.data(), report.size()) < 0) return 3;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "flusher: %s\n", error.what());
    return 1;
  }
}
