// Running other programs for the tests.
#include "support/Commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace arbel::test {

std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // pclose waits for the program and gives its exit status, so it comes after the output is read
  // to its end.
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

// The shell's own lookup decides; its output is discarded and only the exit status counts.
bool HaveCommand(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace arbel::test
