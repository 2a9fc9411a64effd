// Tests of the comparison of two readings of a file: the walk that skips the keys read from the
// bytes both files share finds exactly the changes the walk over both whole trees finds, for a
// table of edits and for random ones, and for one changed key of a large file it compares a few
// keys, not all of them. Also the kept bytes of a file and their change to a newer version's.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ArbelImp/FileBytes.h"
#include "ArbelImp/TreeDiff.h"
#include "xml/XMLArena.h"
#include "xml/XMLDocument.h"

namespace arbel {
namespace {

// A key of a settings file: its name as held, its slots, its type (none when empty), its keys.
struct TKeyModel {
  std::string Name;
  std::vector<std::string> Slots;
  std::string Type;
  std::vector<TKeyModel> Keys;
};

// A key of one slot and nothing else.
TKeyModel Leaf(std::string name, std::string slot) {
  return {std::move(name), {std::move(slot)}, "", {}};
}

void WriteKey(const TKeyModel& key, int indent, std::string& out) {
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  out += pad + "<k n=\"" + key.Name + "\"" + (key.Type.empty() ? "" : " type=\"" + key.Type + "\"");
  if (key.Slots.empty() && key.Keys.empty()) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  for (const std::string& slot : key.Slots) {
    out += pad + "  <v>\n" + pad + "    " + slot + "\n" + pad + "  </v>\n";
  }
  for (const TKeyModel& child : key.Keys) WriteKey(child, indent + 2, out);
  out += pad + "</k>\n";
}

// The file as a flush lays it out.
std::string FileOf(const std::vector<TKeyModel>& keys) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n  <ArbelDoc>\n";
  for (const TKeyModel& key : keys) WriteKey(key, 4, out);
  return out + "  </ArbelDoc>\n";
}

// A file of groups of keys with slots, some with references in their texts, a type, sub-keys.
std::vector<TKeyModel> BaseKeys(int groups) {
  std::vector<TKeyModel> keys;
  for (int g = 0; g < groups; ++g) {
    TKeyModel group{"Group" + std::to_string(g), {std::to_string(g)}, "", {}};
    for (int i = 0; i < 6; ++i) {
      TKeyModel item = Leaf("Item" + std::to_string(i), "v" + std::to_string(g * 10 + i));
      if (i == 2) item.Slots.push_back("a &amp; b&#13;&#10;c");
      if (i == 3) item.Type = "int";
      if (i == 4) item.Keys.push_back(Leaf("Leaf", "x  y"));
      group.Keys.push_back(item);
    }
    keys.push_back(group);
  }
  return keys;
}

// A document read from the bytes as a file is read.
struct TRead {
  TXMLDocument Document;
  explicit TRead(const std::string& bytes) {
    Document.LoadFromFile([&](TReadBuffer& buffer) {
      char* data = buffer.Grow(bytes.size(), 0);
      if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
      buffer.Grow(bytes.size(), bytes.size());
      return TFileRead{true, {}, bytes.size()};
    });
  }
  std::string_view Buffer() const {
    return {Document.Arena().FileData(), Document.Arena().FileSize()};
  }
};

// The changes as "+", "~" or "-" and the held path.
std::vector<std::string> Listed(const TKeyChanges& changes) {
  std::vector<std::string> listed;
  for (std::int32_t i = 0; i < changes.Count(); ++i) {
    std::string entry(1, "+~-"[changes.Kind(i)]);
    for (const std::string_view name : changes.Names(i)) entry += "\\" + std::string(name);
    listed.push_back(entry);
  }
  return listed;
}

struct TCompared {
  std::vector<std::string> Full;
  std::vector<std::string> Fast;
  std::size_t FullPairs = 0;
  std::size_t FastPairs = 0;
  bool Ran = false;  // both readings were XML, so the fast walk ran
};

// Both walks over the readings of the two files, as an update runs them.
TCompared Compare(const std::string& before, const std::string& after) {
  const TRead old(before);
  const TRead now(after);
  TCompared compared;
  compared.Full =
      Listed(DiffTrees(*old.Document.Root(), *now.Document.Root(), &compared.FullPairs));
  if (old.Document.Fault() || now.Document.Fault()) return compared;
  TFileBytes kept;
  kept.Apply(TFileBytes::Compare(nullptr, before));
  const TFileBytes::TChange change = TFileBytes::Compare(&kept, after);
  const TReadingsAlike alike{old.Buffer(), kept.View(), now.Buffer(), change.Prefix, change.Suffix};
  compared.Fast =
      Listed(DiffReadings(*old.Document.Root(), *now.Document.Root(), alike, &compared.FastPairs));
  compared.Ran = true;
  return compared;
}

using TEdit = void (*)(std::vector<TKeyModel>&);

struct TEditCase {
  const char* Name;
  TEdit Edit;
  std::vector<std::string> Expected;
};

TEST(TreeDiffTest, TheFastWalkFindsWhatTheFullWalkFindsForEachKindOfEdit) {
  const TEditCase cases[] = {
      {"first value", [](auto& k) { k[0].Slots[0] = "changed"; }, {"~\\Group0"}},
      {"middle value, same length",
       [](auto& k) { k[10].Keys[1].Slots[0] = "v999"; },
       {"~\\Group10\\Item1"}},
      {"middle value, longer",
       [](auto& k) { k[10].Keys[1].Slots[0] = "a much longer value"; },
       {"~\\Group10\\Item1"}},
      {"last value", [](auto& k) { k.back().Keys.back().Slots[0] = "z"; }, {"~\\Group19\\Item5"}},
      {"a reference decoded in place",
       [](auto& k) { k[5].Keys[2].Slots[1] = "a &lt; b"; },
       {"~\\Group5\\Item2"}},
      {"a type", [](auto& k) { k[7].Keys[3].Type = "str"; }, {"~\\Group7\\Item3"}},
      {"a key added",
       [](auto& k) { k[3].Keys.insert(k[3].Keys.begin() + 2, Leaf("New", "1")); },
       {"+\\Group3\\New"}},
      {"a key removed",
       [](auto& k) { k[3].Keys.erase(k[3].Keys.begin() + 4); },
       {"-\\Group3\\Item4", "-\\Group3\\Item4\\Leaf"}},
      {"a name changed in case only", [](auto& k) { k[8].Keys[1].Name = "ITEM1"; }, {}},
      {"a second key of the same name",
       [](auto& k) { k[8].Keys.insert(k[8].Keys.begin() + 1, Leaf("Item1", "dup")); },
       {"~\\Group8\\Item1"}},
      {"the first key gone",
       [](auto& k) { k[0].Keys.erase(k[0].Keys.begin()); },
       {"-\\Group0\\Item0"}},
      {"a key at the end", [](auto& k) { k.push_back(Leaf("Last", "1")); }, {"+\\Last"}},
      {"a value moved to the next key",
       [](auto& k) { std::swap(k[12].Keys[0].Slots, k[12].Keys[1].Slots); },
       {"~\\Group12\\Item0", "~\\Group12\\Item1"}},
      {"nothing", [](auto&) {}, {}},
  };
  for (const TEditCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<TKeyModel> base = BaseKeys(20);
    std::vector<TKeyModel> edited = base;
    c.Edit(edited);
    const TCompared compared = Compare(FileOf(base), FileOf(edited));
    ASSERT_TRUE(compared.Ran);
    EXPECT_EQ(compared.Fast, compared.Full);
    EXPECT_EQ(compared.Full, c.Expected);
  }
}

// Edits of the bytes, which give files of other layouts, comments, broken ones and files of the
// same length: wherever both readings are XML, the two walks agree.
TEST(TreeDiffTest, TheFastWalkFindsWhatTheFullWalkFindsForEditsOfTheBytes) {
  const std::string base = FileOf(BaseKeys(6));
  const std::string pieces[] = {"<k n=\"X\"/>", "</k>", "<!-- <k n=\"C\"/> -->", "x",
                                "<v>2</v>",     "\"",   " type=\"int\"",         "&amp;",
                                "Item1",        "\n  "};
  std::mt19937 random(7);
  int fast = 0;
  for (int round = 0; round < 600; ++round) {
    std::string edited = base;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % (edited.size() + 1);
      const std::size_t cut = std::min<std::size_t>(random() % 12, edited.size() - at);
      switch (random() % 3) {
        case 0:  // replaced by as many other bytes: a file of the same length
          for (std::size_t i = at; i < at + cut; ++i) edited[i] = "abn1 <>/\"="[random() % 10];
          break;
        case 1:
          edited.erase(at, cut);
          break;
        default:
          edited.insert(at, pieces[random() % std::size(pieces)]);
      }
    }
    SCOPED_TRACE(edited);
    const TCompared compared = Compare(base, edited);
    if (!compared.Ran) continue;
    ++fast;
    ASSERT_EQ(compared.Fast, compared.Full);
  }
  EXPECT_GT(fast, 100);  // enough of the edits gave XML
}

// Edits of random keys anywhere in a file, one after the other, each compared with the file
// before it.
TEST(TreeDiffTest, TheFastWalkFindsWhatTheFullWalkFindsForRandomEditsOfKeys) {
  std::mt19937 random(11);
  std::vector<TKeyModel> keys = BaseKeys(12);
  std::string before = FileOf(keys);
  for (int round = 0; round < 300; ++round) {
    TKeyModel& group = keys[random() % keys.size()];
    switch (random() % 5) {
      case 0:
        if (!group.Keys.empty()) group.Keys[random() % group.Keys.size()].Slots = {"r"};
        break;
      case 1:
        group.Keys.insert(
            group.Keys.begin() + static_cast<long>(random() % (group.Keys.size() + 1)),
            Leaf(random() % 2 ? "Item1" : "Fresh", std::to_string(round)));
        break;
      case 2:
        if (!group.Keys.empty())
          group.Keys.erase(group.Keys.begin() + static_cast<long>(random() % group.Keys.size()));
        break;
      case 3:
        if (!group.Keys.empty())
          group.Keys[random() % group.Keys.size()].Name = "item" + std::to_string(random() % 6);
        break;
      default:
        group.Slots = {std::string(random() % 4, 'w')};
    }
    const std::string after = FileOf(keys);
    SCOPED_TRACE(round);
    const TCompared compared = Compare(before, after);
    ASSERT_TRUE(compared.Ran);
    ASSERT_EQ(compared.Fast, compared.Full);
    before = after;
  }
}

TEST(TreeDiffTest, OneChangedKeyOfALargeFileComparesAFewKeys) {
  const std::vector<TKeyModel> base = BaseKeys(2000);
  std::vector<TKeyModel> edited = base;
  edited[1000].Keys[3].Slots[0] = "12345678";
  const TCompared compared = Compare(FileOf(base), FileOf(edited));
  ASSERT_TRUE(compared.Ran);
  EXPECT_EQ(compared.Fast, (std::vector<std::string>{"~\\Group1000\\Item3"}));
  EXPECT_EQ(compared.Fast, compared.Full);
  EXPECT_GT(compared.FullPairs, 14000u);  // every key of both trees
  // The root, the changed key's group, the key and the sibling after it.
  EXPECT_LE(compared.FastPairs, 5u);
}

TEST(TreeDiffTest, KeptBytesBecomeTheNewerBytes) {
  const std::string old = "<r><k n=\"a\"/><k n=\"b\"/></r>";
  struct TCase {
    std::string Newer;
    std::size_t Prefix;
    std::size_t Suffix;
  };
  const TCase cases[] = {
      {old, old.size(), 0},
      {"<r><k n=\"A\"/><k n=\"b\"/></r>", 9, 17},
      {"<r><k n=\"a\"/><k n=\"bb\"/></r>", 20, 7},
      {"<r></r>", 4, 3},
      {"", 0, 0},
      {old + old, old.size(), 0},  // needs more room than the bytes had
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Newer);
    TFileBytes kept;
    kept.Apply(TFileBytes::Compare(nullptr, old));
    TFileBytes::TChange change = TFileBytes::Compare(&kept, c.Newer);
    EXPECT_EQ(change.Prefix, c.Prefix);
    EXPECT_EQ(change.Suffix, c.Suffix);
    kept.Apply(std::move(change));
    EXPECT_EQ(kept.View(), c.Newer);
  }
}

}  // namespace
}  // namespace arbel
