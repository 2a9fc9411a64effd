// Several processes on one file: writers in merge mode lose no key however their flushes
// interleave, a process killed while it holds the file's lock keeps nobody waiting, and a flush
// that gives up waiting for a lock fails with a message that says so and keeps its changes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "arbel/rtl/Strings.h"
#include "support/FaultyFiles.h"
#include "support/LockHolder.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

constexpr int Writers = 8;
constexpr int KeysPerWriter = 200;

WideString KeyPath(int writer, int key) {
  return AnsiToWide("\\W" + std::to_string(writer) + "\\K" + std::to_string(key));
}

// Each writer has its own storage on the file, merging on, and flushes after every write. The
// lock is waited for longer than by default: what is tested is that no key is lost, and on a
// loaded machine (two cores, sanitizers) eight writers that flush 200 times each may keep one
// waiting for more than the default's seconds.
int RunWriter(const std::string& file, int writer) {
  test::TFaultyFileSystem files;
  files.LockWait = std::chrono::seconds(60);
  IArbelPtr storage = test::OpenStorage(file, files);
  test::MergeOf(storage).SetMerging(true);
  for (int key = 0; key < KeysPerWriter; ++key) {
    storage->WriteInteger(KeyPath(writer, key), key, false);
    storage->Flush();
  }
  return 0;
}

pid_t Fork(const std::function<int()>& child) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 1;
    try {
      code = child();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
    }
    _exit(code);
  }
  return pid;
}

bool ExitedWell(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ConcurrencyTest, EightWritersInMergeModeLoseNoKey) {
  test::TempDir dir;
  const std::string file = dir.File("settings.xml");
  std::vector<pid_t> children;
  for (int writer = 0; writer < Writers; ++writer) {
    children.push_back(Fork([&] { return RunWriter(file, writer); }));
  }
  for (const pid_t child : children) EXPECT_TRUE(ExitedWell(child));
  IArbelPtr storage = test::OpenStorage(file);
  int found = 0;
  for (int writer = 0; writer < Writers; ++writer) {
    EXPECT_EQ(storage->GetSubKeyCount(AnsiToWide("\\W" + std::to_string(writer))), KeysPerWriter);
    for (int key = 0; key < KeysPerWriter; ++key) {
      found += storage->ReadInteger(KeyPath(writer, key), -1) == key;
    }
  }
  EXPECT_EQ(found, Writers * KeysPerWriter);
  EXPECT_EQ(test::FolderEntries(dir.Path()), std::set<std::string>{"settings.xml"});
}

// While another process holds the lock, a flush waits as long as its file system is told, then
// fails with the flush message saying the file is locked; the storage keeps its changes. Once the
// holder is killed, the kernel has dropped its lock: the next flush writes at once.
TEST(ConcurrencyTest, ALockHeldByAKilledProcessBlocksNobody) {
  test::TempDir dir;
  const std::string file = dir.File("settings.xml");
  test::OpenStorage(file).Reset();
  test::TFaultyFileSystem files;
  files.LockWait = std::chrono::milliseconds(300);
  IArbelPtr storage = test::OpenStorage(file, files);
  storage->WriteInteger(u"\\A", 1, false);
  test::TLockHolder holder(file);
  ASSERT_TRUE(holder.Locked());
  try {
    storage->Flush();
    ADD_FAILURE() << "flushed while another process held the lock";
  } catch (const EArbelvault& e) {
    EXPECT_EQ(e.Message.rfind("Occur an error while flush storage.\r\nError details:\"", 0), 0u);
    EXPECT_NE(e.Message.find("is locked by another writer"), std::string::npos) << e.Message;
  }
  EXPECT_TRUE(test::Impl(storage).Modified());
  holder.Kill();
  files.LockWait.reset();
  storage->Flush();
  EXPECT_EQ(test::OpenStorage(file)->ReadInteger(u"\\A", 0), 1);
}

// Reading never waits for the lock.
TEST(ConcurrencyTest, OpeningAndReloadingDoNotWaitForTheLock) {
  test::TempDir dir;
  const std::string file = dir.File("settings.xml");
  {
    IArbelPtr writer = test::OpenStorage(file);
    writer->WriteInteger(u"\\A", 1, false);
  }
  test::TLockHolder holder(file);
  ASSERT_TRUE(holder.Locked());
  IArbelPtr reader = test::OpenStorage(file);
  EXPECT_EQ(reader->ReadInteger(u"\\A", 0), 1);
  reader->Reload();
  EXPECT_EQ(reader->ReadInteger(u"\\A", 0), 1);
}

}  // namespace
}  // namespace arbel
