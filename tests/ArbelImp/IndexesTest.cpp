// Tests that the storage's shortcuts give exactly what the plain definitions give: the save-time
// order of keys (compared without decoding when both names are ASCII) against a sort by
// AnsiCompareStr, and the lookups of keys by name and of slots by number against a scan of the
// children, through creation, deletion, renaming, sorting and reloading.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "ArbelImp/XMLArbel.h"
#include "arbel/rtl/Strings.h"
#include "support/Storage.h"
#include "support/TempDir.h"
#include "text/Unicode.h"

namespace arbel {
namespace {

// Names that differ in case only, are prefixes of each other, hold digits and punctuation, and a
// few that are not ASCII (one of them not valid UTF-8).
std::vector<std::string> MixedNames(std::mt19937& random, int count) {
  static const std::string Alphabet = "aAbBzZ_1~";
  static const char* const Others[] = {"\xc3\xa9", "\xc3\x89t\xc3\xa9", "a\xc3\xa9", "A\xff",
                                       "\xce\xa3igma"};
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    if (random() % 8 == 0) {
      names.push_back(Others[random() % std::size(Others)]);
      continue;
    }
    std::string name(1 + random() % 4, ' ');
    for (char& c : name) c = Alphabet[random() % Alphabet.size()];
    names.push_back(name);
  }
  return names;
}

TEST(SaveOrderTest, KeysAreOrderedExactlyAsAnsiCompareStrOrdersThem) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    TXMLDocument document;
    TXMLItem* root = document.Root();
    root->SetTagName("ArbelDoc");
    const std::vector<std::string> names = MixedNames(random, 200);
    for (const std::string& name : names) {
      TXMLItem* key = root->AddChild();
      key->SetTagName("k");
      key->Attributes().SetValue("n", name);
    }
    std::vector<std::string> expected = names;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return AnsiCompareStr(a, b) < 0; });
    PrepareForSave(root);
    std::vector<std::string> sorted;
    for (std::int32_t i = 0; i < root->ChildCount(); ++i) {
      sorted.emplace_back(root->Child(i)->Attributes().Value("n"));
    }
    ASSERT_EQ(sorted, expected) << "round " << round;
  }
}

WideString Path(const std::string& name) { return UTF8ToWideString("\\Big\\" + name); }

// 300 sibling keys whose names differ in case and length, written in a shuffled order: every
// name (in any case) finds its own key through deletions, the save-time sort and a reload.
TEST(KeyIndexTest, ManySiblingsAreFoundByNameThroughDeletionSortAndReload) {
  test::TempDir dir;
  const std::string file = dir.File("many.xml");
  std::mt19937 random(11);
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back((i % 2 ? "Key" : "kEY") + std::to_string(i));
  std::shuffle(names.begin(), names.end(), random);
  IArbelPtr storage = test::OpenStorage(file);
  for (std::size_t i = 0; i < names.size(); ++i) {
    storage->WriteInteger(Path(names[i]), static_cast<std::int32_t>(i), false);
  }
  for (std::size_t i = 0; i < names.size(); i += 3) storage->DeleteKey(Path(names[i]), true);
  auto expectAll = [&](const char* stage) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::int32_t expected = i % 3 == 0 ? -1 : static_cast<std::int32_t>(i);
      ASSERT_EQ(storage->ReadInteger(Path(UpperCase(names[i])), -1), expected)
          << stage << ": " << names[i];
    }
    EXPECT_EQ(storage->GetSubKeyCount(u"\\Big"), 200) << stage;
  };
  expectAll("after deletion");
  storage->Flush();
  expectAll("after the flush");
  storage->Reload();
  expectAll("after the reload");
  // A name written again after the index was built is found, and only once.
  storage->WriteInteger(Path(names[0]), 7, false);
  storage->WriteInteger(Path(UpperCase(names[0])), 8, false);
  EXPECT_EQ(storage->ReadInteger(Path(names[0]), -1), 8);
  EXPECT_EQ(storage->GetSubKeyCount(u"\\Big"), 201);
}

// A file may hold several keys of one name: the first in child order is the one found, before
// and after the sort, and deleting it uncovers the next.
TEST(KeyIndexTest, TheFirstOfDuplicateNamesWins) {
  test::TempDir dir;
  const std::string file = dir.File("duplicates.xml");
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<ArbelDoc>";
  for (int i = 0; i < 30; ++i) {
    const std::string name = i % 10 == 3 ? (i == 3 ? "Dup" : "DUP") : "k" + std::to_string(i);
    text += "<k n=\"" + name + "\"><v>" + std::to_string(i) + "</v></k>";
  }
  test::WriteFile(file, text + "</ArbelDoc>");
  IArbelPtr storage = test::OpenStorage(file);
  EXPECT_EQ(storage->ReadInteger(u"\\dup", -1), 3);
  storage->WriteInteger(u"\\k0", 100, false);
  storage->Flush();
  EXPECT_EQ(storage->ReadInteger(u"\\dup", -1), 3);
  storage->DeleteKey(u"\\dup", true);
  EXPECT_EQ(storage->ReadInteger(u"\\dup", -1), 13);
}

// A key of many slots between sub-keys: the walk with NextValue reads every slot in order, and
// deleting and replacing at the cursor act on the right slot.
TEST(SlotIndexTest, ManySlotsAreWalkedDeletedAndReplacedByNumber) {
  IArbelPtr storage = test::OpenStorage();
  for (int i = 0; i < 100; ++i) {
    storage->WriteInteger(u"\\List", i, true);
    if (i % 10 == 0) storage->CreateKey(u"\\List\\Sub" + UTF8ToWideString(std::to_string(i)));
  }
  ASSERT_TRUE(storage->OpenKey(u"\\List", false));
  std::vector<std::int32_t> walked;
  do {
    walked.push_back(storage->ReadInteger(u"", -1));
  } while (storage->NextValue());
  std::vector<std::int32_t> expected(100);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(walked, expected);
  storage->FirstValue();
  for (int i = 0; i < 50; ++i) storage->NextValue();
  storage->WriteInteger(u".", -50, false);
  EXPECT_EQ(storage->ReadInteger(u"", 0), -50);
  storage->NextValue();
  storage->DeleteValue(u".", false);  // slot 51; the cursor goes back to 0
  walked.clear();
  do {
    walked.push_back(storage->ReadInteger(u"", -1));
  } while (storage->NextValue());
  expected[50] = -50;
  expected.erase(expected.begin() + 51);
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(storage->GetSubKeyCount(u"\\List"), 10);
  storage->DeleteValue(u".", true);
  EXPECT_FALSE(storage->ValueExists(u"."));
  EXPECT_EQ(storage->GetSubKeyCount(u"\\List"), 10);
}

// The sibling moves find their neighbours by position, with slots between the keys.
TEST(SiblingMovesTest, AWalkOverManySiblingsVisitsEveryKeyInOrder) {
  IArbelPtr storage = test::OpenStorage();
  for (int i = 0; i < 100; ++i) {
    storage->CreateKey(u"\\K" + UTF8ToWideString(std::to_string(i)));
    if (i % 7 == 0) storage->WriteInteger(u"\\", i, true);
  }
  ASSERT_TRUE(storage->OpenFirstChildKey());
  int visited = 1;
  while (storage->OpenNextSiblingKey()) ++visited;
  EXPECT_EQ(visited, 100);
  EXPECT_EQ(storage->GetCurrentPath(), u"\\K99");
  while (storage->OpenPrevSiblingKey()) --visited;
  EXPECT_EQ(visited, 1);
  EXPECT_EQ(storage->GetCurrentPath(), u"\\K0");
}

}  // namespace
}  // namespace arbel
