// The README's shell sessions run as written: every line "$ COMMAND" of its sh blocks, in
// order, in one folder, with the output that follows it in the README. So an example cannot
// show what the tool does not print.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ToolRunner.h"
#include "support/TempDir.h"

namespace arbel::test {
namespace {

struct Example {
  std::string Command;   // after "$ "
  std::string Expected;  // the lines after it, up to the next command or the end of the block
};

std::vector<Example> ReadExamples(const std::string& markdown) {
  std::vector<Example> examples;
  std::istringstream in(markdown);
  std::string line;
  bool inBlock = false;
  bool inShellBlock = false;
  Example* current = nullptr;  // the command of this block whose output follows
  while (std::getline(in, line)) {
    if (line.starts_with("```")) {
      inBlock = !inBlock;
      inShellBlock = inBlock && line == "```sh";
      current = nullptr;
    } else if (inShellBlock && line.starts_with("$ ")) {
      current = &examples.emplace_back(Example{line.substr(2), {}});
    } else if (current) {
      current->Expected += line + "\n";
    }
  }
  return examples;
}

TEST(ReadmeTest, ShellExamplesPrintWhatTheReadmeShows) {
  const std::vector<Example> examples = ReadExamples(ReadFile(ARBEL_README));
  ASSERT_GT(examples.size(), 10u);
  TempDir dir;
  for (const Example& example : examples) {
    const ToolResult result = RunShell(example.Command, "", dir.Path());
    EXPECT_EQ(result.Status, 0) << example.Command << "\n" << result.Err;
    EXPECT_EQ(result.Out, example.Expected) << example.Command;
  }
}

}  // namespace
}  // namespace arbel::test
