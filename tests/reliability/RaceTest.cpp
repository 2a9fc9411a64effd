// Another user races root's flushes in a folder that everyone may write to: a watcher process, as
// the user nobody, swaps every name that appears in the folder (the temporaries, the settings
// file) for a link to a 0600 settings file of root's in a 0700 folder, as fast as the kernel
// tells it of them. Whatever the watcher manages, root's file outside the folder keeps its bytes,
// inode and mode through 200 flushes, in a 0777 and in a 1777 folder; what the flushes met is
// printed.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "arbel/rtl/Strings.h"
#include "support/Privileges.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

constexpr int Flushes = 200;

// The watcher: as the other user, swaps every name created or moved into the folder for a link to
// the victim, until it is killed (or its parent dies). Returns its process.
pid_t StartWatcher(const std::string& folder, const std::string& victim, uid_t other) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child != 0) {
    close(ready[1]);
    char c = 0;
    const bool started = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    return started ? child : -1;
  }
  close(ready[0]);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (setgroups(0, nullptr) != 0 || setresgid(other, other, other) != 0 ||
      setresuid(other, other, other) != 0) {
    _exit(1);
  }
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) _exit(1);
  if (write(ready[1], "R", 1) != 1) _exit(1);
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t size = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0) continue;
      const std::string name = folder + "/" + event->name;
      unlink(name.c_str());
      (void)!symlink(victim.c_str(), name.c_str());
    }
  }
}

struct TRaceOutcome {
  int Written = 0;
  int Failed = 0;
  int LinkAtTheName = 0;  // times the settings name was the watcher's link after a flush
  std::string FirstFailure;
};

// Root writes one key and flushes, again and again, each time with a new storage (merging, as the
// tool does), and puts a settings file back when the watcher has replaced it.
TRaceOutcome RaceFlushes(const std::string& file) {
  TRaceOutcome outcome;
  for (int i = 0; i < Flushes; ++i) {
    try {
      IArbelPtr storage = test::OpenStorage(file);
      test::MergeOf(storage).SetMerging(true);
      storage->WriteInteger(AnsiToWide("\\K" + std::to_string(i)), i, false);
      storage->Flush();
      ++outcome.Written;
    } catch (const EArbelvault& e) {
      ++outcome.Failed;
      if (outcome.FirstFailure.empty()) outcome.FirstFailure = e.Message;
    }
    if (std::filesystem::is_symlink(file)) {
      ++outcome.LinkAtTheName;
      std::filesystem::remove(file);
    }
  }
  return outcome;
}

TEST(RaceTest, AWatcherSwappingLinksChangesNoFileOutsideTheFolder) {
  const std::optional<uid_t> other = test::OtherUser();
  if (!other) GTEST_SKIP() << "needs root and the user nobody, to race as another user";
  for (const mode_t mode : {0777u, 01777u}) {
    test::TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string secret = dir.File("private");
    const std::string shared = dir.File("shared");
    ASSERT_EQ(mkdir(secret.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), mode), 0);
    const std::string victim = secret + "/settings.xml";
    {
      IArbelPtr own = test::OpenStorage(victim);  // a settings file, which root's opening reads
      own->WriteString(u"\\Private", "root's own", false);
    }
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    const test::TFileState before = test::FileStateOf(victim);

    const pid_t watcher = StartWatcher(shared, victim, *other);
    ASSERT_GT(watcher, 0) << "the watcher did not start";
    const TRaceOutcome outcome = RaceFlushes(shared + "/settings.xml");
    kill(watcher, SIGKILL);
    waitpid(watcher, nullptr, 0);

    EXPECT_EQ(test::FileStateOf(victim), before) << std::oct << mode;
    struct stat info {};
    ASSERT_EQ(stat(victim.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(test::FolderEntries(secret), std::set<std::string>{"settings.xml"});
    std::cout << "folder " << std::oct << mode << std::dec << ": " << Flushes << " flushes, "
              << outcome.Written << " written, " << outcome.Failed << " failed, the watcher's link"
              << " at the settings name after " << outcome.LinkAtTheName << "; the file outside"
              << " the folder unchanged"
              << (outcome.FirstFailure.empty() ? "" : "; first failure: ") << outcome.FirstFailure
              << "\n";
  }
}

}  // namespace
}  // namespace arbel
