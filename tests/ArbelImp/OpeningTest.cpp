// Tests of opening and reloading a storage file: existing files, unreadable files and folders,
// files without elements, Reload with and without the file, and files left untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/Privileges.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using test::Impl;
using test::OpenStorage;
using test::ReadFile;

constexpr const char* Sample =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
    "  <ArbelDoc>\r\n"
    "    <k n=\"A\">\r\n"
    "      <v>\r\n"
    "        1\r\n"
    "      </v>\r\n"
    "      <v>\r\n"
    "        2\r\n"
    "      </v>\r\n"
    "      <k n=\"B\"/>\r\n"
    "    </k>\r\n"
    "  </ArbelDoc>\r\n";

class OpeningTest : public ::testing::Test {
 protected:
  void SetUp() override { test::WriteFile(file, Sample); }

  std::filesystem::file_time_type ModificationTime() {
    return std::filesystem::last_write_time(file);
  }

  test::TempDir dir;
  std::string file = dir.File("settings.xml");
};

TEST_F(OpeningTest, AnExistingFileOpensUnmodifiedAtTheRoot) {
  IArbelPtr storage = OpenStorage(file);
  EXPECT_FALSE(Impl(storage).Modified());
  EXPECT_EQ(storage->GetCurrentPath(), u"\\");
  EXPECT_EQ(storage->ReadInteger(u"\\A", 0), 1);
  EXPECT_TRUE(storage->KeyExists(u"\\A\\B"));
}

// A flush replaces the file by renaming a new one over it, so a file that was written has
// another inode number, even when it holds the same bytes (Sample is in the writer's layout).
TEST_F(OpeningTest, AStorageReleasedUnchangedLeavesTheFileUntouched) {
  const auto inodeOf = [](const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
  };
  const ino_t before = inodeOf(file);
  {
    IArbelPtr storage = OpenStorage(file);
    storage->ReadInteger(u"\\A", 0);
    storage->OpenKey(u"\\A\\B", false);
    storage->Flush();
  }
  EXPECT_EQ(ReadFile(file), Sample);
  EXPECT_EQ(inodeOf(file), before);
}

TEST_F(OpeningTest, ReloadGivesTheFilesContentBack) {
  IArbelPtr storage = OpenStorage(file);
  storage->WriteInteger(u"\\A", 99, false);
  storage->DeleteKey(u"\\A\\B", true);
  storage->OpenKey(u"\\A", false);
  storage->NextValue();
  const auto before = ModificationTime();
  storage->Reload();
  EXPECT_FALSE(Impl(storage).Modified());
  EXPECT_EQ(storage->GetCurrentPath(), u"\\");
  EXPECT_EQ(Impl(storage).ValueIndex(), 0);
  EXPECT_EQ(storage->ReadInteger(u"\\A", 0), 1);
  EXPECT_TRUE(storage->KeyExists(u"\\A\\B"));
  storage.Reset();
  EXPECT_EQ(ReadFile(file), Sample);
  EXPECT_EQ(ModificationTime(), before);
}

TEST_F(OpeningTest, ReloadOfADeletedFileGivesANewModifiedDocument) {
  IArbelPtr storage = OpenStorage(file);
  std::filesystem::remove(file);
  storage->Reload();
  EXPECT_TRUE(Impl(storage).Modified());
  EXPECT_FALSE(storage->KeyExists(u"\\A"));
  EXPECT_EQ(Impl(storage).Document()->Root()->TagName, "ArbelDoc");
}

TEST_F(OpeningTest, AFailedReloadLeavesTheRootCurrent) {
  IArbelPtr storage = OpenStorage(file);
  storage->OpenKey(u"\\A\\B", false);
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // the path is now a folder
  try {
    storage->Reload();
    FAIL() << "reloading a folder must fail";
  } catch (const EArbelvault& e) {
    EXPECT_EQ(e.Message.rfind(
                  "Occur an error while read xml file:\"" + file + "\",\r\n Error details:\"", 0),
              0u)
        << e.Message;
  }
  EXPECT_EQ(Impl(storage).CurrentKey(), Impl(storage).Document()->Root());
  EXPECT_EQ(storage->GetCurrentPath(), u"\\");
  EXPECT_FALSE(Impl(storage).Modified());
  storage->WriteInteger(u"\\A", 1, false);  // still usable
  EXPECT_THROW(storage->Flush(), EArbelvault);
  EXPECT_THROW(storage.Reset(), EArbelvault);
}

TEST_F(OpeningTest, FilesWithoutAnyElementOpenAsNewDocuments) {
  for (const char* content :
       {"", "   \r\n\t", "<!-- only a comment -->", "<?xml version=\"1.0\"?>", "just text"}) {
    test::WriteFile(file, content);
    IArbelPtr storage = OpenStorage(file);
    EXPECT_EQ(Impl(storage).Document()->Root()->TagName, "ArbelDoc") << content;
    EXPECT_TRUE(Impl(storage).Modified()) << content;
    storage.Reset();
    EXPECT_NE(ReadFile(file).find("<ArbelDoc/>"), std::string::npos) << content;
  }
}

TEST_F(OpeningTest, AFolderCannotBeOpened) {
  const std::string folder = dir.File("folder.xml");
  std::filesystem::create_directory(folder);
  try {
    OpenStorage(folder);
    FAIL() << "opening a folder must fail";
  } catch (const EArbelvault& e) {
    EXPECT_EQ(e.Message.rfind(
                  "Occur an error while read xml file:\"" + folder + "\",\r\n Error details:\"", 0),
              0u)
        << e.Message;
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(OpeningTest, AnUnreadableFileFailsWithTheReadMessageAndStaysUntouched) {
  ASSERT_EQ(chmod(file.c_str(), 0200), 0);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  const std::string expected =
      "Occur an error while read xml file:\"" + file + "\",\r\n Error details:\"";
  const int result = test::RunUnprivileged([&] {
    try {
      OpenStorage(file);
      return 1;
    } catch (const EArbelvault& e) {
      return e.Message.rfind(expected, 0) == 0 ? 0 : 2;
    }
  });
  if (result == -1) GTEST_SKIP() << "cannot run a check without privileges here";
  EXPECT_EQ(result, 0);
  chmod(file.c_str(), 0600);
  EXPECT_EQ(ReadFile(file), Sample);
}

TEST_F(OpeningTest, ALongLineIsReadWithTheLargeTokenizer) {
  std::string content = std::string(Sample);
  const std::string longValue(10000, 'q');
  content.insert(content.find("        1"),
                 "        " + longValue + "\r\n      </v>\r\n      <v>\r\n");
  test::WriteFile(file, content);
  IArbelPtr storage = OpenStorage(file);
  EXPECT_EQ(storage->ReadString(u"\\A", ""), longValue);
  EXPECT_TRUE(storage->KeyExists(u"\\A\\B"));
}

}  // namespace
}  // namespace arbel
