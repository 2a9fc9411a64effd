// The shell runs on the child side of a pseudo-terminal made by forkpty; the test writes keys to
// the master side and reads what the shell prints back. Markers in the prompt and around the
// printed line tell when the shell is waiting and what its line holds.
#include "InteractiveShell.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace arbel::test {

namespace {

// The markers are pasted into a quoted bash string and into a printf format by RcLines, so they
// must hold no quote, backslash or percent sign.
constexpr std::string_view Prompt = "<PROMPT>";
constexpr std::string_view LineStart = "<LINE>";
constexpr std::string_view LineEnd = "</LINE>";
constexpr std::string_view PrintLineKeys = "\x18\x10";  // Ctrl-X Ctrl-P
constexpr std::string_view ClearLineKeys = "\x01\x0B";  // Ctrl-A Ctrl-K
constexpr auto Patience = std::chrono::seconds(20);

}  // namespace

// The edited line is passed to printf as an argument for %s, so percent signs and backslashes in
// it are printed unchanged.
std::string InteractiveShell::RcLines() {
  return "PS1='" + std::string(Prompt) +
         "'\n"
         "bind 'set bell-style none'\n"
         "bind -x '\"\\C-x\\C-p\": printf \"\\n" +
         std::string(LineStart) + "%s" + std::string(LineEnd) + "\\n\" \"$READLINE_LINE\"'\n";
}

InteractiveShell::InteractiveShell(const std::string& rcFile, const std::string& folder) {
  FChild = forkpty(&FMaster, nullptr, nullptr, nullptr);
  if (FChild == 0) {
    // From here to execl the child is a copy of the test process. It leaves with _exit, so that
    // the test's exit handlers and buffered output do not run twice.
    if (chdir(folder.c_str()) != 0) _exit(127);
    setenv("TERM", "dumb", 1);
    setenv("HOME", folder.c_str(), 1);
    setenv("INPUTRC", "/dev/null", 1);
    execl("/bin/bash", "bash", "--noprofile", "--rcfile", rcFile.c_str(), "-i",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  FReady = FChild > 0 && ReadUntil(Prompt);
}

InteractiveShell::~InteractiveShell() {
  // When forkpty failed FChild is -1, and kill would then signal every process it is allowed to.
  if (FChild > 0) {
    kill(FChild, SIGKILL);
    waitpid(FChild, nullptr, 0);
  }
  if (FMaster >= 0) close(FMaster);
}

std::string InteractiveShell::TypeAndReadLine(std::string_view keys) {
  FOutput.clear();
  const std::string typed = std::string(keys) + std::string(PrintLineKeys);
  if (write(FMaster, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()) ||
      !ReadUntil(LineEnd)) {
    FFailed = true;
    return {};
  }
  // The last pair of markers is taken, since the keys may have made the shell print other text
  // first.
  const std::size_t start = FOutput.rfind(LineStart) + LineStart.size();
  std::string line = FOutput.substr(start, FOutput.rfind(LineEnd) - start);
  FOutput.clear();
  // Waiting for an empty pair of markers proves that the line is clear before the next keys are
  // sent.
  const bool cleared = write(FMaster, ClearLineKeys.data(), ClearLineKeys.size()) ==
                           static_cast<ssize_t>(ClearLineKeys.size()) &&
                       write(FMaster, PrintLineKeys.data(), PrintLineKeys.size()) ==
                           static_cast<ssize_t>(PrintLineKeys.size()) &&
                       ReadUntil(std::string(LineStart) + std::string(LineEnd));
  if (!cleared) FFailed = true;
  FOutput.clear();
  return line;
}

bool InteractiveShell::ReadUntil(std::string_view marker) {
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  // The search covers everything gathered, so a marker split over two reads is found. Callers
  // clear FOutput first, or an old marker would match.
  while (FOutput.find(marker) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{FMaster, POLLIN, 0};
    // After a timeout or an interrupted poll the loop checks the deadline again.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(FMaster, buffer, sizeof buffer);
    if (got <= 0) return false;
    FOutput.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace arbel::test
