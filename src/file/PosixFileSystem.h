// The operating system's file system (FileSystem.h): the reading of FileRead, the lock and the
// replacement of FileReplace, the watch of FileWatch. Its seams are virtual, so that a test's
// file system derived from it can make a step fail, or take away what the system offers, for the
// storages it is given; the library overrides none of them.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

#include "file/FileSystem.h"

struct stat;

namespace arbel {

// The points of a replacement at which a test's file system may interfere (Reached).
enum class TReplaceStep {
  Created,  // the temporary exists (unnamed, or under its name)
  Written,  // the text is in it
  Owned,    // it has the target's owner (when the process may give it)
  ModeSet,  // it has the target's mode
  Synced,   // it is on the disk
  Named,    // it has its name in the folder
  Checked,  // the name was checked to be the temporary's, just before the rename
};

class TPosixFileSystem : public TFileSystem {
 public:
  TFileRead ReadWhole(const AnsiString& fileName, TReadBuffer& buffer) override;
  TFileVersion VersionOf(const AnsiString& fileName) override;
  std::unique_ptr<TFileLock> Lock(const AnsiString& fileName,
                                  std::chrono::milliseconds wait) override;
  bool FolderOfFileExists(const AnsiString& fileName) override;
  std::unique_ptr<TFileWatch> Watch(const AnsiString& fileName,
                                    std::chrono::milliseconds pollInterval) override;

  // The seams, called by the replacements and watches of this file system from any thread.
  // Each step of a replacement, with the path the temporary has or will be given: does nothing.
  virtual void Reached(TReplaceStep step, const AnsiString& temporaryPath);
  // Writes to the temporary's descriptor as write(2) does, returning what it returns.
  virtual ssize_t Write(int handle, const void* data, std::size_t size);
  // Whether a replacement may make its temporary without a name (O_TMPFILE, linked in just before
  // the rename): true until a replacement found that the system cannot link one in. An override
  // may only narrow it (false, or what this returns): such a replacement asks again.
  virtual bool UnnamedTemporaries() const;
  // Whether a watch may use the system's notifications (inotify) rather than a poll of the file.
  virtual bool Notifications() const;

  // A replacement found that the system makes unnamed temporaries but cannot link them in (no
  // /proc, and no privilege for linking a descriptor): the named form from now on.
  void UnnamedTemporariesFailed() noexcept { FUnnamedWork.store(false); }

 private:
  std::atomic<bool> FUnnamedWork{true};
};

// The version of the file that the status describes.
TFileVersion FileVersionOf(const struct stat& info);

}  // namespace arbel
