// The tool writes its file only when a command changes the settings: read commands and failing
// commands leave an existing file's bytes, inode and modification time alone and do not create
// a missing one; a read-only or unreadable file gives the library's error and stays as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ToolFixture.h"
#include "support/Privileges.h"

namespace arbel::test {
namespace {

// Compares the settings file before and after commands of the tool, using snapshots that hold its
// bytes, inode, modification time and the names in its folder. Fill seeds the file through the
// tool itself, and State takes the snapshots. The Unchanging table is run against a filled, a
// missing and an empty file, and no snapshot may differ. A second table holds commands that must
// change bytes and inode. The permission tests set the file's mode first, then run the tool and
// look at its status, output and the file left behind.
struct FileState {
  std::string Bytes;
  // Shows a replacement by rename even when the new bytes are the same; 0 stands for a file that
  // does not exist.
  ino_t Inode = 0;
  // Shows a rewrite in place with the same bytes, which would keep the inode.
  timespec Modified{};
  std::set<std::string> Folder;  // every name in the file's folder

  // The time is compared by its two parts because timespec has no operator== of its own.
  friend bool operator==(const FileState& a, const FileState& b) {
    return a.Bytes == b.Bytes && a.Inode == b.Inode && a.Modified.tv_sec == b.Modified.tv_sec &&
           a.Modified.tv_nsec == b.Modified.tv_nsec && a.Folder == b.Folder;
  }
};

class SessionTest : public ToolTest {
 protected:
  // For a missing file the first three fields keep their defaults, so it differs from an existing
  // empty file by its inode. The folder is listed in both cases, which reveals leftover temporary
  // files; RunTool has removed its own stream files by the time it returns.
  FileState State() {
    FileState state;
    struct stat info {};
    if (stat(file.c_str(), &info) == 0) {
      state.Bytes = ReadFile(file);
      state.Inode = info.st_ino;
      state.Modified = info.st_mtim;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      state.Folder.insert(entry.path().filename().string());
    }
    return state;
  }

  // Creates the file, for the fixture only chooses its name. Afterwards \Window\Left is 10 and
  // \Recent holds a.txt and b.txt, which the tables and permission tests below rely on.
  void Fill() {
    const Step steps[] = {
        {{"set", "\\Window\\Left", "10", "--as", "int"}, 0, ""},
        {{"set", "\\Recent", "a.txt"}, 0, ""},
        {{"set", "\\Recent", "b.txt", "--append"}, 0, ""},
    };
    RunSteps(steps);
  }
};

// Commands that must not write: they read, or they fail before or after opening the file.
const std::vector<std::vector<std::string>> Unchanging = {
    {"get", "\\Window\\Left"},
    {"get", "\\Window\\Left", "--as", "float"},
    {"get", "\\Recent", "--as", "strings"},
    {"get", "\\Missing"},
    {"ls"},
    {"ls", "\\Window"},
    {"values", "\\Recent"},
    {"tree"},
    {"export"},
    {"export", "\\Missing"},
    {"get", "\\A", "--as", "nonsense"},
    {"set", "\\A", "x", "--as", "int"},
    {"set", "\\A"},
    {"set", "\\..\\A", "1"},
    {"rm", "\\Missing"},
    {"rm", "\\Missing", "--values"},
    {"import", "\\Missing"},  // with empty input, which is no JSON
    {"set", "--help"},
    {"get", "\\Missing", "--default", "d"},
    {"get", "\\Recent", "--raw"},
    {"values", "\\Recent", "-z"},
    {"tree", "--raw"},
    {"dump"},
    {"dump", "\\Window", "-z"},
    {"set", "\\A\\\\B", "x"},
    {"set", "\\A", "1.23456", "--as", "currency"},
    {"rm", "\\Recent", "--slot", "9"},
    {"rm", "\\Missing", "--slot", "1"},
    {"rm", "\\Recent", "--slot", "0"},
};

TEST_F(SessionTest, ReadAndFailingCommandsLeaveTheFileAlone) {
  Fill();
  // Taken once, so a command that does write also makes the rows after it fail; the first failure
  // names the culprit.
  const FileState before = State();
  for (const auto& args : Unchanging) {
    // The status is ignored because the table mixes commands that succeed with commands that fail.
    Tool(args);
    EXPECT_TRUE(State() == before) << CommandLine(args);
  }
}

TEST_F(SessionTest, ReadAndFailingCommandsDoNotCreateAMissingFile) {
  for (const auto& args : Unchanging) {
    Tool(args);
    EXPECT_FALSE(std::filesystem::exists(file)) << CommandLine(args);
  }
  // Also catches a temporary file left under another name, which the check on the file itself
  // would miss.
  EXPECT_TRUE(State().Folder.empty());
}

TEST_F(SessionTest, AFileWithoutElementsIsReadAsEmptyAndNotRewritten) {
  WriteFile(file, "");
  const FileState before = State();
  for (const auto& args : Unchanging) {
    Tool(args);
    EXPECT_TRUE(State() == before) << CommandLine(args);
  }
  // The empty file must still accept a real change after all the refused ones.
  EXPECT_EQ(Tool({"set", "\\A", "1"}).Status, 0);
  EXPECT_NE(ReadFile(file).find("<k n=\"A\">"), std::string::npos);
}

TEST_F(SessionTest, CommandsThatChangeTheSettingsWriteTheFile) {
  Fill();
  // Arguments with their standard input. The order matters, since each row works on the result of
  // the one before: \Recent grows from two slots to four, loses one by --slot 2, then the rest by
  // --values. \Window loses its subkeys before it goes itself; the other way round, --subkeys
  // would find nothing to remove.
  const std::vector<std::pair<std::vector<std::string>, std::string>> changing = {
      {{"set", "\\Window\\Left", "11", "--as", "int"}, ""},
      {{"set", "\\Recent", "c.txt", "--append"}, ""},
      {{"set", "\\Recent", "-", "--append"}, "from standard input"},
      {{"rm", "\\Recent", "--slot", "2"}, ""},
      {{"rm", "\\Recent", "--values"}, ""},
      {{"rm", "\\Window", "--subkeys"}, ""},
      {{"rm", "\\Window"}, ""},
      {{"import"}, "{\"New\": {}}"},
  };
  for (const auto& [args, input] : changing) {
    // Taken anew for each row, as the previous row has changed the file.
    const FileState before = State();
    EXPECT_EQ(Tool(args, input).Status, 0) << CommandLine(args);
    const FileState after = State();
    EXPECT_NE(after.Bytes, before.Bytes) << CommandLine(args);
    // Old and new file exist side by side until the rename, so their inodes cannot be equal.
    EXPECT_NE(after.Inode, before.Inode) << CommandLine(args);  // replaced by a rename
    EXPECT_EQ(after.Folder, before.Folder) << CommandLine(args);
  }
}

TEST_F(SessionTest, AReadOnlyFileIsReadAndAWriteFailsWithTheLibrarysMessage) {
  Fill();
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  // The unprivileged user must be able to create the tool's stream files here. It also leaves the
  // file's own mode as the obstacle to the write, not the folder's.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  const FileState before = State();
  // The lambda reports by number: 1 for a failed read, 2 for a wrong status or any output of set,
  // 3 for a wrong message.
  const int result = RunUnprivileged([&] {
    // Must come first: a tool that cannot be executed ends with 127, which would look like the
    // failed read of code 1.
    if (!ToolRunnable()) return CannotRunHere;
    const ToolResult get = RunTool({file, "get", "\\Window\\Left"}, "", dir.Path());
    if (get.Status != 0 || get.Out != "10\n") return 1;
    const ToolResult set = RunTool({file, "set", "\\Window\\Left", "12"}, "", dir.Path());
    if (set.Status != 3 || !set.Out.empty()) return 2;
    // The tool's own line says what failed, the library's message follows.
    if (set.Err.find("arbel: set '\\Window\\Left' to '12' in '" + file + "' failed:\n" +
                     "arbel: Occur an error while flush storage.") != 0) {
      // find must return 0, so text in front of the two messages fails as well, while text after
      // them is accepted.
      return 3;
    }
    return 0;
  });
  if (result == -1) GTEST_SKIP() << "cannot run the tool without privileges here";
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(State() == before);
}

// Permission bits do not bind root: the flush replaces the read-only file, which keeps its mode.
TEST_F(SessionTest, ForRootAWriteReplacesAReadOnlyFileAndKeepsItsMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may write a read-only file";
  Fill();
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  EXPECT_EQ(Tool({"set", "\\Window\\Left", "12"}).Status, 0);
  // Reads the value back in a new process, so it must have reached the file.
  const Step steps[] = {{{"get", "\\Window\\Left"}, 0, "12\n"}};
  RunSteps(steps);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  EXPECT_EQ(info.st_mode & 07777, 0444u);
}

TEST_F(SessionTest, AnUnreadableFileFailsWithTheLibrarysMessage) {
  Fill();
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  const int result = RunUnprivileged([&] {
    if (!ToolRunnable()) return CannotRunHere;
    // set has to fail like get, with the read error, because it reads the existing settings before
    // changing them.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{file, "get", "\\Window\\Left"},
          std::vector<std::string>{file, "set", "\\Window\\Left", "12"}}) {
      const ToolResult run = RunTool(args, "", dir.Path());
      if (run.Status != 3 || !run.Out.empty()) return 1;
      // Starts at the end of the tool's own line, the part both commands share, so one text serves
      // for get and set.
      if (run.Err.find("' failed:\narbel: Occur an error while read xml file:") ==
          std::string::npos) {
        return 2;
      }
    }
    return 0;
  });
  if (result == -1) GTEST_SKIP() << "cannot run the tool without privileges here";
  EXPECT_EQ(result, 0);
  // Without read permission a test user other than root could not look into the file below.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  EXPECT_NE(ReadFile(file).find("<k n=\"Window\">"), std::string::npos);
}

}  // namespace
}  // namespace arbel::test
