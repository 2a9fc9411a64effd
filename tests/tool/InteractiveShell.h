// An interactive bash on a pseudo-terminal, typed into as a person types: for testing the
// completion as readline and bash-completion apply it, quoting and word splitting included.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace arbel::test {

class InteractiveShell {
 public:
  // Starts `bash -i` in folder with rcFile as its start-up file, which must set PS1 to Prompt
  // and bind LineKeys to print the line being edited between LineStart and LineEnd (RcLines
  // does both). Waits for the first prompt; Ready() tells whether it came.
  InteractiveShell(const std::string& rcFile, const std::string& folder);
  ~InteractiveShell();
  InteractiveShell(const InteractiveShell&) = delete;
  InteractiveShell& operator=(const InteractiveShell&) = delete;

  bool Ready() const { return FReady; }

  // Types the keys (a tab completes), then returns the command line as it stands and clears
  // it; empty, with Failed() set, when the shell did not answer within the time allowed.
  std::string TypeAndReadLine(std::string_view keys);
  bool Failed() const { return FFailed; }

  // The lines of a start-up file that make the prompt and the line printing work.
  static std::string RcLines();

 private:
  // Reads until the output holds marker after what was read before; false on timeout.
  bool ReadUntil(std::string_view marker);

  int FMaster = -1;
  pid_t FChild = -1;
  std::string FOutput;  // everything read and not yet consumed
  bool FReady = false;
  bool FFailed = false;
};

}  // namespace arbel::test
