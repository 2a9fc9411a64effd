// A watcher and a writer in two processes: the writer makes 1,000 changes (new keys, changed
// values, deleted keys, appended slots), flushing after each, as fast as it can; the watcher
// waits on its descriptor and updates whenever it wakes, so that some updates see one flush and
// others a burst. Afterwards the watcher's tree is the file's, every key the writer touched was
// reported at least once, and no other key ever was.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "arbel/ArbelWatch.h"
#include "arbel/rtl/Strings.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

constexpr int Groups = 20;
constexpr int KeysPerGroup = 20;
constexpr int Changes = 1000;

enum class TOpKind { Change, New, Delete, Append };

struct TOp {
  TOpKind Kind;
  std::string Path;
  std::string Value;
};

std::string InitialKey(int group, int key) {
  return "\\G" + std::to_string(group) + "\\K" + std::to_string(key);
}

// The writer's changes, the same in both processes. Every change leaves a mark that lasts: a
// value written is never written again, a deleted key is never made again, a key is made only
// once, so that whatever burst an update sees, each key changed in it differs afterwards.
std::vector<TOp> WriterOps() {
  std::mt19937 random(20261223);
  std::vector<std::string> live;
  for (int g = 0; g < Groups; ++g) {
    for (int k = 0; k < KeysPerGroup; ++k) live.push_back(InitialKey(g, k));
  }
  std::set<std::string> made;  // the keys the writer makes, which it never deletes
  std::vector<TOp> ops;
  while (ops.size() < Changes) {
    const std::size_t i = ops.size();
    const std::string value = "v" + std::to_string(i);
    const std::string& any = live[random() % live.size()];
    switch (static_cast<TOpKind>(random() % 4)) {
      case TOpKind::Change:
        ops.push_back({TOpKind::Change, any, value});
        break;
      case TOpKind::Append:
        ops.push_back({TOpKind::Append, any, value});
        break;
      case TOpKind::New: {
        const std::string path =
            "\\G" + std::to_string(random() % Groups) + "\\New" + std::to_string(i);
        ops.push_back({TOpKind::New, path, value});
        live.push_back(path);
        made.insert(path);
        break;
      }
      case TOpKind::Delete: {
        const std::size_t at = random() % live.size();
        if (made.contains(live[at]) || live.size() < 10) continue;
        ops.push_back({TOpKind::Delete, live[at], ""});
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      }
    }
  }
  return ops;
}

int RunWriter(const std::string& file) {
  IArbelPtr storage = test::OpenStorage(file);
  test::MergeOf(storage).SetMerging(true);
  for (const TOp& op : WriterOps()) {
    const WideString path = AnsiToWide(op.Path);
    switch (op.Kind) {
      case TOpKind::Change:
      case TOpKind::New:
        storage->WriteString(path, op.Value, false);
        break;
      case TOpKind::Append:
        storage->WriteString(path, op.Value, true);
        break;
      case TOpKind::Delete:
        storage->DeleteKey(path, true);
        break;
    }
    storage->Flush();
  }
  return 0;
}

TEST(WatchProcessesTest, AWatcherSeesEveryChangeOfAnotherProcessAndNothingElse) {
  test::TempDir dir;
  const std::string file = dir.File("settings.xml");
  {
    IArbelPtr writer = test::OpenStorage(file);
    for (int g = 0; g < Groups; ++g) {
      for (int k = 0; k < KeysPerGroup; ++k)
        writer->WriteString(AnsiToWide(InitialKey(g, k)), "0", false);
    }
    writer->Flush();
  }
  IArbelPtr storage = test::OpenStorage(file);
  void* found = nullptr;
  ASSERT_EQ(storage->QueryInterface(IID_IArbelWatch, &found), S_OK);
  IArbelWatchPtr watch = IArbelWatchPtr::Adopt(static_cast<IArbelWatch*>(found));
  const int handle = watch->GetWatchHandle();

  const pid_t child = fork();
  if (child == 0) {
    int code = 1;
    try {
      code = RunWriter(file);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "writer: %s\n", e.what());
    }
    _exit(code);
  }
  std::map<std::string, std::set<TArbelChange>> reported;
  int updates = 0;
  int status = 0;
  for (bool done = false; !done;) {
    pollfd wait{handle, POLLIN, 0};
    poll(&wait, 1, 100);
    done = waitpid(child, &status, WNOHANG) == child;
    // Now and then the watcher is slow, so that updates see bursts of flushes too.
    if (updates % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::int32_t count = watch->Update();
    updates += count > 0;
    for (std::int32_t i = 0; i < count; ++i) {
      reported[WideToAnsi(watch->GetChangePath(i))].insert(watch->GetChangeKind(i));
    }
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(test::DescribeTree(*test::Impl(storage).Document()->Root()),
            test::DescribeTree(*test::Impl(test::OpenStorage(file)).Document()->Root()));
  std::map<std::string, std::set<TArbelChange>> expected;
  for (const TOp& op : WriterOps()) {
    expected[op.Path].insert(op.Kind == TOpKind::New      ? chAppeared
                             : op.Kind == TOpKind::Delete ? chGone
                                                          : chChanged);
  }
  for (const auto& [path, kinds] : expected) {
    EXPECT_TRUE(reported.contains(path)) << path << " was changed but not reported";
  }
  // A key made and then changed may be reported as changed too, by a later update; a key is
  // never reported as a kind of change it did not see.
  for (const auto& [path, kinds] : reported) {
    ASSERT_TRUE(expected.contains(path)) << path << " was reported but not changed";
    for (const TArbelChange kind : kinds) {
      const bool possible = expected[path].contains(kind) ||
                            (kind == chChanged && expected[path].contains(chAppeared));
      EXPECT_TRUE(possible) << path << " reported as " << kind;
    }
  }
  EXPECT_LT(updates, Changes);  // some updates took in several flushes
}

}  // namespace
}  // namespace arbel
