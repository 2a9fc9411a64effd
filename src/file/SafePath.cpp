// The walk of a path to the file a write replaces (SafePath.h).
#include "file/SafePath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "file/FileMessages.h"

namespace arbel {

namespace {

// Links followed before giving up on a loop of symbolic links, as the system does.
constexpr int MaxSymbolicLinks = 40;

[[noreturn]] void WalkError(const AnsiString& path, std::string_view reason) {
  throw EFCreateError(Format(SFCreateErrorEx, {path, reason}));
}

[[noreturn]] void WalkError(const AnsiString& path, int error) {
  WalkError(path, std::strerror(error));
}

// A descriptor closed when it goes out of scope, unless handed on.
class TOwned {
 public:
  explicit TOwned(int handle) : FHandle(handle) {}
  ~TOwned() {
    if (FHandle >= 0) close(FHandle);
  }
  TOwned(const TOwned&) = delete;
  TOwned& operator=(const TOwned&) = delete;
  int Get() const { return FHandle; }
  int Release() { return std::exchange(FHandle, -1); }

 private:
  int FHandle;
};

bool EveryoneMayWrite(const struct stat& folder) { return (folder.st_mode & S_IWOTH) != 0; }

// The rules of SafePath.h for a link found in the folder.
void CheckLink(const TFolderHandle& folder, const AnsiString& link, const struct stat& info) {
  const struct stat& shared = folder.Info();
  if (!EveryoneMayWrite(shared) || info.st_uid == geteuid()) return;
  if ((shared.st_mode & S_ISVTX) != 0) {
    if (info.st_uid != shared.st_uid) WalkError(link, SLinkRefused);
  } else if (info.st_uid != 0) {
    WalkError(link, SLinkOfAnotherUser);
  }
}

// Puts the components of the path in front of those still to walk, in their order. Empty
// components and "." name the folder they stand in and are dropped; ".." is walked like a name.
void PushComponents(std::string_view path, std::deque<AnsiString>& pending) {
  std::vector<AnsiString> components;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    if (!component.empty() && component != ".") components.emplace_back(component);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  pending.insert(pending.begin(), components.begin(), components.end());
}

// The folder a walk starts from: the root for an absolute path, else the working folder.
TFolderHandle StartFolder(bool absolute) {
  const AnsiString path = absolute ? "/" : "";
  const int handle = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) WalkError(absolute ? "/" : ".", errno);
  return TFolderHandle(handle, path);
}

// The target of the link the descriptor (O_PATH, the link itself) stands for.
AnsiString ReadLink(int handle, off_t size, const AnsiString& link) {
  AnsiString target(static_cast<std::size_t>(size > 0 ? size : 255) + 1, '\0');
  for (;;) {
    const ssize_t length = readlinkat(handle, "", target.data(), target.size());
    if (length < 0) WalkError(link, errno);
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

TFolderHandle::TFolderHandle(int handle, AnsiString path)
    : FHandle(handle), FPath(std::move(path)) {
  if (fstat(FHandle, &FInfo) != 0) {
    const int error = errno;
    close(FHandle);
    FHandle = -1;
    WalkError(FPath.empty() ? AnsiString(".") : FPath, error);
  }
}

TFolderHandle::TFolderHandle(int handle, AnsiString path, const struct stat& info)
    : FHandle(handle), FPath(std::move(path)), FInfo(info) {}

TFolderHandle::~TFolderHandle() {
  if (FHandle >= 0) close(FHandle);
}

TFolderHandle::TFolderHandle(TFolderHandle&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)),
      FPath(std::move(other.FPath)),
      FInfo(other.FInfo) {}

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& other) noexcept {
  if (this != &other) {
    if (FHandle >= 0) close(FHandle);
    FHandle = std::exchange(other.FHandle, -1);
    FPath = std::move(other.FPath);
    FInfo = other.FInfo;
  }
  return *this;
}

AnsiString TFolderHandle::PathOf(std::string_view name) const {
  if (FPath.empty()) return AnsiString(name);
  return FPath == "/" ? "/" + AnsiString(name) : FPath + "/" + AnsiString(name);
}

bool TFolderHandle::Look(const AnsiString& name, struct stat& info) const {
  return fstatat(FHandle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Each component is opened as it is (O_PATH with O_NOFOLLOW: a link is opened as the link), so
// that the link whose owner is checked is the link whose target is read, and the folder entered
// is the folder that was looked at.
TWalkedPath WalkToFile(const AnsiString& path) {
  if (path.empty()) WalkError(path, ENOENT);
  std::deque<AnsiString> pending;
  PushComponents(path, pending);
  if (pending.empty()) WalkError(path, EISDIR);
  TFolderHandle folder = StartFolder(path.starts_with('/'));
  int links = 0;
  for (;;) {
    AnsiString name = std::move(pending.front());
    pending.pop_front();
    AnsiString shown = folder.PathOf(name);
    TOwned entry(openat(folder.Handle(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.Get() < 0) {
      if (errno == ENOENT && pending.empty()) {
        return {std::move(folder), std::move(name), std::move(shown)};
      }
      WalkError(shown, errno);
    }
    struct stat info {};
    if (fstat(entry.Get(), &info) != 0) WalkError(shown, errno);
    if (S_ISLNK(info.st_mode)) {
      CheckLink(folder, shown, info);
      if (++links > MaxSymbolicLinks) WalkError(path, ELOOP);
      const AnsiString target = ReadLink(entry.Get(), info.st_size, shown);
      if (target.starts_with('/')) folder = StartFolder(true);
      PushComponents(target, pending);
      if (pending.empty()) WalkError(shown, EISDIR);
      continue;
    }
    if (pending.empty()) return {std::move(folder), std::move(name), std::move(shown)};
    if (!S_ISDIR(info.st_mode)) WalkError(shown, ENOTDIR);
    folder = TFolderHandle(entry.Release(), std::move(shown), info);
  }
}

void CheckFileOwner(const TFolderHandle& folder, const AnsiString& file, const struct stat& info) {
  const struct stat& shared = folder.Info();
  if (!EveryoneMayWrite(shared) || info.st_uid == geteuid() || info.st_uid == shared.st_uid) return;
  WalkError(file, SFileOfAnotherUser);
}

}  // namespace arbel
