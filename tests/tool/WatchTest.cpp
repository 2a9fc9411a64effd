// `arbel FILE watch` running as a user runs it: a process of its own that prints as other
// commands change the file, read line by line from its standard output, ended by a signal. The
// lines and records of each output form, only the keys below PATH, a file that does not exist
// yet or cannot be read for a while, and a folder that goes away.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ToolFixture.h"

namespace arbel::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// The tool watching a file, its standard output read through a pipe, its standard error into a
// file. Killed when the test ends without having ended it.
class TWatcher {
 public:
  TWatcher(const std::vector<std::string>& words, const std::string& folder)
      : FErrPath(folder + "/watch.err") {
    int out[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    FPid = fork();
    if (FPid == 0) {
      dup2(out[1], STDOUT_FILENO);
      const int err = open(FErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>(ARBEL_TOOL)};
      for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      if (chdir(folder.c_str()) == 0) execv(ARBEL_TOOL, argv.data());
      _exit(127);
    }
    close(out[1]);
    FOut = out[0];
    WaitUntilWatching();
  }
  ~TWatcher() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    close(FOut);
  }
  TWatcher(const TWatcher&) = delete;
  TWatcher& operator=(const TWatcher&) = delete;

  // What the tool has printed once the text holds the expected bytes, or after a while.
  std::string Output(std::size_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (FText.size() < bytes && std::chrono::steady_clock::now() < deadline) {
      pollfd wait{FOut, POLLIN, 0};
      if (poll(&wait, 1, 100) != 1) continue;
      char buffer[4096];
      const ssize_t n = read(FOut, buffer, sizeof buffer);
      if (n <= 0) break;
      FText.append(buffer, static_cast<std::size_t>(n));
    }
    return FText;
  }
  // What the tool prints from now on, once it has printed as many bytes as expected.
  std::string Next(const std::string& expected) {
    FText.clear();
    return Output(expected.size());
  }

  // Sends the signal (none: waits for the tool to end) and returns the exit status, -1 when it
  // did not exit normally.
  int End(int signal) {
    if (signal != 0) kill(FPid, signal);
    int status = 0;
    const pid_t ended = waitpid(FPid, &status, 0);
    FPid = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() const { return ReadFile(FErrPath); }

 private:
  // The tool watches once it holds its watch descriptor, an epoll instance.
  void WaitUntilWatching() {
    const std::string fds = "/proc/" + std::to_string(FPid) + "/fd";
    for (int i = 0; i < 3000; ++i) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        if (std::filesystem::read_symlink(entry.path(), error).string().find("eventpoll") !=
            std::string::npos) {
          return;
        }
      }
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the tool never started watching";
  }

  std::string FErrPath;
  pid_t FPid = -1;
  int FOut = -1;
  std::string FText;
};

// Gives the file new content the way an editor saves: a new file renamed over it. (A file
// written in place may be read half-written by an update that something else woke.)
void Replace(const std::string& file, const std::string& content) {
  WriteFile(file + ".new", content);
  std::filesystem::rename(file + ".new", file);
}

class WatchTest : public ToolTest {
 protected:
  void SetUp() override {
    const Step steps[] = {
        {{"set", "\\Theme\\Name", "dark"}, 0, ""},
        {{"set", "\\Theme\\Size", "12"}, 0, ""},
        {{"set", "\\Window\\Left", "10"}, 0, ""},
    };
    RunSteps(steps);
  }
  void Set(const std::string& path, const std::string& value) {
    EXPECT_EQ(Tool({"set", path, value}).Status, 0);
  }
  std::vector<std::string> Watch(std::vector<std::string> words) {
    words.insert(words.begin(), {file, "watch"});
    return words;
  }
};

TEST_F(WatchTest, PrintsALinePerChangedSlotBelowThePathUntilInterrupted) {
  TWatcher watcher(Watch({"\\Theme"}), dir.Path());
  const auto expect = [&](const std::string& lines) { EXPECT_EQ(watcher.Next(lines), lines); };
  Set("\\Theme\\Name", "light");
  expect("~\\Theme\\Name=light\n");
  Set("\\Window\\Left", "11");  // not below \Theme: nothing
  EXPECT_EQ(Tool({"set", "\\Theme\\Font", "a", "--as", "strings"}).Status, 0);
  expect("+\\Theme\\Font=a\n");
  EXPECT_EQ(Tool({"set", "\\Theme\\Font", "b", "--append"}).Status, 0);
  expect("~\\Theme\\Font=a\n~\\Theme\\Font=b\n");
  Set("\\Theme\\Note", "two\nlines\\");
  expect("+\\Theme\\Note=two\\nlines\\\\\n");
  EXPECT_EQ(Tool({"rm", "\\Theme"}).Status, 0);
  expect("-\\Theme\n-\\Theme\\Font\n-\\Theme\\Name\n-\\Theme\\Note\n-\\Theme\\Size\n");
  EXPECT_EQ(watcher.End(SIGINT), 0);
  EXPECT_EQ(watcher.Err(), "");
}

TEST_F(WatchTest, RecordsWithZAndJsonLines) {
  {
    TWatcher watcher(Watch({"-z"}), dir.Path());
    Set("\\Theme\\Name", "a=b");
    const std::string changed = "~\\Theme\\Name\0a=b\0"s;
    EXPECT_EQ(watcher.Next(changed), changed);
    EXPECT_EQ(Tool({"rm", "\\Window"}).Status, 0);
    const std::string gone = "-\\Window\0\0-\\Window\\Left\0\0"s;
    EXPECT_EQ(watcher.Next(gone), gone);
    EXPECT_EQ(watcher.End(SIGTERM), 0);
  }
  TWatcher watcher(Watch({"--json", "\\Theme"}), dir.Path());
  Set("\\Theme\\Name", "\"quoted\"");
  const std::string line =
      "{\"kind\": \"changed\", \"path\": \"\\\\Theme\\\\Name\", \"values\": "
      "[\"\\\"quoted\\\"\"]}\n";
  EXPECT_EQ(watcher.Next(line), line);
  EXPECT_EQ(watcher.End(SIGHUP), 0);
  const ToolResult both = Tool({"watch", "-z", "--json"});
  EXPECT_EQ(both.Status, 2);
  EXPECT_NE(both.Err.find("options -z and --json exclude each other"), std::string::npos);
}

TEST_F(WatchTest, WaitsForAFileThatDoesNotExistYetAndOutlastsOneItCannotRead) {
  const std::string later = dir.File("later.xml");
  TWatcher watcher({later, "watch"}, dir.Path());
  EXPECT_FALSE(std::filesystem::exists(later));  // watching does not make the file
  EXPECT_EQ(RunTool({later, "set", "\\A", "1"}, "", dir.Path()).Status, 0);
  EXPECT_EQ(watcher.Next("+\\A=1\n"), "+\\A=1\n");
  Replace(later, "not a settings file");
  for (int i = 0; i < 300 && watcher.Err().empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_NE(watcher.Err().find("Occur an error while read xml file"), std::string::npos);
  Replace(later, "<ArbelDoc><k n=\"A\"><v>2</v></k></ArbelDoc>");
  EXPECT_EQ(watcher.Next("~\\A=2\n"), "~\\A=2\n");
  EXPECT_EQ(watcher.End(SIGINT), 0);
}

TEST_F(WatchTest, EndsWithStatus3WhenTheFolderGoesAway) {
  const std::string folder = dir.File("app");
  std::filesystem::create_directory(folder);
  TWatcher watcher({folder + "/app.xml", "watch"}, dir.Path());
  std::filesystem::remove_all(folder);
  EXPECT_EQ(watcher.End(0), 3);
  EXPECT_NE(watcher.Err().find("is gone"), std::string::npos) << watcher.Err();
}

}  // namespace
}  // namespace arbel::test
