// The safe replacement of a file on its own: the lock that serialises the writers of one file,
// the walk of its path (with the links followed to the file that is replaced), the temporary file
// that receives the new content, the rename over the target, and the removal of the temporaries
// of writers that died.
//
// A writer locks the file it replaces (flock on the settings file itself, so no lock file is left
// beside it). Since every replacement gives the path a new inode, a writer that has waited for the
// lock checks that the path still names the inode it locked, and starts again on the new one
// otherwise. The kernel drops the lock when the process dies. A missing file is created empty to
// be locked; an empty file reads like a missing one, and the lock removes it again when no
// replacement followed.
//
// The temporary is written, given its owner, the old file's extended attributes and then its mode
// (so setuid and setgid bits survive), its time and forced to the disk through the one descriptor
// that created it, never reopened by name. Where the file system offers it the temporary has no
// name until just before the rename; otherwise it is made with a random name that fits NAME_MAX,
// exclusively. Both forms hold a lock on the temporary while its writer lives, which is how a later
// writer tells a dead writer's temporary from a live one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string_view>

#include "arbel/rtl/Types.h"
#include "file/FileSystem.h"
#include "file/SafePath.h"

namespace arbel {

class TPosixFileSystem;

// The exclusive lock of one file, held from the moment a writer decides what to write until its
// replacement is renamed into place. Released by the destructor (and by the kernel when the
// process dies).
//
// The path is walked one component at a time, each relative to the folder before it, and every
// later step (the open, the temporary, the rename, the sync, the search for dead writers'
// temporaries) is made relative to the one folder the walk reached: a folder of the path that is
// moved or exchanged for a link meanwhile redirects nothing. In a folder that everyone may write
// to, what another user may have put there is not taken: in a sticky one, a link is followed only
// when it belongs to the writer or to the folder's owner (the kernel's fs.protected_symlinks, for
// every component, whether or not the system turns it on); in one that is not sticky, only when
// it belongs to the writer or to root; and in both, the file itself is written only when it
// belongs to the writer or to the folder's owner (as fs.protected_regular has it for sticky
// folders). Folders that only their owner or a group may write to are trusted as they are.
class TPosixFileLock final : public TFileLock {
 public:
  // Walks the path as above, opens the file it ends at (creating it empty when it does not
  // exist) and locks it, waiting at most wait for another writer. EFCreateError when the name
  // holds a zero byte, the file cannot be opened for writing or is not a regular file, a link or
  // the file is refused as above, the lock stays taken for the whole wait (the message says it is
  // locked), or locking fails for another reason than a file system without locks (which is
  // written unlocked). The replacements go through the seams of files, which outlives the lock.
  TPosixFileLock(TPosixFileSystem& files, const AnsiString& fileName,
                 std::chrono::milliseconds wait);
  // Releases the lock. A file the lock created and no replacement took over is removed.
  ~TPosixFileLock() override;
  TPosixFileLock(const TPosixFileLock&) = delete;
  TPosixFileLock& operator=(const TPosixFileLock&) = delete;

  // The name as given, and the file it names after its links were followed.
  const AnsiString& FileName() const { return FFileName; }
  const AnsiString& Target() const { return FTarget; }
  TFileVersion Version() const override;
  // Through ContentPath.
  TFileRead Read(TReadBuffer& buffer) const override;
  // A path that names the locked file itself, whatever the file's name names by now: the
  // descriptor's entry in /proc, or the target's name where the system has no /proc.
  AnsiString ContentPath() const;

  // Makes text the file's content: the temporary, then the rename over the target; the folder is
  // forced to the disk after it. The temporary gets the old file's owner where the process may
  // give it (else its group, where it may), its extended attributes and access control list
  // where the process may set them, and its mode. EFCreateError or EWriteError on failure, when
  // the target is as it was (or, if another user swapped the temporary for something else just
  // before the rename, holds what they put there; nothing is ever written through it). Returns
  // the version written.
  TFileVersion Replace(std::string_view text) override;

  // Removes the temporaries of this target that writers left when they died: those whose lock
  // nobody holds. Returns their number.
  int RemoveStaleTemporaries() override;

 private:
  bool TryOpen();
  // Refuses a file of another user's in a folder that everyone may write to.
  void CheckOwner();
  void Fill(int handle, const AnsiString& path, std::string_view text) const;
  // Whether the name still names the locked inode.
  bool StillNamed() const;

  TPosixFileSystem& FFiles;
  AnsiString FFileName;
  AnsiString FTarget;
  std::optional<TFolderHandle> FFolder;  // the target's folder, reached by the walk
  AnsiString FBase;                      // the target's name in it
  int FHandle = -1;
  struct stat FInfo {};
  bool FCreated = false;   // the lock made the file
  bool FReplaced = false;  // a replacement took the path over
};

}  // namespace arbel
