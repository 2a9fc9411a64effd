// Tests of key paths and navigation: resolving, creating, moving, listing and deleting keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Storage.h"

namespace arbel {
namespace {

using test::Impl;
using test::KeyNames;
using test::OpenStorage;

// Narrows each UTF-16 unit to one char, so the result is right for ASCII only. That is enough
// here, because it only labels failed checks and the paths passed to it are ASCII.
std::string Utf8(const WideString& s) { return std::string(s.begin(), s.end()); }

class KeysTest : public ::testing::Test {
 protected:
  // The storage lives in memory, so releasing it cannot fail.
  ~KeysTest() noexcept override = default;

  // Must stay declared before s, since members are initialized in declaration order and s binds to
  // the object this pointer holds. A test that reset the pointer would leave s dangling.
  IArbelPtr storage = OpenStorage();
  IArbel& s = *storage;
};

TEST_F(KeysTest, OpenKeyCreatesOnlyWhenAsked) {
  storage->Flush();  // clears the new document's Modified
  EXPECT_TRUE(s.OpenKey(u"A\\B", true));
  EXPECT_TRUE(Impl(storage).Modified());
  EXPECT_EQ(s.GetCurrentPath(), u"\\A\\B");
  s.OpenKey(u"\\", false);
  EXPECT_TRUE(s.OpenKey(u"\\a\\b", false));  // names match ignoring case
  EXPECT_EQ(s.GetCurrentPath(), u"\\A\\B");  // as created
  s.WriteInteger(u".", 1, false);
  s.WriteInteger(u".", 2, true);
  s.NextValue();
  EXPECT_FALSE(s.OpenKey(u"\\A\\C", false));
  EXPECT_EQ(s.GetCurrentPath(), u"\\A\\B");
  EXPECT_EQ(Impl(storage).ValueIndex(), 1);  // cursor untouched by a failed open
  EXPECT_FALSE(s.KeyExists(u"\\A\\C"));
}

TEST_F(KeysTest, PathSyntax) {
  s.CreateKey(u"\\A\\B");
  // This key's name is "A" with a trailing space, so it is a sibling of A and comes after it. The
  // sibling cases below rely on that order: &>> from A reaches it, and &<< from it returns to A. A
  // has B as its only child, so &=> and &<= both end at B.
  s.CreateKey(u"\\A \\B");
  struct Case {
    const char16_t* path;
    const char16_t* current;  // the current key after OpenKey, or nullptr when it fails
  } cases[] = {
      {u"\\", u"\\"},
      {u"", u"\\"},
      {u".", u"\\"},
      {u"\\\\A", u"\\A"},     // two leading backslashes: the same as one
      {u"A\\", u"\\A"},       // a trailing backslash changes nothing
      {u"\\A\\\\B", u"\\A"},  // an empty segment ends the walk
      {u"\\A\\.\\B", u"\\A\\B"},
      {u"\\A\\B\\..\\..", u"\\"},
      {u"\\A \\B", u"\\A \\B"},  // segments keep their spaces
      {u"..", nullptr},          // the root has no parent
      {u"\\A\\&=>", u"\\A\\B"},
      {u"\\A\\&<=", u"\\A\\B"},
      {u"\\A\\&>>", u"\\A "},
      {u"\\A \\&<<", u"\\A"},
      {u"\\A\\&<<", nullptr},
      {u"\\&<<", nullptr},
      {u"\\Missing", nullptr},
  };
  for (const Case& c : cases) {
    // Every case starts at the root, so a relative path such as "A\" resolves the same way
    // whatever the case before it opened.
    s.OpenKey(u"\\", false);
    EXPECT_EQ(s.OpenKey(c.path, false), c.current != nullptr) << Utf8(c.path);
    if (c.current) {
      EXPECT_EQ(s.GetCurrentPath(), c.current) << Utf8(c.path);
    }
  }
}

TEST_F(KeysTest, SpecialSegmentsNeverCreate) {
  // The walk starts at the root, which has no sibling. The create flag does not help, because such
  // a segment names no key that could be made.
  EXPECT_FALSE(s.OpenKey(u"&<<", true));
  EXPECT_FALSE(s.OpenKey(u"\\A\\&=>", true));  // A is created, its first child does not exist
  EXPECT_TRUE(s.KeyExists(u"\\A"));
  EXPECT_EQ(s.GetSubKeyCount(u"\\A"), 0);
  // The empty segment after X ends the walk there. The call succeeds with X created, and Y is
  // never reached, as the next check shows.
  EXPECT_TRUE(s.OpenKey(u"\\X\\\\Y", true));
  EXPECT_FALSE(s.KeyExists(u"\\X\\Y"));
}

TEST_F(KeysTest, CreateKeyKeepsTheCurrentKey) {
  s.OpenKey(u"\\Home", true);
  s.WriteInteger(u".", 1, false);
  s.WriteInteger(u".", 2, true);
  s.NextValue();
  EXPECT_TRUE(s.CreateKey(u"\\X\\Y"));
  EXPECT_EQ(s.GetCurrentPath(), u"\\Home");
  // The cursor stood at 1 before CreateKey. The current key survives the call but its value cursor
  // goes back to 0, unlike after the failed OpenKey in the first test.
  EXPECT_EQ(Impl(storage).ValueIndex(), 0);
  EXPECT_TRUE(s.KeyExists(u"\\X\\Y"));
  // A walk that fails after creating keeps what it created.
  EXPECT_FALSE(s.CreateKey(u"\\New\\..\\..\\.."));
  // The walk makes New, the first ".." returns to the root, and the second fails because the root
  // has no parent. New is not rolled back, and the current key is still the old one.
  EXPECT_TRUE(s.KeyExists(u"\\New"));
  EXPECT_EQ(s.GetCurrentPath(), u"\\Home");
}

TEST_F(KeysTest, MovesBetweenSiblingsSkipValueSlots) {
  s.CreateKey(u"\\A");
  // Appending a slot to the root between the key creations leaves its children as A, slot, B,
  // slot, C. A move that took the neighbouring child without checking its kind would land on a
  // slot instead of a key.
  s.WriteInteger(u"\\", 1, true);
  s.CreateKey(u"\\B");
  s.WriteInteger(u"\\", 2, true);
  s.CreateKey(u"\\C");
  ASSERT_TRUE(s.OpenKey(u"\\B", false));
  EXPECT_TRUE(s.OpenPrevSiblingKey());
  EXPECT_EQ(s.GetCurrentPath(), u"\\A");
  EXPECT_FALSE(s.OpenPrevSiblingKey());
  s.OpenKey(u"\\B", false);
  EXPECT_TRUE(s.OpenNextSiblingKey());
  EXPECT_EQ(s.GetCurrentPath(), u"\\C");
  EXPECT_FALSE(s.OpenNextSiblingKey());
  EXPECT_TRUE(s.OpenParentKey());
  EXPECT_EQ(s.GetCurrentPath(), u"\\");
  EXPECT_FALSE(s.OpenParentKey());
  EXPECT_FALSE(s.OpenNextSiblingKey());  // the root has no siblings
  EXPECT_TRUE(s.OpenFirstChildKey());
  EXPECT_EQ(s.GetCurrentPath(), u"\\A");
  s.OpenParentKey();
  EXPECT_TRUE(s.OpenLastChildKey());
  EXPECT_EQ(s.GetCurrentPath(), u"\\C");
  // C is a leaf, so there is no child to open.
  EXPECT_FALSE(s.OpenFirstChildKey());
}

TEST_F(KeysTest, NamesAreHeldEscapedAndHandedOutUnescaped) {
  s.CreateKey(u"\\a&b");
  s.CreateKey(u"\\x<\"y\">");
  TXMLItem* key = Impl(storage).ResolvePath(u"\\a&b", false);
  ASSERT_NE(key, nullptr);
  // The tree holds the name escaped once, while ResolvePath, GetKeyNames and GetCurrentPath deal
  // in the plain form. Code that reads the attribute directly has to expect the escaped text.
  EXPECT_EQ(key->Attributes().Value("n"), "a&amp;b");
  EXPECT_EQ(KeyNames(s, u"\\"), (std::vector<std::string>{"a&b", "x<\"y\">"}));
  ASSERT_TRUE(s.OpenKey(u"\\x<\"y\">", false));
  EXPECT_EQ(s.GetCurrentPath(), u"\\x<\"y\">");
  EXPECT_TRUE(s.OpenKey(s.GetCurrentPath(), false));  // a path handed out opens its key again
}

TEST_F(KeysTest, NonAsciiNamesAndSurrogatePairs) {
  const WideString name = u"\\Gr\u00fc\u00dfe\\\xD83D\xDE00";
  EXPECT_TRUE(s.OpenKey(name, true));
  EXPECT_EQ(s.GetCurrentPath(), name);
  // Only the u with diaeresis changes case here. The sharp s and the surrogate pair are the same
  // units in both paths.
  EXPECT_TRUE(s.KeyExists(u"\\GR\u00dc\u00dfE\\\xD83D\xDE00"));  // case folded beyond ASCII
  // Only the direct child of the root is listed, not the key below it. The literal is split before
  // "e" because e is a hex digit and would otherwise be read as part of the escape \x9F.
  EXPECT_EQ(KeyNames(s, u"\\"), (std::vector<std::string>{"Gr\xC3\xBC\xC3\x9F"
                                                          "e"}));
}

// The path with the letters of its names in upper case, beyond ASCII too.
WideString Upper(WideString path) {
  for (char16_t& c : path) {
    if ((c >= u'a' && c <= u'z') || c == u'\u00fc') c = static_cast<char16_t>(c - 0x20);
  }
  return path;
}

// Among more sibling keys than a few, which the document's index finds, every name is found in
// any case by absolute and relative paths: names of lengths about the size of a word, with the
// characters a held name escapes, beyond ASCII, a surrogate pair, and in a path longer than most.
TEST_F(KeysTest, ManySiblingsAreFoundByEveryPathToThem) {
  const std::vector<WideString> names = {
      u"abcdefg", u"abcdefgh",          u"abcdefghi",       u"abcdefghijklmno", u"abcdefghijklmnop",
      u"a&b",     u"xy<\"z\">&quot;",   u"Gr\u00fc\u00dfe", u"\xD83D\xDE00",    u"trail ",
      u"Leaf",    WideString(300, u'n')};
  for (std::size_t i = 0; i < names.size(); ++i) {
    s.WriteInteger(u"\\P\\" + names[i] + u"\\Leaf", static_cast<std::int32_t>(i), false);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto n = static_cast<std::int32_t>(i);
    SCOPED_TRACE(Utf8(names[i].substr(0, 20)));
    EXPECT_EQ(s.ReadInteger(u"\\P\\" + names[i] + u"\\Leaf", -1), n);
    EXPECT_EQ(s.ReadInteger(Upper(u"\\p\\" + names[i] + u"\\leaf"), -1), n);
    ASSERT_TRUE(s.OpenKey(u"\\P", false));
    EXPECT_EQ(s.ReadInteger(Upper(names[i]) + u"\\Leaf", -1), n);
    EXPECT_EQ(s.ReadInteger(u".\\" + names[i] + u"\\..\\" + names[i] + u"\\Leaf", -1), n);
    s.OpenKey(u"\\", false);
  }
  for (const WideString missing : {u"abcdefgX", u"abcdefghijklmnoX", u"a&c", u"Gr\u00fc\u00dfX"}) {
    EXPECT_FALSE(s.KeyExists(u"\\P\\" + missing)) << Utf8(missing);
  }
  EXPECT_EQ(s.GetSubKeyCount(u"\\P"), static_cast<std::int32_t>(names.size()));
}

TEST_F(KeysTest, CountsAndListsOnlyKeys) {
  s.WriteInteger(u"\\K", 1, false);
  s.WriteInteger(u"\\K", 2, true);
  s.CreateKey(u"\\K\\Sub");
  EXPECT_EQ(s.GetSubKeyCount(u"\\K"), 1);
  EXPECT_TRUE(s.HasSubKeys(u"\\K"));
  EXPECT_FALSE(s.HasSubKeys(u"\\K\\Sub"));
  EXPECT_EQ(s.GetSubKeyCount(u"\\Missing"), 0);
  TStringList names;
  // An old entry shows that GetKeyNames empties the list even when the key is missing, so callers
  // never see names from an earlier call.
  names.Add("stale");
  s.GetKeyNames(&names, u"\\Missing");
  EXPECT_EQ(names.Count(), 0);
  s.CreateKey(u"\\B");
  s.CreateKey(u"\\A");
  // Before a flush the names come in creation order. Flush sorts the tree in memory too, so the
  // same call gives A, B, K afterwards.
  EXPECT_EQ(KeyNames(s, u"\\"), (std::vector<std::string>{"K", "B", "A"}));
  s.Flush();
  EXPECT_EQ(KeyNames(s, u"\\"), (std::vector<std::string>{"A", "B", "K"}));
}

// The reference key is the parent of the path when deleteSelf is true, and the key at the path
// itself otherwise. A current key below it is moved up to it; any other stays. Deleting \A\X with
// itself has the reference \A: from \A\X\Y the current key becomes \A, while \AB stays, since
// sharing the letters of a prefix does not put it below \A.
TEST_F(KeysTest, DeleteKeyMovesTheCurrentKeyOnlyFromBelowTheChangedKey) {
  struct Case {
    const char16_t* current;
    const char16_t* path;
    bool deleteSelf;
    const char16_t* currentAfter;
  } cases[] = {
      {u"\\A\\B", u"\\A", true, u"\\"},
      {u"\\C", u"\\A", true, u"\\"},  // the reference key is the root
      {u"\\A\\B", u"\\A", false, u"\\A"},
      {u"\\C", u"\\A", false, u"\\C"},
      {u"\\AB", u"\\A\\X", true, u"\\AB"},  // \AB does not lie below \A
      {u"\\A\\X\\Y", u"\\A\\X", true, u"\\A"},
      {u"\\A", u"\\A\\X", true, u"\\A"},
      {u"\\C", u"\\", true, u"\\"},
  };
  for (const Case& c : cases) {
    // Each case deletes keys, so it needs a storage of its own with the full set.
    IArbelPtr fresh = OpenStorage();
    for (const char16_t* key : {u"\\A\\B", u"\\A\\X\\Y", u"\\AB", u"\\C"}) fresh->CreateKey(key);
    fresh->WriteInteger(u"\\A", 7, false);
    fresh->WriteInteger(u"\\", 8, false);
    ASSERT_TRUE(fresh->OpenKey(c.current, false));
    fresh->DeleteKey(c.path, c.deleteSelf);
    EXPECT_EQ(fresh->GetCurrentPath(), c.currentAfter)
        << Utf8(c.path) << " from " << Utf8(c.current);
  }
}

TEST_F(KeysTest, DeleteKeyKeepsValueSlots) {
  s.WriteInteger(u"\\A", 7, false);
  s.CreateKey(u"\\A\\B");
  s.CreateKey(u"\\A\\C");
  // With deleteSelf false only the sub-keys B and C go; the key and its slot 7 stay.
  s.DeleteKey(u"\\A", false);
  EXPECT_EQ(s.GetSubKeyCount(u"\\A"), 0);
  EXPECT_EQ(s.ReadInteger(u"\\A", 0), 7);
  s.WriteInteger(u"\\", 9, false);
  s.DeleteKey(u"\\", true);  // the root itself stays, with its slots
  EXPECT_FALSE(s.KeyExists(u"\\A"));
  EXPECT_EQ(s.ReadInteger(u"\\", 0), 9);
}

TEST_F(KeysTest, DeletingNothingChangesNothing) {
  s.CreateKey(u"\\A");
  // A new document starts out modified, so it is flushed first; otherwise the next check could not
  // tell whether DeleteKey set the flag.
  s.Flush();
  s.DeleteKey(u"\\Missing", true);
  EXPECT_FALSE(Impl(storage).Modified());
  s.DeleteKey(u"\\A", true);
  EXPECT_TRUE(Impl(storage).Modified());
}

}  // namespace
}  // namespace arbel
