// The lock, the links, the temporary and the rename of a file replacement (FileReplace.h).
#include "file/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "file/FileMessages.h"
#include "file/FileRead.h"
#include "file/PosixFileSystem.h"

namespace arbel {

namespace {

constexpr mode_t NewFileMode = 0666;
// A temporary is private until it has the target's mode.
constexpr mode_t TemporaryMode = 0600;
// Rounds of following the links, opening and locking before giving up on a path that changes
// each time (other writers replace the file while this one waits: each round is one of them).
constexpr int MaxLockRounds = 1000;
// The pause between two tries of a taken lock grows to this. The lock is tried, not waited for in
// the kernel (the wait must be bounded), so a writer that has waited long would lose the lock to
// writers that have just begun to try if its pause grew much longer than one flush.
constexpr std::chrono::milliseconds LongestPause{2};
// Names of temporaries: "." + the start of the target's name + "." + random + ".tmp".
constexpr std::size_t RandomLength = 12;
constexpr std::string_view TemporarySuffix = ".tmp";
constexpr std::size_t NameMax = 255;
constexpr std::string_view RandomAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
// Tries of new random names when one is taken.
constexpr int MaxNameTries = 100;

[[noreturn]] void CreateError(const AnsiString& fileName, std::string_view reason) {
  throw EFCreateError(Format(SFCreateErrorEx, {fileName, reason}));
}

[[noreturn]] void CreateError(const AnsiString& fileName, int error) {
  CreateError(fileName, std::strerror(error));
}

// The process's file mode creation mask, read without changing it where the system tells it.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:"))
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The start of the target's name that temporaries carry: as much as leaves room for the rest of
// a temporary's name within NAME_MAX, cut before a UTF-8 continuation byte.
std::string_view TemporaryStem(std::string_view base) {
  const std::size_t room = NameMax - 2 - RandomLength - TemporarySuffix.size();
  if (base.size() <= room) return base;
  std::size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
  return base.substr(0, cut);
}

AnsiString RandomText() {
  unsigned char bytes[RandomLength];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno != EINTR) throw EFCreateError(std::strerror(errno));
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  AnsiString text;
  for (unsigned char byte : bytes) text.push_back(RandomAlphabet[byte % RandomAlphabet.size()]);
  return text;
}

AnsiString TemporaryName(std::string_view base) {
  return "." + AnsiString(TemporaryStem(base)) + "." + RandomText() + AnsiString(TemporarySuffix);
}

// Whether name is what TemporaryName makes for base.
bool IsTemporaryOf(std::string_view name, std::string_view base) {
  const std::string_view stem = TemporaryStem(base);
  const std::size_t length = 2 + stem.size() + RandomLength + TemporarySuffix.size();
  if (name.size() != length || name[0] != '.' || name.substr(1, stem.size()) != stem ||
      name[1 + stem.size()] != '.' || !name.ends_with(TemporarySuffix)) {
    return false;
  }
  const std::string_view random = name.substr(2 + stem.size(), RandomLength);
  return random.find_first_not_of(RandomAlphabet) == std::string_view::npos;
}

void CloseHandle(int& handle) noexcept {
  if (handle >= 0) close(handle);
  handle = -1;
}

// The outcome of waiting for the lock of an inode.
enum class TWait { Locked, Moved, TimedOut, Failed };

// Whether flock's error says that the file system keeps no locks: such a file is written
// without one (each replacement is still whole; nothing keeps two writers apart there).
bool LocksUnsupported(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

// Tries the lock until the deadline. While the lock is taken, the path may come to name another
// inode (its holder replaced the file): then the wait is for that one. Any other error of flock
// fails at once (errno tells it).
TWait WaitForLock(int handle, const std::function<bool()>& stillNamed,
                  std::chrono::steady_clock::time_point deadline) {
  std::chrono::microseconds pause{100};
  for (;;) {
    if (flock(handle, LOCK_EX | LOCK_NB) == 0) return TWait::Locked;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return LocksUnsupported(errno) ? TWait::Locked : TWait::Failed;
    if (!stillNamed()) return TWait::Moved;
    if (std::chrono::steady_clock::now() >= deadline) return TWait::TimedOut;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, LongestPause);
  }
}

void WriteAll(TPosixFileSystem& files, int handle, std::string_view text,
              const AnsiString& target) {
  while (!text.empty()) {
    const ssize_t n = files.Write(handle, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw EWriteError(Format(SFWriteErrorEx, {target, std::strerror(n < 0 ? errno : ENOSPC)}));
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void SyncFolder(int folder) {
  const int handle = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return;
  // The rename has happened; a folder that cannot be synced (some file systems refuse) does not
  // undo it, so the error is not reported.
  (void)fsync(handle);
  close(handle);
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The temporary of one replacement, locked by its writer from its creation. Removed when no
// rename took it over.
class TTemporary {
 public:
  TTemporary(TPosixFileSystem& files, const TFolderHandle& folder, std::string_view base,
             const AnsiString& target)
      : FFiles(files), FFolder(folder), FBase(base), FTarget(target), FName(TemporaryName(base)) {
    if (files.UnnamedTemporaries()) {
      FHandle = openat(folder.Handle(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, TemporaryMode);
    }
    FNamed = FHandle < 0;
    if (FNamed) CreateNamed();
    // A lock nobody can take tells a later writer that this temporary's writer is alive.
    (void)flock(FHandle, LOCK_EX | LOCK_NB);
  }
  ~TTemporary() {
    struct stat own {};
    struct stat named {};
    if (FNamed && !FRenamed && fstat(FHandle, &own) == 0 && FFolder.Look(FName, named) &&
        SameInode(own, named)) {
      unlinkat(FFolder.Handle(), FName.c_str(), 0);
    }
    CloseHandle(FHandle);
  }
  TTemporary(const TTemporary&) = delete;
  TTemporary& operator=(const TTemporary&) = delete;

  int Handle() const { return FHandle; }
  AnsiString Path() const { return FFolder.PathOf(FName); }

  // Gives an unnamed temporary its name. False when the system cannot link it in.
  bool GiveName() {
    if (FNamed) return true;
    const AnsiString self = "/proc/self/fd/" + std::to_string(FHandle);
    for (int i = 0; i < MaxNameTries; ++i) {
      // Through /proc, which any user may; else by the descriptor, which needs a privilege.
      bool linked =
          linkat(AT_FDCWD, self.c_str(), FFolder.Handle(), FName.c_str(), AT_SYMLINK_FOLLOW) == 0;
      if (!linked && errno != EEXIST) {
        linked = linkat(FHandle, "", FFolder.Handle(), FName.c_str(), AT_EMPTY_PATH) == 0;
      }
      if (linked) {
        FNamed = true;
        return true;
      }
      if (errno != EEXIST) return false;
      FName = TemporaryName(FBase);
    }
    return false;
  }

  // Renames the temporary over the target, after checking that its name is still the
  // temporary's; checks afterwards that the target is the temporary.
  void RenameOver() {
    struct stat own {};
    struct stat named {};
    if (fstat(FHandle, &own) != 0) CreateError(FTarget, errno);
    if (!FFolder.Look(FName, named) || !SameInode(own, named))
      CreateError(FTarget, STemporaryReplaced);
    FFiles.Reached(TReplaceStep::Checked, Path());
    if (renameat(FFolder.Handle(), FName.c_str(), FFolder.Handle(), FBase.c_str()) != 0) {
      CreateError(FTarget, errno);
    }
    FRenamed = true;
    if (!FFolder.Look(FBase, named) || !SameInode(own, named))
      CreateError(FTarget, STemporaryReplaced);
  }

 private:
  void CreateNamed() {
    for (int i = 0; i < MaxNameTries; ++i) {
      FHandle = openat(FFolder.Handle(), FName.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, TemporaryMode);
      if (FHandle >= 0) return;
      if (errno != EEXIST) CreateError(FTarget, errno);
      FName = TemporaryName(FBase);
    }
    CreateError(FTarget, EEXIST);
  }

  TPosixFileSystem& FFiles;
  const TFolderHandle& FFolder;
  AnsiString FBase;
  AnsiString FTarget;
  AnsiString FName;
  int FHandle = -1;
  bool FNamed = false;
  bool FRenamed = false;
};

// Removes the temporary of that name when its lock can be taken: then no live writer holds it,
// and its writer died before the rename.
bool RemoveIfStale(const TFolderHandle& folder, const AnsiString& name) {
  int handle = openat(folder.Handle(), name.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) return false;
  struct stat own {};
  struct stat named {};
  const bool stale = fstat(handle, &own) == 0 && S_ISREG(own.st_mode) &&
                     flock(handle, LOCK_EX | LOCK_NB) == 0 && folder.Look(name, named) &&
                     SameInode(own, named) && unlinkat(folder.Handle(), name.c_str(), 0) == 0;
  CloseHandle(handle);
  return stale;
}

// The old file's owner and group where the process may give them (root may); otherwise its group
// alone, where the writer belongs to it, so that the others of a shared group keep their access
// to a file that is now the writer's.
void KeepOwner(int handle, const struct stat& old) {
  if (fchown(handle, old.st_uid, old.st_gid) == 0) return;
  (void)!fchown(handle, static_cast<uid_t>(-1), old.st_gid);
}

// Attributes that vouch for the old file's content or metadata (the integrity subsystem's hash
// and signature): copied to a file of other content, they would make it fail its appraisal.
bool DescribesTheOldContent(std::string_view name) {
  return name == "security.ima" || name == "security.evm";
}

// Copies the extended attributes of one file to another, the access control list among them
// (system.posix_acl_access). Those the process may not read or set (trusted and security
// attributes without the privilege, names the file system does not keep) are left: they do not
// fail a flush.
void CopyAttributes(int from, int to) {
  std::string names;
  for (;;) {
    const ssize_t size = flistxattr(from, nullptr, 0);
    if (size <= 0) return;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t listed = flistxattr(from, names.data(), names.size());
    if (listed >= 0) {
      names.resize(static_cast<std::size_t>(listed));
      break;
    }
    if (errno != ERANGE) return;
  }
  std::string value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    at += std::strlen(name) + 1;
    if (DescribesTheOldContent(name)) continue;
    const ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) continue;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = fgetxattr(from, name, value.data(), value.size());
    if (got >= 0) (void)fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
  }
}

// Sets the modification time from the precise clock (the system's own stamp ticks coarsely).
void StampTime(int handle) {
  timespec times[2] = {{0, UTIME_OMIT}, {}};
  clock_gettime(CLOCK_REALTIME, &times[1]);
  (void)futimens(handle, times);
}

}  // namespace

// Each round walks the path again: a writer that waited may find the file replaced, or a link at
// its name changed.
TPosixFileLock::TPosixFileLock(TPosixFileSystem& files, const AnsiString& fileName,
                               std::chrono::milliseconds wait)
    : FFiles(files), FFileName(fileName) {
  // The system would end the name at the zero byte and replace another file.
  if (fileName.find('\0') != AnsiString::npos) CreateError(fileName, SZeroByteInName);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (int round = 0; round < MaxLockRounds; ++round) {
    TWalkedPath walked = WalkToFile(fileName);
    FFolder.emplace(std::move(walked.Folder));
    FBase = std::move(walked.Name);
    FTarget = std::move(walked.Target);
    if (!TryOpen()) continue;
    const TWait waited = WaitForLock(
        FHandle, [this] { return StillNamed(); }, deadline);
    const int error = errno;
    if (waited == TWait::Locked && StillNamed()) {
      (void)fstat(FHandle, &FInfo);  // the file as it is now that it is locked
      CheckOwner();
      return;
    }
    CloseHandle(FHandle);
    if (waited == TWait::TimedOut) {
      throw EFCreateError(Format(SFileLocked, {FTarget, static_cast<std::int64_t>(wait.count())}));
    }
    if (waited == TWait::Failed) {
      throw EFCreateError(Format(SFileLockFailed, {FTarget, std::strerror(error)}));
    }
  }
  CreateError(FTarget, SFileKeptChanging);
}

TPosixFileLock::~TPosixFileLock() {
  if (FCreated && !FReplaced && StillNamed()) unlinkat(FFolder->Handle(), FBase.c_str(), 0);
  CloseHandle(FHandle);
}

// Opens the target for writing, or creates it empty; false when the path changed meanwhile (a
// link appeared, or another writer created the file first).
bool TPosixFileLock::TryOpen() {
  FCreated = false;
  const int folder = FFolder->Handle();
  struct stat seen {};
  if (FFolder->Look(FBase, seen)) {
    if (S_ISLNK(seen.st_mode)) return false;
    if (!S_ISREG(seen.st_mode)) CreateError(FTarget, SNotARegularFile);
  }
  constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const char* name = FBase.c_str();
  FHandle = openat(folder, name, O_RDWR | Flags);
  // A file the writer may write but not read is replaced all the same.
  if (FHandle < 0 && errno == EACCES) FHandle = openat(folder, name, O_WRONLY | Flags);
  if (FHandle < 0 && errno == ENOENT) {
    FHandle = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | Flags, NewFileMode);
    if (FHandle < 0 && errno == EEXIST) return false;
    FCreated = FHandle >= 0;
  }
  if (FHandle < 0) {
    if (errno == ELOOP) return false;
    CreateError(FTarget, errno);
  }
  if (fstat(FHandle, &FInfo) != 0 || !S_ISREG(FInfo.st_mode)) {
    CloseHandle(FHandle);
    CreateError(FTarget, SNotARegularFile);
  }
  return true;
}

// Looked at once the lock is held, on the file as it is then.
void TPosixFileLock::CheckOwner() {
  if (FCreated) return;
  try {
    CheckFileOwner(*FFolder, FTarget, FInfo);
  } catch (...) {
    CloseHandle(FHandle);
    throw;
  }
}

bool TPosixFileLock::StillNamed() const {
  struct stat named {};
  return FFolder->Look(FBase, named) && SameInode(named, FInfo);
}

TFileVersion TPosixFileLock::Version() const {
  struct stat info {};
  if (FCreated || fstat(FHandle, &info) != 0) return {};
  return FileVersionOf(info);
}

TFileRead TPosixFileLock::Read(TReadBuffer& buffer) const {
  return ReadWholeFile(ContentPath(), FFileName, buffer);
}

AnsiString TPosixFileLock::ContentPath() const {
  AnsiString path = "/proc/self/fd/" + std::to_string(FHandle);
  struct stat named {};
  if (stat(path.c_str(), &named) == 0 && SameInode(named, FInfo)) return path;
  return FTarget;
}

// Writes the text into the temporary and gives it the target's owner, attributes and mode,
// through its descriptor, then forces it to the disk. The owner goes first: changing it clears
// the setuid and setgid bits and a file capability, which the attributes and the mode then set.
void TPosixFileLock::Fill(int handle, const AnsiString& path, std::string_view text) const {
  const mode_t mode = FCreated ? NewFileMode & ~CurrentUmask() : FInfo.st_mode & 07777;
  WriteAll(FFiles, handle, text, FTarget);
  FFiles.Reached(TReplaceStep::Written, path);
  if (!FCreated) {
    KeepOwner(handle, FInfo);
    CopyAttributes(FHandle, handle);
  }
  FFiles.Reached(TReplaceStep::Owned, path);
  if (fchmod(handle, mode) != 0) CreateError(FTarget, errno);
  FFiles.Reached(TReplaceStep::ModeSet, path);
  StampTime(handle);
  if (fsync(handle) != 0) {
    throw EWriteError(Format(SFWriteErrorEx, {FTarget, std::strerror(errno)}));
  }
  FFiles.Reached(TReplaceStep::Synced, path);
}

TFileVersion TPosixFileLock::Replace(std::string_view text) {
  const TFolderHandle& folder = *FFolder;
  for (;;) {
    TTemporary temporary(FFiles, folder, FBase, FTarget);
    FFiles.Reached(TReplaceStep::Created, temporary.Path());
    Fill(temporary.Handle(), temporary.Path(), text);
    if (!temporary.GiveName()) {
      // The system made an unnamed temporary but cannot link it in (no /proc, and no privilege
      // for linking a descriptor).
      FFiles.UnnamedTemporariesFailed();
      continue;
    }
    FFiles.Reached(TReplaceStep::Named, temporary.Path());
    temporary.RenameOver();
    FReplaced = true;
    SyncFolder(folder.Handle());
    struct stat written {};
    if (fstat(temporary.Handle(), &written) != 0) return {};
    return FileVersionOf(written);
  }
}

int TPosixFileLock::RemoveStaleTemporaries() {
  const TFolderHandle& folder = *FFolder;
  const int listing = openat(folder.Handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return 0;
  DIR* entries = fdopendir(listing);
  if (!entries) {
    close(listing);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = readdir(entries)) {
    if (!IsTemporaryOf(entry->d_name, FBase)) continue;
    removed += RemoveIfStale(folder, entry->d_name);
  }
  closedir(entries);
  return removed;
}

}  // namespace arbel
