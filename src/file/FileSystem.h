// The file system below the settings format: everything a storage does with files (reading one
// whole, telling one version of it from another, locking it and replacing its content, watching
// it) behind one small interface that the storage holds. TFileSystem::Default() is the operating
// system's (PosixFileSystem.h); a test gives a storage a file system of its own to make a step of
// a replacement fail or to change what the system offers, for that storage alone.
//
// Every method may be called from several threads at once, on one object; what a lock or a watch
// returns belongs to the caller, and to one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "arbel/rtl/Types.h"

namespace arbel {

// How long a flush waits for another writer's lock before it fails.
inline constexpr std::chrono::milliseconds DefaultLockWait{5000};

// What tells one version of a file from another: the inode, the size and the times the system
// records. Every replacement makes a new inode, and the replacement sets the modification time
// from the precise clock, so that two versions differ even where an inode number is reused at
// once and the system's own clock ticks coarsely.
struct TFileVersion {
  bool Exists = false;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  std::int64_t ChangedNs = 0;

  friend bool operator==(const TFileVersion&, const TFileVersion&) = default;
};

// Where a file is read to: a buffer that grows as the reading needs.
class TReadBuffer {
 public:
  // Room for at least capacity bytes, of which the first kept hold what was read so far; returns
  // where the room starts (it may have moved). A reading ends with Grow(size, size), size being
  // the number of bytes read.
  virtual char* Grow(std::size_t capacity, std::size_t kept) = 0;

 protected:
  ~TReadBuffer() = default;
};

// What reading a whole file gave.
struct TFileRead {
  bool Exists = false;   // false: nothing is at the path (no file, a link to nothing)
  TFileVersion Version;  // of the file read, as its descriptor gave it before the reading
  std::size_t Size = 0;  // the bytes read, at the start of the buffer
};

// The exclusive lock of one file, held from the moment a writer decides what to write until its
// replacement is in place. Released with the object, and by the system when the process dies.
class TFileLock {
 public:
  virtual ~TFileLock() = default;

  // The version of the file as locked; Exists is false when the lock made the file.
  virtual TFileVersion Version() const = 0;
  // Reads the locked file itself, whatever its name names by now, as TFileSystem::ReadWhole
  // reads a file; the messages name the file as the lock was asked for it.
  virtual TFileRead Read(TReadBuffer& buffer) const = 0;
  // Removes the temporaries that writers of this file left when they died; returns their number.
  virtual int RemoveStaleTemporaries() = 0;
  // Makes text the file's content in one step, never destroying the old content first: a
  // failure (EFCreateError or EWriteError, naming the file) leaves the file as it was. Returns
  // the version written.
  virtual TFileVersion Replace(std::string_view text) = 0;
};

// What tells a watcher of a file that the file may have changed: a descriptor that becomes
// readable then, and stays the same while what is behind it changes.
class TFileWatch {
 public:
  virtual ~TFileWatch() = default;

  virtual int Handle() const = 0;
  // Whether a timer wakes the handle: the file system does not tell of changes, or a folder of
  // the file is gone.
  virtual bool Polling() const = 0;
  // Takes in what made the handle readable, so that it is readable again only after the next
  // change, and watches the folders as they are now. Returns whether the file's folder exists.
  virtual bool Refresh() = 0;
};

class TFileSystem {
 public:
  virtual ~TFileSystem() = default;

  // The operating system's file system, which every storage uses unless it is given another.
  static TFileSystem& Default();

  // Reads the whole file at the path, links followed, into the buffer, through one descriptor:
  // the version and the bytes are of one file, even when the path comes to name another
  // meanwhile. Nothing read when nothing is at the path. EFOpenError when it cannot be opened or
  // is no regular file, EReadError when a read fails.
  virtual TFileRead ReadWhole(const AnsiString& fileName, TReadBuffer& buffer) = 0;
  // The version of the file at the path, links followed; Exists is false when nothing is there.
  virtual TFileVersion VersionOf(const AnsiString& fileName) = 0;
  // Locks the file at the path, links followed, waiting at most wait for another writer; a
  // missing file is created empty to be locked, and removed again when the lock goes without a
  // replacement. EFCreateError when the file cannot be locked (the message says why).
  virtual std::unique_ptr<TFileLock> Lock(const AnsiString& fileName,
                                          std::chrono::milliseconds wait) = 0;
  // Whether the folder the file's name lies in exists.
  virtual bool FolderOfFileExists(const AnsiString& fileName) = 0;
  // Watches the file's folder (the file need not exist), polling every pollInterval where
  // changes are not told. EArbelvault when no descriptor can be made.
  virtual std::unique_ptr<TFileWatch> Watch(const AnsiString& fileName,
                                            std::chrono::milliseconds pollInterval) = 0;
};

}  // namespace arbel
