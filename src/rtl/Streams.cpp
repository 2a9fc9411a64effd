// Streams: the abstract TStream with its exact-count helpers, the growable TMemoryStream, and
// TFileStream on a POSIX file descriptor.
//
// TFileStream moves every byte it is asked for: reads and writes loop over short transfers and
// interrupted calls, so a short result means the end of the file, and a failing call raises
// EReadError or EWriteError with the system's reason. Descriptors are opened close-on-exec.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

#include "ObjectMessages.h"
#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

// Moves bytes between caller buffers and either memory or a file, behind one Read, Write and Seek
// interface. TStream builds Size, ReadBuffer, WriteBuffer and CopyFrom on those three operations,
// so they work for each kind of stream. Reads and writes start at the current position and advance
// it; TMemoryStream keeps it in FPosition, TFileStream leaves it to the descriptor. Loading and
// saving a memory stream go through the other stream's ReadBuffer and WriteBuffer, so an
// incomplete transfer raises.
ARBEL_DEFINE_CLASS_INFO(TStream, TObject)
ARBEL_DEFINE_CLASS_INFO(TMemoryStream, TStream)
ARBEL_DEFINE_CLASS_INFO(TFileStream, TStream)

namespace {

// Chunk of one read or write call, and of the copy buffer: large transfers go in pieces.
constexpr std::int64_t MaxTransfer = std::int64_t{1} << 30;
constexpr std::size_t CopyBufferSize = std::size_t{64} * 1024;

// The system's text for an errno value (thread-safe, unlike strerror).
AnsiString ErrnoText(int error) {
  char buffer[256];
  // Relies on the GNU strerror_r, which returns the text and may leave buffer unused; the POSIX
  // variant returns an int.
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace

// --- TStream ---

TStream::~TStream() = default;

// Finds the size by seeking to the end and back, so it needs a seekable stream. Both streams below
// override it with a look-up that leaves the position alone.
std::int64_t TStream::Size() {
  const std::int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) { throw EStreamError(objmsg::SetSizeNotSupported); }

// Repeats Read until count bytes have arrived, so a stream may deliver them in pieces. If it runs
// dry first, EReadError is raised with the buffer partly filled and the position already advanced.
// A count of 0 succeeds; a negative one raises.
void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t n = Read(bytes + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  if (count < 0 || done != count) throw EReadError(objmsg::ReadError);
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t n = Write(bytes + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  if (count < 0 || done != count) throw EWriteError(objmsg::WriteError);
}

// With a positive count, copying starts at the source's current position; zero or less means the
// whole source from its beginning. 150000 bytes go as 65536, 65536 and 18928. If the source ends
// early, EReadError is raised after the earlier pieces have been written.
std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  if (count <= 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min<std::int64_t>(count, CopyBufferSize)));
  for (std::int64_t left = count; left > 0;) {
    const std::int64_t n = std::min<std::int64_t>(left, CopyBufferSize);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// --- TMemoryStream ---

TMemoryStream::TMemoryStream() = default;
TMemoryStream::~TMemoryStream() = default;

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  const auto size = static_cast<std::int64_t>(FData.size());
  // Seek allows a position beyond the end; reading there gives 0 bytes, and size - FPosition below
  // stays positive.
  if (count <= 0 || FPosition >= size) return 0;
  const std::int64_t n = std::min(count, size - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  // Compares with the room left instead of adding first, because a signed overflow is undefined.
  if (count > std::numeric_limits<std::int64_t>::max() - FPosition) {
    throw EOutOfMemory(objmsg::MemoryStreamTooLarge);
  }
  const std::int64_t end = FPosition + count;
  if (end > static_cast<std::int64_t>(FData.size())) {
    // std::less orders pointers into unrelated memory too, where a plain < has no specified
    // result.
    const std::less<const std::uint8_t*> before;
    const bool ownBytes = !FData.empty() && !before(bytes, FData.data()) &&
                          before(bytes, FData.data() + FData.size());
    if (ownBytes && static_cast<std::uint64_t>(end) > FData.capacity()) {
      // Growing moves the vector, and with it the bytes to be written: copy them first.
      const std::vector<std::uint8_t> copy(bytes, bytes + count);
      // The copy lies outside FData, so the nested call cannot take this branch again.
      return Write(copy.data(), count);
    }
    // Bytes between the old end and the position become zero: with size 4 and position 10, writing
    // 2 bytes gives size 12 and zeros at 4 to 9.
    TMemoryStream::SetSize(end);
  }
  // Source and target may overlap when a stream writes its own bytes, which memcpy does not allow.
  std::memmove(FData.data() + FPosition, bytes, static_cast<std::size_t>(count));
  FPosition = end;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = FPosition;
  if (origin == TSeekOrigin::soEnd) base = static_cast<std::int64_t>(FData.size());
  // The base is not negative, so a negative offset cannot overflow the sum and only positive ones
  // need the test.
  const bool overflows =
      offset > 0 ? base > std::numeric_limits<std::int64_t>::max() - offset : false;
  // At size 10, soEnd with -3 gives 7, and -11 raises. A position beyond the end is accepted and
  // leaves the size unchanged until a Write.
  if (overflows || base + offset < 0) throw EStreamError(objmsg::InvalidPosition);
  FPosition = base + offset;
  return FPosition;
}

std::int64_t TMemoryStream::Size() { return static_cast<std::int64_t>(FData.size()); }

void TMemoryStream::SetSize(std::int64_t newSize) {
  if (newSize < 0) throw EStreamError(objmsg::InvalidSize);
  // Must precede the cast and the reserve, so that an impossible size is reported as EOutOfMemory.
  if (static_cast<std::uint64_t>(newSize) > FData.max_size()) {
    throw EOutOfMemory(objmsg::MemoryStreamTooLarge);
  }
  const auto size = static_cast<std::size_t>(newSize);
  try {
    // Grow the capacity geometrically, so that many small writes at the end stay linear.
    if (size > FData.capacity()) FData.reserve(std::max(size, FData.capacity() * 2));
    FData.resize(size);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(objmsg::MemoryStreamTooLarge);
  } catch (const std::length_error&) {
    throw EOutOfMemory(objmsg::MemoryStreamTooLarge);
  }
  // Shrinking pulls the position back to the new end; growing leaves it. It runs last, so a failed
  // allocation does not move the position.
  FPosition = std::min(FPosition, newSize);
}

void TMemoryStream::Clear() {
  // Swapping with an empty vector releases the memory, which clear() would not do.
  std::vector<std::uint8_t>().swap(FData);
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  if (&stream == this) {
    FPosition = 0;
    return;
  }
  // Read into a new stream first, so that a failing read leaves this one as it was.
  TMemoryStream loaded;
  // Loads the whole source whatever its position was, and leaves it at its end.
  stream.SetPosition(0);
  loaded.SetSize(stream.Size());
  stream.ReadBuffer(loaded.FData.data(), loaded.Size());
  FData.swap(loaded.FData);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) const {
  // Writes the full content regardless of FPosition, which stays as it is.
  if (!FData.empty()) stream.WriteBuffer(FData.data(), static_cast<std::int64_t>(FData.size()));
}

void TMemoryStream::LoadFromFile(const AnsiString& fileName) {
  TFileStream file(fileName, fmOpenRead);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const AnsiString& fileName) const {
  // fmCreate empties an existing file before the first byte is written, so a failed save does not
  // keep the old content.
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

// --- TFileStream ---

namespace {

// fmCreate also permits reading, so written data can be read back. fmOpenWrite neither creates a
// file nor empties an existing one.
int OpenFlags(TFileMode mode) {
  switch (mode) {
    case fmCreate:
      return O_RDWR | O_CREAT | O_TRUNC;
    case fmOpenRead:
      return O_RDONLY;
    case fmOpenWrite:
      return O_WRONLY;
    case fmOpenReadWrite:
      return O_RDWR;
  }
  return O_RDONLY;
}

[[noreturn]] void RaiseOpenError(const AnsiString& fileName, TFileMode mode, int error) {
  if (mode == fmCreate) {
    throw EFCreateError(Format(objmsg::FCreateError, {fileName, ErrnoText(error)}));
  }
  throw EFOpenError(Format(objmsg::FOpenError, {fileName, ErrnoText(error)}));
}

// Opens the file; a folder is refused even where the system would open it for reading, since
// every later read would fail.
int OpenFile(const AnsiString& fileName, TFileMode mode) {
  int handle;
  do {
    // The mode 0666 is reduced by the process's umask.
    handle = ::open(fileName.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) RaiseOpenError(fileName, mode, errno);
  struct stat status {};
  if (::fstat(handle, &status) != 0 || S_ISDIR(status.st_mode)) {
    // Saved before close, which may change errno. If fstat failed, status is still all zero, so
    // S_ISDIR is false and errno supplies the reason; for a folder fstat succeeded and set none.
    const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(handle);
    RaiseOpenError(fileName, mode, error);
  }
  return handle;
}

}  // namespace

TFileStream::TFileStream(const AnsiString& fileName, TFileMode mode)
    : FFileName(fileName), FHandle(OpenFile(fileName, mode)) {}

TFileStream::~TFileStream() {
  // Not retried on EINTR: on Linux the descriptor is released whatever close reports.
  if (FHandle >= 0) ::close(FHandle);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(FHandle, bytes + done,
                             static_cast<std::size_t>(std::min(count - done, MaxTransfer)));
    // done is unchanged, so the retry asks for the same bytes again.
    if (n < 0 && errno == EINTR) continue;
    // Raised even if earlier rounds delivered bytes; those are in the buffer and the file position
    // has passed them.
    if (n < 0) throw EReadError(Format(objmsg::ReadErrorReason, {ErrnoText(errno)}));
    if (n == 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(FHandle, bytes + done,
                              static_cast<std::size_t>(std::min(count - done, MaxTransfer)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EWriteError(Format(objmsg::WriteErrorReason, {ErrnoText(errno)}));
    // Ends with a short count, which WriteBuffer turns into EWriteError.
    if (n == 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  int whence = SEEK_SET;
  if (origin == TSeekOrigin::soCurrent) whence = SEEK_CUR;
  if (origin == TSeekOrigin::soEnd) whence = SEEK_END;
  // Seeking beyond the end is allowed and does not enlarge the file until something is written
  // there.
  const off_t position = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  if (position < 0) throw EStreamError(Format(objmsg::SeekErrorReason, {ErrnoText(errno)}));
  return position;
}

// Asks the descriptor, so the file position is not moved as it would be by TStream::Size.
std::int64_t TFileStream::Size() {
  struct stat status {};
  if (::fstat(FHandle, &status) != 0) {
    throw EStreamError(Format(objmsg::SeekErrorReason, {ErrnoText(errno)}));
  }
  return status.st_size;
}

void TFileStream::SetSize(std::int64_t newSize) {
  if (newSize < 0) throw EStreamError(objmsg::InvalidSize);
  const std::int64_t position = Position();
  int result;
  do {
    result = ::ftruncate(FHandle, static_cast<off_t>(newSize));
  } while (result != 0 && errno == EINTR);
  if (result != 0) throw EWriteError(Format(objmsg::WriteErrorReason, {ErrnoText(errno)}));
  // ftruncate does not move the position. Left beyond the new end, the next write would leave a
  // gap of zeros; pulling it back matches TMemoryStream::SetSize.
  if (position > newSize) SetPosition(newSize);
}

// Write hands the bytes to the system, which may hold them in its cache; fsync waits until they
// have been passed to the storage device.
void TFileStream::FlushToDisk() {
  int result;
  do {
    result = ::fsync(FHandle);
  } while (result != 0 && errno == EINTR);
  if (result != 0) throw EWriteError(Format(objmsg::WriteErrorReason, {ErrnoText(errno)}));
}

}  // namespace arbel
