// Tests of what the storage does with the files people edit by hand: the fault of a file that is
// not XML and the refusal to write over it (IArbelReading), comments and instructions kept in
// their places through set, rm, a string list, Reload and a merge, and names written with
// & < > " in the file reachable by the names a listing shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arbel/rtl/Strings.h"
#include "support/Storage.h"
#include "support/TempDir.h"
#include "text/Unicode.h"

namespace arbel {
namespace {

using test::Impl;
using test::KeyNames;
using test::MergeOf;
using test::OpenStorage;
using test::ReadFile;

IArbelReadingPtr Reading(const IArbelPtr& storage) {
  return test::InterfaceOf<IArbelReading>(storage, IID_IArbelReading);
}

class HandEditedTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string file = dir.File("settings.xml");
};

TEST_F(HandEditedTest, TheInterfaceComesFromQueryInterfaceAndTellsNoFaultOfXML) {
  test::WriteFile(file, "<ArbelDoc><k n=\"a\"><v>1</v></k></ArbelDoc>");
  IArbelPtr storage = OpenStorage(file);
  const IArbelReadingPtr reading = Reading(storage);
  EXPECT_FALSE(reading->HasFault());
  EXPECT_EQ(reading->GetFaultLine(), 0);
  EXPECT_EQ(reading->GetFaultText(), u"");
  TStringList keys;
  keys.Add("stale");
  EXPECT_EQ(reading->GetFaultKeys(&keys), 0);
  EXPECT_EQ(keys.Count(), 0);
  EXPECT_FALSE(reading->GetRefuseBroken()) << "IArbel's lenient behaviour by default";
  void* back = nullptr;
  ASSERT_EQ(reading->QueryInterface(IID_IArbel, &back), S_OK);
  EXPECT_EQ(back, static_cast<void*>(storage.Get()));
  static_cast<IArbel*>(back)->Release();
}

// An element not closed: the keys after it are read inside it, and a write would put them there.
const std::string Unclosed =
    "<?xml version=\"1.0\"?>\n<ArbelDoc>\n  <k n=\"Window\"><v>1</v>\n  <k n=\"Left\"><v>10</v>"
    "</k>\n  <k n=\"Top &amp; Bottom\"><v>20</v></k>\n</ArbelDoc>\n";

TEST_F(HandEditedTest, ABrokenFileTellsWhereAndWhichKeysItsReadingPlaced) {
  test::WriteFile(file, Unclosed);
  IArbelPtr storage = OpenStorage(file);
  const IArbelReadingPtr reading = Reading(storage);
  ASSERT_TRUE(reading->HasFault());
  EXPECT_EQ(reading->GetFaultLine(), 6);
  EXPECT_EQ(reading->GetFaultColumn(), 1);
  EXPECT_EQ(WideStringToUTF8(reading->GetFaultText()),
            "line 6, column 1: the element <k n=\"Window\"> of line 3 is not closed (the end tag "
            "</ArbelDoc> closes it)");
  TStringList keys;
  EXPECT_EQ(reading->GetFaultKeys(&keys), 2);
  ASSERT_EQ(keys.Count(), 2);
  EXPECT_EQ(keys.Get(0), "\\Window\\Left");
  EXPECT_EQ(keys.Get(1), "\\Window\\Top & Bottom");
  // Read leniently all the same.
  EXPECT_EQ(storage->ReadInteger(u"\\Window\\Left", 0), 10);
}

// With the refusal on, a flush raises and leaves the file, the tree and the changes as they were;
// turned off, the flush writes what was read, and the file is XML from then on.
TEST_F(HandEditedTest, TheRefusalKeepsTheFileUntilItIsTurnedOff) {
  test::WriteFile(file, Unclosed);
  IArbelPtr storage = OpenStorage(file);
  const IArbelReadingPtr reading = Reading(storage);
  reading->SetRefuseBroken(true);
  storage->WriteInteger(u"\\Window\\Left", 11, false);
  try {
    storage->Flush();
    FAIL() << "the flush wrote over a broken file";
  } catch (const EArbelvault& error) {
    EXPECT_EQ(error.Message,
              "The file is not XML, and a write would replace it with what a lenient reading made "
              "of it (line 6, column 1: the element <k n=\"Window\"> of line 3 is not closed (the "
              "end tag </ArbelDoc> closes it); that reading placed the keys \\Window\\Left, "
              "\\Window\\Top & Bottom). Repair the file, or write it with the refusal off.");
  }
  EXPECT_EQ(ReadFile(file), Unclosed);
  EXPECT_TRUE(Impl(storage).Modified());
  EXPECT_EQ(storage->ReadInteger(u"\\Window\\Left", 0), 11);
  reading->SetRefuseBroken(false);
  storage->Flush();
  EXPECT_FALSE(reading->HasFault());
  storage->Reload();
  EXPECT_FALSE(reading->HasFault());
  EXPECT_EQ(storage->ReadInteger(u"\\Window\\Left", 0), 11);
}

// A merging flush reads the file again: a file that became broken meanwhile is refused too.
TEST_F(HandEditedTest, AMergingFlushRefusesAFileThatBrokeMeanwhile) {
  test::WriteFile(file, "<ArbelDoc><k n=\"a\"><v>1</v></k></ArbelDoc>");
  IArbelPtr storage = OpenStorage(file);
  MergeOf(storage).SetMerging(true);
  const IArbelReadingPtr reading = Reading(storage);
  reading->SetRefuseBroken(true);
  storage->WriteInteger(u"\\b", 2, false);
  test::WriteFile(file, "<ArbelDoc><k n=\"a\"><v>1</v></k></k><k n=\"c\"/></ArbelDoc>");
  EXPECT_THROW(storage->Flush(), EArbelvault);
  EXPECT_EQ(ReadFile(file), "<ArbelDoc><k n=\"a\"><v>1</v></k></k><k n=\"c\"/></ArbelDoc>");
  reading->SetRefuseBroken(false);
  storage->Flush();
  EXPECT_EQ(KeyNames(*storage, u"\\"), (std::vector<std::string>{"a", "b", "c"}));
}

// Comments and instructions stay where they stood through the changes a storage makes: a value
// set, a key added, a string list, a key deleted (which takes the comments inside it, and leaves
// the one before it to the key after), the flush's ordering, a Reload.
TEST_F(HandEditedTest, CommentsStayInTheirPlaces) {
  test::WriteFile(file,
                  "<?xml version=\"1.0\"?>\n<!-- app settings -->\n<ArbelDoc>\n"
                  "  <!-- about b -->\n  <k n=\"b\"><v>1</v></k>\n"
                  "  <!-- about a -->\n  <k n=\"a\"><!-- first slot --><v>x</v><v>y</v>"
                  "<?hint list?></k>\n"
                  "  <!-- about gone -->\n  <k n=\"gone\"><!-- inside gone --><v>0</v></k>\n"
                  "  <k n=\"c\"/>\n  <!-- at the end -->\n</ArbelDoc>\n<!-- after -->\n");
  {
    IArbelPtr storage = OpenStorage(file);
    storage->WriteInteger(u"\\b", 2, false);
    storage->WriteInteger(u"\\b\\new", 3, false);
    TStringList list;
    list.Add("p");
    list.Add("q");
    list.Add("r");
    storage->WriteStrings(u"\\a", &list, false);
    storage->DeleteKey(u"\\gone", true);
    storage->Flush();
    storage->Reload();
    EXPECT_EQ(storage->ReadInteger(u"\\b\\new", 0), 3);
  }
  EXPECT_EQ(ReadFile(file),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
            "  <!-- app settings -->\r\n"
            "  <ArbelDoc>\r\n"
            "    <!-- about a -->\r\n"
            "    <k n=\"a\">\r\n"
            "      <!-- first slot -->\r\n"
            "      <v>\r\n        p\r\n      </v>\r\n"
            "      <v>\r\n        q\r\n      </v>\r\n"
            "      <v>\r\n        r\r\n      </v>\r\n"
            "      <?hint list?>\r\n"
            "    </k>\r\n"
            "    <!-- about b -->\r\n"
            "    <k n=\"b\">\r\n"
            "      <v>\r\n        2\r\n      </v>\r\n"
            "      <k n=\"new\">\r\n        <v>\r\n          3\r\n        </v>\r\n      </k>\r\n"
            "    </k>\r\n"
            "    <!-- about gone -->\r\n"
            "    <k n=\"c\"/>\r\n"
            "    <!-- at the end -->\r\n"
            "  </ArbelDoc>\r\n"
            "  <!-- after -->\r\n");
}

// A merge applies this storage's changes to the file as the other writer left it, whose
// comments stay; the comments of keys both change stay too.
TEST_F(HandEditedTest, CommentsStayThroughAMerge) {
  test::WriteFile(file, "<ArbelDoc><k n=\"a\"><!-- a's --><v>1</v></k></ArbelDoc>");
  IArbelPtr ours = OpenStorage(file);
  MergeOf(ours).SetMerging(true);
  ours->WriteInteger(u"\\a", 2, false);
  test::WriteFile(file,
                  "<ArbelDoc><!-- theirs --><k n=\"a\"><!-- a's --><v>5</v></k>"
                  "<k n=\"z\"><?keep?></k></ArbelDoc>");
  ours->Flush();
  const std::string written = ReadFile(file);
  EXPECT_NE(written.find("<!-- theirs -->\r\n    <k n=\"a\">\r\n      <!-- a's -->\r\n      <v>\r\n"
                         "        2\r\n"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("<?keep?>"), std::string::npos) << written;
}

// A name written with & < > or " in the file is listed as XML reads it, and that name opens the
// key again: reads, writes and deletes reach the key itself, and make no second one.
TEST_F(HandEditedTest, NamesWithMarkupCharactersAreReachable) {
  test::WriteFile(file,
                  "<ArbelDoc><k n=\"w&gt;x\"><k n=\"a\"><v>1</v></k></k>"
                  "<k n=\"Tom &amp; Jerry\"><v>2</v></k><k n='say \"hi\"'><v>3</v></k>"
                  "<k n=\"a&lt;b\"><v>4</v></k></ArbelDoc>");
  IArbelPtr storage = OpenStorage(file);
  const std::vector<std::string> names = KeyNames(*storage, u"\\");
  EXPECT_EQ(names, (std::vector<std::string>{"w>x", "Tom & Jerry", "say \"hi\"", "a<b"}));
  for (const std::string& name : names) {
    const WideString path = u"\\" + UTF8ToWideString(name);
    EXPECT_TRUE(storage->KeyExists(path)) << name;
    storage->WriteInteger(path + u"\\set", 9, false);
  }
  EXPECT_EQ(storage->ReadInteger(u"\\w>x\\a", 0), 1);
  EXPECT_EQ(storage->ReadInteger(u"\\Tom & Jerry", 0), 2);
  EXPECT_TRUE(storage->OpenKey(u"\\say \"hi\"", false));
  EXPECT_EQ(storage->GetCurrentPath(), u"\\say \"hi\"");
  EXPECT_EQ(KeyNames(*storage, u"\\"), names) << "no second key";
  storage->Flush();
  IArbelPtr reopened = OpenStorage(file);
  EXPECT_EQ(KeyNames(*reopened, u"\\"),
            (std::vector<std::string>{"a<b", "say \"hi\"", "Tom & Jerry", "w>x"}));
  EXPECT_EQ(reopened->ReadInteger(u"\\a<b\\set", 0), 9);
  storage->DeleteKey(u"\\w>x", true);
  EXPECT_FALSE(storage->KeyExists(u"\\w>x"));
}

}  // namespace
}  // namespace arbel
