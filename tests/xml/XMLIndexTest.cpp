// Tests of the element's indexed lookups (FindChild, CountChildren, NthChild, IndexOfChild):
// after every step of a long random sequence of edits (appends, removals, insertions,
// reorderings, bulk deletion, clearing, changes of the children's attributes by each of the
// list's operations, a change of the ANSI code page) they must answer exactly what a scan of
// the children answers; and among names chosen against the index (many equal but for case, many
// whose unkeyed hashes collide) they cost a number of probes and comparisons linear in the
// number of children.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Strings.h"
#include "support/HostileNames.h"
#include "support/Sanitizers.h"
#include "xml/XMLArena.h"
#include "xml/XMLDocument.h"

namespace arbel {
namespace {

// Among them names that fold to ASCII from outside it (the Kelvin sign, the long s), and names
// longer than the 8 bytes that ASCII names are hashed by at a time (octal escapes for the two,
// since a letter follows them).
const char* const Names[] = {"a",
                             "A",
                             "b",
                             "B",
                             "key",
                             "KEY",
                             "Key",
                             "\342\204\252ey",
                             "kx",
                             "\xc3\xa9",
                             "\xc3\x89",
                             "\xff",
                             "",
                             "x y",
                             "s",
                             "\305\277",
                             "Settings-Window",
                             "settings-window",
                             "SETTINGS-WINDOW",
                             "\305\277ettings-window",
                             "\xF0\x9F\x98\x80",
                             "\xED\xA0\xBD\xED\xB8\x80",
                             "\xED\xA0\xBD"};
const char* const Tags[] = {"k", "v", "other"};

// Names match ignoring case, and a surrogate pair matches in either of its UTF-8 forms.
std::string JoinedPairs(std::string_view name) {
  std::string out(name);
  for (std::size_t at; (at = out.find("\xED\xA0\xBD\xED\xB8\x80")) != std::string::npos;) {
    out.replace(at, 6, "\xF0\x9F\x98\x80");
  }
  return out;
}

TXMLItem* ScanFind(const TXMLItem& parent, std::string_view name) {
  for (std::int32_t i = 0; i < parent.ChildCount(); ++i) {
    TXMLItem* child = parent.Child(i);
    if (child->TagName() == "k" &&
        AnsiSameText(JoinedPairs(child->Attributes().Value("n")), JoinedPairs(name))) {
      return child;
    }
  }
  return nullptr;
}

std::vector<TXMLItem*> ScanSlots(const TXMLItem& parent) {
  std::vector<TXMLItem*> slots;
  for (std::int32_t i = 0; i < parent.ChildCount(); ++i) {
    if (parent.Child(i)->TagName() == "v") slots.push_back(parent.Child(i));
  }
  return slots;
}

class TEditor {
 public:
  explicit TEditor(unsigned seed) : FRandom(seed) {}

  int Below(int n) { return static_cast<int>(FRandom() % static_cast<unsigned>(n)); }
  const char* AnyName() { return Names[Below(static_cast<int>(std::size(Names)))]; }

  void Append(TXMLItem& parent) {
    TXMLItem* child = parent.AddChild();
    child->SetTagName(Tags[Below(3)]);
    child->Attributes().SetValue("n", AnyName());
  }

  // One edit of the children or of one child's attributes, chosen at random.
  void Edit(TXMLItem& parent) {
    const int count = parent.ChildCount();
    if (count == 0) return Append(parent);
    TXMLItem& child = *parent.Child(Below(count));
    switch (Below(12)) {
      case 0:
      case 1:
        return Append(parent);
      case 2:
        return child.Attributes().SetValue(Below(2) ? "n" : "N", AnyName());
      case 3:
        return child.Attributes().SetText(std::string("N=") + AnyName() + "\r\nn=" + AnyName());
      case 4:
        if (child.Attributes().Count() > 0) child.Attributes().Delete(0);
        return;
      case 5:
        return Below(2) ? child.Attributes().Clear()
                        : child.Attributes().Add(std::string("n=") + AnyName());
      case 6:
        parent.DeleteChild(Below(count), true);
        return;
      case 7: {
        std::unique_ptr<TXMLItem> moved = parent.DeleteChild(Below(count), false);
        parent.InsertChild(std::move(moved), Below(count));
        return;
      }
      case 8: {
        std::vector<std::int32_t> order(static_cast<std::size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), FRandom);
        return parent.ReorderChildren(order);
      }
      case 9: {
        const std::string name = AnyName();
        parent.DeleteChildren([&](const TXMLItem& c) { return c.Attributes().Value("n") == name; });
        return;
      }
      case 10: {
        TXMLAttributes copy;
        copy.SetValue("n", AnyName());
        child.Attributes() = copy;
        return;
      }
      default:
        if (Below(40) == 0) parent.Clear();
        return;
    }
  }

 private:
  std::mt19937 FRandom;
};

// The document's index, asked without the parent (as a path is followed), finds nothing or what
// the scan finds, for every name before any lookup by the parent; then the parent's own lookup
// finds what the scan finds.
void ExpectLookupsMatchScans(TXMLItem& parent, int step) {
  for (const char* name : Names) {
    const TXMLItem* indexed = parent.Arena().FindIndexedKey(&parent, name);
    ASSERT_TRUE(!indexed || indexed == ScanFind(parent, name))
        << "step " << step << ", name \"" << name << "\"";
  }
  for (const char* name : Names) {
    ASSERT_EQ(parent.FindChild("k", "n", name), ScanFind(parent, name))
        << "step " << step << ", name \"" << name << "\"";
  }
  const std::vector<TXMLItem*> slots = ScanSlots(parent);
  ASSERT_EQ(parent.CountChildren("v"), static_cast<std::int32_t>(slots.size())) << "step " << step;
  for (std::size_t n = 0; n <= slots.size(); ++n) {
    ASSERT_EQ(parent.NthChild("v", static_cast<std::int32_t>(n)),
              n < slots.size() ? slots[n] : nullptr)
        << "step " << step << ", slot " << n;
  }
  for (std::int32_t i = 0; i < parent.ChildCount(); ++i) {
    ASSERT_EQ(parent.IndexOfChild(parent.Child(i)), i) << "step " << step;
  }
}

// Puts the default code page back however the test ends.
struct TCodePageGuard {
  ~TCodePageGuard() { SetAnsiCodePage(CP_UTF8); }
};

TEST(XMLIndexTest, LookupsAnswerAsScansThroughEveryKindOfEdit) {
  TCodePageGuard guard;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    TXMLDocument document;
    TXMLItem& parent = *document.Root();
    TEditor editor(seed);
    for (int i = 0; i < 40; ++i) editor.Append(parent);
    for (int step = 0; step < 1500; ++step) {
      editor.Edit(parent);
      if (step == 700) SetAnsiCodePage(CP_WINDOWS_1252);
      ExpectLookupsMatchScans(parent, step);
    }
    SetAnsiCodePage(CP_UTF8);
    ExpectLookupsMatchScans(parent, -1);
  }
}

// The first key in child order wins among names that match, also after the one in front has
// been renamed away and back, and once a child with a foreign tag holds the same name.
TEST(XMLIndexTest, TheFirstMatchInChildOrderWins) {
  TXMLDocument document;
  TXMLItem& parent = *document.Root();
  std::vector<TXMLItem*> keys;
  for (int i = 0; i < 20; ++i) {
    TXMLItem* child = parent.AddChild();
    child->SetTagName(i == 0 ? "other" : "k");
    child->Attributes().SetValue("n", i % 2 ? "Name" : "NAME");
    keys.push_back(child);
  }
  EXPECT_EQ(parent.FindChild("k", "n", "name"), keys[1]);
  keys[1]->Attributes().SetValue("n", "else");
  EXPECT_EQ(parent.FindChild("k", "n", "name"), keys[2]);
  keys[1]->Attributes().SetValue("n", "name");
  EXPECT_EQ(parent.FindChild("k", "n", "NaMe"), keys[1]);
  parent.DeleteChild(1, true);
  EXPECT_EQ(parent.FindChild("k", "n", "name"), keys[2]);
  EXPECT_EQ(parent.FindChild("other", "n", "name"), keys[0]);
}

// A child renamed after a lookup by tag counts once its parent forgets what it has seen.
TEST(XMLIndexTest, RenamingAChildTakesEffectAfterInvalidateIndexes) {
  TXMLDocument document;
  TXMLItem& parent = *document.Root();
  for (int i = 0; i < 20; ++i) parent.AddChild()->SetTagName("k");
  EXPECT_EQ(parent.CountChildren("v"), 0);
  parent.Child(5)->SetTagName("v");
  parent.InvalidateIndexes();
  EXPECT_EQ(parent.CountChildren("v"), 1);
  EXPECT_EQ(parent.NthChild("v", 0), parent.Child(5));
}

// Edits of the keys' own children: their slots, their texts and tags, their order, where they
// are, and the keys themselves.
class TSlotEditor {
 public:
  explicit TSlotEditor(unsigned seed) : FRandom(seed) {}

  void Edit(TXMLItem& parent) {
    TXMLItem& key = *parent.Child(Below(parent.ChildCount()));
    TXMLItem* child = key.ChildCount() ? key.Child(Below(key.ChildCount())) : nullptr;
    switch (Below(10)) {
      case 0:
        if (child) return child->SetText(AnyText());
        return AddSlot(key);
      case 1:
        return AddSlot(key);
      case 2:
        if (child) key.DeleteChild(key.IndexOfChild(child), true);
        return;
      case 3:
        if (child) child->SetTagName(child->TagName() == "v" ? "other" : "v");
        return;
      case 4: {
        std::vector<std::int32_t> reversed(static_cast<std::size_t>(key.ChildCount()));
        std::iota(reversed.rbegin(), reversed.rend(), 0);
        return key.ReorderChildren(reversed);
      }
      case 5:
        if (child) child->Clear();
        return;
      case 6: {
        if (!child) return;
        std::unique_ptr<TXMLItem> moved = key.DeleteChild(key.IndexOfChild(child), false);
        TXMLItem& other = *parent.Child(Below(parent.ChildCount()));
        return other.InsertChild(std::move(moved), Below(other.ChildCount() + 1));
      }
      case 7:
        return key.Attributes().SetValue("n", Names[Below(6)]);
      case 8:
        if (Below(10) == 0) key.Clear();
        return;
      default: {
        TMemoryStream stream;
        const std::string text = "<k n=\"" + std::string(Names[Below(6)]) + "\"><v>" + AnyText() +
                                 "</v><v>second</v></k>";
        stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
        stream.SetPosition(0);
        key.LoadFromStream(stream);
        return;
      }
    }
  }

 private:
  int Below(int n) { return static_cast<int>(FRandom() % static_cast<unsigned>(n)); }
  std::string AnyText() {
    static const char* const Texts[] = {"", "1", "two", "a longer text of a slot"};
    return Texts[Below(4)];
  }
  void AddSlot(TXMLItem& key) {
    TXMLItem* slot = key.AddChild();
    slot->SetTagName(Below(3) ? "v" : "other");
    slot->SetText(AnyText());
  }

  std::mt19937 FRandom;
};

// The text of the first slot of the key, as a scan of its children finds it.
std::string ScanFirstSlotText(const TXMLItem& key) {
  for (std::int32_t i = 0; i < key.ChildCount(); ++i) {
    if (key.Child(i)->TagName() == "v") return std::string(key.Child(i)->Text());
  }
  return {};
}

// The index holds the text of a key's first slot once a read has asked for it, and gives it up
// at every change of the key's children and of their texts: what it gives is always what a scan
// of the key finds.
TEST(XMLIndexTest, TheFirstSlotTheIndexHoldsIsTheKeysThroughEveryKindOfEdit) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    TXMLDocument document;
    TXMLItem& parent = *document.Root();
    for (int i = 0; i < 24; ++i) {
      TXMLItem* key = parent.AddChild();
      key->SetTagName("k");
      key->Attributes().SetValue("n", Names[i % 6]);
    }
    TSlotEditor editor(seed);
    for (int step = 0; step < 3000; ++step) {
      editor.Edit(parent);
      for (const char* name : Names) {
        const TXMLItem* found = parent.FindChild("k", "n", name);
        TXMLArena::TKeyEntry* entry = parent.Arena().FindIndexedEntry(&parent, name);
        ASSERT_EQ(entry ? entry->First : nullptr, found) << "step " << step << ", " << name;
        if (!entry) continue;
        ASSERT_EQ(TXMLArena::FirstSlotText(*entry), ScanFirstSlotText(*found))
            << "step " << step << ", " << name;
      }
    }
  }
}

constexpr int Scale = ARBEL_SANITIZED ? 10 : 1;

// The probes and comparisons of a building of the index and one lookup for each child, as many
// as a few for each child; lookups of names absent cost the same.
void ExpectLinearLookups(const std::vector<std::string>& names, bool sameName) {
  TXMLDocument document;
  TXMLItem& parent = *document.Root();
  for (const std::string& name : names) {
    TXMLItem* child = parent.AddChild();
    child->SetTagName("k");
    child->Attributes().SetValue("n", name);
  }
  CountXMLIndexWork(true);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const TXMLItem* expected = parent.Child(sameName ? 0 : static_cast<std::int32_t>(i));
    ASSERT_EQ(parent.FindChild("k", "n", names[i]), expected) << i;
    ASSERT_EQ(parent.FindChild("k", "n", names[i] + "x"), nullptr) << i;
  }
  const TXMLIndexWork work = XMLIndexWork();
  CountXMLIndexWork(false);
  const auto n = static_cast<std::uint64_t>(names.size());
  EXPECT_LE(work.Probes, 8 * n);
  EXPECT_LE(work.Comparisons, 4 * n);
}

TEST(XMLIndexTest, NamesEqualButForCaseCostOneEntry) {
  ExpectLinearLookups(test::NamesEqualButForCase(1000000 / Scale), true);
}

TEST(XMLIndexTest, NamesWhoseUnkeyedHashesCollideAreFoundInLinearTime) {
  const std::vector<std::string> names = test::CollidingNames(100000 / Scale);
  for (const std::string& name : names)
    ASSERT_EQ(test::UnkeyedHash(name), test::UnkeyedHash(names[0]));
  ExpectLinearLookups(names, false);
}

// Deleting the first of many children of one name, again and again, hands the entry on to the
// next one each time; renaming it away and back too.
TEST(XMLIndexTest, TheEntryOfANamePassesToTheNextChildOfThatName) {
  TXMLDocument document;
  TXMLItem& parent = *document.Root();
  for (int i = 0; i < 3000; ++i) {
    TXMLItem* child = parent.AddChild();
    child->SetTagName(i % 3 == 0 ? "v" : "k");
    child->Attributes().SetValue("n", i % 2 ? "Same" : "SAME");
  }
  CountXMLIndexWork(true);
  while (parent.ChildCount() > 0) {
    TXMLItem* first = ScanFind(parent, "same");
    ASSERT_EQ(parent.FindChild("k", "n", "same"), first);
    if (!first) break;
    first->Attributes().SetValue("n", "other");
    ASSERT_EQ(parent.FindChild("k", "n", "same"), ScanFind(parent, "same"));
    first->Attributes().SetValue("n", "same");
    ASSERT_EQ(parent.FindChild("k", "n", "SAME"), first);
    parent.DeleteChild(parent.IndexOfChild(first), true);
  }
  const TXMLIndexWork work = XMLIndexWork();
  CountXMLIndexWork(false);
  EXPECT_LE(work.Comparisons, 3000u * 12);
}

}  // namespace
}  // namespace arbel
