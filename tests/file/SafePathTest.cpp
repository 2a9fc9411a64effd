// Tests of the walk to the file a flush replaces, in folders that everyone may write to: what
// another user planted there (a link at the settings name or for a folder of the path, a file at
// the settings name made before the writer's) is refused, sticky folder or not; the writer's and
// root's own links, the folder owner's files and whatever a group-shared folder holds are taken.
// The tests make files of another user, so they run as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "arbel/rtl/Exceptions.h"
#include "file/FileSystem.h"
#include "support/Privileges.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr char OldContent[] = "old content\n";
constexpr char NewContent[] = "new content\n";
constexpr char VictimContent[] = "root's own file\n";

void Replace(const std::string& path, std::string_view text) {
  TFileSystem::Default().Lock(path, std::chrono::milliseconds(200))->Replace(text);
}

mode_t Mode(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// What another user may plant on the way to root's settings file, in folders of every kind: a
// link at the settings name, or at a folder of the path, towards a 0600 file of root's in a 0700
// folder. A link of another user's is refused in every folder that everyone may write to, sticky
// or not, wherever it stands in the path; root's own links are followed there, and every link is
// followed in a folder that only a group may write to.
TEST(SafePathTest, AnotherUsersLinkInAWorldWritableFolderIsNotFollowed) {
  const std::optional<uid_t> other = test::OtherUser();
  if (!other) GTEST_SKIP() << "needs root and the user nobody, to make links of another user";
  struct Case {
    const char* What;
    mode_t FolderMode;
    bool Intermediate;  // the link stands for a folder of the path, not for the file
    bool Others;        // the link is another user's
    bool Followed;
  };
  const Case cases[] = {
      {"at the name, 0777", 0777, false, true, false},
      {"at the name, 1777", 01777, false, true, false},
      {"a folder of the path, 0777", 0777, true, true, false},
      {"a folder of the path, 1777", 01777, true, true, false},
      {"root's own at the name, 0777", 0777, false, false, true},
      {"root's own for a folder, 1777", 01777, true, false, true},
      {"at the name, group-shared 2770", 02770, false, true, true},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const std::string shared = folder.File("shared");
    const std::string secret = folder.File("private");
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.FolderMode), 0);
    ASSERT_EQ(mkdir(secret.c_str(), 0700), 0);
    const std::string victim = secret + "/settings.xml";
    WriteFile(victim, VictimContent);
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    const std::string link = shared + (c.Intermediate ? "/sub" : "/settings.xml");
    ASSERT_EQ(symlink(c.Intermediate ? secret.c_str() : victim.c_str(), link.c_str()), 0);
    if (c.Others) {
      ASSERT_EQ(lchown(link.c_str(), *other, static_cast<gid_t>(-1)), 0);
    }
    const std::string target = c.Intermediate ? link + "/settings.xml" : link;
    try {
      Replace(target, NewContent);
      EXPECT_TRUE(c.Followed) << c.What << ": followed";
    } catch (const EFCreateError& e) {
      EXPECT_FALSE(c.Followed) << c.What << ": " << e.Message;
      EXPECT_NE(e.Message.find("\"" + link + "\""), std::string::npos) << c.What << e.Message;
    }
    EXPECT_EQ(ReadFile(victim), c.Followed ? NewContent : VictimContent) << c.What;
    EXPECT_EQ(Mode(victim), 0600u) << c.What;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.What;
  }
}

// A file at the settings name that another user made first, in a folder that everyone may write
// to, is theirs to change: it is refused for writing, as the kernel's protected_regular refuses
// it in sticky folders, and stays as it is. The folder owner's files, root's own, and files in a
// folder that only a group may write to are written, with their owner kept.
TEST(SafePathTest, AnotherUsersFileInAWorldWritableFolderIsNotWritten) {
  const std::optional<uid_t> other = test::OtherUser();
  if (!other) GTEST_SKIP() << "needs root and the user nobody, to make files of another user";
  struct Case {
    const char* What;
    mode_t FolderMode;
    bool FolderOthers;  // the folder belongs to the other user
    bool FileOthers;    // the file belongs to the other user
    bool Written;
  };
  const Case cases[] = {
      {"squatted in 1777", 01777, false, true, false},
      {"squatted in 0777", 0777, false, true, false},
      {"the folder owner's, 1777", 01777, true, true, true},
      {"root's own, 1777 of another user", 01777, true, false, true},
      {"another user's, group-shared 2770", 02770, false, true, true},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const std::string shared = folder.File("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.FolderMode), 0);
    if (c.FolderOthers) {
      ASSERT_EQ(chown(shared.c_str(), *other, static_cast<gid_t>(-1)), 0);
    }
    const std::string target = shared + "/settings.xml";
    WriteFile(target, OldContent);
    if (c.FileOthers) {
      ASSERT_EQ(chown(target.c_str(), *other, static_cast<gid_t>(-1)), 0);
    }
    const test::TFileState before = test::FileStateOf(target);
    try {
      Replace(target, NewContent);
      EXPECT_TRUE(c.Written) << c.What << ": written";
    } catch (const EFCreateError& e) {
      EXPECT_FALSE(c.Written) << c.What << ": " << e.Message;
      EXPECT_NE(e.Message.find("another user"), std::string::npos) << c.What << e.Message;
    }
    if (!c.Written) {
      EXPECT_EQ(test::FileStateOf(target), before) << c.What;
    }
    if (c.Written) {
      EXPECT_EQ(ReadFile(target), NewContent) << c.What;
    }
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.FileOthers ? *other : 0u) << c.What;
  }
}

}  // namespace
}  // namespace arbel
