// The fixture of the tool's tests: a temporary folder with a settings file name in it, and
// scripts of command lines run one after another on that file, each with the exit status,
// standard output and standard error it must give.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "ToolRunner.h"
#include "support/TempDir.h"

namespace arbel::test {

class ToolTest : public testing::Test {
 protected:
  struct Step {
    std::vector<std::string> Args;  // after FILE
    int Status;
    std::string Out;       // standard output, exactly
    std::string Err = {};  // a text standard error must hold; empty: it must be empty
    std::string In = {};   // standard input
  };

  // The tool on the fixture's file.
  ToolResult Tool(const std::vector<std::string>& args, std::string_view input = "") {
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.push_back(file);
    words.insert(words.end(), args.begin(), args.end());
    return RunTool(words, input, dir.Path());
  }

  void RunSteps(std::span<const Step> steps) {
    for (const Step& step : steps) {
      const ToolResult result = Tool(step.Args, step.In);
      const std::string line = CommandLine(step.Args);
      EXPECT_EQ(result.Status, step.Status) << line << "\n" << result.Err;
      EXPECT_EQ(result.Out, step.Out) << line;
      if (step.Err.empty()) {
        EXPECT_EQ(result.Err, "") << line;
      } else {
        EXPECT_NE(result.Err.find(step.Err), std::string::npos) << line << "\n" << result.Err;
      }
    }
  }

  TempDir dir;
  std::string file = dir.File("settings.xml");
};

}  // namespace arbel::test
