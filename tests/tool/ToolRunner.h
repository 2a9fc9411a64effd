// Running the arbel tool as a shell would: a child process with its own standard input, output
// and error, and the exit status it ends with.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace arbel::test {

struct ToolResult {
  int Status = -1;  // the exit status; -1 when the tool did not exit normally
  std::string Out;
  std::string Err;
};

// Runs the tool with the words as its arguments and input on its standard input. The output is
// collected in files of folder, which must be writable by the running user.
ToolResult RunTool(const std::vector<std::string>& words, std::string_view input,
                   const std::string& folder);

// Runs the script with bash in folder, with the tool's folder first in PATH, so that the script
// calls it as `arbel`. Standard input and output as for RunTool.
ToolResult RunShell(const std::string& script, std::string_view input, const std::string& folder);

// Whether the running user may run the tool: an unprivileged user may not reach a build folder
// below a private one.
bool ToolRunnable();

// The words as a shell line, for failure messages.
std::string CommandLine(const std::vector<std::string>& words);

}  // namespace arbel::test
