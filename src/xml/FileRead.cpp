// Reading a whole file through one descriptor (FileRead.h).
#include "xml/FileRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLArena.h"
#include "xml/XMLConsts.h"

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

// Reads into the arena's file buffer, which has room for one byte more than the file had: a
// read that does not fill it has met the end, so a file that keeps its size takes one read.
std::size_t ReadAll(const TDescriptor& file, const AnsiString& fileName, std::size_t expected,
                    TXMLArena& arena) {
  std::size_t capacity = expected + 1;
  char* buffer = arena.FileBuffer(capacity, 0);
  std::size_t size = 0;
  for (;;) {
    const ssize_t n = ::read(file.Handle(), buffer + size, std::min(capacity - size, MaxRead));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(Format(SFReadErrorEx, {fileName, std::strerror(errno)}));
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
    if (size == capacity) {
      capacity *= 2;
      buffer = arena.FileBuffer(capacity, size);
    } else if (size >= expected) {
      break;
    }
  }
  arena.FileBuffer(size, size);
  return size;
}

}  // namespace

// O_NONBLOCK: opening a FIFO waits for a writer otherwise; for a regular file it changes nothing.
TFileRead ReadWholeFile(const AnsiString& fileName, TXMLArena& arena) {
  TFileRead read;
  if (fileName.empty()) return read;
  int handle;
  do {
    handle = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) {
    if (NothingThere(errno)) return read;
    OpenError(fileName, std::strerror(errno));
  }
  const TDescriptor file(handle);
  if (::fstat(handle, &read.Info) != 0) OpenError(fileName, std::strerror(errno));
  if (S_ISDIR(read.Info.st_mode)) OpenError(fileName, std::strerror(EISDIR));
  if (!S_ISREG(read.Info.st_mode)) OpenError(fileName, SNotARegularFile);
  read.Exists = true;
  const auto size = static_cast<std::size_t>(read.Info.st_size);
  arena.Expect(size);
  read.Size = ReadAll(file, fileName, size, arena);
  return read;
}

}  // namespace arbel
