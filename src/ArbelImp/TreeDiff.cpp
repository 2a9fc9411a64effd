// The changes between two trees of keys (TreeDiff.h). The trees are walked together, pair of
// keys by pair of keys, with an explicit stack. Where two keys have children of the same names
// in the same order (a file written by a flush, read again after another program changed a few
// keys, has them so nearly everywhere) the children pair up by position, which costs a
// comparison of their names; only where the names differ are the children matched by look-up,
// as paths find them.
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

bool IsKey(const TXMLItem* item) { return item->TagName() == KeyTag; }
std::string_view NameOf(const TXMLItem* key) { return key->Attributes().Value(NameParam); }

const TXMLItem* NextSlot(const TXMLItem* item) {
  while (item && item->TagName() != SlotTag) item = item->NextSibling();
  return item;
}

// Whether the two keys hold the same value: the same slot texts in the same order, the same type.
bool SameValue(const TXMLItem& a, const TXMLItem& b) {
  if (a.Attributes().Value(TypeParam) != b.Attributes().Value(TypeParam)) return false;
  const TXMLItem* x = NextSlot(a.FirstChild());
  const TXMLItem* y = NextSlot(b.FirstChild());
  for (; x && y; x = NextSlot(x->NextSibling()), y = NextSlot(y->NextSibling())) {
    if (x->Text() != y->Text()) return false;
  }
  return !x && !y;
}

void KeyChildren(const TXMLItem& key, std::vector<const TXMLItem*>& children) {
  children.clear();
  for (const TXMLItem* child : key.Children()) {
    if (IsKey(child)) children.push_back(child);
  }
}

bool SameNames(const std::vector<const TXMLItem*>& a, const std::vector<const TXMLItem*>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const TXMLItem* x, const TXMLItem* y) { return NameOf(x) == NameOf(y); });
}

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
    FPending.emplace_back(&before, &after);
    while (!FPending.empty()) {
      const auto [old, now] = FPending.back();
      FPending.pop_back();
      if (!SameValue(*old, *now)) FFound.emplace_back(chChanged, now);
      PairChildren(*old, *now);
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
    KeyChildren(old, FOld);
    KeyChildren(now, FNow);
    if (SameNames(FOld, FNow)) {
      for (std::size_t i = 0; i < FOld.size(); ++i) FPending.emplace_back(FOld[i], FNow[i]);
      return;
    }
    for (const TXMLItem* child : FNow) {
      if (Lookup(now, NameOf(child)) != child) continue;
      if (const TXMLItem* before = Lookup(old, NameOf(child))) {
        FPending.emplace_back(before, child);
      } else {
        AddSubtree(chAppeared, child);
      }
    }
    for (const TXMLItem* child : FOld) {
      if (Lookup(old, NameOf(child)) == child && !Lookup(now, NameOf(child))) {
        AddSubtree(chGone, child);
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

  std::vector<std::pair<const TXMLItem*, const TXMLItem*>> FPending;
  // The keys found, of the tree after for those that changed or appeared, of the tree before
  // for those that went.
  std::vector<std::pair<TArbelChange, const TXMLItem*>> FFound;
  // The key children of the pair being looked at, reused from pair to pair.
  std::vector<const TXMLItem*> FOld;
  std::vector<const TXMLItem*> FNow;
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
