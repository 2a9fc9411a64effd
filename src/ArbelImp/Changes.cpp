// The record of a storage's changes (Changes.h).
#include "ArbelImp/Changes.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "arbel/rtl/Strings.h"
#include "xml/XMLVocabulary.h"

namespace arbel {

namespace {

using namespace vocabulary;

bool IsKey(const TXMLItem* item) { return item->TagName() == KeyTag; }

// The digest's mixing of two words (the finaliser of SplitMix64 over their combination): every bit
// of either changes about half the bits of the result.
std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
  std::uint64_t x = a ^ (b + 0x9E3779B97F4A7C15u + (a << 6) + (a >> 2));
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

std::uint64_t HashText(std::string_view text) {
  return Mix(std::hash<std::string_view>{}(text), text.size());
}

constexpr std::uint64_t RootPathHash = 0x6172626C6B657973u;

std::uint64_t ChildPathHash(std::uint64_t parent, const TXMLItem& child) {
  return Mix(parent, HashText(AnsiFoldCase(child.Attributes().Value(NameAttribute))));
}

// The hash of a key's value, the same from the element and from a TKeyValue of it.
class TValueHash {
 public:
  explicit TValueHash(std::string_view type) : FHash(HashText(type)) {}
  void AddSlot(std::string_view text) { FHash = Mix(FHash, HashText(text)); }
  std::uint64_t Of(std::uint64_t path) const { return Mix(path, FHash); }

  static std::uint64_t OfKey(const TXMLItem& key, std::uint64_t path) {
    TValueHash value(key.Attributes().Value(TypeAttribute));
    for (const TXMLItem* child : key.Children()) {
      if (child->TagName() == SlotTag) value.AddSlot(child->Text());
    }
    return value.Of(path);
  }
  static std::uint64_t OfValue(const TKeyValue& base, std::uint64_t path) {
    TValueHash value(base.Type);
    for (const AnsiString& text : base.Slots) value.AddSlot(text);
    return value.Of(path);
  }

 private:
  std::uint64_t FHash;
};

std::uint64_t PathHashOf(const TKeyPath& folded) {
  std::uint64_t hash = RootPathHash;
  for (const AnsiString& name : folded) hash = Mix(hash, HashText(name));
  return hash;
}

// Whether path lies strictly below prefix.
bool IsBelow(const TKeyPath& path, const TKeyPath& prefix) {
  return path.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

// The walk keeps the path hash of each key beside it, so each key costs one hash of its name.
std::uint64_t SubtreeDigest(const TXMLItem& key, const TKeyPath& folded) {
  std::uint64_t digest = 0;
  std::vector<std::pair<const TXMLItem*, std::uint64_t>> pending{{&key, PathHashOf(folded)}};
  while (!pending.empty()) {
    const auto [item, path] = pending.back();
    pending.pop_back();
    digest += TValueHash::OfKey(*item, path);
    for (const TXMLItem* child : item->Children()) {
      if (IsKey(child)) pending.emplace_back(child, ChildPathHash(path, *child));
    }
  }
  return digest;
}

TKeyPath KeyPathOf(const TXMLItem* key) {
  TKeyPath path;
  for (const TXMLItem* e = key; e && IsKey(e); e = e->Parent()) {
    path.emplace_back(e->Attributes().Value(NameAttribute));
  }
  std::reverse(path.begin(), path.end());
  return path;
}

TKeyPath FoldedPath(const TKeyPath& path) {
  TKeyPath folded;
  folded.reserve(path.size());
  for (const AnsiString& name : path) folded.push_back(AnsiFoldCase(name));
  return folded;
}

TKeyValue TKeyValue::Of(const TXMLItem* key) {
  TKeyValue value;
  if (!key) return value;
  value.Exists = true;
  for (const TXMLItem* child : key->Children()) {
    if (child->TagName() == SlotTag) value.Slots.emplace_back(child->Text());
  }
  value.Type = AnsiString(key->Attributes().Value(TypeAttribute));
  return value;
}

void ReplaceSlots(TXMLItem& key, const std::vector<AnsiString>& texts) {
  std::size_t next = 0;
  for (TXMLItem* child = key.FirstChild(); child && next < texts.size();
       child = child->NextSibling()) {
    if (child->TagName() == SlotTag) child->SetText(texts[next++]);
  }
  std::size_t seen = 0;
  key.DeleteChildren(
      [&](const TXMLItem& child) { return child.TagName() == SlotTag && ++seen > next; });
  for (; next < texts.size(); ++next) {
    TXMLItem* slot = key.AddChild();
    slot->SetTagName(SlotTag);
    slot->SetText(texts[next]);
  }
}

void TKeyValue::ApplyTo(TXMLItem& key) const {
  ReplaceSlots(key, Slots);
  key.Attributes().SetValue(TypeAttribute, Type);
}

bool TChangeLog::IsNew(const TXMLItem* key) const {
  if (FChanges.empty()) return false;
  for (const TXMLItem* e = key; e; e = e->Parent()) {
    const auto found = FChanges.find(e);
    if (found != FChanges.end() && found->second.Created) return true;
  }
  return false;
}

TChangeLog::TChange& TChangeLog::BaseChange(const TXMLItem* key) {
  const auto [change, made] = FChanges.try_emplace(key);
  if (made) change->second.Base = TKeyValue::Of(key);
  return change->second;
}

// A path of new keys is made one key below the other, so the parent of a new key is most often
// the key made just before it, which is new: knowing that saves the walk up the path, which would
// make a path of n new keys cost n squared.
void TChangeLog::KeyCreated(const TXMLItem* key) {
  if (!FKept) return;
  const bool belowNewKey = key->Parent() == FLastNewKey || IsNew(key->Parent());
  if (!belowNewKey) FChanges[key].Created = true;
  FLastNewKey = key;
}

// The slots of a key this storage made are recorded on the key itself, not below it: appends to
// a key that another writer made at the same time are then kept on both sides. A key with a
// record lies below no key this storage made (none is recorded there, and keys never move), so
// only a key's first change walks up its path.
TChangeLog::TChange* TChangeLog::SlotsChange(const TXMLItem* key) {
  if (key == FLastKey) return FLastChange;
  const auto found = FChanges.find(key);
  TChange* change = found != FChanges.end() ? &found->second
                    : IsNew(key)            ? nullptr
                                            : &BaseChange(key);
  FLastKey = key;
  FLastChange = change;
  return change;
}

void TChangeLog::SlotsReplacing(const TXMLItem* key) {
  if (!FKept) return;
  if (TChange* change = SlotsChange(key)) change->SlotsReplaced = true;
}

void TChangeLog::SlotsAppending(const TXMLItem* key, std::int32_t count) {
  if (!FKept) return;
  TChange* change = SlotsChange(key);
  if (change && !change->SlotsReplaced) change->Appended += count;
}

void TChangeLog::KeyDeleting(const TXMLItem* key) {
  if (!FKept) return;
  if (IsNew(key)) {
    Forget(key);
    return;
  }
  TKeyPath path = KeyPathOf(key);
  TKeyPath folded = FoldedPath(path);
  const std::uint64_t digest = BaseDigest(key, folded);
  Forget(key);
  FDeletions.try_emplace(std::move(folded), TDeletion{std::move(path), digest});
}

std::uint64_t TChangeLog::BaseDigest(const TXMLItem* key, const TKeyPath& folded) {
  std::uint64_t digest = 0;
  std::vector<std::pair<const TXMLItem*, std::uint64_t>> pending{{key, PathHashOf(folded)}};
  while (!pending.empty()) {
    const auto [item, path] = pending.back();
    pending.pop_back();
    const auto found = FChanges.find(item);
    if (found == FChanges.end()) {
      digest += TValueHash::OfKey(*item, path);
    } else if (found->second.Created) {
      continue;
    } else {
      digest += TValueHash::OfValue(found->second.Base, path);
    }
    for (const TXMLItem* child : item->Children()) {
      if (IsKey(child)) pending.emplace_back(child, ChildPathHash(path, *child));
    }
  }
  auto below = FDeletions.upper_bound(folded);
  while (below != FDeletions.end() && IsBelow(below->first, folded)) {
    digest += below->second.BaseDigest;
    below = FDeletions.erase(below);
  }
  return digest;
}

void TChangeLog::SubKeysDeleting(const TXMLItem* key) {
  if (!FKept) return;
  for (const TXMLItem* child : key->Children()) {
    if (IsKey(child)) KeyDeleting(child);
  }
}

void TChangeLog::Forget(const TXMLItem* subtree) {
  FLastKey = nullptr;
  FLastNewKey = nullptr;
  if (FChanges.empty()) return;
  std::vector<const TXMLItem*> pending{subtree};
  while (!pending.empty()) {
    const TXMLItem* key = pending.back();
    pending.pop_back();
    FChanges.erase(key);
    for (const TXMLItem* child : key->Children()) {
      if (IsKey(child)) pending.push_back(child);
    }
  }
}

void TChangeLog::Clear() noexcept {
  FLastKey = nullptr;
  FLastNewKey = nullptr;
  FChanges.clear();
  FDeletions.clear();
}

}  // namespace arbel
