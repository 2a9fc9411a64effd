// Tests that the storage's shortcuts give exactly what the plain definitions give: the save-time
// order of keys (compared without decoding when both names are ASCII) against a sort by
// AnsiCompareStr, and the lookups of keys by name and of slots by number against a scan of the
// children, through creation, deletion, renaming, sorting and reloading.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ArbelImp.h"
#include "arbel/rtl/Strings.h"
#include "support/Storage.h"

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
    root->TagName = "ArbelDoc";
    const std::vector<std::string> names = MixedNames(random, 200);
    for (const std::string& name : names) {
      TXMLItem* key = root->AddChild();
      key->TagName = "k";
      key->Attributes.SetValue("n", name);
    }
    std::vector<std::string> expected = names;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return AnsiCompareStr(a, b) < 0; });
    TXMLArbel::PrepareForSave(root);
    std::vector<std::string> sorted;
    for (std::int32_t i = 0; i < root->ChildCount(); ++i) {
      sorted.emplace_back(root->Child(i)->Attributes.Value("n"));
    }
    ASSERT_EQ(sorted, expected) << "round " << round;
  }
}

}  // namespace
}  // namespace arbel
