// Tests of string lists: one slot per line, replacing and appending, reading into lists with and
// without clearing them, escaping, errors of the list itself, and lines after a file round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using test::OpenStorage;
using Lines = std::vector<std::string>;

// The tests turn plain vectors into string lists with MakeList, pass them through WriteStrings and
// ReadStrings, and turn the result back with LinesOf for comparison. SlotTexts looks between the
// two steps and takes the texts from the core as they are held, still escaped. Most tests share
// one storage in memory through the fixture; the last one writes a file and opens it again.
TStringList MakeList(const Lines& lines) {
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

Lines LinesOf(const TStrings& list) {
  Lines lines;
  // Follows the list's own order, which for a sorted list is not the order of adding.
  for (std::int32_t i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
  return lines;
}

class StringListsTest : public ::testing::Test {
 protected:
  // The storage lives in memory, so releasing it cannot fail.
  ~StringListsTest() noexcept override = default;

  // The raw texts of every slot of the key at path, in order.
  Lines SlotTexts(const WideString& path) {
    TStorageCore& impl = test::Impl(storage);
    // Resolves with false so that looking at a path does not create its key.
    const TXMLItem* key = impl.ResolvePath(path, false);
    Lines texts;
    // A missing key gives the same empty result as a key without slots, so tests that care about
    // the difference also ask KeyExists.
    if (key == nullptr) return texts;
    for (std::int32_t i = 0; i < TStorageCore::ValueCount(key); ++i) {
      texts.push_back(impl.GetValueText(key, i));
    }
    return texts;
  }
  // \L with five slots v0 .. v4.
  void FiveSlots() {
    // The first write replaces slot 0 or creates it, and the other four append. Slots already
    // beyond the first would stay, so the method expects \L to have none.
    for (int i = 0; i < 5; ++i) s.WriteString(u"\\L", "v" + std::to_string(i), i > 0);
  }

  IArbelPtr storage = OpenStorage();
  IArbel& s = *storage;
};

TEST_F(StringListsTest, WritingReplacesOrAppendsTheSlots) {
  FiveSlots();
  s.CreateKey(u"\\L\\Sub");
  TStringList abc = MakeList({"a", "b", "c"});
  s.WriteStrings(u"\\L", &abc, false);
  // Five slots became three: replacing drops the surplus slots v3 and v4 as well as overwriting
  // the first ones.
  EXPECT_EQ(SlotTexts(u"\\L"), (Lines{"a", "b", "c"}));
  EXPECT_TRUE(s.KeyExists(u"\\L\\Sub"));  // sub-keys stay
  TStringList de = MakeList({"d", "e"});
  s.WriteStrings(u"\\L", &de, true);
  EXPECT_EQ(SlotTexts(u"\\L"), (Lines{"a", "b", "c", "d", "e"}));
  // Appending to a path that does not exist creates both of its keys.
  s.WriteStrings(u"\\New\\Key", &de, true);
  EXPECT_EQ(SlotTexts(u"\\New\\Key"), (Lines{"d", "e"}));
}

TEST_F(StringListsTest, AnEmptyListEmptiesAKeyAndCreatesNone) {
  TStringList empty;
  s.WriteStrings(u"\\Missing", &empty, false);
  EXPECT_FALSE(s.KeyExists(u"\\Missing"));
  FiveSlots();
  s.WriteStrings(u"\\L", &empty, false);
  // The key survives the loss of its slots; an empty list removes slots, never the key.
  EXPECT_TRUE(s.KeyExists(u"\\L"));
  EXPECT_FALSE(s.ValueExists(u"\\L"));
  s.WriteStrings(u"\\Missing", &empty, true);
  EXPECT_FALSE(s.KeyExists(u"\\Missing"));
}

TEST_F(StringListsTest, AListReplacesTheSlotsOfTheKeyItIsWrittenTo) {
  // \New does not exist yet, so the path names \L only once \New has been made: the list must
  // still replace L's slots rather than follow them.
  FiveSlots();
  TStringList abc = MakeList({"a", "b", "c"});
  s.WriteStrings(u"\\New\\&<<", &abc, false);
  EXPECT_EQ(SlotTexts(u"\\L"), (Lines{"a", "b", "c"}));
  // No line may end up in the key that was made on the way.
  EXPECT_FALSE(s.ValueExists(u"\\New"));
}

TEST_F(StringListsTest, ReadingAddsEverySlotAndCountsTheWholeList) {
  FiveSlots();
  s.OpenKey(u"\\L", false);
  s.NextValue();
  s.NextValue();  // the cursor plays no part
  struct Case {
    const char* what;
    const char16_t* path;
    bool clearFirst;
    // The count is that of the whole list after reading, so keeping x and y before five slots
    // gives 7. A missing key gives 0 even when the kept list still holds two lines.
    std::int32_t count;
    Lines lines;
  };
  const Case cases[] = {
      {"missing, cleared", u"\\Missing", true, 0, {}},
      {"missing, kept", u"\\Missing", false, 0, {"x", "y"}},
      {"existing, cleared", u"\\L", true, 5, {"v0", "v1", "v2", "v3", "v4"}},
      {"existing, kept", u"\\L", false, 7, {"x", "y", "v0", "v1", "v2", "v3", "v4"}},
      {"relative", u".", true, 5, {"v0", "v1", "v2", "v3", "v4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TStringList list = MakeList({"x", "y"});
    EXPECT_EQ(s.ReadStrings(c.path, &list, c.clearFirst), c.count);
    EXPECT_EQ(LinesOf(list), c.lines);
  }
  EXPECT_FALSE(s.KeyExists(u"\\Missing"));
  // Reading left the cursor where the two NextValue calls had put it.
  EXPECT_EQ(test::Impl(storage).ValueIndex(), 2);
}

TEST_F(StringListsTest, LinesAreEscapedOnceAndKeptAsBytes) {
  // Includes an empty line, which needs a slot of its own, blanks at the edges, and a lone E9 byte
  // that is not valid UTF-8 and must pass through unchanged.
  const Lines lines = {"x<y", "a&b \"q\"", "", "  two  blanks  ", "caf\xE9", "\xC3\xA9t\xC3\xA9"};
  TStringList list = MakeList(lines);
  s.WriteStrings(u"\\L", &list, false);
  EXPECT_EQ(SlotTexts(u"\\L"), (Lines{"x&lt;y", "a&amp;b &quot;q&quot;", "", "  two  blanks  ",
                                      "caf\xE9", "\xC3\xA9t\xC3\xA9"}));
  TStringList back;
  EXPECT_EQ(s.ReadStrings(u"\\L", &back, true), 6);
  EXPECT_EQ(LinesOf(back), lines);
}

TEST_F(StringListsTest, ErrorsOfTheListKeepWhatWasAddedBefore) {
  TStringList source = MakeList({"b", "a", "b", "c"});
  s.WriteStrings(u"\\L", &source, false);
  TStringList sorted;
  sorted.SetSorted(true);
  // With dupError a sorted list throws when a line is added twice. The source gives b, then a,
  // then b again, which throws, so c is never added and the list holds a and b.
  sorted.SetDuplicates(dupError);
  EXPECT_THROW(s.ReadStrings(u"\\L", &sorted, true), EStringListError);
  EXPECT_EQ(LinesOf(sorted), (Lines{"a", "b"}));
}

TEST_F(StringListsTest, AMissingListIsAConsistencyError) {
  EXPECT_THROW(s.WriteStrings(u"\\L", nullptr, false), EAssertionFailed);
  EXPECT_THROW(s.ReadStrings(u"\\L", nullptr, true), EAssertionFailed);
  // The null list is refused before the path is created.
  EXPECT_FALSE(s.KeyExists(u"\\L"));
}

TEST(StringListsFileTest, LinesComeBackAfterAFlush) {
  test::TempDir dir;
  const std::string file = dir.File("lists.xml");
  // These lines are harder in a file than in memory: the lone E9 byte is no UTF-8, and the blanks
  // around "edge" and the two empty lines must not be lost among the layout's own white space.
  const Lines lines = {"x<y", "", "a&b", "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD", "caf\xE9", " edge ", ""};
  {
    // Released at the end of the block, so the storage opened afterwards can get the lines only
    // from the file.
    IArbelPtr storage = OpenStorage(file);
    TStringList list = MakeList(lines);
    storage->WriteStrings(u"\\Lists\\L", &list, false);
    storage->Flush();
  }
  IArbelPtr reopened = OpenStorage(file);
  TStringList back;
  EXPECT_EQ(reopened->ReadStrings(u"\\Lists\\L", &back, true), 7);
  EXPECT_EQ(LinesOf(back), lines);
}

}  // namespace
}  // namespace arbel
