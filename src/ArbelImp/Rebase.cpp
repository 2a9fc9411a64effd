// The changes of a storage taken over onto a newer version of its file (Rebase.h). The new log
// is made through the log's own reports, as the storage's edits make it, in two passes around
// the merge: the keys of theirs that the merge deletes or changes are reported before it runs,
// while their values are still theirs (that is the value read); the keys it makes are reported
// after, once they exist. Which keys those are follows the merge's own steps: deletions first,
// then the changes in the order of their folded paths, a key the storage made merged key by key
// into the file's key of the same path.
#include "ArbelImp/Rebase.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "ArbelImp/Merge.h"
#include "xml/XMLVocabulary.h"

namespace arbel {

namespace {

using namespace vocabulary;

bool HoldsValue(const TXMLItem& key) {
  if (!key.Attributes().Value(TypeAttribute).empty()) return true;
  return std::any_of(key.Children().begin(), key.Children().end(),
                     [](const TXMLItem* child) { return child->TagName() == SlotTag; });
}

// A change of the log, with the paths the merge sorts it by.
struct TLogged {
  TKeyPath Folded;
  TKeyPath Path;
  const TXMLItem* Key;
  const TChangeLog::TChange* Change;
};

// A key that theirs lacks and the merge makes: the key of a change, or the first of its path
// that theirs lacks, which is then made with everything below it.
struct TMadeKey {
  TKeyPath Path;
  std::size_t Found;      // the number of leading names of the path that theirs holds
  bool Replaced;          // the key of the change holds this storage's slots ...
  std::int32_t Appended;  // ... or only its appended ones
};

// A sub-key of a key this storage made that the merge copies into theirs' key of the same path.
struct TMadeChild {
  TXMLItem* Parent;
  AnsiString Name;
};

class TRebase {
 public:
  TRebase(const TChangeLog& log, TXMLItem& theirs) : FLog(log), FTheirs(theirs) {}

  TChangeLog Run() {
    RecordDeletions();
    for (const TLogged& logged : SortedChanges()) RecordChange(logged);
    MergeChanges(FLog, FTheirs);
    for (const TMadeKey& made : FMadeKeys) RecordMadeKey(made);
    for (const TMadeChild& made : FMadeChildren) {
      FResult.KeyCreated(made.Parent->FindChild(KeyTag, NameAttribute, made.Name));
    }
    return std::move(FResult);
  }

 private:
  // The key of theirs at the path as the merge finds it once its deletions are done, or none;
  // found is the number of leading names found.
  TXMLItem* Find(const TKeyPath& path, std::size_t& found) const {
    TXMLItem* key = &FTheirs;
    for (found = 0; found < path.size(); ++found) {
      TXMLItem* next = key->FindChild(KeyTag, NameAttribute, path[found]);
      if (!next || FDeleted.contains(next)) return nullptr;
      key = next;
    }
    return key;
  }

  void RecordDeletions() {
    for (const auto& [folded, deletion] : FLog.Deletions()) {
      std::size_t found = 0;
      TXMLItem* key = Find(deletion.Path, found);
      if (!key || !key->Parent()) continue;
      FResult.KeyDeleting(key);
      FDeleted.insert(key);
    }
  }

  std::vector<TLogged> SortedChanges() const {
    std::vector<TLogged> changes;
    changes.reserve(FLog.Changes().size());
    for (const auto& [key, change] : FLog.Changes()) {
      TKeyPath path = KeyPathOf(key);
      TKeyPath folded = FoldedPath(path);
      changes.push_back({std::move(folded), std::move(path), key, &change});
    }
    std::sort(changes.begin(), changes.end(),
              [](const TLogged& a, const TLogged& b) { return a.Folded < b.Folded; });
    return changes;
  }

  void RecordSlots(TXMLItem* key, bool replaced, std::int32_t appended) {
    if (replaced) {
      FResult.SlotsReplacing(key);
    } else if (appended > 0) {
      FResult.SlotsAppending(key, appended);
    }
  }

  // A key theirs lacks gets this storage's whole value, whether it replaced the slots or only
  // appended to them; a key this storage made keeps what it did to its own slots.
  void RecordChange(const TLogged& logged) {
    const TChangeLog::TChange& change = *logged.Change;
    std::size_t found = 0;
    TXMLItem* file = Find(logged.Path, found);
    if (!file) {
      const bool replaced = !change.Created || change.SlotsReplaced;
      FMadeKeys.push_back({logged.Path, found, replaced, replaced ? 0 : change.Appended});
    } else if (!change.Created) {
      RecordSlots(file, change.SlotsReplaced, change.Appended);
    } else {
      RecordNewSubtree(*logged.Key, change, *file);
    }
  }

  // The merge's walk over a subtree this storage made, whose top theirs holds too: the top's
  // appended slots are added after theirs, every other key that holds a value gets this
  // storage's, and the keys theirs lacks are copied in.
  void RecordNewSubtree(const TXMLItem& ours, const TChangeLog::TChange& change, TXMLItem& file) {
    std::vector<std::pair<const TXMLItem*, TXMLItem*>> pending{{&ours, &file}};
    while (!pending.empty()) {
      const auto [mine, theirs] = pending.back();
      pending.pop_back();
      if (mine == &ours && !change.SlotsReplaced) {
        RecordSlots(theirs, false, change.Appended);
      } else if (HoldsValue(*mine)) {
        FResult.SlotsReplacing(theirs);
      }
      for (const TXMLItem* child : mine->Children()) {
        if (child->TagName() != KeyTag) continue;
        const std::string_view name = child->Attributes().Value(NameAttribute);
        if (TXMLItem* existing = theirs->FindChild(KeyTag, NameAttribute, name)) {
          pending.emplace_back(child, existing);
        } else {
          FMadeChildren.push_back({theirs, AnsiString(name)});
        }
      }
    }
  }

  void RecordMadeKey(const TMadeKey& made) {
    const TKeyPath top(made.Path.begin(),
                       made.Path.begin() + static_cast<std::ptrdiff_t>(made.Found + 1));
    TXMLItem* key = FindKey(FTheirs, top);
    FResult.KeyCreated(key);
    if (top.size() == made.Path.size()) RecordSlots(key, made.Replaced, made.Appended);
  }

  const TChangeLog& FLog;
  TXMLItem& FTheirs;
  TChangeLog FResult{true};
  std::unordered_set<const TXMLItem*> FDeleted;  // keys of theirs the merge deletes
  std::vector<TMadeKey> FMadeKeys;
  std::vector<TMadeChild> FMadeChildren;
};

}  // namespace

TChangeLog MergeKeepingChanges(const TChangeLog& log, TXMLItem& theirs) {
  return TRebase(log, theirs).Run();
}

}  // namespace arbel
