// The changes between two trees of keys (TreeDiff.h). The trees are walked together, pair of
// keys by pair of keys, with an explicit stack, each key's children once. Where two keys have
// children of the same names in the same order (a file written by a flush, read again after another
// program changed a few keys, has them so nearly everywhere) the children pair up by position,
// which costs a comparison of their names; only where the names differ are the children matched by
// look-up, as paths find them. Between two readings of a file (DiffReadings) a pair read from the
// bytes both files share is passed over with its subtrees, after a look at where its lines stand.
#include "ArbelImp/TreeDiff.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "arbel/rtl/Strings.h"
#include "xml/XMLVocabulary.h"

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
      if (!named && SameAsciiName(name, NameAttribute)) {
        Name = lines.Line(i).substr(name.size() + 1);
        named = true;
      } else if (!typed && SameAsciiName(name, TypeAttribute)) {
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

std::string_view NameOf(const TXMLItem* key) { return key->Attributes().Value(NameAttribute); }

// The key a path of its names reaches from its parent: the first key child of that name.
const TXMLItem* Lookup(const TXMLItem& parent, std::string_view name) {
  return parent.FindChild(KeyTag, NameAttribute, name);
}

// The nodes of the keys the walk found, made with the nodes of their paths. A key that no path
// reaches, or that lies below one, has none. Each element is looked at once, whatever the number
// of keys found below it, so that a chain of keys found costs a look-up per key, not one per key
// and level.
class TNodes {
 public:
  explicit TNodes(TKeyChanges& changes) : FChanges(changes) {}

  // The key's node; -1 when no path reaches the key.
  std::int32_t Of(const TXMLItem* key) {
    std::vector<const TXMLItem*> chain;
    std::int32_t node = TKeyChanges::RootNode;
    for (const TXMLItem* e = key; e->Parent(); e = e->Parent()) {
      const auto known = FKnown.find(e);
      if (known != FKnown.end()) {
        node = known->second;
        break;
      }
      chain.push_back(e);
    }
    for (auto e = chain.rbegin(); e != chain.rend(); ++e) {
      if (node >= 0) {
        const std::string_view name = NameOf(*e);
        node = Lookup(*(*e)->Parent(), name) == *e ? FChanges.Node(node, name) : -1;
      }
      FKnown.emplace(*e, node);
    }
    return node;
  }

 private:
  TKeyChanges& FChanges;
  std::unordered_map<const TXMLItem*, std::int32_t> FKnown;
};

// The first attribute line of the element, where it stands; none without attributes.
const char* FirstLine(const TXMLItem* item) {
  const std::span<const TXMLAttributes::TLine> lines = item->Attributes().Lines();
  return lines.empty() ? nullptr : lines.front().Data;
}

// The offset of p in the buffer, or none when p is not in it.
std::optional<std::size_t> OffsetIn(std::string_view buffer, const char* p) {
  const std::less<const char*> before;
  if (!p || before(p, buffer.data()) || !before(p, buffer.data() + buffer.size())) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(p - buffer.data());
}

// Whether two keys are read from the same bytes (TReadingsAlike), so that nothing below them
// differs.
class TSameReading {
 public:
  explicit TSameReading(const TReadingsAlike& alike) : A(alike) {}

  bool operator()(const TXMLItem* old, const TXMLItem* now) const {
    const std::optional<std::size_t> at = OffsetIn(A.BeforeBuffer, FirstLine(old));
    const std::optional<std::size_t> atNow = OffsetIn(A.AfterBuffer, FirstLine(now));
    if (!at || !atNow) return false;
    if (*at == *atNow) {
      const std::optional<std::size_t> next = OffsetIn(A.BeforeBuffer, NextLine(old));
      if (next && *next <= A.Prefix) return true;
    }
    const std::size_t fromEnd = A.BeforeBuffer.size() - *at;
    if (fromEnd != A.AfterBuffer.size() - *atNow || fromEnd > A.Suffix) return false;
    // The tag's "<" is the last before its first line: a tag holds no other.
    const std::size_t tag = A.BeforeFile.rfind('<', *at);
    return tag != std::string_view::npos && A.BeforeFile.size() - tag <= A.Suffix;
  }

 private:
  // The first line of the first element after the key's that has attributes, among the
  // siblings after it and after each key above it.
  static const char* NextLine(const TXMLItem* key) {
    for (const TXMLItem* e = key; e->Parent(); e = e->Parent()) {
      for (const TXMLItem* next = e->NextSibling(); next; next = next->NextSibling()) {
        if (const char* line = FirstLine(next)) return line;
      }
    }
    return nullptr;
  }

  const TReadingsAlike& A;
};

class TDiff {
 public:
  explicit TDiff(const TReadingsAlike* alike) {
    if (alike) FSame.emplace(*alike);
  }

  TKeyChanges Run(const TXMLItem& before, const TXMLItem& after, std::size_t* compared) {
    FPending.emplace_back(TKey(&before), TKey(&after));
    std::size_t pairs = 0;
    while (!FPending.empty()) {
      const auto [old, now] = FPending.back();
      FPending.pop_back();
      if (FSame && (*FSame)(old.Item, now.Item)) continue;
      ++pairs;
      FOld.Take(*old.Item);
      FNow.Take(*now.Item);
      if (old.Type != now.Type || FOld.Slots != FNow.Slots)
        FFound.emplace_back(chChanged, now.Item);
      PairChildren(*old.Item, *now.Item);
    }
    if (compared) *compared = pairs;
    TKeyChanges changes;
    TNodes nodes(changes);
    for (const auto& [kind, key] : FFound) {
      const std::int32_t node = nodes.Of(key);
      if (node >= 0) changes.Mark(node, kind);
    }
    changes.Sort();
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

  std::optional<TSameReading> FSame;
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

std::string IndexKey(std::int32_t parent, std::string_view heldName) {
  std::string key(sizeof parent, '\0');
  std::memcpy(key.data(), &parent, sizeof parent);
  key += AnsiFoldCase(heldName);
  return key;
}

}  // namespace

TKeyChanges::TKeyChanges() { FNodes.push_back({-1, AnsiString()}); }

std::int32_t TKeyChanges::Node(std::int32_t parent, std::string_view heldName) {
  std::string key = IndexKey(parent, heldName);
  const auto found = FIndex.find(key);
  if (found != FIndex.end()) return found->second;
  const auto node = static_cast<std::int32_t>(FNodes.size());
  FNodes.push_back({parent, AnsiString(heldName)});
  try {
    FIndex.emplace(std::move(key), node);
  } catch (...) {
    FNodes.pop_back();
    throw;
  }
  return node;
}

void TKeyChanges::Mark(std::int32_t node, TArbelChange kind) {
  TNode& marked = FNodes[static_cast<std::size_t>(node)];
  marked.Marked = true;
  marked.Kind = kind;
  FOrder.clear();
}

// The later nodes come after their parents, so each later parent has its node here before its
// children are looked up.
void TKeyChanges::Combine(const TKeyChanges& later) {
  std::vector<std::int32_t> mine(later.FNodes.size(), RootNode);
  for (std::size_t i = 0; i < later.FNodes.size(); ++i) {
    const TNode& theirs = later.FNodes[i];
    if (i != RootNode) mine[i] = Node(mine[static_cast<std::size_t>(theirs.Parent)], theirs.Name);
    TNode& node = FNodes[static_cast<std::size_t>(mine[i])];
    node.Name = theirs.Name;
    if (!theirs.Marked) continue;
    const auto kind = node.Marked ? Combined(node.Kind, theirs.Kind) : theirs.Kind;
    node.Marked = kind.has_value();
    if (kind) node.Kind = *kind;
  }
  Sort();
}

// The children of every node, by name, in one block (the nodes of each parent together), then
// a walk from the root with an explicit stack.
void TKeyChanges::Sort() {
  const std::size_t count = FNodes.size();
  std::vector<std::int32_t> first(count + 1, 0);
  for (std::size_t i = 1; i < count; ++i) ++first[static_cast<std::size_t>(FNodes[i].Parent) + 1];
  for (std::size_t i = 0; i < count; ++i) first[i + 1] += first[i];
  std::vector<std::int32_t> children(count);
  std::vector<std::int32_t> filled(first.begin(), first.end() - 1);
  for (std::size_t i = 1; i < count; ++i) {
    children[static_cast<std::size_t>(filled[static_cast<std::size_t>(FNodes[i].Parent)]++)] =
        static_cast<std::int32_t>(i);
  }
  const auto byName = [this](std::int32_t a, std::int32_t b) {
    return AnsiCompareStr(FNodes[static_cast<std::size_t>(a)].Name,
                          FNodes[static_cast<std::size_t>(b)].Name) < 0;
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::sort(children.begin() + first[i], children.begin() + first[i + 1], byName);
  }
  FOrder.clear();
  std::vector<std::int32_t> pending{RootNode};
  while (!pending.empty()) {
    const std::int32_t node = pending.back();
    pending.pop_back();
    const auto at = static_cast<std::size_t>(node);
    if (FNodes[at].Marked) FOrder.push_back(node);
    for (std::int32_t i = first[at + 1]; i-- > first[at];) {
      pending.push_back(children[static_cast<std::size_t>(i)]);
    }
  }
}

std::vector<std::string_view> TKeyChanges::Names(std::int32_t index) const {
  std::vector<std::string_view> names;
  for (std::size_t node = Listed(index); node != RootNode;
       node = static_cast<std::size_t>(FNodes[node].Parent)) {
    names.push_back(FNodes[node].Name);
  }
  std::reverse(names.begin(), names.end());
  return names;
}

TKeyChanges DiffTrees(const TXMLItem& before, const TXMLItem& after, std::size_t* compared) {
  return TDiff(nullptr).Run(before, after, compared);
}

// The same bytes throughout are the same reading: nothing differs.
TKeyChanges DiffReadings(const TXMLItem& before, const TXMLItem& after, const TReadingsAlike& alike,
                         std::size_t* compared) {
  const std::size_t size = alike.BeforeBuffer.size();
  if (alike.Prefix == size && size == alike.AfterBuffer.size()) {
    if (compared) *compared = 0;
    return {};
  }
  return TDiff(&alike).Run(before, after, compared);
}

}  // namespace arbel
