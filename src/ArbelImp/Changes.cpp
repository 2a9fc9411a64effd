// The record of a storage's changes (Changes.h).
#include "ArbelImp/Changes.h"

#include <algorithm>

#include "arbel/rtl/Strings.h"

namespace arbel {

namespace {

constexpr std::string_view KeyTag = "k";
constexpr std::string_view SlotTag = "v";
constexpr std::string_view NameParam = "n";
constexpr std::string_view TypeParam = "type";

bool IsKey(const TXMLItem* item) { return item->TagName() == KeyTag; }

}  // namespace

TKeyPath KeyPathOf(const TXMLItem* key) {
  TKeyPath path;
  for (const TXMLItem* e = key; e && IsKey(e); e = e->Parent()) {
    path.emplace_back(e->Attributes().Value(NameParam));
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
  value.Type = AnsiString(key->Attributes().Value(TypeParam));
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
  key.Attributes().SetValue(TypeParam, Type);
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
  const bool isNew = IsNew(key);
  TKeyValue base;
  if (!isNew) {
    const auto found = FChanges.find(key);
    base = found != FChanges.end() ? found->second.Base : TKeyValue::Of(key);
  }
  Forget(key);
  if (isNew) return;
  TKeyPath path = KeyPathOf(key);
  TKeyPath folded = FoldedPath(path);
  FDeletions.try_emplace(std::move(folded), TDeletion{std::move(path), std::move(base)});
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
