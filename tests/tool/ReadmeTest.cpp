// The shell sessions of the README and of every page in docs/ run as written: every line
// "$ COMMAND" of a page's sh blocks, in order, in one folder of the page's own, with the output
// that follows it on the page. So no page can show what the tool does not print. The demo, too,
// prints exactly the tree the README shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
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

// The README and the pages of docs/, as paths below the source folder.
std::vector<std::string> DocumentPages() {
  std::vector<std::string> pages{"README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(ARBEL_SOURCE_DIR "/docs")) {
    if (entry.path().extension() == ".md") {
      pages.push_back("docs/" + entry.path().filename().string());
    }
  }
  std::sort(pages.begin() + 1, pages.end());
  return pages;
}

class PageExamples : public testing::TestWithParam<std::string> {};

TEST_P(PageExamples, PrintWhatThePageShows) {
  const std::vector<Example> examples =
      ReadExamples(ReadFile(std::string(ARBEL_SOURCE_DIR) + "/" + GetParam()));
  TempDir dir;
  for (const Example& example : examples) {
    const ToolResult result = RunShell(example.Command, "", dir.Path());
    EXPECT_EQ(result.Status, 0) << GetParam() << ": " << example.Command << "\n" << result.Err;
    EXPECT_EQ(result.Out, example.Expected) << GetParam() << ": " << example.Command;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageExamples, testing::ValuesIn(DocumentPages()),
                         [](const testing::TestParamInfo<std::string>& page) {
                           std::string name = page.param;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

TEST(PageExamples, ThePagesAboutTheToolHaveExamples) {
  const std::string source = ARBEL_SOURCE_DIR;
  EXPECT_GE(ReadExamples(ReadFile(source + "/README.md")).size(), 5u);
  EXPECT_GE(ReadExamples(ReadFile(source + "/docs/tool.md")).size(), 15u);
}

// The block after the README's line "... then prints `arbel build/sample-settings.xml tree`:".
std::string ReadmeDemoTree() {
  const std::string readme = ReadFile(std::string(ARBEL_SOURCE_DIR) + "/README.md");
  const std::string::size_type said = readme.find("tree`:\n\n```\n");
  if (said == std::string::npos) return {};
  const std::string::size_type start = readme.find('\n', readme.find("```", said)) + 1;
  return readme.substr(start, readme.find("```", start) - start);
}

TEST(DemoTest, PrintsTheTreeTheReadmeShows) {
  TempDir dir;
  const std::string source = ARBEL_SOURCE_DIR;
  WriteFile(dir.Path() + "/settings.xml", ReadFile(source + "/examples/sample-settings.xml"));
  const ToolResult result = RunShell(
      "sh '" + source + "/examples/demo.sh' \"$(command -v arbel)\" settings.xml", "", dir.Path());
  EXPECT_EQ(result.Status, 0) << result.Err;
  const std::string tree = ReadmeDemoTree();
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(result.Out, tree);
}

}  // namespace
}  // namespace arbel::test
