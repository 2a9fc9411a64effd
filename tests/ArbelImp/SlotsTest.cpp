// Tests of value slots: the raw texts, the value cursor, Append, DeleteValue and the data type
// attribute.
#include <gtest/gtest.h>

#include "support/Storage.h"

namespace arbel {
namespace {

using test::Impl;
using test::OpenStorage;

// The tests change slots through IArbel and check the result both through its reads and through
// the core that Impl exposes: the modified flag, the cursor index and the key's attributes. They
// share the current key and its cursor, which OpenKey sets and NextValue and FirstValue move. An
// operation on the current key works at the cursor, while one on another key takes slot 0, so the
// order of OpenKey and NextValue decides which slot is touched. Flush is called where a test needs
// the modified flag cleared first.
class SlotsTest : public ::testing::Test {
 protected:
  // The storage lives in memory, so releasing it cannot fail.
  ~SlotsTest() noexcept override = default;

  IArbelPtr storage = OpenStorage();
  IArbel& s = *storage;

  // \A with the slots 42, 1, 2, 3.
  void MakeList() {
    // Without append this replaces a single slot, so the list comes out as described only when \A
    // has no slots yet.
    s.WriteInteger(u"\\A", 42, false);
    for (int i = 1; i <= 3; ++i) s.WriteInteger(u"\\A", i, true);
  }
};

TEST_F(SlotsTest, WriteCreatesTheKeyAndItsFirstSlot) {
  s.WriteInteger(u"\\A", 42, false);
  EXPECT_EQ(s.ReadValue(u"\\A"), Variant(AnsiString("42")));
  EXPECT_TRUE(s.ValueExists(u"\\A"));
  s.CreateKey(u"\\Empty");
  EXPECT_FALSE(s.ValueExists(u"\\Empty"));
  EXPECT_EQ(s.ReadValue(u"\\Empty"), Variant(AnsiString()));
  // A missing key and a key without slots read alike here; KeyExists is what separates them.
  EXPECT_EQ(s.ReadValue(u"\\Missing"), Variant(AnsiString()));
  EXPECT_EQ(s.GetValueType(u"\\Empty"), dtBuffer);
}

TEST_F(SlotsTest, TheCursorWalksTheCurrentKeysSlots) {
  MakeList();
  EXPECT_EQ(s.ReadInteger(u"\\A", 0), 42);  // not the current key: slot 0
  ASSERT_TRUE(s.OpenKey(u"\\A", false));
  for (int expected : {1, 2, 3}) {
    EXPECT_TRUE(s.NextValue());
    EXPECT_EQ(s.ReadInteger(u"\\A", 0), expected);
    EXPECT_EQ(s.ReadInteger(u".", 0), expected);  // the same key, named differently
  }
  EXPECT_FALSE(s.NextValue());
  // The failed NextValue left the cursor on the last slot, and an empty path names the current
  // key.
  EXPECT_EQ(s.ReadInteger(u"", 0), 3);
  s.FirstValue();
  EXPECT_EQ(s.ReadInteger(u"", 0), 42);
}

TEST_F(SlotsTest, WritesWithoutAppendReplaceTheAddressedSlot) {
  MakeList();
  s.OpenKey(u"\\A", false);
  s.NextValue();
  s.NextValue();
  // Two steps have put the cursor on index 2, so the slot holding 2 becomes 20 and its neighbours
  // stay.
  s.WriteInteger(u"\\A", 20, false);
  // Leaving \A and opening it again puts the cursor back on slot 0, which the loop below relies
  // on.
  s.OpenKey(u"\\", false);
  s.OpenKey(u"\\A", false);
  std::vector<AnsiString> texts;
  // The read comes before the step because the cursor already stands on the first slot; a plain
  // while loop would lose 42.
  do texts.push_back(s.ReadString(u".", ""));
  while (s.NextValue());
  EXPECT_EQ(texts, (std::vector<AnsiString>{"42", "1", "20", "3"}));
}

TEST_F(SlotsTest, SlotsAreNumberedAcrossSubKeys) {
  s.WriteInteger(u"\\K", 1, false);
  // Making the sub-key between the two slot writes checks that it is not counted as a slot.
  s.CreateKey(u"\\K\\Sub");
  s.WriteInteger(u"\\K", 2, true);
  s.OpenKey(u"\\K", false);
  EXPECT_TRUE(s.NextValue());
  EXPECT_EQ(s.ReadInteger(u".", 0), 2);
  EXPECT_FALSE(s.NextValue());
  EXPECT_EQ(s.GetSubKeyCount(u"\\K"), 1);
}

TEST_F(SlotsTest, TheRootHoldsSlots) {
  s.WriteString(u"\\", "root value", false);
  EXPECT_EQ(s.ReadString(u"\\", ""), "root value");
  EXPECT_EQ(Impl(storage).Document()->Root()->Child(0)->TagName(), "v");
}

TEST_F(SlotsTest, DeleteValueAtTheCursor) {
  MakeList();
  s.OpenKey(u"\\A", false);
  s.NextValue();
  // Clears the modified flag, so the check after the deletion can only see the deletion's own
  // mark.
  s.Flush();
  s.DeleteValue(u"\\A", false);
  EXPECT_TRUE(Impl(storage).Modified());
  // The cursor steps back from 1 to 0, so the next NextValue reaches the slot that followed the
  // deleted one instead of skipping it.
  EXPECT_EQ(Impl(storage).ValueIndex(), 0);
  EXPECT_EQ(TStorageCore::ValueCount(Impl(storage).CurrentKey()), 3);
  s.NextValue();
  EXPECT_EQ(s.ReadInteger(u".", 0), 2);  // the slot holding 1 is gone
}

TEST_F(SlotsTest, DeleteValueOfAnotherKeyTakesItsFirstSlotAndTheTypeWithTheLast) {
  s.WriteInteger(u"\\B", 5, false);
  // Set through the core so that there is a type for the deletion to remove; \B has one slot, so
  // its first is also its last.
  Impl(storage).ResolvePath(u"\\B", false)->Attributes().SetValue("type", "dtInteger");
  MakeList();
  s.OpenKey(u"\\A", false);
  s.NextValue();
  s.DeleteValue(u"\\B", false);
  EXPECT_FALSE(s.ValueExists(u"\\B"));
  EXPECT_EQ(s.GetValueType(u"\\B"), dtBuffer);
  EXPECT_EQ(Impl(storage).ValueIndex(), 1);  // the cursor belongs to \A
}

TEST_F(SlotsTest, DeleteAllValuesKeepsSubKeys) {
  MakeList();
  s.CreateKey(u"\\A\\Sub");
  Impl(storage).ResolvePath(u"\\A", false)->Attributes().SetValue("type", "dtInteger");
  s.DeleteValue(u"\\A", true);
  EXPECT_FALSE(s.ValueExists(u"\\A"));
  EXPECT_TRUE(s.KeyExists(u"\\A\\Sub"));
  EXPECT_EQ(s.GetValueType(u"\\A"), dtBuffer);
  s.Flush();
  s.DeleteValue(u"\\Missing", true);
  // Nothing was there to delete, so the storage must not count as changed.
  EXPECT_FALSE(Impl(storage).Modified());
}

TEST_F(SlotsTest, GetValueTypeReadsTheTypeAttributeByName) {
  struct Case {
    const char* attribute;
    // Names match without regard to case, and an unknown or empty name gives dtBuffer, the same
    // result as having no attribute.
    TArbelvaultDataType expected;
  } cases[] = {
      {"dtString", dtString},  {"DTSTRING", dtString}, {"dtStrings", dtStrings},
      {"dtNothing", dtBuffer}, {"", dtBuffer},         {"dtSet", dtSet},
  };
  s.CreateKey(u"\\T");
  for (const Case& c : cases) {
    Impl(storage).ResolvePath(u"\\T", false)->Attributes().SetValue("type", c.attribute);
    EXPECT_EQ(s.GetValueType(u"\\T"), c.expected) << c.attribute;
  }
}

TEST_F(SlotsTest, EveryWriteMarksTheStorageModified) {
  s.WriteInteger(u"\\A", 1, false);
  s.Flush();
  EXPECT_FALSE(Impl(storage).Modified());
  // A write is not compared with the held text, so even an equal value sets the flag.
  s.WriteInteger(u"\\A", 1, false);  // the same text again
  EXPECT_TRUE(Impl(storage).Modified());
  s.Flush();
  s.ReadInteger(u"\\A", 0);
  s.OpenKey(u"\\A", false);
  s.NextValue();
  EXPECT_FALSE(Impl(storage).Modified());
}

}  // namespace
}  // namespace arbel
