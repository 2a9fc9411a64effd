// The descriptor that tells a storage's host that its settings file may have changed: an epoll
// instance that holds an inotify instance watching the file's folder (and the folder of the file
// its symbolic link names, where it is one) and a timer for the stat poll of file systems that do
// not tell of changes. The host waits on the epoll descriptor alone, which stays the same while
// what is behind it changes: a folder that goes away and comes back, a link that comes to name
// another folder, a change from notification to polling.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "arbel/rtl/Types.h"
#include "file/FileSystem.h"

namespace arbel {

// Whether the folder the file's name lies in exists.
bool FolderOfFileExists(const AnsiString& fileName);

class TPosixFileWatch final : public TFileWatch {
 public:
  // Watches the folder of the file (it need not exist yet), with inotify when notifications is
  // set. EArbelvault when no epoll instance or timer can be made; inotify that cannot be had
  // gives the poll instead.
  TPosixFileWatch(const AnsiString& fileName, std::chrono::milliseconds pollInterval,
                  bool notifications);
  ~TPosixFileWatch() override;
  TPosixFileWatch(const TPosixFileWatch&) = delete;
  TPosixFileWatch& operator=(const TPosixFileWatch&) = delete;

  int Handle() const override { return FEpoll; }
  bool Polling() const override { return FPolling; }
  bool Refresh() override;

 private:
  struct TFolder {
    std::string Path;
    int Watch = -1;  // the inotify watch; -1 while there is none
  };
  void Drain();
  // The folders to watch: the file's, and its link target's.
  std::vector<std::string> FolderPaths() const;
  // Watches the folder when it is not watched yet; false when it cannot be watched.
  bool WatchFolder(TFolder& folder);
  void SetPolling(bool on);

  AnsiString FFileName;
  std::chrono::milliseconds FPollInterval;
  int FEpoll = -1;
  int FNotify = -1;  // -1 where inotify is not had
  int FTimer = -1;
  bool FPolling = false;
  std::vector<TFolder> FFolders;
};

}  // namespace arbel
