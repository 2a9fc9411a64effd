// The walk of a path to the file that a write replaces, one component at a time, each relative to
// the folder before it, with the links followed as the kernel would follow them for an open but
// under the rules that keep another user from redirecting the write. The walk ends at a folder
// held open by its descriptor, so that everything the write does afterwards names its files
// relative to that folder, whatever the path comes to name meanwhile.
//
// The rules, for a writer whose effective user is W, in a folder F that everyone may write to:
// - F sticky: a link is followed only when it belongs to W or to F's owner (the kernel's
//   fs.protected_symlinks, here for every component, whether or not the system turns it on);
// - F not sticky: a link is followed only when it belongs to W or to root, since anyone may put
//   a link of their own there;
// - sticky or not: the file itself is written only when it belongs to W or to F's owner (as the
//   kernel's fs.protected_regular has it for sticky folders).
// Folders that only their owner or a group may write to are trusted as they are.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string_view>

#include "arbel/rtl/Types.h"

namespace arbel {

// A folder held open by its descriptor (O_PATH), with the text of the path that reached it, for
// messages, and what the folder was when it was opened.
class TFolderHandle {
 public:
  // Takes over the descriptor; EFCreateError naming path when it cannot be looked at.
  TFolderHandle(int handle, AnsiString path);
  // The same for a descriptor already looked at.
  TFolderHandle(int handle, AnsiString path, const struct stat& info);
  ~TFolderHandle();
  TFolderHandle(TFolderHandle&& other) noexcept;
  TFolderHandle& operator=(TFolderHandle&& other) noexcept;

  int Handle() const { return FHandle; }
  const AnsiString& Path() const { return FPath; }
  const struct stat& Info() const { return FInfo; }
  // The text of the path of an entry of the folder.
  AnsiString PathOf(std::string_view name) const;
  // The inode the name stands for, links not followed; false when there is none.
  bool Look(const AnsiString& name, struct stat& info) const;

 private:
  int FHandle = -1;
  AnsiString FPath;
  struct stat FInfo {};
};

// Where a path leads: the folder that holds the file, the file's name in it (the file need not
// exist), and the text of the whole path with its links followed.
struct TWalkedPath {
  TFolderHandle Folder;
  AnsiString Name;
  AnsiString Target;
};

// Walks the path under the rules above. EFCreateError naming the component when a folder of the
// path cannot be searched or is no folder, a link is refused (the message says why), there are
// more than 40 links, or the path ends in a folder.
TWalkedPath WalkToFile(const AnsiString& path);

// Refuses (EFCreateError naming the file) a file of another user's in a folder that everyone may
// write to, as above.
void CheckFileOwner(const TFolderHandle& folder, const AnsiString& file, const struct stat& info);

}  // namespace arbel
