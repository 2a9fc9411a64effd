// The changes between two trees of keys (TreeDiff.h). The trees are walked together, pair of
// keys by pair of keys, with an explicit stack, each key's children once. Where two keys have
// children of the same names in the same order (a file written by a flush, read again after another
// program changed a few keys, has them so nearly everywhere) the children pair up by position,
// which costs a comparison of their names; only where the names differ are the children matched by
// look-up, as paths find them.
#include "ArbelImp/TreeDiff.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "ArbelImp/Vocabulary.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

namespace {

using namespace vocabulary;

// The tags are compared by their one byte, which is where the walk spends its time.
bool HasTag(const TXMLItem* item, std::string_view tag) {
  const std::string_view name = item->TagName();
  return name.size() == 1 && name[0] == tag[0];
}
bool IsKey(const TXMLItem* item) { return HasTag(item, KeyTag); }

bool SameAsciiName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return (x >= 'A' && x <= 'Z' ? x + ('a' - 'A') : x) ==
           (y >= 'A' && y <= 'Z' ? y + ('a' - 'A') : y);
  });
}

// A key with its name and type, as the attribute list gives them (the first line of each name
// that has a value, ignoring case), taken in one pass over its lines.
struct TKey {
  const TXMLItem* Item;
  std::string_view Name;
  std::string_view Type;

  explicit TKey(const TXMLItem* item) : Item(item) {
    const TXMLAttributes& lines = item->Attributes();
    bool named = false;
    bool typed = false;
    for (std::int32_t i = 0; i < lines.Count() && !(named && typed); ++i) {
      const std::string_view name = lines.Name(i);
      if (!named && SameAsciiName(name, NameParam)) {
        Name = lines.Line(i).substr(name.size() + 1);
        named = true;
      } else if (!typed && SameAsciiName(name, TypeParam)) {
        Type = lines.Line(i).substr(name.size() + 1);
        typed = true;
      }
    }
  }
};

// The children of a key that a comparison looks at: its sub-keys and the texts of its slots.
struct TChildren {
  std::vector<TKey> Keys;
  std::vector<std::string_view> Slots;

  void Take(const TXMLItem& key) {
    Keys.clear();
    Slots.clear();
    for (const TXMLItem* child : key.Children()) {
      if (IsKey(child)) {
        Keys.emplace_back(child);
      } else if (HasTag(child, SlotTag)) {
        Slots.push_back(child->Text());
      }
    }
  }
};

bool SameNames(const std::vector<TKey>& a, const std::vector<TKey>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const TKey& x, const TKey& y) { return x.Name == y.Name; });
}

std::string_view NameOf(const TXMLItem* key) { return key->Attributes().Value(NameParam); }

// The key a path of its names reaches from its parent: the first key child of that name.
const TXMLItem* Lookup(const TXMLItem& parent, std::string_view name) {
  return parent.FindChild(KeyTag, NameParam, name);
}

// Whether a path reaches the key: at every level, it is the key its name finds.
bool Reachable(const TXMLItem* key) {
  for (; key->Parent() && IsKey(key); key = key->Parent()) {
    if (Lookup(*key->Parent(), NameOf(key)) != key) return false;
  }
  return true;
}

class TDiff {
 public:
  std::vector<TKeyChange> Run(const TXMLItem& before, const TXMLItem& after) {
    FPending.emplace_back(TKey(&before), TKey(&after));
    while (!FPending.empty()) {
      const auto [old, now] = FPending.back();
      FPending.pop_back();
      FOld.Take(*old.Item);
      FNow.Take(*now.Item);
      if (old.Type != now.Type || FOld.Slots != FNow.Slots)
        FFound.emplace_back(chChanged, now.Item);
      PairChildren(*old.Item, *now.Item);
    }
    std::vector<TKeyChange> changes;
    for (const auto& [kind, key] : FFound) {
      if (Reachable(key)) changes.push_back({kind, KeyPathOf(key)});
    }
    std::sort(changes.begin(), changes.end(), [](const TKeyChange& a, const TKeyChange& b) {
      return KeyPathBefore(a.Path, b.Path);
    });
    return changes;
  }

 private:
  void PairChildren(const TXMLItem& old, const TXMLItem& now) {
    // Pushed from the last, so that the walk goes through the trees in the order of their
    // elements in memory, which is the order of the file.
    if (SameNames(FOld.Keys, FNow.Keys)) {
      for (std::size_t i = FOld.Keys.size(); i-- > 0;) {
        FPending.emplace_back(FOld.Keys[i], FNow.Keys[i]);
      }
      return;
    }
    for (const TKey& child : FNow.Keys) {
      if (Lookup(now, child.Name) != child.Item) continue;
      if (const TXMLItem* before = Lookup(old, child.Name)) {
        FPending.emplace_back(TKey(before), child);
      } else {
        AddSubtree(chAppeared, child.Item);
      }
    }
    for (const TKey& child : FOld.Keys) {
      if (Lookup(old, child.Name) == child.Item && !Lookup(now, child.Name)) {
        AddSubtree(chGone, child.Item);
      }
    }
  }

  void AddSubtree(TArbelChange kind, const TXMLItem* top) {
    std::vector<const TXMLItem*> keys{top};
    while (!keys.empty()) {
      const TXMLItem* key = keys.back();
      keys.pop_back();
      FFound.emplace_back(kind, key);
      for (const TXMLItem* child : key->Children()) {
        if (IsKey(child)) keys.push_back(child);
      }
    }
  }

  std::vector<std::pair<TKey, TKey>> FPending;
  // The keys found, of the tree after for those that changed or appeared, of the tree before
  // for those that went.
  std::vector<std::pair<TArbelChange, const TXMLItem*>> FFound;
  // The children of the pair being looked at, reused from pair to pair.
  TChildren FOld;
  TChildren FNow;
};

// What happened to a key over two updates in a row, from before the first to after the second;
// nothing when it appeared and went.
std::optional<TArbelChange> Combined(TArbelChange first, TArbelChange second) {
  if (first == chAppeared) return second == chGone ? std::nullopt : std::optional(chAppeared);
  if (first == chGone) return second == chGone ? chGone : chChanged;
  return second;
}

}  // namespace

std::vector<TKeyChange> DiffTrees(const TXMLItem& before, const TXMLItem& after) {
  return TDiff().Run(before, after);
}

bool KeyPathBefore(const TKeyPath& a, const TKeyPath& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int order = AnsiCompareStr(a[i], b[i]);
    if (order != 0) return order < 0;
  }
  return a.size() < b.size();
}

std::vector<TKeyChange> CombineChanges(std::vector<TKeyChange> first,
                                       const std::vector<TKeyChange>& second) {
  if (first.empty()) return second;
  std::map<TKeyPath, TKeyChange> byKey;
  for (TKeyChange& change : first) byKey.emplace(FoldedPath(change.Path), std::move(change));
  for (const TKeyChange& change : second) {
    const auto [found, added] = byKey.try_emplace(FoldedPath(change.Path), change);
    if (added) continue;
    if (const auto kind = Combined(found->second.Kind, change.Kind)) {
      found->second = {*kind, change.Path};
    } else {
      byKey.erase(found);
    }
  }
  std::vector<TKeyChange> changes;
  changes.reserve(byKey.size());
  for (auto& [folded, change] : byKey) changes.push_back(std::move(change));
  std::sort(changes.begin(), changes.end(),
            [](const TKeyChange& a, const TKeyChange& b) { return KeyPathBefore(a.Path, b.Path); });
  return changes;
}

}  // namespace arbel
