// Tests of the file replacement: nobody can redirect the temporary (a link swapped in for it at
// every step leaves the link's target untouched), links in sticky shared folders are refused as
// the kernel's protection would, names of NAME_MAX bytes and setuid modes survive, failures leave
// the old file and no temporary, the lock is exclusive, bounded and released when its holder
// dies, and the temporaries of dead writers are removed while live ones stay.
#include "xml/FileReplace.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "arbel/rtl/Exceptions.h"
#include "support/LockHolder.h"
#include "support/Privileges.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using test::FolderEntries;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr char OldContent[] = "old content\n";
constexpr char NewContent[] = "new content\n";
constexpr char VictimContent[] = "the victim's own file\n";
constexpr std::chrono::milliseconds ShortWait{200};

constexpr TReplaceStep AllSteps[] = {
    TReplaceStep::Created, TReplaceStep::Written, TReplaceStep::Owned,  TReplaceStep::ModeSet,
    TReplaceStep::Synced,  TReplaceStep::Named,   TReplaceStep::Checked};

void Replace(const std::string& path, std::string_view text) {
  TFileLock lock(path, ShortWait);
  lock.Replace(text);
}

mode_t Mode(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Runs every test with both forms of temporary, and leaves no hook behind.
class FileReplaceTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { SetUnnamedTemporaries(GetParam()); }
  void TearDown() override {
    SetReplaceHook(nullptr);
    SetUnnamedTemporaries(true);
  }
};

INSTANTIATE_TEST_SUITE_P(Temporaries, FileReplaceTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Unnamed" : "Named";
                         });

// Another user who may delete files in the folder swaps the temporary's name for a link to a file
// of the victim's. Nothing is ever written, owned or moded through the name, so the victim's file
// stays as it was; the replacement either succeeds anyway (an unnamed temporary takes another
// name) or fails, when the target keeps its old content or, swapped after the last check, holds
// what the other user put there.
TEST_P(FileReplaceTest, ATemporarySwappedForALinkAtAnyStepNeverWritesThroughIt) {
  for (const TReplaceStep swapAt : AllSteps) {
    TempDir folder;
    const std::string target = folder.File("store.xml");
    const std::string victim = folder.File("victim");
    WriteFile(target, OldContent);
    WriteFile(victim, VictimContent);
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    SetReplaceHook([&](TReplaceStep step, const AnsiString& temporary) {
      if (step != swapAt) return;
      unlink(temporary.c_str());
      ASSERT_EQ(symlink(victim.c_str(), temporary.c_str()), 0) << temporary;
    });
    bool replaced = false;
    try {
      Replace(target, NewContent);
      replaced = true;
    } catch (const EStreamError& e) {
      EXPECT_NE(e.Message.find(target), std::string::npos) << e.Message;
    }
    SetReplaceHook(nullptr);
    const int step = static_cast<int>(swapAt);
    EXPECT_EQ(ReadFile(victim), VictimContent) << "step " << step;
    EXPECT_EQ(Mode(victim), 0600u) << "step " << step;
    if (replaced) {
      EXPECT_FALSE(std::filesystem::is_symlink(target)) << "step " << step;
      EXPECT_EQ(ReadFile(target), NewContent) << "step " << step;
    } else if (!std::filesystem::is_symlink(target)) {
      EXPECT_EQ(ReadFile(target), OldContent) << "step " << step;
    }
  }
}

// A link in a sticky folder that everyone may write to is followed only when it belongs to the
// writer or to the folder's owner, as fs.protected_symlinks has the kernel do: otherwise another
// user could plant it there and have the writer replace a file of the writer's elsewhere. Run as
// the user nobody, in a folder of another user's, on links of root's and of nobody's own.
TEST_P(FileReplaceTest, ALinkOfAnotherUserInAStickySharedFolderIsRefused) {
  const passwd* nobody = getpwnam("nobody");
  if (!test::CanDropPrivileges() || !nobody || nobody->pw_uid == 1) {
    GTEST_SKIP() << "needs root and the user nobody, to make files of three users";
  }
  TempDir folder;
  const std::string shared = folder.File("shared");
  const std::string home = folder.File("home");
  const std::string victim = home + "/victim.xml";
  ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(home.c_str(), 0777), 0);
  ASSERT_EQ(chmod(home.c_str(), 0777),
            0);  // nobody may replace files here: only the check stops it
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chown(shared.c_str(), 1, 1), 0);  // the folder's owner: neither root nor nobody
  WriteFile(victim, VictimContent);
  ASSERT_EQ(chmod(victim.c_str(), 0666), 0);
  ASSERT_EQ(symlink(victim.c_str(), (shared + "/planted.xml").c_str()), 0);
  const int result = test::RunUnprivileged([&] {
    try {
      Replace(shared + "/planted.xml", NewContent);
      return 1;
    } catch (const EStreamError& e) {
      if (e.Message.find("sticky folder") == std::string::npos) return 2;
    }
    if (symlink(victim.c_str(), (shared + "/own.xml").c_str()) != 0) return 3;
    Replace(shared + "/own.xml", NewContent);
    return ReadFile(victim) == NewContent ? 0 : 4;
  });
  if (result == -1) GTEST_SKIP() << "cannot run a check as the user nobody here";
  EXPECT_EQ(result, 0) << "1: root's link was followed; 2: wrong error; 3, 4: nobody's own link";
}

// The temporary's name fits NAME_MAX whatever the target's: it carries only the start of a long
// name, cut before a UTF-8 continuation byte.
TEST_P(FileReplaceTest, NamesOfNameMaxBytesAreReplaced) {
  std::string accented, euros;
  for (int i = 0; i < 125; ++i) accented += "\xC3\xA9";  // 2 bytes each
  for (int i = 0; i < 83; ++i) euros += "\xE2\x82\xAC";  // 3 bytes each
  for (const std::string& name :
       {std::string(251, 'n') + ".xml", accented + "a.xml", euros + "ab.xml"}) {
    ASSERT_EQ(name.size(), 255u);
    TempDir folder;
    const std::string target = folder.File(name);
    WriteFile(target, OldContent);
    ASSERT_NO_THROW(Replace(target, NewContent));
    EXPECT_EQ(ReadFile(target), NewContent);
    EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{name});
  }
}

// The owner is given before the mode, so the setuid and setgid bits that changing the owner
// clears are set again.
TEST_P(FileReplaceTest, SetuidAndSetgidModesAreKept) {
  for (const mode_t mode : {04755, 02750, 06711, 0640}) {
    TempDir folder;
    const std::string target = folder.File("store.xml");
    WriteFile(target, OldContent);
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    Replace(target, NewContent);
    EXPECT_EQ(Mode(target), mode) << std::oct << mode;
  }
}

// A failure at any step (a hook that throws stands in for a full disk or a lost permission)
// leaves the old file and no temporary; a file the lock created for a missing target goes too.
TEST_P(FileReplaceTest, AFailureAtAnyStepLeavesTheFolderAsItWas) {
  for (const bool existing : {true, false}) {
    for (const TReplaceStep failAt : AllSteps) {
      TempDir folder;
      const std::string target = folder.File("store.xml");
      if (existing) WriteFile(target, OldContent);
      SetReplaceHook([&](TReplaceStep step, const AnsiString&) {
        if (step == failAt) throw EWriteError("no room");
      });
      EXPECT_THROW(Replace(target, NewContent), EWriteError);
      SetReplaceHook(nullptr);
      const int step = static_cast<int>(failAt);
      if (existing) {
        EXPECT_EQ(ReadFile(target), OldContent) << "step " << step;
        EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{"store.xml"}) << step;
      } else {
        EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{}) << "step " << step;
      }
    }
  }
}

// Another process's lock makes a writer wait, then fail with a message that says the file is
// locked, the file untouched; once that process is killed (the kernel drops its lock) the next
// replacement goes through. The same holds for a file the holder created by locking it.
TEST_P(FileReplaceTest, TheLockIsExclusiveBoundedAndDiesWithItsHolder) {
  for (const bool existing : {true, false}) {
    TempDir folder;
    const std::string target = folder.File("store.xml");
    if (existing) WriteFile(target, OldContent);
    test::TLockHolder holder(target);
    ASSERT_TRUE(holder.Locked());
    try {
      Replace(target, NewContent);
      ADD_FAILURE() << "the lock was taken twice";
    } catch (const EFCreateError& e) {
      EXPECT_NE(e.Message.find("is locked by another writer"), std::string::npos) << e.Message;
    }
    EXPECT_EQ(ReadFile(target), existing ? OldContent : "");
    holder.Kill();
    Replace(target, NewContent);
    EXPECT_EQ(ReadFile(target), NewContent);
    EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{"store.xml"});
  }
}

// A writer that waited for the lock while another replaced the file finds that the path names a
// new inode, and locks that one instead of the replaced file: while a third writer holds the new
// file's lock, the one that waited does not write.
TEST_P(FileReplaceTest, AWriterThatWaitedLocksTheFileThatReplacedTheOneItWaitedFor) {
  TempDir folder;
  const std::string target = folder.File("store.xml");
  WriteFile(target, OldContent);
  std::optional<TFileLock> first(std::in_place, target, ShortWait);
  const pid_t child = fork();
  if (child == 0) {
    try {
      TFileLock waiting(target, std::chrono::milliseconds(5000));
      waiting.Replace("second\n");
      _exit(0);
    } catch (...) {
      _exit(1);
    }
  }
  usleep(50'000);  // the child waits on the old inode meanwhile
  first->Replace(NewContent);
  first.reset();
  std::string held, after;
  {
    TFileLock third(target, std::chrono::milliseconds(5000));
    held = ReadFile(target);
    usleep(100'000);
    after = ReadFile(target);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(held, after) << "a write while another writer held the lock";
  EXPECT_EQ(ReadFile(target), held == NewContent ? "second\n" : held);
}

// Temporaries are "." + the target's name + "." + 12 random letters or digits + ".tmp". Those
// whose lock nobody holds are a dead writer's and go; a live writer's (its lock held), other
// files and other targets' temporaries stay.
TEST_P(FileReplaceTest, StaleTemporariesAreRemovedAndLiveOnesKept) {
  TempDir folder;
  const std::string target = folder.File("store.xml");
  WriteFile(target, OldContent);
  const std::string dead = ".store.xml.abcdefghij01.tmp";
  const std::string live = ".store.xml.0123456789ab.tmp";
  const std::set<std::string> others = {".store.xml.backup.tmp", ".other.xml.abcdefghij01.tmp",
                                        "store.xml.abcdefghij01.tmp",
                                        ".store.xml.ABCDEFGHIJ01.tmp"};
  for (const std::string& name : others) WriteFile(folder.File(name), "x");
  WriteFile(folder.File(dead), "half a flush");
  WriteFile(folder.File(live), "a flush going on");
  const int held = open(folder.File(live).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  {
    TFileLock lock(target, ShortWait);
    EXPECT_EQ(lock.RemoveStaleTemporaries(), 1);
  }
  close(held);
  std::set<std::string> expected = others;
  expected.insert({"store.xml", live});
  EXPECT_EQ(FolderEntries(folder.Path()), expected);
}

}  // namespace
}  // namespace arbel
