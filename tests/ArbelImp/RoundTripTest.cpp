// Values and key names survive the file exactly: written, flushed, read by a new storage object,
// they come back byte for byte, and the re-read tree equals the flushed one. Files written for
// printable values are well-formed XML for independent parsers.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arbel/rtl/Colors.h"
#include "support/Commands.h"
#include "support/Storage.h"
#include "support/TempDir.h"
#include "text/Unicode.h"
#include "xml/XMLForms.h"

namespace arbel {
namespace {

using test::HaveCommand;
using test::Impl;
using test::OpenStorage;
using test::RunCommand;

// Texts that the reader would change if the writer wrote them as they are.
const std::vector<std::string>& HardTexts() {
  static const std::vector<std::string> texts = {
      "",
      " ",
      "   ",
      "  leading",
      "trailing  ",
      "inner   run",
      "one space",
      "\ttab\t",
      "cr\rx",
      "lf\nx",
      "crlf\r\nx\r\n",
      "lfcr\n\rx",
      std::string("nul\0inside", 10),
      std::string("\0", 1),
      "&",
      "<tag>",
      "a > b",
      "\"quoted\"",
      "it's",
      "&#10;",
      "&#x20;&amp;&lt;",
      "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87",
      "\xF0\x9F\x98\x80 four-byte form",
      "\x01\x1F\x7F",
      std::string(5000, 'x') + "\r\n" + std::string(3, ' '),
  };
  return texts;
}

class RoundTripTest : public ::testing::Test {
 protected:
  // Flushes the storage, checks that a new storage on the file reads the same tree, returns it.
  IArbelPtr FlushAndReopen(IArbelPtr& storage) {
    storage->Flush();
    const std::string flushed = test::DescribeTree(*Impl(storage).Document()->Root());
    IArbelPtr reopened = OpenStorage(file);
    EXPECT_EQ(test::DescribeTree(*Impl(reopened).Document()->Root()), flushed);
    EXPECT_FALSE(Impl(reopened).Modified());
    return reopened;
  }

  test::TempDir dir;
  std::string file = dir.File("roundtrip.xml");
};

TEST_F(RoundTripTest, StringValuesComeBackByteForByte) {
  IArbelPtr storage = OpenStorage(file);
  const auto& texts = HardTexts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    storage->WriteString(u"\\Strings\\" + UTF8ToWideString(std::to_string(i)), texts[i], false);
    storage->WriteString(u"\\List", texts[i], true);
  }
  IArbelPtr reopened = FlushAndReopen(storage);
  reopened->OpenKey(u"\\List", false);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const WideString path = u"\\Strings\\" + UTF8ToWideString(std::to_string(i));
    EXPECT_EQ(reopened->ReadString(path, "missing"), texts[i]) << "text " << i;
    EXPECT_EQ(reopened->ReadString(u".", "missing"), texts[i]) << "slot " << i;
    reopened->NextValue();
  }
}

TEST_F(RoundTripTest, WideStringsWithSurrogatePairsComeBack) {
  const WideString texts[] = {u"\xD83D\xDE00", u"  \u00e9\xD83D\xDE00  \r\n", u"\xDC00 lone",
                              std::u16string(1, u'\0'), u"\uFFFF"};
  IArbelPtr storage = OpenStorage(file);
  for (const WideString& text : texts) storage->WriteWideString(u"\\W", text, true);
  IArbelPtr reopened = FlushAndReopen(storage);
  reopened->OpenKey(u"\\W", false);
  for (const WideString& text : texts) {
    EXPECT_EQ(reopened->ReadWideString(u".", u"missing"), text);
    reopened->NextValue();
  }
}

TEST_F(RoundTripTest, KeyNamesComeBackByteForByte) {
  IArbelPtr storage = OpenStorage(file);
  std::vector<WideString> names;
  for (const std::string& text : HardTexts()) {
    // Names cannot be empty, hold a backslash or be a special segment.
    const std::string name = "k" + text + "k";
    names.push_back(UTF8ToWideString(name));
    storage->WriteInteger(u"\\" + names.back(), 1, false);
  }
  IArbelPtr reopened = FlushAndReopen(storage);
  for (const WideString& name : names) {
    EXPECT_EQ(reopened->ReadInteger(u"\\" + name, 0), 1);
    ASSERT_TRUE(reopened->OpenKey(u"\\" + name, false));
    EXPECT_EQ(reopened->GetCurrentPath(), u"\\" + name);
  }
  EXPECT_EQ(reopened->GetSubKeyCount(u"\\"), static_cast<std::int32_t>(names.size()));
}

TEST_F(RoundTripTest, EveryScalarKindComesBack) {
  IArbelPtr storage = OpenStorage(file);
  storage->WriteBool(u"\\Bool", true, false);
  storage->WriteInteger(u"\\Int", std::numeric_limits<std::int32_t>::min(), false);
  storage->WriteInt64(u"\\Int64", std::numeric_limits<std::int64_t>::max(), false);
  storage->WriteFloat(u"\\Float", 1.0 / 3, false);
  storage->WriteFloat(u"\\Tiny", 4.9e-324, false);
  storage->WriteCurrency("\\Money", Currency{-9223372036854775807}, false);
  storage->WriteDateTime(u"\\When", 45291.5 + 0.123 / 86400, false);
  storage->WriteColor(u"\\Named", clMoneyGreen, false);
  storage->WriteColor(u"\\Unnamed", 0x00123456, false);
  storage->WriteColor(u"\\System", clMenuHighlight, false);
  IArbelPtr r = FlushAndReopen(storage);
  EXPECT_EQ(r->ReadBool(u"\\Bool", false), true);
  EXPECT_EQ(r->ReadInteger(u"\\Int", 0), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(r->ReadInt64(u"\\Int64", 0), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(r->ReadFloat(u"\\Float", 0), 1.0 / 3);
  EXPECT_EQ(r->ReadFloat(u"\\Tiny", 0), 4.9e-324);
  EXPECT_EQ(r->ReadCurrency(u"\\Money", {}), Currency{-9223372036854775807});
  EXPECT_NEAR(r->ReadDateTime(u"\\When", 0), 45291.5 + 0.123 / 86400, 1e-9);
  EXPECT_EQ(r->ReadColor(u"\\Named", 0), clMoneyGreen);
  EXPECT_EQ(r->ReadColor(u"\\Unnamed", 0), 0x00123456);
  EXPECT_EQ(r->ReadColor(u"\\System", 0), clMenuHighlight);
}

// Files of other writers that the layout cannot express as they are: after a write and a reopen
// (and again after a second one) every key keeps its name, its place and its values, whatever the
// writer made of the foreign element or attribute next to it.
TEST_F(RoundTripTest, KeysAroundForeignMarkupSurviveAWriteAndAReopen) {
  struct Case {
    const char* What;
    std::string File;
    // Each key that must read back: its path and its first value.
    std::vector<std::pair<WideString, std::string>> Values;
    // The names of the sub-keys of a key, in order.
    std::vector<std::pair<WideString, std::vector<std::string>>> Names;
  };
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";
  const Case cases[] = {
      {"an element whose name holds a slash",
       head + "<ArbelDoc><k n=\"a\"><w/ x>t</w/></k><k n=\"b\"><v>1</v></k></ArbelDoc>",
       {{u"\\b", "1"}},
       {{u"\\", {"a", "b"}}}},
      {"an attribute named by a double quote",
       head + "<ArbelDoc><k \"=\" n=\"b\"><v>1</v></k><k n=\"d\"><v>2</v></k></ArbelDoc>",
       {{u"\\b", "1"}, {u"\\d", "2"}},
       {{u"\\", {"b", "d"}}}},
      {"an attribute value cut by a line break",
       head + "<ArbelDoc><k l=\"a\n n=\"N\"><v>1</v></k><k n=\"M\"><v>2</v></k></ArbelDoc>",
       {{u"\\&=>", "1"}, {u"\\M", "2"}},
       {{u"\\", {"", "M"}}}},
      {"an element whose name reads as an instruction once written",
       head + "<ArbelDoc><k n=\"a\"><\r\n?xml x/><v>1</v></k><k n=\"b\"><v>2</v></k></ArbelDoc>",
       {{u"\\a", "1"}, {u"\\b", "2"}},
       {{u"\\", {"a", "b"}}}},
      {"lines of one name, and a word without a value",
       head + "<ArbelDoc><k n=\"a\" N=\"b\" n=c flag><v>1</v></k></ArbelDoc>",
       {{u"\\a", "1"}},
       {{u"\\", {"a"}}}},
      {"a nameless element between keys",
       head + "<ArbelDoc><k n=\"a\"><v>1</v></k></><k n=\"b\"><v>2</v></k></ArbelDoc>",
       {{u"\\a", "1"}, {u"\\b", "2"}},
       {{u"\\", {"a", "b"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    test::WriteFile(file, c.File);
    // After a write the root also holds the key written, \zz, sorted last.
    auto expectKeys = [&c](IArbel& storage, bool written) {
      for (const auto& [path, value] : c.Values) {
        EXPECT_EQ(storage.ReadString(path, "missing"), value) << WideStringToUTF8(path);
      }
      for (auto [path, names] : c.Names) {
        if (written && path == u"\\") names.push_back("zz");
        TStringList listed;
        storage.GetKeyNames(&listed, path);
        std::vector<std::string> got;
        for (std::int32_t i = 0; i < listed.Count(); ++i) got.push_back(listed.Get(i));
        EXPECT_EQ(got, names) << WideStringToUTF8(path);
      }
    };
    IArbelPtr storage = OpenStorage(file);
    expectKeys(*storage, false);
    for (int round = 0; round < 2; ++round) {
      storage->WriteInteger(u"\\zz", round, false);
      storage->Flush();
      const std::unique_ptr<TXMLItem> written =
          xmlforms::WrittenTree(*Impl(storage).Document()->Root());
      storage = OpenStorage(file);
      EXPECT_EQ(test::DescribeTree(*Impl(storage).Document()->Root()),
                test::DescribeTree(*written));
      expectKeys(*storage, true);
      EXPECT_EQ(storage->ReadInteger(u"\\zz", -1), round);
    }
  }
}

// A key named before the encoder joined surrogate pairs (two 3-byte sequences in the file) is
// the key of the same name given with the pair: read, written and listed, not made again.
TEST_F(RoundTripTest, KeysNamedWithTheOldFormOfAPairAreFound) {
  test::WriteFile(file,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<ArbelDoc><k "
                  "n=\"Key\xED\xA0\xBD\xED\xB8\x80\"><v>old</v></k></ArbelDoc>");
  const WideString path = u"\\Key\xD83D\xDE00";
  IArbelPtr storage = OpenStorage(file);
  EXPECT_EQ(storage->ReadString(path, "missing"), "old");
  storage->WriteString(path, "new", false);
  EXPECT_EQ(storage->GetSubKeyCount(u"\\"), 1);
  ASSERT_TRUE(storage->OpenKey(path, false));
  EXPECT_EQ(storage->GetCurrentPath(), path);
  storage->Flush();
  EXPECT_EQ(OpenStorage(file)->ReadString(path, "missing"), "new");
}

TEST_F(RoundTripTest, PrintableFilesAreWellFormedForIndependentParsers) {
  if (!HaveCommand("xmllint") || !HaveCommand("python3")) {
    GTEST_SKIP() << "xmllint or python3 is not installed (scripts/bootstrap installs them)";
  }
  const std::map<std::string, std::vector<std::string>> values = {
      {"\\Window", {"1"}},
      {"\\Window\\Left", {"10"}},
      {"\\Recent", {"a & b.txt", "<draft>.odt", "say \"hi\"", "it's", "x  y"}},
      {"\\Caf\xC3\xA9 & <Bar>", {"\xE4\xB8\xAD\xE6\x96\x87", "  padded  "}},
  };
  {
    IArbelPtr storage = OpenStorage(file);
    for (const auto& [path, texts] : values) {
      for (const std::string& text : texts)
        storage->WriteString(UTF8ToWideString(path), text, true);
    }
  }
  RunCommand("xmllint --noout " + file);
  const std::string script = std::string(ARBEL_SOURCE_DIR) + "/tests/ArbelImp/read_with_etree.py";
  const std::string output = RunCommand("python3 " + script + " " + file);
  std::string expected;
  for (const auto& [path, texts] : values) {
    for (const std::string& text : texts) expected += path + "\t" + text + "\n";
  }
  EXPECT_EQ(output, expected);
}

// Characters outside the Basic Multilingual Plane, in a key name and in values, are written as
// their 4-byte sequences: the file is UTF-8 that other XML tools read, and reads back the same.
TEST_F(RoundTripTest, CharactersOutsideTheBmpMakeFilesOtherToolsRead) {
  if (!HaveCommand("xmllint") || !HaveCommand("python3")) {
    GTEST_SKIP() << "xmllint or python3 is not installed (scripts/bootstrap installs them)";
  }
  const WideString key = u"\\Key\xD83D\xDE00";
  const WideString texts[] = {u"v\xD83D\xDE00", u"\xD83C\xDF89 party \xD83D\xDC4D",
                              u"\xDBFF\xDFFF"};
  {
    IArbelPtr storage = OpenStorage(file);
    for (const WideString& text : texts) storage->WriteWideString(key, text, true);
  }
  EXPECT_NE(test::ReadFile(file).find("Key\xF0\x9F\x98\x80"), std::string::npos);
  RunCommand("xmllint --noout " + file);
  const std::string script = std::string(ARBEL_SOURCE_DIR) + "/tests/ArbelImp/read_with_etree.py";
  std::string expected;
  for (const WideString& text : texts) {
    expected += WideStringToUTF8(key) + "\t" + WideStringToUTF8(text) + "\n";
  }
  EXPECT_EQ(RunCommand("python3 " + script + " " + file), expected);
  IArbelPtr storage = OpenStorage(file);
  ASSERT_TRUE(storage->OpenKey(key, false));
  EXPECT_EQ(storage->GetCurrentPath(), key);
  for (const WideString& text : texts) {
    EXPECT_TRUE(storage->ReadWideString(u"", u"") == text);
    storage->NextValue();
  }
}

}  // namespace
}  // namespace arbel
