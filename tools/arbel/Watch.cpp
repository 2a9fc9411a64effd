// The watch command: prints the changes of the keys below PATH as other programs flush them,
// one record at a time, until a signal ends it. The loop waits on the storage's watch descriptor
// and on a descriptor of the ending signals together, so that a signal ends the command between
// two records, never inside one, and with exit status 0.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include "CommandRuns.h"
#include "Errors.h"
#include "Json.h"
#include "Messages.h"
#include "Output.h"
#include "PathText.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

namespace {

// The signals that end the command: Ctrl-C, kill's default, and the terminal closing. Blocked
// while it runs and read from a descriptor instead; the mask is restored afterwards, once the
// signals that came are taken, so that none of them kills the process on its way out.
class TEndSignals {
 public:
  TEndSignals() {
    sigemptyset(&FSignals);
    sigaddset(&FSignals, SIGINT);
    sigaddset(&FSignals, SIGTERM);
    sigaddset(&FSignals, SIGHUP);
    if (sigprocmask(SIG_BLOCK, &FSignals, &FBefore) != 0) Fail();
    FHandle = signalfd(-1, &FSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (FHandle < 0) {
      sigprocmask(SIG_SETMASK, &FBefore, nullptr);
      Fail();
    }
  }
  ~TEndSignals() {
    signalfd_siginfo taken{};
    while (read(FHandle, &taken, sizeof taken) == static_cast<ssize_t>(sizeof taken)) {
    }
    close(FHandle);
    sigprocmask(SIG_SETMASK, &FBefore, nullptr);
  }
  TEndSignals(const TEndSignals&) = delete;
  TEndSignals& operator=(const TEndSignals&) = delete;

  int Handle() const { return FHandle; }

 private:
  [[noreturn]] static void Fail() {
    throw std::system_error(errno, std::generic_category(), "cannot wait for signals");
  }

  sigset_t FSignals{};
  sigset_t FBefore{};
  int FHandle = -1;
};

// How a kind of change is printed: the sign of a line, the name in JSON.
struct TKindText {
  char Sign;
  const char* Name;
};

TKindText TextOf(Settings::ChangeKind kind) {
  switch (kind) {
    case Settings::ChangeKind::appeared:
      return {'+', "appeared"};
    case Settings::ChangeKind::gone:
      return {'-', "gone"};
    case Settings::ChangeKind::changed:
      break;
  }
  return {'~', "changed"};
}

class TChangePrinter {
 public:
  TChangePrinter(const Invocation& call, std::ostream& out)
      : FNul(call.Nul), FJson(call.Json), FOut(out) {}

  void Print(const Settings::Change& change) {
    if (FJson) {
      PrintJson(change);
    } else if (FNul) {
      PrintRecords(change);
    } else {
      PrintLines(change);
    }
    FOut.flush();
  }

 private:
  void PrintLines(const Settings::Change& change) {
    const std::string head = TextOf(change.kind).Sign + EscapedPath(change.path);
    if (change.values.empty()) FOut << head << '\n';
    for (const std::string& value : change.values) {
      FOut << head << '=' << EscapedText(value) << '\n';
    }
  }

  void PrintRecords(const Settings::Change& change) {
    const std::string head = TextOf(change.kind).Sign + change.path;
    if (change.values.empty()) FOut << head << '\0' << '\0';
    for (const std::string& value : change.values) FOut << head << '\0' << value << '\0';
  }

  void PrintJson(const Settings::Change& change) {
    FOut << "{\"kind\": \"" << TextOf(change.kind).Name << "\", \"path\": ";
    WriteJsonString(FOut, change.path);
    FOut << ", \"values\": [";
    for (std::size_t i = 0; i < change.values.size(); ++i) {
      if (i > 0) FOut << ", ";
      WriteJsonString(FOut, change.values[i]);
    }
    FOut << "]}\n";
  }

  bool FNul;
  bool FJson;
  std::ostream& FOut;
};

bool FolderOfFileExists(const std::string& fileName) {
  std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  return std::filesystem::is_directory(folder, error);
}

// Waits for a change of the file or an ending signal; true for the signal.
bool WaitForChangeOrEnd(int watch, int signals) {
  pollfd waits[2] = {{watch, POLLIN, 0}, {signals, POLLIN, 0}};
  while (::poll(waits, 2, -1) < 0 && errno == EINTR) {
  }
  return (waits[1].revents & POLLIN) != 0;
}

}  // namespace

// A file that cannot be read (an editor's half-written file, one that is no settings document)
// is reported and read again at its next change; a folder that is gone ends the command.
int RunWatch(CommandContext& c) {
  if (c.Call.Nul && c.Call.Json) {
    throw UsageError(Format(messages::OptionsExclude, {c.Call.NameGiven(OptionNul), "--json"}));
  }
  const TEndSignals signals;
  Settings& settings = c.Settings.Storage();
  TChangePrinter printer(c.Call, c.Out);
  settings.watch(c.Path, [&](const Settings::Change& change) { printer.Print(change); });
  const int handle = settings.watch_handle();
  while (!WaitForChangeOrEnd(handle, signals.Handle())) {
    try {
      settings.poll();
    } catch (const Exception& error) {
      if (!FolderOfFileExists(c.Call.File)) throw;
      c.Err << messages::Prefix << error.Message << '\n';
    }
    if (!c.Out) return ExitFailure;
  }
  return ExitOk;
}

}  // namespace arbel::tool
