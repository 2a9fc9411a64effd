// Tests of the document's file operations: what SaveToFile writes (the stylesheet line by the
// file's extension), that it replaces the file as a whole (permissions and owner kept, symbolic
// links followed, nothing left behind) and leaves the old file intact when it fails, and
// LoadFromFile with its fallback for long lines.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "arbel/rtl/Exceptions.h"
#include "support/TempDir.h"
#include "xml/XMLDocument.h"
#include "xml/XMLTestSupport.h"

namespace arbel {
namespace {

using test::Build;
using test::Describe;
using test::FolderEntries;
using test::Node;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr char OldContent[] = "old content\n";

// Exit codes of the child processes that run a failing save.
constexpr int ChildFailedAsExpected = 0;
constexpr int ChildSaved = 1;
constexpr int ChildWrongError = 2;
constexpr int ChildCannotDropPrivileges = 3;

void FillDocument(TXMLDocument& document, int slots = 3) {
  document.Root()->SetTagName("ArbelDoc");
  for (int i = 0; i < slots; ++i) {
    TXMLItem* key = document.Root()->AddChild();
    key->SetTagName("k");
    key->Attributes().Add("n=key" + std::to_string(i));
    TXMLItem* slot = key->AddChild();
    slot->SetTagName("v");
    slot->SetText("value " + std::to_string(i));
  }
  document.StyleSheet = "View.xsl";
}

mode_t Permissions(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Runs the action in a child process, as the user nobody when this process is root (permission
// bits do not bind root). Returns the child's exit code, nothing when privileges cannot be dropped.
std::optional<int> RunUnprivileged(const std::function<int()>& action) {
  if (geteuid() == 0 && !test::CanDropPrivileges()) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (!nobody || setgroups(0, nullptr) != 0 ||
          setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
          setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0) {
        _exit(ChildCannotDropPrivileges);
      }
    }
    int code = ChildWrongError;
    try {
      code = action();
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Saves the document and reports how it failed: as expected with a stream error naming the file.
int SaveExpectingFileError(TXMLDocument& document, const std::string& path) {
  try {
    document.SaveToFile(path);
    return ChildSaved;
  } catch (const EStreamError& e) {
    return e.Message.find(path) != std::string::npos ? ChildFailedAsExpected : ChildWrongError;
  }
}

TEST(XMLDocumentTest, SaveToFileWritesTheStyleSheetLineForXslNamesOnly) {
  struct Case {
    const char* Name;
    bool StyleSheet;
  };
  const Case cases[] = {{"Data.xsl", true},  {"DATA.XSL", true},   {"data.XsL", true},
                        {"Data.xml", false}, {"a.xsl.xml", false}, {"x.xsl/data", false},
                        {"noext", false}};
  TempDir folder;
  std::filesystem::create_directory(folder.File("x.xsl"));
  TXMLDocument document;
  FillDocument(document);
  for (const Case& c : cases) {
    document.SaveToFile(folder.File(c.Name));
    EXPECT_EQ(ReadFile(folder.File(c.Name)), document.GetXMLText(c.StyleSheet)) << c.Name;
  }
}

TEST(XMLDocumentTest, SaveToFileReplacesTheFileKeepingItsPermissions) {
  TempDir folder;
  const std::string path = folder.File("store.xml");
  WriteFile(path, OldContent);
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  TXMLDocument document;
  FillDocument(document);
  document.SaveToFile(path);
  EXPECT_EQ(ReadFile(path), document.GetXMLText(false));
  EXPECT_EQ(Permissions(path), 0604u);
  EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{"store.xml"});
}

TEST(XMLDocumentTest, SaveToFileKeepsTheOwnerWhenPrivileged) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || !nobody) GTEST_SKIP() << "changing a file's owner needs root";
  TempDir folder;
  const std::string path = folder.File("store.xml");
  WriteFile(path, OldContent);
  ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  TXMLDocument document;
  FillDocument(document);
  document.SaveToFile(path);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, nobody->pw_uid);
  EXPECT_EQ(info.st_gid, nobody->pw_gid);
}

TEST(XMLDocumentTest, SaveToFileGivesANewFileTheModeOfTheUmask) {
  TempDir folder;
  const mode_t previous = umask(027);
  TXMLDocument document;
  FillDocument(document);
  document.SaveToFile(folder.File("new.xml"));
  umask(previous);
  EXPECT_EQ(Permissions(folder.File("new.xml")), 0640u);
}

TEST(XMLDocumentTest, SaveToFileFollowsSymbolicLinks) {
  TempDir folder;
  std::filesystem::create_directory(folder.File("real"));
  const std::string target = folder.File("real/store.xml");
  WriteFile(target, OldContent);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  // A relative link to a relative link, and a link to a file that does not exist yet.
  ASSERT_EQ(symlink("real/store.xml", folder.File("inner").c_str()), 0);
  ASSERT_EQ(symlink("inner", folder.File("outer.xml").c_str()), 0);
  ASSERT_EQ(symlink("real/later.xml", folder.File("dangling.xml").c_str()), 0);
  TXMLDocument document;
  FillDocument(document);
  document.SaveToFile(folder.File("outer.xml"));
  document.SaveToFile(folder.File("dangling.xml"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("outer.xml")));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("inner")));
  EXPECT_EQ(ReadFile(target), document.GetXMLText(false));
  EXPECT_EQ(Permissions(target), 0640u);
  EXPECT_EQ(ReadFile(folder.File("real/later.xml")), document.GetXMLText(false));
  EXPECT_EQ(FolderEntries(folder.File("real")), (std::set<std::string>{"store.xml", "later.xml"}));
}

// A target that cannot be written, or a folder that takes no new file, fails before anything is
// touched, with an error naming the file. Checked as an unprivileged user.
TEST(XMLDocumentTest, SaveToFileFailsWithoutTouchingTheOldFile) {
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
    TXMLDocument document;
    FillDocument(document);
    const std::optional<int> code =
        RunUnprivileged([&] { return SaveExpectingFileError(document, path); });
    chmod(folder.Path().c_str(), 0700);
    if (!code) GTEST_SKIP() << "running as root without a user nobody to drop privileges to";
    EXPECT_EQ(*code, ChildFailedAsExpected) << c.What;
    EXPECT_EQ(ReadFile(path), OldContent) << c.What;
    EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{"store.xml"}) << c.What;
  }
}

// A write that fails half way (the file size limit stands in for a full disk) leaves the old file
// as it was and no temporary file behind.
TEST(XMLDocumentTest, SaveToFileFailingWhileWritingKeepsTheOldFile) {
  TempDir folder;
  const std::string path = folder.File("store.xml");
  WriteFile(path, OldContent);
  TXMLDocument document;
  FillDocument(document, 500);
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(ChildCannotDropPrivileges);
    int code = ChildWrongError;
    try {
      document.SaveToFile(path);
      code = ChildSaved;
    } catch (const EStreamError&) {
      code = ChildFailedAsExpected;
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), ChildFailedAsExpected);
  EXPECT_EQ(ReadFile(path), OldContent);
  EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{"store.xml"});
}

TEST(XMLDocumentTest, LoadFromFile) {
  TempDir folder;
  TXMLDocument written;
  FillDocument(written);
  written.Root()->Child(0)->Child(0)->SetText(std::string(5000, 'x'));
  written.SaveToFile(folder.File("store.xml"));

  // The 5000-byte text line is too long for the normal tokenizer; the fallback reads it.
  TXMLDocument read;
  read.LoadFromFile(folder.File("store.xml"));
  EXPECT_EQ(Describe(*read.Root()), Describe(*written.Root()));

  EXPECT_THROW(read.LoadFromFile(folder.File("missing.xml")), EFOpenError);
}

TEST(XMLDocumentTest, ClearKeepsTheStyleSheet) {
  TXMLDocument document;
  FillDocument(document);
  document.Root()->Attributes().Add("a=1");
  document.Clear();
  EXPECT_EQ(document.StyleSheet, "View.xsl");
  EXPECT_EQ(Describe(*document.Root()), "<> \"\"\n");
  EXPECT_EQ(document.Root()->Document(), &document);
}

}  // namespace
}  // namespace arbel
