// What a storage changed in its tree since it last read or wrote its file, key by key, so that a
// flush can apply exactly those changes to the file's newer content (Merge.cpp).
//
// The storage reports every change before it makes it. A key that existed when the file was read
// (a base key) is recorded by its element with what happened to its value slots and a snapshot of
// its value as read, which tells a key both sides changed from one only this storage changed. A
// key this storage made is recorded once, at the top of the new subtree: everything below it is
// this storage's. A deleted base key is recorded by its path of held names, since its element is
// gone, with a digest of its subtree as read, which tells whether the other side changed anything
// at or below it. Each report costs a lookup per level of the key's path, the first report of a
// key also a copy of its value, a deletion a walk of the subtree deleted; nothing is recorded for
// keys that do not change.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "xml/XMLDocument.h"

namespace arbel {

// The held names of a key's path from the root (empty for the root).
using TKeyPath = std::vector<AnsiString>;

// Gives the key's value slots the texts, in order: the slots it has keep their places (and the
// comments before them) and take the first texts, slots beyond the texts go, and slots for the
// texts beyond the slots are added after the key's last child.
void ReplaceSlots(TXMLItem& key, const std::vector<AnsiString>& texts);

// The key's path, and the same folded (AnsiFoldCase of each name), which tells keys apart as
// paths find them.
TKeyPath KeyPathOf(const TXMLItem* key);
TKeyPath FoldedPath(const TKeyPath& path);

// The value of a key as a merge compares and copies it: the texts of its slots in order and its
// "type" attribute. Exists is false for a key that is not there.
struct TKeyValue {
  bool Exists = false;
  std::vector<AnsiString> Slots;
  AnsiString Type;

  // The value of the key; of none, a value that does not exist.
  static TKeyValue Of(const TXMLItem* key);
  // Whether the key holds a value at all (a slot or a type).
  bool Holds() const { return !Slots.empty() || !Type.empty(); }
  // Replaces the key's slots and type by the value's; its other children stay.
  void ApplyTo(TXMLItem& key) const;
  friend bool operator==(const TKeyValue&, const TKeyValue&) = default;
};

// A digest of the keys of a subtree with their values: the sum, over the key at the folded path
// and every key below it, of a hash of the key's folded path from the root and of its value. Two
// subtrees that hold the same keys with the same values have the same digest, in whatever order;
// a difference anywhere changes it but for a chance of one in 2^64.
std::uint64_t SubtreeDigest(const TXMLItem& key, const TKeyPath& folded);

class TChangeLog {
 public:
  // A log that is not kept takes every report as a no-op: a storage without a file never merges.
  explicit TChangeLog(bool kept) : FKept(kept) {}

  struct TChange {
    bool Created = false;        // this storage made the key, and everything below it
    bool SlotsReplaced = false;  // a slot was set or deleted, or the type removed
    std::int32_t Appended = 0;   // slots added after the last, while SlotsReplaced is clear
                                 // (of a made key: all its slots, if they were only appended)
    TKeyValue Base;              // the value of a base key as read
  };
  struct TDeletion {
    TKeyPath Path;             // held names
    std::uint64_t BaseDigest;  // SubtreeDigest of the key's subtree as read
  };

  // The reports, each made before the change. The key has just been made (its name is set).
  void KeyCreated(const TXMLItem* key);
  // A slot of the key will be set or deleted, or its type removed.
  void SlotsReplacing(const TXMLItem* key);
  // count slots will be added after the key's last.
  void SlotsAppending(const TXMLItem* key, std::int32_t count);
  // The key will be deleted with its subtree.
  void KeyDeleting(const TXMLItem* key);
  // The key's sub-keys will be deleted.
  void SubKeysDeleting(const TXMLItem* key);

  // Forgets everything: the tree is what the file holds.
  void Clear() noexcept;

  // The keys that still exist and changed, by element.
  const std::unordered_map<const TXMLItem*, TChange>& Changes() const { return FChanges; }
  // The deleted base keys, by folded path (so a key comes before the keys below it).
  const std::map<TKeyPath, TDeletion>& Deletions() const { return FDeletions; }

 private:
  // Whether the key lies in a subtree this storage made.
  bool IsNew(const TXMLItem* key) const;
  // The record of a base key, made with its value as read at its first change.
  TChange& BaseChange(const TXMLItem* key);
  // The record that takes a change of the key's slots: the key's own when this storage made it
  // or it is a base key; none for a key below one this storage made.
  TChange* SlotsChange(const TXMLItem* key);
  // Drops the records of the keys of a subtree about to be destroyed.
  void Forget(const TXMLItem* subtree);
  // SubtreeDigest of the subtree of a base key as it was read: the keys this storage made are
  // left out, the values it changed counted as read, and the keys it deleted below counted
  // through their records, which the key's deletion then takes over (they are dropped).
  std::uint64_t BaseDigest(const TXMLItem* key, const TKeyPath& folded);

  bool FKept;
  // The key of the last slot change and its record (none below a key this storage made), so that
  // writes to one key in a row look it up once. Records stay where they are as others are added.
  const TXMLItem* FLastKey = nullptr;
  TChange* FLastChange = nullptr;
  // The key last made, which lies in a subtree this storage made.
  const TXMLItem* FLastNewKey = nullptr;
  std::unordered_map<const TXMLItem*, TChange> FChanges;
  std::map<TKeyPath, TDeletion> FDeletions;
};

}  // namespace arbel
