// The C library's file functions replaced by ones that count the calls about the watched file
// (FileCalls.h) and then call the library's own, found with dlsym(RTLD_NEXT). Every name under
// which the C library and the C++ library call them is replaced: the plain and the 64-bit ones.
#include "FileCalls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdarg>
#include <cstring>

namespace arbel::test::syscalls {

namespace {

// Counts file calls by standing in for the C library's functions and passing each call on
// unchanged. A TFileCallCount sets the watched path and clears the state that the replacements
// share: the flag, the path, the counters and the descriptor slots. Calls that name a path are
// matched by its text. An open that succeeds also puts its descriptor in a slot, so that later
// calls giving only a number can be matched until close frees the slot. The state is global and
// has no lock, so one count runs at a time.
bool Watching = false;
// The last byte is never written and stays zero, so even a path cut to 4095 bytes is terminated.
char WatchedPath[4096];
TFileCalls Counted;
std::array<int, 16> Descriptors;  // opened on the watched path, -1 where free

// Compares the text exactly: another spelling of the same file, such as a relative path, does not
// match.
bool IsWatched(const char* path) { return Watching && path && std::strcmp(path, WatchedPath) == 0; }

// The flag is tested first because the slots hold zeros, not -1, until the first count begins, and
// would match descriptor 0. Negative handles are refused because -1 marks a free slot: a call on
// the result of a failed open would otherwise match one.
bool OnWatched(int handle) {
  if (!Watching || handle < 0) return false;
  for (int d : Descriptors) {
    if (d == handle) return true;
  }
  return false;
}

// A failed open is counted but takes no slot, so a missing file gives Opens 1 and nothing else.
// With all 16 slots taken, an open is still counted, but its descriptor is not followed.
void NoteOpen(const char* path, int handle) {
  if (!IsWatched(path)) return;
  ++Counted.Opens;
  if (handle < 0) return;
  for (int& d : Descriptors) {
    if (d == -1) {
      d = handle;
      return;
    }
  }
}

// Frees the slot as well as counting, since the system reuses descriptor numbers and the next file
// given this one must not be counted.
void NoteClose(int handle) {
  if (!OnWatched(handle)) return;
  ++Counted.Closes;
  for (int& d : Descriptors) {
    if (d == handle) d = -1;
  }
}

// RTLD_NEXT looks only in the objects loaded after this one. A plain lookup could find the
// replacement itself, which would then call itself without end.
template <typename TFunction>
TFunction Real(const char* name) {
  return reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, name));
}

// The mode argument of open, present when the flags create a file.
mode_t ModeOf(int flags, va_list arguments) {
  // Reading an argument the caller did not pass is undefined, so it is fetched only for flags that
  // require it. O_TMPFILE contains the bit of O_DIRECTORY, so all its bits are compared; a simple
  // test would take opening a folder for creating a file.
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

TFileCallCount::TFileCallCount(const std::string& path) {
  std::strncpy(WatchedPath, path.c_str(), sizeof WatchedPath - 1);
  Counted = {};
  Descriptors.fill(-1);
  // Set last, so nothing is counted before the path, counters and slots are ready.
  Watching = true;
}

TFileCallCount::~TFileCallCount() { Watching = false; }

// Returns a copy, which later calls do not change.
TFileCalls TFileCallCount::Calls() const { return Counted; }

}  // namespace arbel::test::syscalls

using namespace arbel::test::syscalls;

// NOLINTBEGIN: the C library's own names and signatures. They are seen by the shared libraries
// too, whatever the visibility the program is built with.
#define ARBEL_REPLACED extern "C" __attribute__((visibility("default")))
// The name serves both as the function defined and, through #name, as the text looked up, so
// open64 forwards to open64. The lookup runs once, at the first call. The mode is passed on even
// when it is 0, as open ignores it unless a file is created. Noting comes after the real call
// because it needs the descriptor.
#define ARBEL_OPEN(name)                                                  \
  ARBEL_REPLACED int name(const char* path, int flags, ...) {             \
    va_list arguments;                                                    \
    va_start(arguments, flags);                                           \
    const mode_t mode = ModeOf(flags, arguments);                         \
    va_end(arguments);                                                    \
    static const auto real = Real<int (*)(const char*, int, ...)>(#name); \
    const int handle = real(path, flags, mode);                           \
    NoteOpen(path, handle);                                               \
    return handle;                                                        \
  }
ARBEL_OPEN(open)
ARBEL_OPEN(open64)

#define ARBEL_OPENAT(name)                                                     \
  ARBEL_REPLACED int name(int folder, const char* path, int flags, ...) {      \
    va_list arguments;                                                         \
    va_start(arguments, flags);                                                \
    const mode_t mode = ModeOf(flags, arguments);                              \
    va_end(arguments);                                                         \
    static const auto real = Real<int (*)(int, const char*, int, ...)>(#name); \
    const int handle = real(folder, path, flags, mode);                        \
    NoteOpen(path, handle);                                                    \
    return handle;                                                             \
  }
ARBEL_OPENAT(openat)
ARBEL_OPENAT(openat64)

#define ARBEL_PATH_STATUS(name, Status)                                  \
  ARBEL_REPLACED int name(const char* path, Status* status) noexcept {   \
    static const auto real = Real<int (*)(const char*, Status*)>(#name); \
    if (IsWatched(path)) ++Counted.PathStatuses;                         \
    return real(path, status);                                           \
  }
ARBEL_PATH_STATUS(stat, struct stat)
ARBEL_PATH_STATUS(stat64, struct stat64)
ARBEL_PATH_STATUS(lstat, struct stat)
ARBEL_PATH_STATUS(lstat64, struct stat64)

#define ARBEL_AT_STATUS(name, Status)                                                         \
  ARBEL_REPLACED int name(int folder, const char* path, Status* status, int flags) noexcept { \
    static const auto real = Real<int (*)(int, const char*, Status*, int)>(#name);            \
    if (IsWatched(path)) ++Counted.PathStatuses;                                              \
    if ((flags & AT_EMPTY_PATH) && !*path && OnWatched(folder)) ++Counted.Statuses;           \
    return real(folder, path, status, flags);                                                 \
  }
ARBEL_AT_STATUS(fstatat, struct stat)
ARBEL_AT_STATUS(fstatat64, struct stat64)

ARBEL_REPLACED int statx(int folder, const char* path, int flags, unsigned mask,
                         struct statx* status) noexcept {
  static const auto real = Real<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
  if (IsWatched(path)) ++Counted.PathStatuses;
  // With AT_EMPTY_PATH and an empty path the call asks about the descriptor itself, as fstat does.
  // If descriptor 5 is in a slot, statx(5, "", AT_EMPTY_PATH, ...) adds one to Statuses.
  if ((flags & AT_EMPTY_PATH) && !*path && OnWatched(folder)) ++Counted.Statuses;
  return real(folder, path, flags, mask, status);
}

ARBEL_REPLACED int access(const char* path, int mode) noexcept {
  static const auto real = Real<int (*)(const char*, int)>("access");
  if (IsWatched(path)) ++Counted.PathStatuses;
  return real(path, mode);
}

ARBEL_REPLACED ssize_t readlink(const char* path, char* buffer, size_t size) noexcept {
  static const auto real = Real<ssize_t (*)(const char*, char*, size_t)>("readlink");
  // The one replacement that adds to Other.
  if (IsWatched(path)) ++Counted.Other;
  return real(path, buffer, size);
}

#define ARBEL_DESCRIPTOR_STATUS(name, Status)                    \
  ARBEL_REPLACED int name(int handle, Status* status) noexcept { \
    static const auto real = Real<int (*)(int, Status*)>(#name); \
    if (OnWatched(handle)) ++Counted.Statuses;                   \
    return real(handle, status);                                 \
  }
ARBEL_DESCRIPTOR_STATUS(fstat, struct stat)
ARBEL_DESCRIPTOR_STATUS(fstat64, struct stat64)

ARBEL_REPLACED ssize_t read(int handle, void* buffer, size_t size) {
  static const auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
  // Counts calls, not bytes: a reader that fetches everything and then calls again to see the end
  // counts 2.
  if (OnWatched(handle)) ++Counted.Reads;
  return real(handle, buffer, size);
}

#define ARBEL_PREAD(name)                                                            \
  ARBEL_REPLACED ssize_t name(int handle, void* buffer, size_t size, off_t offset) { \
    static const auto real = Real<ssize_t (*)(int, void*, size_t, off_t)>(#name);    \
    if (OnWatched(handle)) ++Counted.Reads;                                          \
    return real(handle, buffer, size, offset);                                       \
  }
ARBEL_PREAD(pread)
ARBEL_PREAD(pread64)

#define ARBEL_SEEK(name)                                                     \
  ARBEL_REPLACED off_t name(int handle, off_t offset, int whence) noexcept { \
    static const auto real = Real<off_t (*)(int, off_t, int)>(#name);        \
    if (OnWatched(handle)) ++Counted.Seeks;                                  \
    return real(handle, offset, whence);                                     \
  }
ARBEL_SEEK(lseek)
ARBEL_SEEK(lseek64)

ARBEL_REPLACED int close(int handle) {
  static const auto real = Real<int (*)(int)>("close");
  // Noted before the real close, because afterwards the number may already belong to another open.
  NoteClose(handle);
  return real(handle);
}
// NOLINTEND
