// IArbelMerge: merging on flush, for storages that several programs (or several instances of one
// program) open on the same file. A host asks the storage for it with QueryInterface; a host that
// does not ask sees IArbel's behaviour unchanged, where the last flush writes its whole tree.
//
//   IArbelPtr storage = CreateArbel("app.xml");
//   void* merge = nullptr;
//   if (storage->QueryInterface(IID_IArbelMerge, &merge) == S_OK) {
//     IArbelMergePtr m = IArbelMergePtr::Adopt(static_cast<IArbelMerge*>(merge));
//     m->SetMerging(true);
//   }
//
// With merging on, a Flush that finds the file changed on disk since this storage last read or
// wrote it reads the file again, under the file's lock, and writes the file's content with this
// storage's own changes applied, key by key:
//   - a key whose value slots this storage changed gets this storage's slots (the key is created,
//     with the keys of its path, when the file lacks it);
//   - a key this storage only appended slots to gets the file's slots followed by the appended
//     ones, so that appends on both sides are all kept;
//   - a key this storage deleted is deleted (with its sub-keys), and so are the sub-keys this
//     storage deleted;
//   - a key only the other side changed, created or deleted keeps the other side's state;
//   - where both sides changed the same key, this storage's state wins (it flushes last) and the
//     conflict is counted; so is a key this storage deleted while the other side changed anything
//     at or below it, and a key this storage made below one the other side deleted.
// Sub-keys are merged the same way, key by key. Afterwards the storage holds the merged tree; its
// current key stays when its path still exists (else the root is current) and its value cursor is
// 0. The file is read with the checks of opening: one that is no settings document any more
// fails the flush with the read-file EArbelvault ("Occur an error while read xml file...").
// A flush that fails leaves the file, and the storage's own tree, current key, cursor and
// changes as they were, still modified. A flush that finds the file as this storage last read
// or wrote it writes the storage's tree as without merging; a Reload that succeeds forgets the
// recorded changes.
#pragma once

#include "arbel/rtl/Config.h"

#include <cstdint>

#include "arbel/rtl/Interfaces.h"

namespace arbel {

// {506E99BB-DCFB-4344-8655-A8DF1503CADB}
constexpr TGUID IID_IArbelMerge{
    0x506E99BB, 0xDCFB, 0x4344, {0x86, 0x55, 0xA8, 0xDF, 0x15, 0x03, 0xCA, 0xDB}};

// The order of the virtual functions below is a binary contract with hosts, like IArbel's: it is
// frozen, and functions are only ever appended.
class IArbelMerge : public IInterface {
 public:
  // None of these moves the current key or the value cursor, marks the storage modified or
  // raises; only Flush merges (arbel/Arbel.h).

  // Turns merging on flush on or off (off when the storage is made); it takes effect at the
  // next Flush. Changes made while it was off are merged too: a storage with a file records its
  // changes in either mode, from the last reading or writing of the file on. A storage without
  // a file never merges.
  virtual void SetMerging(bool Merge) = 0;  // 1
  // Whether merging on flush is on.
  virtual bool GetMerging() = 0;  // 2
  // Whether the file on disk is another version than the one this storage last read or wrote
  // (another inode, size or time; created or removed since): what decides whether a Flush with
  // merging on merges. False for a storage without a file. Looks at the file without its lock,
  // so another writer may change it right after.
  virtual bool FileChanged() = 0;  // 3
  // The number of keys that both sides changed in the last flush that wrote the file, where
  // this storage's state won; 0 when that flush did not merge, and before the first. A flush
  // that fails or writes nothing (an unmodified storage) leaves the number.
  virtual std::int32_t GetConflictCount() = 0;  // 4
  // Forgets that the storage was changed: it is unmodified afterwards, so neither Flush nor the
  // release of its last reference writes the file until the next change, and the changes
  // recorded for merging are dropped. The tree in memory stays as it is (Reload reads the
  // file's again); a later change makes a flush write that tree, or with merging on apply the
  // later changes only. For a program that decides not to keep what it changed, such as a
  // command that failed.
  virtual void DiscardChanges() = 0;  // 5

 protected:
  ~IArbelMerge() = default;
};

using IArbelMergePtr = TInterfacePtr<IArbelMerge>;

}  // namespace arbel
