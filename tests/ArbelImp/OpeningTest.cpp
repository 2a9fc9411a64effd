// Tests of opening and reloading a storage file: existing files, unreadable files and folders,
// files without elements, files that are no settings documents, hand-edited files, Reload with
// and without the file, and files left untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Commands.h"
#include "support/Privileges.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using namespace std::string_literals;
using test::FileStateOf;
using test::Impl;
using test::OpenStorage;
using test::ReadFile;
using test::ReadFileMessage;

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
  const test::TFileState before = FileStateOf(file);
  {
    IArbelPtr storage = OpenStorage(file);
    storage->ReadInteger(u"\\A", 0);
    storage->OpenKey(u"\\A\\B", false);
    storage->Flush();
  }
  EXPECT_EQ(FileStateOf(file), before);
}

TEST_F(OpeningTest, ReloadGivesTheFilesContentBack) {
  IArbelPtr storage = OpenStorage(file);
  storage->WriteInteger(u"\\A", 99, false);
  storage->DeleteKey(u"\\A\\B", true);
  storage->OpenKey(u"\\A", false);
  storage->NextValue();
  const test::TFileState before = FileStateOf(file);
  storage->Reload();
  EXPECT_FALSE(Impl(storage).Modified());
  EXPECT_EQ(storage->GetCurrentPath(), u"\\");
  EXPECT_EQ(Impl(storage).ValueIndex(), 0);
  EXPECT_EQ(storage->ReadInteger(u"\\A", 0), 1);
  EXPECT_TRUE(storage->KeyExists(u"\\A\\B"));
  storage.Reset();
  EXPECT_EQ(FileStateOf(file), before);
}

TEST_F(OpeningTest, ReloadOfADeletedFileGivesANewModifiedDocument) {
  IArbelPtr storage = OpenStorage(file);
  std::filesystem::remove(file);
  storage->Reload();
  EXPECT_TRUE(Impl(storage).Modified());
  EXPECT_FALSE(storage->KeyExists(u"\\A"));
  EXPECT_EQ(Impl(storage).Document()->Root()->TagName(), "ArbelDoc");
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
    EXPECT_TRUE(e.Message.starts_with(ReadFileMessage(file))) << e.Message;
  }
  EXPECT_EQ(Impl(storage).CurrentKey(), Impl(storage).Document()->Root());
  EXPECT_EQ(storage->GetCurrentPath(), u"\\");
  EXPECT_FALSE(Impl(storage).Modified());
  EXPECT_TRUE(storage->KeyExists(u"\\A\\B")) << "the tree read before stays";
  storage->WriteInteger(u"\\A", 1, false);  // still usable
  EXPECT_THROW(storage->Flush(), EArbelvault);
  EXPECT_THROW(storage.Reset(), EArbelvault);
}

// A reload reads into a tree of its own: one that fails leaves the storage's tree with its
// unsaved changes, never a tree that holds part of the file (or none of it) for a later flush to
// write; the next reload that succeeds gives the file's content.
TEST_F(OpeningTest, AFailedReloadKeepsTheTreeAndItsUnsavedChanges) {
  IArbelPtr storage = OpenStorage(file);
  storage->WriteInteger(u"\\A\\New", 5, false);
  storage->OpenKey(u"\\A\\B", false);
  test::WriteFile(file, "{\"A\": 1}");
  EXPECT_THROW(storage->Reload(), EArbelvault);
  EXPECT_EQ(storage->GetCurrentPath(), u"\\");
  EXPECT_TRUE(Impl(storage).Modified());
  EXPECT_EQ(storage->ReadInteger(u"\\A\\New", 0), 5);
  EXPECT_EQ(storage->ReadInteger(u"\\A", 0), 1);
  EXPECT_TRUE(storage->KeyExists(u"\\A\\B"));
  test::WriteFile(file, Sample);
  storage->Reload();
  EXPECT_FALSE(Impl(storage).Modified());
  EXPECT_FALSE(storage->KeyExists(u"\\A\\New"));
  EXPECT_TRUE(storage->KeyExists(u"\\A\\B"));
}

// They are new documents, modified; released unchanged, only the empty file is written (it may
// be another writer's lock placeholder): what someone wrote by hand stays as it is.
TEST_F(OpeningTest, FilesWithoutAnyElementOpenAsNewDocuments) {
  for (const std::string content :
       {"", "   \r\n\t", "<!-- only a comment -->", "<?xml version=\"1.0\"?>",
        "<!DOCTYPE ArbelDoc [<!ENTITY e \"x>y\">]>", "\xEF\xBB\xBF",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- a > b -->\r\n<?app?>"}) {
    test::WriteFile(file, content);
    const test::TFileState before = FileStateOf(file);
    IArbelPtr storage = OpenStorage(file);
    EXPECT_EQ(Impl(storage).Document()->Root()->TagName(), "ArbelDoc") << content;
    EXPECT_TRUE(Impl(storage).Modified()) << content;
    storage.Reset();
    if (content.empty()) {
      EXPECT_NE(ReadFile(file).find("<ArbelDoc/>"), std::string::npos);
    } else {
      EXPECT_EQ(FileStateOf(file), before) << content;
    }
    storage = OpenStorage(file);
    storage->WriteInteger(u"\\A", 1, false);
    storage.Reset();
    EXPECT_EQ(OpenStorage(file)->ReadInteger(u"\\A", 0), 1) << content;
  }
}

// Files that people do meet in place of a settings file: the storage is not made, the message
// says what the file holds, and the file keeps its bytes and its modification time.
TEST_F(OpeningTest, FilesThatAreNoSettingsDocumentsAreRefusedAndLeftAlone) {
  struct Case {
    const char* What;
    std::string Content;
    std::string Reason;
  };
  const std::string utf16 = "<\0?\0x\0m\0l\0 \0v\0>\0<\0A\0/\0>\0"s;
  const Case cases[] = {
      {"JSON", "{\"json\":\"oops\"}",
       "Not a settings file: it holds text but no XML element (it begins with "
       "\"{\"json\":\"oops\"}\")"},
      {"plain text after a byte-order mark", "\xEF\xBB\xBF  key = value\nother = 2\n",
       "it holds text but no XML element (it begins with \"key = value\")"},
      {"binary data",
       "\x7F"
       "ELF\x02\x01\x01\0\0\0<ArbelDoc/>"s,
       "it holds binary data and no XML element (it begins with the bytes 7F 45 4C 46 02 01 01 "
       "00)"},
      {"a byte 0 first", "\0<ArbelDoc/>"s, "it holds binary data"},
      {"a byte 0 after a comment", "<!-- c -->\0<ArbelDoc/>"s, "it holds binary data"},
      {"only an end tag", "</ArbelDoc>", "it holds text but no XML element"},
      {"UTF-16 with the mark FF FE", "\xFF\xFE" + utf16,
       "it is UTF-16 text (it begins with the byte-order mark FF FE); a settings file is UTF-8"},
      {"UTF-16 with the mark FE FF", "\xFE\xFF\0<\0A\0/\0>"s, "byte-order mark FE FF"},
      {"UTF-16 without a mark", utf16,
       "it is UTF-16 text (zero bytes stand between its first characters)"},
      {"UTF-16 big-endian without a mark", "\0<\0A\0/\0>"s, "zero bytes stand between"},
  };
  for (const Case& c : cases) {
    test::WriteFile(file, c.Content);
    const test::TFileState before = FileStateOf(file);
    try {
      OpenStorage(file);
      ADD_FAILURE() << c.What << ": opened";
    } catch (const EArbelvault& e) {
      EXPECT_TRUE(e.Message.starts_with(ReadFileMessage(file))) << c.What << ": " << e.Message;
      EXPECT_NE(e.Message.find(c.Reason), std::string::npos) << c.What << ": " << e.Message;
    }
    EXPECT_EQ(FileStateOf(file), before) << c.What;
  }
}

TEST_F(OpeningTest, AReloadOfAFileThatBecameJSONFailsAndLeavesIt) {
  IArbelPtr storage = OpenStorage(file);
  const std::string json = "{\"A\": 1}";
  test::WriteFile(file, json);
  EXPECT_THROW(storage->Reload(), EArbelvault);
  EXPECT_FALSE(Impl(storage).Modified());
  EXPECT_EQ(Impl(storage).Document()->Root()->Text(), "") << "nothing of the JSON is held";
  storage.Reset();
  EXPECT_EQ(ReadFile(file), json);
}

// Every key of the storage's tree as a line "path", and every value as a line "path=text",
// sorted (a flush reorders the keys).
std::vector<std::string> KeysAndValues(const IArbelPtr& storage) {
  std::vector<std::string> lines;
  std::vector<std::pair<const TXMLItem*, std::string>> pending{
      {Impl(storage).Document()->Root(), ""}};
  while (!pending.empty()) {
    const auto [element, path] = pending.back();
    pending.pop_back();
    if (!path.empty()) lines.push_back(path);
    for (std::int32_t i = 0; i < element->ChildCount(); ++i) {
      const TXMLItem* child = element->Child(i);
      if (child->TagName() == "k") {
        pending.emplace_back(child, path + "\\" + std::string(child->Attributes().Value("n")));
      } else if (child->TagName() == "v") {
        lines.push_back(path + "=" + std::string(child->Text()));
      }
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What people write when they edit a settings file by hand, each at every place it can stand:
// every key and value of the file is read, a write and a reopen keep them, and the file written
// is well-formed XML.
TEST_F(OpeningTest, HandEditedFilesKeepEveryKeyAndValue) {
  const std::string comment = "<!-- <k n=\"old\"><v>0</v></k> -->";
  const std::string instruction = "<?app-hint keep a > b?>";
  const std::string doctype = "<!DOCTYPE ArbelDoc [<!ENTITY e \"x>y\"><!-- ] > -->]>";
  // The constructs stand in place of X, Y, Z and W: before the root, between keys, inside a key
  // and inside a value.
  auto withConstructs = [](std::string x, std::string y, std::string z, std::string w) {
    return "<?xml version=\"1.0\"?>" + x + "<ArbelDoc><k n=\"w\">" + z + "<k n=\"a\"><v>1" + w +
           "</v></k></k>" + y + "<k n=\"b\"><v>2</v></k></ArbelDoc>";
  };
  const std::vector<std::string> plain = {"\\b", "\\b=2", "\\w", "\\w\\a", "\\w\\a=1"};
  struct Case {
    const char* What;
    std::string Content;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {"a comment holding markup", withConstructs(comment, comment, comment, comment), plain},
      {"a comment with \">\" in a value", withConstructs("", "", "", "<!-- x > y -->"), plain},
      {"an instruction", withConstructs(instruction, instruction, instruction, instruction), plain},
      {"a document type declaration", withConstructs(doctype, "", "", ""), plain},
      {"a byte-order mark", "\xEF\xBB\xBF" + withConstructs("", "", "", ""), plain},
      // Held escaped, as every name is.
      {"\">\" in a key's name",
       withConstructs("", "<k n=\"x>y\"><v>3</v></k>", "<k n=\"c/>d\"/>", ""),
       {"\\b", "\\b=2", "\\w", "\\w\\a", "\\w\\a=1", "\\w\\c/&gt;d", "\\x&gt;y", "\\x&gt;y=3"}},
      {"\">\" in a value's attribute",
       withConstructs("", "", "", "</v><v t=\"x/>\">4"),
       {"\\b", "\\b=2", "\\w", "\\w\\a", "\\w\\a=1", "\\w\\a=4"}},
  };
  const bool xmllint = test::HaveCommand("xmllint");
  for (const Case& c : cases) {
    test::WriteFile(file, c.Content);
    {
      IArbelPtr storage = OpenStorage(file);
      EXPECT_EQ(KeysAndValues(storage), c.Expected) << c.What;
      storage->WriteString(u"\\z", "added", false);
    }
    if (xmllint) test::RunCommand("xmllint --noout " + file);
    std::vector<std::string> expected = c.Expected;
    expected.insert(expected.end(), {"\\z", "\\z=added"});
    IArbelPtr reopened = OpenStorage(file);
    EXPECT_EQ(KeysAndValues(reopened), expected) << c.What;
    EXPECT_EQ(ReadFile(file).find("\xEF\xBB\xBF"), std::string::npos) << c.What;
  }
  if (!xmllint) GTEST_SKIP() << "xmllint is not installed (scripts/bootstrap installs it)";
}

// The system would cut a name at its zero byte and open another file: such a name is refused
// before anything is opened or made.
TEST_F(OpeningTest, AFileNameHoldingAZeroByteIsRefused) {
  std::filesystem::create_directory(dir.File("dir"));
  const std::string name = dir.File("dir/nul.xml") + std::string("\0evil", 5);
  try {
    OpenStorage(name);
    FAIL() << "opened";
  } catch (const EArbelvault& e) {
    EXPECT_NE(e.Message.find("zero byte"), std::string::npos) << e.Message;
    EXPECT_NE(e.Message.find("nul.xml\\0evil"), std::string::npos) << e.Message;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("dir")));
}

TEST_F(OpeningTest, AFolderCannotBeOpened) {
  const std::string folder = dir.File("folder.xml");
  std::filesystem::create_directory(folder);
  try {
    OpenStorage(folder);
    FAIL() << "opening a folder must fail";
  } catch (const EArbelvault& e) {
    EXPECT_TRUE(e.Message.starts_with(ReadFileMessage(folder))) << e.Message;
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(OpeningTest, AnUnreadableFileFailsWithTheReadMessageAndStaysUntouched) {
  ASSERT_EQ(chmod(file.c_str(), 0200), 0);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  const std::string expected = ReadFileMessage(file);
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
