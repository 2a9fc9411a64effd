// The watch descriptor of a settings file (FileWatch.h).
#include "file/FileWatch.h"

#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "file/FileMessages.h"

namespace arbel {

namespace {

// What makes a folder's watch readable: a file of the folder written and closed, renamed in or
// out, or deleted (a flush's rename, an editor's replacement, a write in place, a removal), and
// the folder itself going.
constexpr std::uint32_t FolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                       IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose other clients' changes inotify never sees: their folders are polled.
constexpr unsigned long RemoteFileSystems[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE
    0x01021997,  // 9P
    0x00C36400,  // Ceph
    0x5346414F,  // AFS
    0x73757245,  // Coda
};

[[noreturn]] void RaiseSystemError(const AnsiString& fileName) {
  throw EArbelvault(Format(SWatchError, {fileName, std::strerror(errno)}));
}

void Close(int& handle) noexcept {
  if (handle >= 0) close(handle);
  handle = -1;
}

std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

bool IsRemote(const std::string& folder) {
  struct statfs info {};
  if (statfs(folder.c_str(), &info) != 0) return false;
  const auto type = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFUL;
  return std::find(std::begin(RemoteFileSystems), std::end(RemoteFileSystems), type) !=
         std::end(RemoteFileSystems);
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder of the file a symbolic link names; empty when the name is no link or its target's
// folder cannot be found. A link whose target does not exist yet is followed one step.
std::string TargetFolder(const AnsiString& fileName) {
  struct stat info {};
  if (lstat(fileName.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {};
  char resolved[PATH_MAX];
  if (realpath(fileName.c_str(), resolved)) return FolderOf(resolved);
  char target[PATH_MAX];
  const ssize_t length = readlink(fileName.c_str(), target, sizeof target - 1);
  if (length <= 0) return {};
  std::string next(target, static_cast<std::size_t>(length));
  if (!next.starts_with('/')) next = FolderOf(fileName) + "/" + next;
  if (!realpath(FolderOf(next).c_str(), resolved)) return {};
  return resolved;
}

}  // namespace

bool FolderOfFileExists(const AnsiString& fileName) { return IsFolder(FolderOf(fileName)); }

TPosixFileWatch::TPosixFileWatch(const AnsiString& fileName, std::chrono::milliseconds pollInterval,
                                 bool notifications)
    : FFileName(fileName), FPollInterval(pollInterval) {
  try {
    FEpoll = epoll_create1(EPOLL_CLOEXEC);
    if (FEpoll < 0) RaiseSystemError(FFileName);
    FTimer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (FTimer < 0) RaiseSystemError(FFileName);
    epoll_event timer{};
    timer.events = EPOLLIN;
    if (epoll_ctl(FEpoll, EPOLL_CTL_ADD, FTimer, &timer) != 0) RaiseSystemError(FFileName);
    if (notifications) {
      FNotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      epoll_event notify{};
      notify.events = EPOLLIN;
      if (FNotify >= 0 && epoll_ctl(FEpoll, EPOLL_CTL_ADD, FNotify, &notify) != 0) Close(FNotify);
    }
    Refresh();
  } catch (...) {
    Close(FNotify);
    Close(FTimer);
    Close(FEpoll);
    throw;
  }
}

TPosixFileWatch::~TPosixFileWatch() {
  Close(FNotify);
  Close(FTimer);
  Close(FEpoll);
}

// The events themselves are not looked at: whatever they say, the storage compares the file's
// version, and a folder's watch is checked against the folder's inode.
void TPosixFileWatch::Drain() {
  alignas(inotify_event) char events[4096];
  while (FNotify >= 0) {
    const ssize_t n = read(FNotify, events, sizeof events);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  std::uint64_t ticks = 0;
  while (read(FTimer, &ticks, sizeof ticks) < 0 && errno == EINTR) {
  }
}

std::vector<std::string> TPosixFileWatch::FolderPaths() const {
  std::vector<std::string> paths{FolderOf(FFileName)};
  std::string target = TargetFolder(FFileName);
  if (!target.empty()) paths.push_back(std::move(target));
  return paths;
}

// inotify gives a folder's inode that is already watched its watch again, so the link's folder
// and its target's may be one.
bool TPosixFileWatch::WatchFolder(TFolder& folder) {
  if (FNotify < 0) return false;
  folder.Watch = inotify_add_watch(FNotify, folder.Path.c_str(), FolderEvents);
  return folder.Watch >= 0;
}

bool TPosixFileWatch::Refresh() {
  Drain();
  const std::vector<std::string> paths = FolderPaths();
  std::vector<TFolder> folders;
  bool poll = false;
  for (const std::string& path : paths) {
    TFolder& folder = folders.emplace_back(TFolder{path, -1});
    // Watching again costs one call and follows a folder that was made again or renamed: a
    // watch on an inode no longer at the path would never wake.
    poll |= !IsFolder(path) || !WatchFolder(folder) || IsRemote(path);
  }
  // The watches of folders no longer watched (a link that names another folder now) are
  // dropped; one still among the new ones keeps its number.
  for (const TFolder& old : FFolders) {
    const bool kept = std::any_of(folders.begin(), folders.end(),
                                  [&](const TFolder& now) { return now.Watch == old.Watch; });
    if (old.Watch >= 0 && !kept) inotify_rm_watch(FNotify, old.Watch);
  }
  FFolders = std::move(folders);
  SetPolling(poll);
  return IsFolder(paths.front());
}

void TPosixFileWatch::SetPolling(bool on) {
  if (on == FPolling) return;
  itimerspec period{};
  if (on) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(FPollInterval).count();
    period.it_interval = {static_cast<time_t>(ns / 1'000'000'000),
                          static_cast<long>(ns % 1'000'000'000)};
    period.it_value = period.it_interval;
  }
  if (timerfd_settime(FTimer, 0, &period, nullptr) == 0) FPolling = on;
}

}  // namespace arbel
