// Reading a whole file through one descriptor (FileRead.h).
#include "file/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "file/FileMessages.h"
#include "file/PosixFileSystem.h"

namespace arbel {

namespace {

// No more than this is asked of one read: the system moves at most about 2 GiB at a time.
constexpr std::size_t MaxRead = std::size_t{1} << 30;

[[noreturn]] void OpenError(const AnsiString& fileName, const char* reason) {
  throw EFOpenError(Format(SFOpenErrorEx, {fileName, reason}));
}

// Closes the descriptor however the reading ends.
class TDescriptor {
 public:
  explicit TDescriptor(int handle) : FHandle(handle) {}
  // Not retried on EINTR: on Linux the descriptor is released whatever close reports.
  ~TDescriptor() { ::close(FHandle); }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Handle() const { return FHandle; }

 private:
  int FHandle;
};

// Whether the error of open means that nothing is at the path (a link to nothing included, and
// a link that leads round in a circle, which no status of a file can be given for).
bool NothingThere(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

// Reads into the buffer, given room for one byte more than the file had: a read that does not
// fill it has met the end, so a file that keeps its size takes one read.
std::size_t ReadAll(const TDescriptor& file, const AnsiString& fileName, std::size_t expected,
                    TReadBuffer& room) {
  std::size_t capacity = expected + 1;
  char* buffer = room.Grow(capacity, 0);
  std::size_t size = 0;
  for (;;) {
    const ssize_t n = ::read(file.Handle(), buffer + size, std::min(capacity - size, MaxRead));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(Format(SFReadErrorEx, {fileName, std::strerror(errno)}));
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
    if (size == capacity) {
      capacity *= 2;
      buffer = room.Grow(capacity, size);
    } else if (size >= expected) {
      break;
    }
  }
  room.Grow(size, size);
  return size;
}

}  // namespace

// O_NONBLOCK: opening a FIFO waits for a writer otherwise; for a regular file it changes nothing.
TFileRead ReadWholeFile(const AnsiString& path, const AnsiString& shownName, TReadBuffer& buffer) {
  TFileRead read;
  if (path.empty()) return read;
  int handle;
  do {
    handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) {
    if (NothingThere(errno)) return read;
    OpenError(shownName, std::strerror(errno));
  }
  const TDescriptor file(handle);
  struct stat info {};
  if (::fstat(handle, &info) != 0) OpenError(shownName, std::strerror(errno));
  if (S_ISDIR(info.st_mode)) OpenError(shownName, std::strerror(EISDIR));
  if (!S_ISREG(info.st_mode)) OpenError(shownName, SNotARegularFile);
  read.Exists = true;
  read.Version = FileVersionOf(info);
  read.Size = ReadAll(file, shownName, static_cast<std::size_t>(info.st_size), buffer);
  return read;
}

}  // namespace arbel
