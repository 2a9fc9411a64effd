// The bash completion script driven as bash drives it: the words of a command line in
// COMP_WORDS, the completion function called, the candidates read from COMPREPLY. Commands,
// options and types come from the tool's help, key paths from the named file, in each of the
// three ways a backslash path is typed in the shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ToolFixture.h"

namespace arbel::test {
namespace {

// A word in single quotation marks for the script that calls the completion.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

class CompletionTest : public ToolTest {
 protected:
  void SetUp() override {
    if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash here";
    const Step steps[] = {
        {{"set", "\\Window\\Left", "1"}, 0, ""}, {{"set", "\\Window\\Top", "2"}, 0, ""},
        {{"set", "\\window2\\X", "3"}, 0, ""},   {{"set", "\\Recent\\File", "a.txt"}, 0, ""},
        {{"set", "\\My Key\\Sub", "4"}, 0, ""},
    };
    RunSteps(steps);
  }

  // The candidates for the last word of arbel FILE words..., one per line.
  std::string Complete(const std::vector<std::string>& words) {
    std::string script = "source " + Quoted(ARBEL_COMPLETION) + "\nCOMP_WORDS=(" +
                         Quoted(ARBEL_TOOL) + " " + Quoted(file);
    for (const std::string& word : words) script += " " + Quoted(word);
    script +=
        ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_arbel\n"
        "((${#COMPREPLY[@]})) && printf '%s\\n' \"${COMPREPLY[@]}\"\nexit 0\n";
    const ToolResult result = RunShell(script, "", dir.Path());
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    return result.Out;
  }
};

TEST_F(CompletionTest, CommandsOptionsAndTypesComeFromTheHelp) {
  struct Case {
    std::vector<std::string> Words;
    std::string Candidates;
  };
  const Case cases[] = {
      {{""}, "get\nset\nls\nvalues\ntree\ndump\nrm\nexport\nimport\nwatch\ncheck\n"},
      {{"va"}, "values\n"},
      {{"get", "--"}, "--as\n--raw\n--default\n--help\n"},
      {{"values", "-"}, "--as\n--raw\n-z\n--help\n"},
      {{"watch", "\\\\Window", "-"}, "-z\n--json\n--help\n"},
      {{"rm", "\\\\Window", "--s"}, "--subkeys\n--slot\n"},
      {{"get", "\\\\Window", "--as", "i"}, "int\nint64\n"},
      {{"get", "--as", "=", "st"}, "string\nstrings\n"},
      {{"get", "\\\\Window", "--default", ""}, ""},
      {{"rm", "\\\\Window", "--slot", ""}, ""},
      {{"frobnicate", "--"}, "--help\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Complete(c.Words), c.Candidates) << c.Words.back();
  }
}

TEST_F(CompletionTest, KeyPathsOfTheNamedFileOneLevelAtATime) {
  struct Case {
    std::vector<std::string> Words;
    std::string Candidates;
  };
  const Case cases[] = {
      // Unquoted, where the shell needs each backslash doubled.
      {{"get", "\\\\Win"}, "\\\\Window\n\\\\window2\n"},    // names match without regard to case
      {{"get", "\\\\R"}, "\\\\Recent\\\\\n"},               // one key with sub-keys: go below it
      {{"get", "\\\\Recent\\\\"}, "\\\\Recent\\\\File\n"},  // a key without sub-keys: done
      {{"ls", "\\\\M"}, "\\\\My\\ Key\\\\\n"},
      // In single and in double quotation marks, which the candidates keep.
      {{"get", "'\\Window\\"}, "'\\Window\\Left\n'\\Window\\Top\n"},
      {{"get", "'\\Window\\T"}, "'\\Window\\Top'\n"},
      {{"tree", "\"\\wINDOW\\l"}, "\"\\wINDOW\\Left\"\n"},  // the typed part stays
      // Relative to the root, the first argument only, and nothing for a missing key.
      {{"dump", "Rec"}, "Recent\\\\\n"},
      {{"set", "\\\\Window\\\\Left", ""}, ""},
      {{"get", "\\\\Nothing\\\\"}, ""},
      {{"get", "--raw", "\\\\Recent\\\\F"}, "\\\\Recent\\\\File\n"},
      {{"get", "--as", "int", "\\\\Recent\\\\F"}, "\\\\Recent\\\\File\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Complete(c.Words), c.Candidates) << c.Words.back();
  }
}

}  // namespace
}  // namespace arbel::test
