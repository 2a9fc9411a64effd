// IArbelWatch: learning of other programs' changes to the settings file as they land, key by
// key. A host asks the storage for it with QueryInterface; a host that does not ask sees IArbel's
// behaviour unchanged, and pays nothing for it.
//
//   void* found = nullptr;
//   if (storage->QueryInterface(IID_IArbelWatch, &found) == S_OK) {
//     IArbelWatchPtr watch = IArbelWatchPtr::Adopt(static_cast<IArbelWatch*>(found));
//     int handle = watch->GetWatchHandle();  // register it with the event loop for reading
//     ...                                    // when it is readable:
//     for (std::int32_t i = 0, n = watch->Update(); i < n; ++i) {
//       Show(watch->GetChangePath(i), watch->GetChangeKind(i));
//     }
//   }
//
// The library starts no thread and keeps no timer of its own: the handle is a file descriptor
// that becomes readable when the settings file may have changed, so it fits any event loop
// (poll, epoll, GLib, Qt's socket notifier). Behind it the folder of the file is watched with
// inotify, which sees the rename of every flush, an editor's replacement (a new file renamed
// over the old one), a write in place, a deletion and a re-creation at once. Changes of other
// files in that folder make it readable too; Update then finds nothing. Where the file system
// does not tell of changes (inotify is missing or refused, or the folder is on a network file
// system: NFS, SMB, FUSE, 9P, Ceph, AFS, Coda, whose other clients' changes inotify never sees),
// the handle becomes readable every WatchPollInterval instead, and Update compares the file's
// version, as it always does. A program that writes the file in place (not through a rename) may
// be read half-written when something else woke the handle meanwhile; the next update, at the
// close of that write, reads it whole.
//
// Update brings the storage up to date with the file. It reads the file only when its version
// (its inode, size and times) differs from the one this storage last read or wrote, so that the
// storage's own flushes are never read back and report nothing. The storage's unsaved changes
// survive it: the file's content is taken with this storage's changes applied, by the rules of
// a merging flush (arbel/ArbelMerge.h), and the storage stays modified, so that a later Flush
// writes them (merging, or over the file when merging is off, like any flush). What Update
// reports is what changed in the storage's tree since it was last brought up to date: the keys
// whose value (the texts of their slots, or their "type") changed, the keys that appeared and
// those that went (every key of a subtree that appeared or went), each key once, in key order
// (a key before the keys below it, sibling keys by name, as a flush orders them). Keys the
// storage changed itself are not reported, but the other programs' changes that a merging Flush
// took in since the last Update are. A Reload reports nothing: the host asked for the file's
// content, and may show all of it again.
#pragma once

#include "arbel/rtl/Config.h"

#include <cstdint>

#include "arbel/rtl/Interfaces.h"
#include "arbel/rtl/Types.h"

namespace arbel {

// {D90654E2-20CE-430C-883A-3489F71EAEF5}
constexpr TGUID IID_IArbelWatch{
    0xD90654E2, 0x20CE, 0x430C, {0x88, 0x3A, 0x34, 0x89, 0xF7, 0x1E, 0xAE, 0xF5}};

// What happened to a key between two updates.
enum TArbelChange : std::int32_t {
  chAppeared = 0,  // the key is there now and was not before
  chChanged = 1,   // the key was there and is, with another value
  chGone = 2,      // the key was there and is not any more
};

// How often the handle becomes readable where the file system does not tell of changes: the
// longest time a change takes to show there.
inline constexpr std::int32_t WatchPollIntervalMs = 500;

// The order of the virtual functions below is a binary contract with hosts, like IArbel's: it is
// frozen, and functions are only ever appended.
class IArbelWatch : public IInterface {
 public:
  // The descriptor that becomes readable when the file may have changed (and, on a file system
  // that does not tell of changes, every WatchPollInterval). Made at the first call, after which
  // it stays the same until the storage is freed, which closes it: the host never closes it, and
  // only ever waits on it for reading. A change that landed before the first call does not
  // make it readable: an Update right after the first call takes such a change in. -1 for a
  // storage without a file. Starts watching, as
  // Update does: from then on, the changes a merging Flush takes in from the file are kept for
  // the next Update. EArbelvault when the system gives no descriptor at all (the process's
  // limit of open files).
  virtual std::int32_t GetWatchHandle() = 0;  // 1
  // Brings the storage up to date with the file, as described above, and returns the number of
  // changes found (0 when the file is the version this storage knows); starts watching when the
  // storage was not watched yet, without a descriptor until GetWatchHandle. Takes in what made the
  // handle readable, so that it is not readable again until the next change. The current key
  // stays where its path still leads (else the root is current); the value cursor stays unless
  // the current key's value changed or it went (it is 0 then). Raises EArbelvault with the
  // read-file message when the file cannot be read (it is tried again at the next Update), and
  // when the file's folder is gone (the handle then wakes every WatchPollInterval until a folder
  // of that name is back); the storage, its changes and the list of changes stay as they were.
  virtual std::int32_t Update() = 0;  // 2
  // The number of changes the last Update found; 0 before the first.
  virtual std::int32_t GetChangeCount() = 0;  // 3
  // The full path of change Index (0 to GetChangeCount() - 1) from the root, names unescaped as
  // GetCurrentPath gives them, so that it opens the key again; "\" for the root. EListError
  // "List index out of bounds (<Index>)" outside the list.
  virtual WideString GetChangePath(std::int32_t Index) = 0;  // 4
  // What happened to the key of change Index; EListError outside the list.
  virtual TArbelChange GetChangeKind(std::int32_t Index) = 0;  // 5
  // Whether the handle wakes every WatchPollInterval (the file system does not tell of changes,
  // or the folder is gone) rather than on changes only. False before the first GetWatchHandle.
  virtual bool GetWatchPolling() = 0;  // 6

 protected:
  ~IArbelWatch() = default;
};

using IArbelWatchPtr = TInterfacePtr<IArbelWatch>;

}  // namespace arbel
