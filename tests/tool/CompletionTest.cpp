// The bash completion script, driven two ways: with the words of a command line in COMP_WORDS,
// the completion function called and the candidates read from COMPREPLY; and in a real
// interactive bash with bash-completion, on a pseudo-terminal, where readline applies the
// candidates to the line, its quotation marks included. Commands, options and types come from
// the tool's help, key paths from the named file, in each of the three ways a backslash path
// is typed in the shell.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "InteractiveShell.h"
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
      {{"set", "\\\\Window", "1", "--d"}, "--dry-run\n"},  // a name with a hyphen, whole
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
      // Names match without regard to case; the part typed stays as it was typed.
      {{"get", "\\\\Win"}, "\\\\Window\n\\\\Window2\n"},
      {{"get", "\\\\win"}, "\\\\window\n\\\\window2\n"},
      {{"get", "\\\\R"}, "\\\\Recent\\\\\n"},               // one key with sub-keys: go below it
      {{"get", "\\\\Recent\\\\"}, "\\\\Recent\\\\File\n"},  // a key without sub-keys: done
      {{"ls", "\\\\M"}, "\\\\My\\ Key\\\\\n"},
      // In single and in double quotation marks, which the candidates keep.
      {{"get", "'\\Window\\"}, "'\\Window\\Left\n'\\Window\\Top\n"},
      {{"get", "'\\Window\\T"}, "'\\Window\\Top'\n"},
      {{"tree", "\"\\wINDOW\\l"}, "\"\\wINDOW\\Left\"\n"},  // the typed part stays
      // A closed word, as completion leaves a key with sub-keys, goes on below it.
      {{"get", "'\\Window\\'"}, "'\\Window\\Left\n'\\Window\\Top\n"},
      {{"get", "\"\\Window\\\\\"T"}, "\"\\Window\\Top\"\n"},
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

constexpr const char* BashCompletion = "/usr/share/bash-completion/bash_completion";

// Completion as a person gets it: bash-completion loads the script from a completions folder,
// as it does the installed one, and readline puts the candidates into the line.
class InteractiveCompletionTest : public ToolTest {
 protected:
  void SetUp() override {
    if (access(BashCompletion, R_OK) != 0) {
      GTEST_SKIP() << "bash-completion is not installed (" << BashCompletion
                   << "); scripts/bootstrap installs it";
    }
    const Step steps[] = {
        {{"set", "\\Editor\\Font", "mono"}, 0, ""}, {{"set", "\\Editor\\Size", "11"}, 0, ""},
        {{"set", "\\Window\\Left", "10"}, 0, ""},   {{"set", "\\window2\\X", "3"}, 0, ""},
        {{"set", "\\My Key\\Sub", "4"}, 0, ""},     {{"set", "\\It's\\In", "5"}, 0, ""},
        {{"set", "\\Odd\\a\nb", "6"}, 0, ""},       {{"set", "\\Cost\\$x", "7"}, 0, ""},
    };
    RunSteps(steps);
    const std::string completions = dir.File("user/completions");
    std::filesystem::create_directories(completions);
    std::filesystem::copy_file(ARBEL_COMPLETION, completions + "/arbel");
    const std::string tool = ARBEL_TOOL;
    rc = dir.File("rc");
    WriteFile(rc, "export BASH_COMPLETION_USER_DIR='" + dir.File("user") + "'\nsource " +
                      BashCompletion + "\nPATH='" + tool.substr(0, tool.rfind('/')) + "':$PATH\n" +
                      InteractiveShell::RcLines());
  }

  std::string rc;
};

TEST_F(InteractiveCompletionTest, QuotedAndUnquotedPathsCompleteToCommandsThatRun) {
  InteractiveShell shell(rc, dir.Path());
  ASSERT_TRUE(shell.Ready()) << "no prompt from bash";
  struct Case {
    std::string Keys;   // after "arbel settings.xml get "; a tab completes
    std::string Line;   // the line after completion, from "get " on
    std::string Value;  // what the line prints when it is run; empty: not run
  };
  const Case cases[] = {
      // One level at a time: a key with sub-keys is a closed word ending in a backslash.
      {"'\\Ed\t", "'\\Editor\\'", ""},
      {"'\\Ed\tF\t", "'\\Editor\\Font' ", "mono"},
      {"\"\\Ed\t", "\"\\Editor\\\\\"", ""},  // a backslash before the closing quote is doubled
      {"\"\\Ed\tS\t", "\"\\Editor\\Size\" ", "11"},
      {"\\\\Ed\tF\t", "\\\\Editor\\\\Font ", "mono"},
      {"'\\My\tS\t", "'\\My Key\\Sub' ", "4"},
      {"\\\\My\tS\t", "\\\\My\\ Key\\\\Sub ", "4"},
      {"\"\\My\tS\t", "\"\\My Key\\Sub\" ", "4"},
      // Quotation marks and dollars in a name, in each style.
      {"'\\It\tI\t", "'\\It'\\''s\\In' ", "5"},
      {"\"\\It\tI\t", "\"\\It's\\In\" ", "5"},
      {"'\\Co\t\t", "'\\Cost\\$x' ", "7"},
      {"\"\\Co\t\t", "\"\\Cost\\\\\\$x\" ", "7"},
      {"\\\\Co\t\t", "\\\\Cost\\\\\\$x ", "7"},
      // A name with a line feed, completed in the escape the tool reads back.
      {"'\\Odd\\\t", "'\\Odd\\a\\\\nb' ", "6"},
      // Several matches, without regard to case: the typed part stays, the shared part is added.
      {"'\\win\t", "'\\window", ""},
  };
  for (const Case& c : cases) {
    const std::string line = shell.TypeAndReadLine("arbel settings.xml get " + c.Keys);
    ASSERT_FALSE(shell.Failed()) << c.Keys;
    EXPECT_EQ(line, "arbel settings.xml get " + c.Line) << c.Keys;
    if (!c.Value.empty()) {
      const ToolResult result = RunShell(line, "", dir.Path());
      EXPECT_EQ(result.Out, c.Value + "\n") << line << "\n" << result.Err;
    }
  }
}

}  // namespace
}  // namespace arbel::test
