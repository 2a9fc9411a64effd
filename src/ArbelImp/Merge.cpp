// The merge on flush (Merge.h). Deletions go first, by path, so that a key deleted and made again
// replaces the file's key; then the changed keys, by path, so that a key's path exists before the
// key itself is changed.
#include "ArbelImp/Merge.h"

#include <algorithm>
#include <utility>

namespace arbel {

namespace {

constexpr std::string_view KeyTag = "k";
constexpr std::string_view SlotTag = "v";
constexpr std::string_view NameParam = "n";

// A new last child of the parent, a key of that held name.
TXMLItem* AddKey(TXMLItem& parent, std::string_view name) {
  TXMLItem* key = parent.AddChild();
  key->SetTagName(KeyTag);
  key->Attributes().SetValue(NameParam, name);
  return key;
}

// The key at the path, made with the missing keys of its path where the file lacks it.
TXMLItem& MakeKey(TXMLItem& root, const TKeyPath& path) {
  TXMLItem* key = &root;
  for (const AnsiString& name : path) {
    TXMLItem* next = key->FindChild(KeyTag, NameParam, name);
    key = next ? next : AddKey(*key, name);
  }
  return *key;
}

// Makes target a copy of source with its whole subtree (target is new and empty but for its tag
// and name).
void CopySubtree(const TXMLItem& source, TXMLItem& target) {
  std::vector<std::pair<const TXMLItem*, TXMLItem*>> pending{{&source, &target}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    to->SetTagName(from->TagName());
    to->Attributes() = from->Attributes();
    to->SetText(from->Text());
    for (const TXMLItem* fromChild : from->Children()) {
      TXMLItem* child = to->AddChild();
      child->SetTagName(fromChild->TagName());
      pending.emplace_back(fromChild, child);
    }
  }
}

// The last count slots of ours added after the file's slots.
void AppendSlots(const TXMLItem& ours, std::int32_t count, TXMLItem& theirs) {
  const std::vector<AnsiString> slots = TKeyValue::Of(&ours).Slots;
  const std::size_t first = slots.size() - std::min(slots.size(), static_cast<std::size_t>(count));
  for (std::size_t i = first; i < slots.size(); ++i) {
    TXMLItem* slot = theirs.AddChild();
    slot->SetTagName(SlotTag);
    slot->SetText(slots[i]);
  }
}

// A subtree this storage made, merged into the file's key of the same path, key by key: keys the
// file lacks are copied whole; a key of both gets this storage's value where this storage gave it
// one (a conflict when the file's key holds one too), but the top key's slots are added after the
// file's when this storage only appended them. Returns the conflicts.
std::int32_t MergeNewSubtree(const TXMLItem& ours, const TChangeLog::TChange& change,
                             TXMLItem& theirs) {
  std::int32_t conflicts = 0;
  std::vector<std::pair<const TXMLItem*, TXMLItem*>> pending{{&ours, &theirs}};
  while (!pending.empty()) {
    const auto [mine, file] = pending.back();
    pending.pop_back();
    const TKeyValue value = TKeyValue::Of(mine);
    if (mine == &ours && !change.SlotsReplaced) {
      AppendSlots(ours, change.Appended, theirs);
    } else if (value.Holds()) {
      conflicts += TKeyValue::Of(file).Holds();
      value.ApplyTo(*file);
    }
    for (const TXMLItem* child : mine->Children()) {
      if (child->TagName() != KeyTag) continue;
      const std::string_view name = child->Attributes().Value(NameParam);
      if (TXMLItem* existing = file->FindChild(KeyTag, NameParam, name)) {
        pending.emplace_back(child, existing);
      } else {
        CopySubtree(*child, *AddKey(*file, name));
      }
    }
  }
  return conflicts;
}

// A key this storage deleted is a conflict when the file's subtree there is no longer the one
// this storage read: the other side changed something at or below it.
std::int32_t ApplyDeletions(const TChangeLog& log, TXMLItem& theirs) {
  std::int32_t conflicts = 0;
  for (const auto& [folded, deletion] : log.Deletions()) {
    TXMLItem* key = FindKey(theirs, deletion.Path);
    if (!key || !key->Parent()) continue;
    conflicts += SubtreeDigest(*key, folded) != deletion.BaseDigest;
    key->Parent()->DeleteChild(key->Parent()->IndexOfChild(key), true);
  }
  return conflicts;
}

struct TPending {
  TKeyPath Folded;
  TKeyPath Path;
  const TXMLItem* Key;
  const TChangeLog::TChange* Change;
  bool ParentDeleted = false;  // a key this storage made, whose parent the file no longer has
};

// The parent of a key this storage made was read from the file (a key made below it would have
// been recorded at its top): when the file lacks it now, the other side deleted it, or a key
// above it, while this storage added below it. Looked at before any change is applied, since
// applying one may make the parent again.
void FindDeletedParents(std::vector<TPending>& pending, TXMLItem& theirs) {
  for (TPending& change : pending) {
    if (!change.Change->Created || change.Path.size() < 2) continue;
    const TKeyPath parent(change.Path.begin(), change.Path.end() - 1);
    change.ParentDeleted = FindKey(theirs, parent) == nullptr;
  }
}

std::int32_t ApplyChange(const TPending& pending, TXMLItem& theirs) {
  const TChangeLog::TChange& change = *pending.Change;
  TXMLItem* file = FindKey(theirs, pending.Path);
  if (change.Created) {
    if (file) return MergeNewSubtree(*pending.Key, change, *file);
    CopySubtree(*pending.Key, MakeKey(theirs, pending.Path));
    return 0;
  }
  if (!change.SlotsReplaced && file) {
    AppendSlots(*pending.Key, change.Appended, *file);
    return 0;
  }
  const std::int32_t conflict = !(TKeyValue::Of(file) == change.Base);
  TKeyValue::Of(pending.Key).ApplyTo(file ? *file : MakeKey(theirs, pending.Path));
  return conflict;
}

}  // namespace

TXMLItem* FindKey(TXMLItem& root, const TKeyPath& path) {
  TXMLItem* key = &root;
  for (const AnsiString& name : path) {
    key = key->FindChild(KeyTag, NameParam, name);
    if (!key) return nullptr;
  }
  return key;
}

std::int32_t MergeChanges(const TChangeLog& log, TXMLItem& theirs) {
  std::int32_t conflicts = ApplyDeletions(log, theirs);
  std::vector<TPending> pending;
  pending.reserve(log.Changes().size());
  for (const auto& [key, change] : log.Changes()) {
    TKeyPath path = KeyPathOf(key);
    TKeyPath folded = FoldedPath(path);
    pending.push_back({std::move(folded), std::move(path), key, &change, false});
  }
  std::sort(pending.begin(), pending.end(),
            [](const TPending& a, const TPending& b) { return a.Folded < b.Folded; });
  FindDeletedParents(pending, theirs);
  for (const TPending& change : pending) {
    conflicts += ApplyChange(change, theirs) + change.ParentDeleted;
  }
  return conflicts;
}

}  // namespace arbel
