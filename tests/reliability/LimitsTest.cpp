// Sizes and depths at their limits: a compact file of a million nested keys opens, flushes in a
// file of linear size, reloads, and its tree is deleted and freed; so does one path of a hundred
// thousand segments; a tree ten thousand keys deep is written, flushed and read back; a million
// keys of one name and a hundred thousand whose unkeyed hashes collide open and are found at a
// cost linear in their number (counted in probes and comparisons, not timed); a key holds
// a million value slots; a value of 100 MB; key names of 64 KiB and more. Nothing may recurse as
// deep as the tree (the stack would overflow) or take time that grows with the square of the
// input (the test would not end within its time limit).
//
// Under a sanitizer, which makes every step several times slower, the sizes are a tenth.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Strings.h"
#include "support/HostileNames.h"
#include "support/Sanitizers.h"
#include "support/Storage.h"
#include "support/TempDir.h"
#include "text/Unicode.h"

namespace arbel {
namespace {

constexpr int Scale = ARBEL_SANITIZED ? 10 : 1;
constexpr int NestedKeys = 1000000 / Scale;
constexpr int DeepTree = 10000 / Scale;
constexpr int LongPath = 100000 / Scale;
constexpr int ManySiblings = 1000000 / Scale;
constexpr int CollidingNames = 100000 / Scale;
constexpr int ManySlots = 1000000 / Scale;
constexpr std::size_t HugeValue = 100 * 1000 * 1000 / Scale;

using test::Impl;
using test::OpenStorage;

// The number of keys on the chain from the element down the first sub-key of each key.
int ChainDepth(const TXMLItem* element) {
  int depth = 0;
  while (const TXMLItem* key = FirstChildKey(element)) {
    element = key;
    ++depth;
  }
  return depth;
}

class LimitsTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string file = dir.File("settings.xml");
};

using test::NestedKeysFile;

TEST_F(LimitsTest, AMillionNestedKeysOpenAndAreFreed) {
  test::WriteFile(file, NestedKeysFile(NestedKeys));
  {
    // Opened, walked to the bottom and released unchanged: the destructor frees the chain.
    IArbelPtr storage = OpenStorage(file);
    EXPECT_EQ(ChainDepth(Impl(storage).Document()->Root()), NestedKeys);
    for (int i = 0; i < NestedKeys; ++i) ASSERT_TRUE(storage->OpenFirstChildKey());
    EXPECT_EQ(storage->GetCurrentPath().size(), 2u * NestedKeys);
    EXPECT_EQ(storage->ReadString(u"", ""), "bottom");
    EXPECT_FALSE(Impl(storage).Modified());
  }
  {
    // Read again by Reload, then deleted as one key.
    IArbelPtr storage = OpenStorage(file);
    storage->Reload();
    EXPECT_EQ(ChainDepth(Impl(storage).Document()->Root()), NestedKeys);
    storage->OpenKey(u"\\a\\a\\a", false);
    storage->DeleteKey(u"\\a", true);
    EXPECT_EQ(storage->GetCurrentPath(), u"\\");
    EXPECT_FALSE(storage->HasSubKeys(u"\\"));
  }
  EXPECT_FALSE(OpenStorage(file)->KeyExists(u"\\a"));
}

// The file's size divided by its number of keys, and the widest indentation of its lines.
struct TFileShape {
  double BytesPerKey;
  std::size_t WidestIndent;
};

TFileShape ShapeOf(const std::string& text, int keys) {
  std::size_t widest = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::size_t blanks = text.find_first_not_of(' ', start);
    widest = std::max(widest, std::min(blanks, end) - start);
    start = end + 1;
  }
  return {static_cast<double>(text.size()) / keys, widest};
}

// Below 64 levels the indentation stops growing (128 spaces, 130 for a text): a level costs its
// two tags, two indentations and two line ends, whatever its depth.
constexpr double MaxBytesPerNestedKey = 2 * 130 + 32;
constexpr std::size_t WidestIndent = 130;

TEST_F(LimitsTest, AMillionNestedKeysFlushReloadAndAreFreed) {
  test::WriteFile(file, NestedKeysFile(NestedKeys));
  {
    IArbelPtr storage = OpenStorage(file);
    storage->WriteInteger(u"\\Top", 1, false);
    storage->Flush();
    const TFileShape shape = ShapeOf(test::ReadFile(file), NestedKeys);
    EXPECT_LE(shape.BytesPerKey, MaxBytesPerNestedKey);
    EXPECT_EQ(shape.WidestIndent, WidestIndent);
    storage->Reload();
    EXPECT_EQ(ChainDepth(Impl(storage).Document()->Root()), NestedKeys);
    EXPECT_EQ(storage->ReadInteger(u"\\Top", 0), 1);
  }
  IArbelPtr storage = OpenStorage(file);
  for (int i = 0; i < NestedKeys; ++i) ASSERT_TRUE(storage->OpenFirstChildKey());
  EXPECT_EQ(storage->ReadString(u"", ""), "bottom");
}

// One path of many segments, written through the interface: resolving, creating, flushing and
// reading it back take time linear in its length.
TEST_F(LimitsTest, APathOfAHundredThousandSegmentsIsWrittenAndReadBack) {
  WideString path;
  path.reserve(static_cast<std::size_t>(LongPath) * 3);
  for (int i = 0; i < LongPath; ++i) path += i % 2 ? u"\\b" : u"\\a";
  {
    IArbelPtr storage = OpenStorage(file);
    storage->WriteString(path, "deep", false);
    ASSERT_TRUE(storage->OpenKey(path, false));
    EXPECT_EQ(storage->GetCurrentPath(), path);
  }
  const TFileShape shape = ShapeOf(test::ReadFile(file), LongPath);
  EXPECT_LE(shape.BytesPerKey, MaxBytesPerNestedKey);
  EXPECT_EQ(shape.WidestIndent, WidestIndent);
  IArbelPtr storage = OpenStorage(file);
  EXPECT_EQ(storage->ReadString(path, ""), "deep");
  EXPECT_EQ(ChainDepth(Impl(storage).Document()->Root()), LongPath);
  storage->DeleteKey(u"\\a", true);
  EXPECT_FALSE(storage->HasSubKeys(u"\\"));
}

TEST_F(LimitsTest, ATreeTenThousandDeepFlushesAndReloads) {
  WideString path;
  {
    IArbelPtr storage = OpenStorage(file);
    for (int i = 0; i < DeepTree; ++i) {
      ASSERT_TRUE(storage->OpenKey(i % 2 ? u"odd" : u"even", true));
      if (i % 1000 == 0) storage->WriteInteger(u"", i, false);
    }
    storage->WriteString(u"", "bottom", false);
    path = storage->GetCurrentPath();
    TXMLDocument* document = Impl(storage).Document();
    document->Root()->SetDocument(document);
    storage->Flush();
    EXPECT_EQ(ChainDepth(document->Root()), DeepTree);
  }
  IArbelPtr storage = OpenStorage(file);
  EXPECT_EQ(ChainDepth(Impl(storage).Document()->Root()), DeepTree);
  ASSERT_TRUE(storage->OpenKey(path, false));
  EXPECT_EQ(storage->GetCurrentPath(), path);
  EXPECT_EQ(storage->ReadString(u"", ""), "bottom");
  EXPECT_EQ(storage->ReadInteger(u"\\even", -1), 0);
  storage->Reload();
  EXPECT_EQ(ChainDepth(Impl(storage).Document()->Root()), DeepTree);
}

// A file of keys under the root, one for each name, each holding its number in one slot.
void WriteKeysFile(const std::string& file, const std::vector<std::string>& names) {
  TXMLDocument document;
  document.Root()->SetTagName("ArbelDoc");
  for (std::size_t i = 0; i < names.size(); ++i) {
    TXMLItem* key = document.Root()->AddChild();
    key->SetTagName("k");
    key->Attributes().SetValue("n", names[i]);
    TXMLItem* slot = key->AddChild();
    slot->SetTagName("v");
    slot->SetText(IntToStr(static_cast<std::int64_t>(i)));
  }
  test::WriteFile(file, document.GetXMLText(false));
}

// Opening the file and reading every name's key, then the same after a Reload, cost the name
// indexes a few probes and comparisons for each key; expected gives the number read for a name.
template <class Expected>
void ExpectLinearLookups(const std::string& file, const std::vector<std::string>& names,
                         Expected expected) {
  CountXMLIndexWork(true);
  {
    IArbelPtr storage = OpenStorage(file);
    for (int round = 0; round < 2; ++round) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        const WideString path = u"\\" + UTF8ToWideString(names[i]);
        ASSERT_EQ(storage->ReadInteger(path, -1), expected(i)) << i;
      }
      EXPECT_FALSE(storage->KeyExists(u"\\" + UTF8ToWideString(names[0] + "x")));
      storage->Reload();
    }
  }
  const TXMLIndexWork work = XMLIndexWork();
  CountXMLIndexWork(false);
  const auto lookups = 2 * static_cast<std::uint64_t>(names.size());
  EXPECT_LE(work.Probes, 4 * lookups);
  EXPECT_LE(work.Comparisons, 3 * lookups);
}

TEST_F(LimitsTest, AMillionSiblingsOfOneNameAnswerInLinearTime) {
  const std::vector<std::string> names = test::NamesEqualButForCase(ManySiblings);
  WriteKeysFile(file, names);
  ExpectLinearLookups(file, names, [](std::size_t) { return 0; });
}

TEST_F(LimitsTest, NamesWhoseUnkeyedHashesCollideAnswerInLinearTime) {
  const std::vector<std::string> names = test::CollidingNames(CollidingNames);
  WriteKeysFile(file, names);
  ExpectLinearLookups(file, names, [](std::size_t i) { return static_cast<std::int32_t>(i); });
}

TEST_F(LimitsTest, AKeyWithAMillionSlots) {
  {
    IArbelPtr storage = OpenStorage(file);
    for (int i = 0; i < ManySlots; ++i) storage->WriteInteger(u"\\Many", i, i > 0);
    storage->WriteInteger(u"\\Many\\Sub", 1, false);
    storage->Flush();
  }
  IArbelPtr storage = OpenStorage(file);
  TStringList slots;
  ASSERT_EQ(storage->ReadStrings(u"\\Many", &slots, true), ManySlots);
  for (int i = 0; i < ManySlots; ++i) ASSERT_EQ(slots.Get(i), IntToStr(i)) << i;
  EXPECT_EQ(storage->ReadInteger(u"\\Many", -1), 0);
  // The cursor walks the slots one by one, each read finding its slot again.
  ASSERT_TRUE(storage->OpenKey(u"\\Many", false));
  int walked = 0;
  do {
    ASSERT_EQ(storage->ReadInteger(u"", -1), walked);
    ++walked;
  } while (storage->NextValue());
  EXPECT_EQ(walked, ManySlots);
  storage->DeleteValue(u"\\Many", true);
  EXPECT_FALSE(storage->ValueExists(u"\\Many"));
  EXPECT_TRUE(storage->KeyExists(u"\\Many\\Sub"));
}

// Letters, with now and then the bytes the writer escapes or writes as references.
std::string HugeText(std::size_t size) {
  static constexpr std::string_view Pattern =
      "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
      "incididunt ut labore et dolore magna aliqua; a<b & c>d, \"quoted\"  two spaces\r\n";
  std::string text;
  text.reserve(size);
  while (text.size() < size) text += Pattern.substr(0, size - text.size());
  return text;
}

TEST_F(LimitsTest, AValueOfAHundredMegabytes) {
  const std::string value = HugeText(HugeValue);
  {
    IArbelPtr storage = OpenStorage(file);
    storage->WriteString(u"\\Huge", value, false);
    storage->WriteInteger(u"\\After", 1, false);
    storage->Flush();
  }
  IArbelPtr storage = OpenStorage(file);
  EXPECT_TRUE(storage->ReadString(u"\\Huge", "") == value);
  EXPECT_EQ(storage->ReadInteger(u"\\After", 0), 1);
}

TEST_F(LimitsTest, NamesOf64KiBAndMore) {
  struct Case {
    const char* What;
    WideString Name;
  };
  const Case cases[] = {
      {"65535 ASCII bytes", WideString(65535, u'n')},
      {"65536 ASCII bytes", WideString(65536, u'n')},
      {"100000 ASCII bytes", WideString(100000, u'm')},
      {"120000 bytes of three-byte characters", WideString(40000, u'\u20ac')},
      {"a long name of markup characters", WideString(30000, u'&') + WideString(30000, u'<')},
  };
  {
    IArbelPtr storage = OpenStorage(file);
    for (const Case& c : cases) {
      ASSERT_TRUE(storage->OpenKey(u"\\" + c.Name, true)) << c.What;
      EXPECT_EQ(storage->GetCurrentPath(), u"\\" + c.Name) << c.What;
      storage->WriteWideString(u"", c.Name, false);
    }
    storage->Flush();
  }
  IArbelPtr storage = OpenStorage(file);
  TStringList names;
  storage->GetKeyNames(&names, u"\\");
  EXPECT_EQ(names.Count(), static_cast<std::int32_t>(std::size(cases)));
  for (const Case& c : cases) {
    EXPECT_GE(names.IndexOf(WideToAnsi(c.Name)), 0) << c.What;
    EXPECT_TRUE(storage->ReadWideString(u"\\" + c.Name, u"") == c.Name) << c.What;
  }
}

}  // namespace
}  // namespace arbel
