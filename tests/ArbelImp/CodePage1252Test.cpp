// Tests of a storage under the ANSI code page 1252: 8-bit strings, key names listed by
// GetKeyNames and the 8-bit path of WriteCurrency are 1252 text, while the tree and the file hold
// UTF-8, so both survive the file and a storage read under 1252 gives the same bytes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/CodePage.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using test::KeyNames;
using test::OpenStorage;
using test::ReadFile;

// Each text as UTF-16, in 1252 and in UTF-8. The range 0x80 to 0x9F is where 1252 differs
// from Latin-1.
struct TText {
  std::u16string Wide;
  std::string Ansi;
  std::string Utf8;
};

const TText Texts[] = {
    {u"Caf\u00E9", "Caf\xE9", "Caf\xC3\xA9"},
    {u"\u20AC 5", "\x80 5", "\xE2\x82\xAC 5"},
    {u"\u0152uvre", "\x8Cuvre", "\xC5\x92uvre"},
    {u"Stra\u00DFe",
     "Stra\xDF"
     "e",
     "Stra\xC3\x9F"
     "e"},
    {u"\u00FF and \u0178", "\xFF and \x9F", "\xC3\xBF and \xC5\xB8"},
};

class CodePage1252Test : public ::testing::Test {
 protected:
  test::CodePageScope codePage{CP_WINDOWS_1252};
  test::TempDir dir;
  std::string file = dir.File("settings.xml");
};

// Every text is written as a key's name and as its value.
TEST_F(CodePage1252Test, NamesAndStringsComeBackAsTheSameBytesThroughTheFile) {
  {
    IArbelPtr storage = OpenStorage(file);
    for (const TText& t : Texts) {
      storage->WriteString(u"\\Texts\\" + t.Wide, t.Ansi, false);
      EXPECT_EQ(storage->ReadString(u"\\Texts\\" + t.Wide, ""), t.Ansi);
    }
    storage->Flush();
  }
  const std::string content = ReadFile(file);
  for (const TText& t : Texts) {
    EXPECT_NE(content.find("<k n=\"" + t.Utf8 + "\">"), std::string::npos) << t.Utf8;
    EXPECT_NE(content.find("  " + t.Utf8 + "\r\n"), std::string::npos) << t.Utf8;
  }

  IArbelPtr storage = OpenStorage(file);
  std::vector<std::string> listed = KeyNames(*storage, u"\\Texts");
  std::vector<std::string> expected;
  for (const TText& t : Texts) expected.push_back(t.Ansi);
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  for (const std::string& name : listed) {
    // A listed name, widened through the code page, opens its key again.
    const std::u16string path = u"\\Texts\\" + AnsiToWide(name);
    EXPECT_EQ(storage->ReadString(path, "missing"), name);
    ASSERT_TRUE(storage->OpenKey(path, false));
    EXPECT_EQ(storage->GetCurrentPath(), path);
  }
  for (const TText& t : Texts) {
    EXPECT_EQ(storage->ReadWideString(u"\\Texts\\" + t.Wide, u""), t.Wide);
  }
}

TEST_F(CodePage1252Test, TheEightBitPathOfWriteCurrencyIs1252) {
  IArbelPtr storage = OpenStorage(file);
  storage->WriteCurrency("\\Pre\xE7o", Currency::FromRaw(12345), false);
  EXPECT_EQ(storage->ReadCurrency(u"\\Pre\u00E7o", Currency{}), Currency::FromRaw(12345));
  EXPECT_EQ(KeyNames(*storage, u"\\"), std::vector<std::string>{"Pre\xE7o"});
}

// Wide strings and paths keep every character; the 8-bit forms of a character that 1252 lacks
// are "?".
TEST_F(CodePage1252Test, WhatTheCodePageLacksIsAQuestionMarkInEightBitTextOnly) {
  const std::u16string path = u"\\\u0416\u00E9";
  {
    IArbelPtr storage = OpenStorage(file);
    storage->WriteWideString(path, u"\u0416\u00E9", false);
  }
  IArbelPtr storage = OpenStorage(file);
  EXPECT_EQ(storage->ReadWideString(path, u""), u"\u0416\u00E9");
  EXPECT_EQ(storage->ReadString(path, ""), "?\xE9");
  EXPECT_EQ(KeyNames(*storage, u"\\"), std::vector<std::string>{"?\xE9"});
  ASSERT_TRUE(storage->OpenKey(path, false));
  EXPECT_EQ(storage->GetCurrentPath(), path);
}

// String list lines are stored as the bytes they hold, so they come back unchanged.
TEST_F(CodePage1252Test, StringListLinesComeBackAsTheyWereWritten) {
  TStringList lines;
  for (const TText& t : Texts) lines.Add(t.Ansi);
  {
    IArbelPtr storage = OpenStorage(file);
    storage->WriteStrings(u"\\Lines", &lines, false);
  }
  IArbelPtr storage = OpenStorage(file);
  TStringList read;
  ASSERT_EQ(storage->ReadStrings(u"\\Lines", &read, true), lines.Count());
  for (std::int32_t i = 0; i < lines.Count(); ++i) EXPECT_EQ(read.Get(i), lines.Get(i)) << i;
}

}  // namespace
}  // namespace arbel
