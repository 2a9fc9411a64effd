// Tests of the file replacement: nobody can redirect the temporary (a link swapped in for it at
// every step leaves the link's target untouched), links in sticky shared folders are refused as
// the kernel's protection would, the links of the path are followed, names of NAME_MAX bytes and
// the old file's mode, owner and attributes survive, failures (at any step, of the writes, of
// permissions) leave the old file and no temporary, the lock is exclusive, bounded and released
// when its holder dies, and the temporaries of dead writers are removed while live ones stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "arbel/rtl/Exceptions.h"
#include "file/PosixFileSystem.h"
#include "support/FaultyFiles.h"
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

mode_t Mode(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Runs every test with both forms of temporary, through a file system of the test's own.
class FileReplaceTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { files.Unnamed = GetParam(); }

  std::unique_ptr<TFileLock> Lock(const std::string& path,
                                  std::chrono::milliseconds wait = ShortWait) {
    return files.Lock(path, wait);
  }
  void Replace(const std::string& path, std::string_view text) { Lock(path)->Replace(text); }

  test::TFaultyFileSystem files;
};

INSTANTIATE_TEST_SUITE_P(Temporaries, FileReplaceTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& temporaries) {
                           return temporaries.param ? "Unnamed" : "Named";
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
    files.AtStep = [&](TReplaceStep step, const AnsiString& temporary) {
      if (step != swapAt) return;
      unlink(temporary.c_str());
      ASSERT_EQ(symlink(victim.c_str(), temporary.c_str()), 0) << temporary;
    };
    bool replaced = false;
    try {
      Replace(target, NewContent);
      replaced = true;
    } catch (const EStreamError& e) {
      EXPECT_NE(e.Message.find(target), std::string::npos) << e.Message;
    }
    files.AtStep = nullptr;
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

// A user who owns a folder of the path exchanges it for a link to a private folder of root's
// between the lock and the rename: every step of the replacement is made relative to the folder
// the lock reached, so root's own file in the private folder stays as it was, and the new content
// goes to the folder that was locked, wherever it stands now.
TEST_P(FileReplaceTest, AFolderExchangedForALinkAfterTheLockTakesNoWrite) {
  std::vector<std::optional<TReplaceStep>> moments{std::nullopt};  // none: right after the lock
  moments.insert(moments.end(), std::begin(AllSteps), std::end(AllSteps));
  for (const std::optional<TReplaceStep> swapAt : moments) {
    TempDir folder;
    const std::string owned = folder.File("owned");
    const std::string secret = folder.File("private");
    ASSERT_EQ(mkdir(owned.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((owned + "/dir").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(secret.c_str(), 0700), 0);
    WriteFile(owned + "/dir/settings.xml", OldContent);
    WriteFile(secret + "/settings.xml", VictimContent);
    ASSERT_EQ(symlink(secret.c_str(), (owned + "/link").c_str()), 0);
    const test::TFileState victim = test::FileStateOf(secret + "/settings.xml");
    const auto exchange = [&] {
      ASSERT_EQ(renameat2(AT_FDCWD, (owned + "/dir").c_str(), AT_FDCWD, (owned + "/link").c_str(),
                          RENAME_EXCHANGE),
                0)
          << std::strerror(errno);
    };
    files.AtStep = [&](TReplaceStep step, const AnsiString&) {
      if (step == swapAt) exchange();
    };
    const int moment = swapAt ? static_cast<int>(*swapAt) : -1;
    try {
      const std::unique_ptr<TFileLock> lock = Lock(owned + "/dir/settings.xml");
      if (!swapAt) exchange();
      lock->Replace(NewContent);
    } catch (const EStreamError& e) {
      ADD_FAILURE() << "moment " << moment << ": " << e.Message;
    }
    files.AtStep = nullptr;
    EXPECT_EQ(test::FileStateOf(secret + "/settings.xml"), victim) << "moment " << moment;
    EXPECT_EQ(ReadFile(owned + "/link/settings.xml"), NewContent) << "moment " << moment;
    EXPECT_EQ(FolderEntries(secret), std::set<std::string>{"settings.xml"}) << moment;
  }
}

// The system would end the name at the zero byte and replace another file.
TEST_P(FileReplaceTest, ANameHoldingAZeroByteIsRefused) {
  TempDir folder;
  WriteFile(folder.File("store.xml"), OldContent);
  EXPECT_THROW(Replace(folder.File("store.xml") + std::string("\0.bak", 5), NewContent),
               EFCreateError);
  EXPECT_EQ(ReadFile(folder.File("store.xml")), OldContent);
  EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{"store.xml"});
}

// A member of a group flushes a 0660 file that another member owns, in a folder the group shares:
// the writer may not give the file its owner, but gives it its group, so that the owner (and
// every other member) can still write it; the mode stays.
TEST_P(FileReplaceTest, AGroupMembersFlushKeepsTheFileInTheGroup) {
  struct TUser {
    uid_t Id;
    gid_t Group;
  };
  const auto user = [](const char* name) -> std::optional<TUser> {
    const passwd* entry = getpwnam(name);  // a static entry, overwritten by the next call
    if (!entry) return std::nullopt;
    return TUser{entry->pw_uid, entry->pw_gid};
  };
  const std::optional<TUser> owner = user("nobody");
  const std::optional<TUser> writer = user("daemon");
  if (geteuid() != 0 || !owner || !writer)
    GTEST_SKIP() << "needs root and the users nobody, daemon";
  constexpr gid_t Shared = 4242;  // a group of its own, which neither user has as its first
  TempDir folder;
  ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
  const std::string shared = folder.File("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(chown(shared.c_str(), 0, Shared), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0770), 0);  // not setgid: a new file gets the writer's group
  const std::string target = shared + "/settings.xml";
  WriteFile(target, OldContent);
  ASSERT_EQ(chown(target.c_str(), owner->Id, Shared), 0);
  ASSERT_EQ(chmod(target.c_str(), 0660), 0);
  const auto flushAs = [&](const TUser& who) {
    return test::RunAs(who.Id, who.Group, {Shared}, [&] {
      Replace(target, NewContent);
      return 0;
    });
  };
  ASSERT_EQ(flushAs(*writer), 0) << "the group member's flush";
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, writer->Id);
  EXPECT_EQ(info.st_gid, Shared);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  EXPECT_EQ(flushAs(*owner), 0) << "the owner's flush after the member's";
  EXPECT_EQ(ReadFile(target), NewContent);
}

// The old file's extended attributes, its access control list among them, are copied to the new
// one; those the writer may not set are left, and the flush succeeds without them.
TEST_P(FileReplaceTest, ExtendedAttributesAndTheAccessControlListAreKept) {
  const std::optional<uid_t> other = test::OtherUser();
  if (!other) GTEST_SKIP() << "needs root and the user nobody, for attributes of every kind";
  // An access control list as the kernel stores it: version 2, then entries of a tag, the
  // permissions and an id, in the order of their tags. u::rw-, u:nobody:rw-, g::r--, m::rw-, o::---
  const auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &tag, 2);
    std::memcpy(bytes.data() + 2, &permissions, 2);
    std::memcpy(bytes.data() + 4, &id, 4);
    return bytes;
  };
  const std::uint32_t version = 2;
  const std::string acl = std::string(reinterpret_cast<const char*>(&version), 4) +
                          entry(0x01, 6, ~0u) + entry(0x02, 6, *other) + entry(0x04, 4, ~0u) +
                          entry(0x10, 6, ~0u) + entry(0x20, 0, ~0u);
  // A file capability (version 2: the effective flag, CAP_NET_BIND_SERVICE permitted).
  const std::uint32_t capability[5] = {0x02000001u, 1u << 10, 0, 0, 0};
  struct Case {
    const char* Name;
    std::string Value;
    bool Kept = true;  // the integrity hash vouches for the old content, and is not copied
  };
  const Case cases[] = {
      {"system.posix_acl_access", acl},
      {"user.origin", "written by hand"},
      {"trusted.arbel", "root's note"},
      {"security.capability", std::string(reinterpret_cast<const char*>(capability), 20)},
      {"security.ima", std::string("\x04\x04", 2) + std::string(32, 'h'), false},
  };
  std::string skipped;
  TempDir folder;
  ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
  const std::string target = folder.File("store.xml");
  WriteFile(target, OldContent);
  ASSERT_EQ(chmod(target.c_str(), 0755), 0);
  std::vector<const Case*> set;
  for (const Case& c : cases) {
    if (setxattr(target.c_str(), c.Name, c.Value.data(), c.Value.size(), 0) == 0) {
      set.push_back(&c);
    } else {
      skipped += std::string(" ") + c.Name + " (" + std::strerror(errno) + ")";
    }
  }
  const auto attribute = [&](const char* name) {
    std::string value(256, '\0');
    const ssize_t size = getxattr(target.c_str(), name, value.data(), value.size());
    return size < 0 ? std::string("none") : value.substr(0, static_cast<std::size_t>(size));
  };
  Replace(target, NewContent);
  for (const Case* c : set) EXPECT_EQ(attribute(c->Name), c->Kept ? c->Value : "none") << c->Name;
  EXPECT_EQ(Mode(target), 0660u) << "the mode the list gave the file (its mask as the group's)";

  // As the file's owner without privileges: the trusted and security attributes cannot be set.
  ASSERT_EQ(chown(folder.Path().c_str(), *other, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chown(target.c_str(), *other, static_cast<gid_t>(-1)), 0);
  (void)setxattr(target.c_str(), "trusted.arbel", "x", 1, 0);
  const int result = test::RunUnprivileged([&] {
    Replace(target, "by its owner\n");
    return 0;
  });
  if (result == -1) GTEST_SKIP() << "cannot run a check as the user nobody here";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFile(target), "by its owner\n");
  for (const Case* c : set) {
    const bool settable = std::string_view(c->Name).starts_with("user.") ||
                          std::string_view(c->Name).starts_with("system.");
    if (!c->Kept) continue;
    EXPECT_EQ(attribute(c->Name), settable ? c->Value : "none") << c->Name;
  }
  if (!skipped.empty()) GTEST_SKIP() << "the file system refused:" << skipped;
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
  for (const mode_t mode : {04755u, 02750u, 06711u, 0640u}) {
    TempDir folder;
    const std::string target = folder.File("store.xml");
    WriteFile(target, OldContent);
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    Replace(target, NewContent);
    EXPECT_EQ(Mode(target), mode) << std::oct << mode;
  }
}

TEST_P(FileReplaceTest, TheFileIsReplacedKeepingItsPermissions) {
  TempDir folder;
  const std::string path = folder.File("store.xml");
  WriteFile(path, OldContent);
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  Replace(path, NewContent);
  EXPECT_EQ(ReadFile(path), NewContent);
  EXPECT_EQ(Mode(path), 0604u);
  EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{"store.xml"});
}

TEST_P(FileReplaceTest, TheOwnerIsKeptWhenPrivileged) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || !nobody) GTEST_SKIP() << "changing a file's owner needs root";
  TempDir folder;
  const std::string path = folder.File("store.xml");
  WriteFile(path, OldContent);
  ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  Replace(path, NewContent);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, nobody->pw_uid);
  EXPECT_EQ(info.st_gid, nobody->pw_gid);
}

TEST_P(FileReplaceTest, ANewFileGetsTheModeOfTheUmask) {
  TempDir folder;
  const mode_t previous = umask(027);
  Replace(folder.File("new.xml"), NewContent);
  umask(previous);
  EXPECT_EQ(Mode(folder.File("new.xml")), 0640u);
}

TEST_P(FileReplaceTest, SymbolicLinksAreFollowed) {
  TempDir folder;
  std::filesystem::create_directory(folder.File("real"));
  const std::string target = folder.File("real/store.xml");
  WriteFile(target, OldContent);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  // A relative link to a relative link, and a link to a file that does not exist yet.
  ASSERT_EQ(symlink("real/store.xml", folder.File("inner").c_str()), 0);
  ASSERT_EQ(symlink("inner", folder.File("outer.xml").c_str()), 0);
  ASSERT_EQ(symlink("real/later.xml", folder.File("dangling.xml").c_str()), 0);
  Replace(folder.File("outer.xml"), NewContent);
  Replace(folder.File("dangling.xml"), NewContent);
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("outer.xml")));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("inner")));
  EXPECT_EQ(ReadFile(target), NewContent);
  EXPECT_EQ(Mode(target), 0640u);
  EXPECT_EQ(ReadFile(folder.File("real/later.xml")), NewContent);
  EXPECT_EQ(FolderEntries(folder.File("real")), (std::set<std::string>{"store.xml", "later.xml"}));
}

// A target that cannot be written, or a folder that takes no new file, fails before anything is
// touched, with an error naming the file. Checked as an unprivileged user.
TEST_P(FileReplaceTest, AFileThatCannotBeWrittenFailsWithoutTouchingIt) {
  struct Case {
    const char* What;
    mode_t FolderMode;
    mode_t FileMode;
  };
  const Case cases[] = {{"a read-only file", 0777, 0444}, {"a read-only folder", 0555, 0666}};
  for (const Case& c : cases) {
    TempDir folder;
    const std::string path = folder.File("store.xml");
    WriteFile(path, OldContent);
    ASSERT_EQ(chmod(path.c_str(), c.FileMode), 0);
    ASSERT_EQ(chmod(folder.Path().c_str(), c.FolderMode), 0);
    const int result = test::RunUnprivileged([&] {
      try {
        Replace(path, NewContent);
        return 1;
      } catch (const EStreamError& e) {
        return e.Message.find(path) != std::string::npos ? 0 : 2;
      }
    });
    chmod(folder.Path().c_str(), 0700);
    if (result == -1) GTEST_SKIP() << "cannot run a check as the user nobody here";
    EXPECT_EQ(result, 0) << c.What << " (1: replaced; 2: an error without the file's name)";
    EXPECT_EQ(ReadFile(path), OldContent) << c.What;
    EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{"store.xml"}) << c.What;
  }
}

// A write that fails half way (the file size limit stands in for a full disk) leaves the old file
// as it was and no temporary file behind.
TEST_P(FileReplaceTest, AWriteStoppedByTheFileSizeLimitKeepsTheOldFile) {
  TempDir folder;
  const std::string path = folder.File("store.xml");
  WriteFile(path, OldContent);
  const std::string outcome = test::RunInChild([&]() -> std::string {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no limit";
    try {
      Replace(path, std::string(10'000, 'x'));
    } catch (const EWriteError& e) {
      return e.Message.find(path) != std::string::npos ? "" : e.Message;
    }
    return "written";
  });
  EXPECT_EQ(outcome, "");
  EXPECT_EQ(ReadFile(path), OldContent);
  EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{"store.xml"});
}

// The writes of the temporary as a full or busy disk makes them: short writes and interrupted
// ones are continued until the text is in; a write that fails, or that writes nothing, fails the
// replacement with the system's reason, leaving the old file and no temporary.
TEST_P(FileReplaceTest, ShortAndInterruptedWritesContinueAndAFullDiskFails) {
  struct Case {
    const char* What;
    std::function<ssize_t(int, const void*, std::size_t, int call)> Write;
    const char* Failure;  // the reason in the message; none: the text is written
  };
  const auto byteByByte = [](int handle, const void* data, std::size_t, int call) -> ssize_t {
    if (call % 3 == 1) {
      errno = EINTR;
      return -1;
    }
    return write(handle, data, 1);
  };
  const auto fullAfterTen = [](int handle, const void* data, std::size_t size, int) -> ssize_t {
    const off_t at = lseek(handle, 0, SEEK_CUR);
    if (at >= 10) {
      errno = ENOSPC;
      return -1;
    }
    return write(handle, data, std::min(size, static_cast<std::size_t>(10 - at)));
  };
  const auto nothing = [](int, const void*, std::size_t, int) -> ssize_t { return 0; };
  const Case cases[] = {
      {"one byte at a time, every third call interrupted", byteByByte, nullptr},
      {"a disk full after ten bytes", fullAfterTen, "No space left on device"},
      {"a write that writes nothing", nothing, "No space left on device"},
      {"a write that fails at once",
       [](int, const void*, std::size_t, int) -> ssize_t {
         errno = EIO;
         return -1;
       },
       "Input/output error"},
  };
  const std::string text = std::string(100, 'a') + "\n";
  for (const Case& c : cases) {
    TempDir folder;
    const std::string path = folder.File("store.xml");
    WriteFile(path, OldContent);
    int calls = 0;
    files.OnWrite = [&](int handle, const void* data, std::size_t size) {
      return c.Write(handle, data, size, calls++);
    };
    std::string failure;
    try {
      Replace(path, text);
    } catch (const EWriteError& e) {
      failure = e.Message;
    }
    files.OnWrite = nullptr;
    if (c.Failure) {
      EXPECT_NE(failure.find(c.Failure), std::string::npos) << c.What << ": " << failure;
      EXPECT_NE(failure.find(path), std::string::npos) << c.What << ": " << failure;
      EXPECT_EQ(ReadFile(path), OldContent) << c.What;
    } else {
      EXPECT_EQ(failure, "") << c.What;
      EXPECT_EQ(ReadFile(path), text) << c.What;
      EXPECT_GT(calls, static_cast<int>(text.size())) << c.What;
    }
    EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{"store.xml"}) << c.What;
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
      files.AtStep = [&](TReplaceStep step, const AnsiString&) {
        if (step == failAt) throw EWriteError("no room");
      };
      EXPECT_THROW(Replace(target, NewContent), EWriteError);
      files.AtStep = nullptr;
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

// Runs the replacement in a child process whose flock calls fail with the error (a seccomp
// filter stands in for a file system or a kernel that fails them); returns "written" or the
// message of the failure, or why the filter could not be installed.
std::string ReplaceWhileFlockFails(TFileSystem& files, const std::string& target, int error) {
#if defined(__x86_64__)
  constexpr std::uint32_t Architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t Architecture = AUDIT_ARCH_AARCH64;
#else
  return "no filter for this architecture";
#endif
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Architecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 1),
      BPF_STMT(BPF_RET | BPF_K,
               SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return test::RunInChild([&]() -> std::string {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      return std::string("no filter: ") + std::strerror(errno);
    }
    try {
      files.Lock(target, std::chrono::seconds(60))->Replace(NewContent);
    } catch (const EStreamError& e) {
      return e.Message;
    }
    return "written";
  });
}

// Only a lock that another writer holds is waited for. A file system that keeps no locks is
// written unlocked; any other error of flock fails the replacement at once with the system's
// reason, the file as it was.
TEST_P(FileReplaceTest, LockErrorsAreReportedAsWhatTheyAre) {
  struct Case {
    int Error;
    const char* Outcome;
  };
  const Case cases[] = {
      {EIO, "Cannot lock file"}, {ENOSYS, "Cannot lock file"}, {ENOMEM, "Cannot lock file"},
      {ENOLCK, "written"},       {EOPNOTSUPP, "written"},      {EINVAL, "written"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const std::string target = folder.File("store.xml");
    WriteFile(target, OldContent);
    const std::string outcome = ReplaceWhileFlockFails(files, target, c.Error);
    if (outcome.starts_with("no ")) GTEST_SKIP() << outcome;
    const bool written = std::string_view(c.Outcome) == "written";
    EXPECT_NE(outcome.find(c.Outcome), std::string::npos)
        << std::strerror(c.Error) << ": " << outcome;
    if (!written) {
      EXPECT_NE(outcome.find(std::strerror(c.Error)), std::string::npos) << outcome;
      EXPECT_NE(outcome.find(target), std::string::npos) << outcome;
    }
    EXPECT_EQ(ReadFile(target), written ? NewContent : OldContent) << std::strerror(c.Error);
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
  std::unique_ptr<TFileLock> first = Lock(target);
  const pid_t child = fork();
  if (child == 0) {
    try {
      Lock(target, std::chrono::milliseconds(5000))->Replace("second\n");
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
    const std::unique_ptr<TFileLock> third = Lock(target, std::chrono::milliseconds(5000));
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
  EXPECT_EQ(Lock(target)->RemoveStaleTemporaries(), 1);
  close(held);
  std::set<std::string> expected = others;
  expected.insert({"store.xml", live});
  EXPECT_EQ(FolderEntries(folder.Path()), expected);
}

}  // namespace
}  // namespace arbel
