// Tests of the streams: positions and sizes of memory streams, the exact-count helpers over
// streams that move fewer bytes, copying, and file streams with their open, read and write
// errors and message texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "support/Errors.h"
#include "support/Privileges.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using test::ErrorOf;
using test::TempDir;

// Reads from the current position to the end, so the result depends on where the stream stands,
// and a success leaves it at its end. The position must not lie beyond the end: the difference
// would be negative and the cast would turn it into a huge length.
std::string ReadAll(TStream& stream) {
  std::string bytes(static_cast<std::size_t>(stream.Size() - stream.Position()), '\0');
  stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

// Goes through WriteBuffer, so a stream that takes fewer bytes raises EWriteError instead of
// losing the rest silently. The length comes from the view, so zero bytes inside the text are
// written too.
void WriteText(TStream& stream, std::string_view text) {
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// A memory stream that moves at most PerCall bytes in one Read or Write and stops moving bytes
// for good once Budget bytes have passed.
class ThrottledStream : public TMemoryStream {
 public:
  ThrottledStream(std::int64_t perCall, std::int64_t budget) : FPerCall(perCall), FBudget(budget) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    return TMemoryStream::Read(buffer, Allow(count));
  }
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    return TMemoryStream::Write(buffer, Allow(count));
  }

 private:
  // Grants the smallest of the request, the limit per call and what is left of the budget, and
  // charges it before the transfer. With limits 1 and 1000, writing "hello" takes five calls and
  // leaves 995. Once the budget is 0 each later call is granted 0 bytes.
  std::int64_t Allow(std::int64_t count) {
    const std::int64_t n = std::min({count, FPerCall, FBudget});
    FBudget -= n;
    return n;
  }
  std::int64_t FPerCall;
  // Shared by Read and Write and never refilled, so bytes written through the override leave fewer
  // to read.
  std::int64_t FBudget;
};

TEST(MemoryStreamTest, SeekBeyondTheEndGrowsOnlyOnWriteAndZeroFills) {
  TMemoryStream stream;
  WriteText(stream, "abc");
  // The write left the position at 3, so five further is 8, past the size of 3.
  EXPECT_EQ(stream.Seek(5, TSeekOrigin::soCurrent), 8);
  EXPECT_EQ(stream.Size(), 3);
  char byte = 'x';
  EXPECT_EQ(stream.Read(&byte, 1), 0);  // nothing to read past the end
  // The write at 8 makes the size 9 and fills the gap at 3 to 7 with five zero bytes.
  WriteText(stream, "Z");
  // The explicit length matters: without it the view would end at the first zero byte, after
  // "abc".
  EXPECT_EQ(stream.View(), std::string_view("abc\0\0\0\0\0Z", 9));
  EXPECT_EQ(stream.Seek(-2, TSeekOrigin::soEnd), 7);
  EXPECT_EQ(stream.Seek(1, TSeekOrigin::soBeginning), 1);
  EXPECT_EQ(ReadAll(stream), std::string("bc\0\0\0\0\0Z", 8));
  // 9 - 10 gives -1, which is refused.
  EXPECT_EQ(ErrorOf<EStreamError>([&] { stream.Seek(-10, TSeekOrigin::soEnd); }),
            "Invalid stream position");
  EXPECT_EQ(stream.Position(), 9);  // a refused seek moves nothing
}

TEST(MemoryStreamTest, SetSizeTruncatesOrZeroFillsAndKeepsThePositionInside) {
  TMemoryStream stream;
  WriteText(stream, "abcdef");
  // The position was 6 and would lie outside the two bytes left, so truncating pulls it back to 2.
  stream.SetSize(2);
  EXPECT_EQ(stream.Position(), 2);
  stream.SetSize(4);
  // The places that held "cd" come back as zeros, not as the old bytes, and growing leaves the
  // position alone.
  EXPECT_EQ(stream.View(), std::string_view("ab\0\0", 4));
  EXPECT_EQ(stream.Position(), 2);
  EXPECT_EQ(ErrorOf<EStreamError>([&] { stream.SetSize(-1); }), "Invalid stream size");
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
}

TEST(MemoryStreamTest, WritesOfItsOwnBytesSurviveGrowing) {
  TMemoryStream stream;
  WriteText(stream, "0123456789");
  // The source is the stream's own buffer, which may move when the write makes it grow. The
  // position stands at 10, so the copy lands right behind the original.
  stream.SaveToStream(stream);  // appends a copy of itself at the end
  EXPECT_EQ(stream.View(), "01234567890123456789");
  stream.SetPosition(15);
  // Bytes 0 to 9 go to 15 to 24: the last five old bytes are replaced and the size rises from 20
  // to 25.
  stream.WriteBuffer(stream.Memory(), 10);  // overlapping, and growing
  EXPECT_EQ(stream.View(), "0123456789012340123456789");
}

TEST(StreamTest, ExactCountHelpersLoopOverShortTransfersAndRaiseWhenBytesRunOut) {
  // The budget of 1000 covers the five writes and the five reads, so only the limit per call is at
  // work here.
  ThrottledStream slow(1, 1000);  // one byte per call
  WriteText(slow, "hello");
  slow.SetPosition(0);
  char buffer[5];
  slow.ReadBuffer(buffer, 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");

  ThrottledStream full(100, 4);  // takes four bytes, then no more
  // The first pass moves four bytes and the next moves none. The helper has to take a transfer of
  // zero as failure, or it would loop forever.
  EXPECT_EQ(ErrorOf<EWriteError>([&] { WriteText(full, "hello"); }), "Stream write error");
  // The bytes moved before the error stay in the stream; nothing is rolled back.
  EXPECT_EQ(full.View(), "hell");

  TMemoryStream shortStream;
  WriteText(shortStream, "abc");
  shortStream.SetPosition(1);
  // From position 1 only "bc" is left, one byte fewer than asked for.
  EXPECT_EQ(ErrorOf<EReadError>([&] { shortStream.ReadBuffer(buffer, 3); }), "Stream read error");
  EXPECT_NO_THROW(shortStream.ReadBuffer(buffer, 0));
}

TEST(StreamTest, CopyFromCopiesAllFromTheStartOrCountFromThePosition) {
  TMemoryStream source;
  WriteText(source, "abcdef");
  source.SetPosition(4);
  TMemoryStream all;
  // A count of 0 means the whole source from its start, whatever its position, so the 4 set above
  // does not shorten the copy.
  EXPECT_EQ(all.CopyFrom(source, 0), 6);
  EXPECT_EQ(all.View(), "abcdef");

  source.SetPosition(1);
  ThrottledStream part(1, 100);  // the destination takes one byte per call
  // A count other than 0 starts at the source's position: three bytes from 1 are "bcd", and the
  // source ends at 4.
  EXPECT_EQ(part.CopyFrom(source, 3), 3);
  EXPECT_EQ(part.View(), "bcd");
  EXPECT_EQ(source.Position(), 4);

  TMemoryStream big;
  std::string large(200000, '\0');
  // The cast keeps the low eight bits, and as 7 is odd all 256 values occur before the pattern
  // repeats. A block misplaced by anything but a multiple of 256 bytes therefore shows up in the
  // comparison.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
  WriteText(big, large);
  TMemoryStream bigCopy;
  bigCopy.CopyFrom(big, 0);
  EXPECT_EQ(bigCopy.View(), large);

  // Two bytes remain behind position 4, so a count of 3 cannot be met.
  source.SetPosition(4);
  EXPECT_EQ(ErrorOf<EReadError>([&] { all.CopyFrom(source, 3); }), "Stream read error");
}

TEST(StreamTest, LoadFromStreamReadsTheWholeSourceAndKeepsItsContentOnFailure) {
  TMemoryStream source;
  WriteText(source, "new content");
  TMemoryStream target;
  WriteText(target, "old");
  // The source stands at its end after the write, yet all of it is loaded, and the target is left
  // at position 0.
  target.LoadFromStream(source);
  EXPECT_EQ(target.View(), "new content");
  EXPECT_EQ(target.Position(), 0);

  ThrottledStream failing(100, 3);  // delivers three bytes of its eleven, then nothing
  // The qualified call goes past the throttling override, so filling the stream spends none of the
  // three bytes meant for reading.
  failing.TMemoryStream::Write("eleven byte", 11);
  EXPECT_EQ(ErrorOf<EReadError>([&] { target.LoadFromStream(failing); }), "Stream read error");
  EXPECT_EQ(target.View(), "new content");
}

class FileStreamTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no test sees files left by another.
  TempDir Dir;
};

TEST_F(FileStreamTest, WritesReadsSeeksAndResizes) {
  const std::string path = Dir.File("data.bin");
  // Line ends, a zero byte and a byte above 127 would show any translation or early stop. The
  // space after \xff also ends the hex escape, which would otherwise take in the "e" of "end".
  const std::string bytes("line\r\n\0\xff end", 12);
  {
    // Each stream lives in its own block, so its destructor has closed the file before the content
    // is checked by path.
    TFileStream file(path, fmCreate);
    EXPECT_EQ(file.FileName(), path);
    WriteText(file, bytes);
    EXPECT_EQ(file.Size(), 12);
    file.SetPosition(0);
    EXPECT_EQ(ReadAll(file), bytes);  // fmCreate opens for reading as well
    file.FlushToDisk();
  }
  EXPECT_EQ(test::ReadFile(path), bytes);
  {
    TFileStream file(path, fmOpenReadWrite);
    EXPECT_EQ(file.Seek(-3, TSeekOrigin::soEnd), 9);
    // Four bytes from 9 on reach 13, one more than the old size. SetSize(5) then cuts the file to
    // "line\r" and pulls the position back from 13 to 5.
    WriteText(file, "END!");
    file.SetSize(5);
    EXPECT_EQ(file.Position(), 5);
    file.SetSize(7);
    EXPECT_EQ(file.Position(), 5);
    file.SetPosition(0);
    // The bytes at 5 and 6 are zeros from growing to 7; the line feed cut off before does not
    // return.
    EXPECT_EQ(ReadAll(file), std::string("line\r\0\0", 7));
    EXPECT_EQ(ErrorOf<EStreamError>([&] { file.Seek(-1, TSeekOrigin::soBeginning); }),
              "Stream seek error: Invalid argument");
  }
  {
    TFileStream file(path, fmOpenWrite);  // opens without emptying
    WriteText(file, "L");
  }
  EXPECT_EQ(test::ReadFile(path), std::string("Line\r\0\0", 7));
  {
    TFileStream file(path, fmCreate);  // empties
    EXPECT_EQ(file.Size(), 0);
  }
  EXPECT_EQ(test::ReadFile(path), "");
}

TEST_F(FileStreamTest, MemoryStreamFilesRoundTrip) {
  const std::string path = Dir.File("memory.bin");
  TMemoryStream out;
  std::string bytes(70000, '\0');
  // The pattern repeats every 251 bytes, which divides no power of two, so blocks of such a size
  // that are swapped or repeated would not match.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  WriteText(out, bytes);
  out.SaveToFile(path);
  TMemoryStream in;
  in.LoadFromFile(path);
  EXPECT_EQ(in.View(), bytes);

  TMemoryStream empty;
  // The path still holds 70000 bytes, so saving nothing must empty the file, and loading it must
  // drop what the stream held.
  empty.SaveToFile(path);
  in.LoadFromFile(path);
  EXPECT_EQ(in.Size(), 0);
}

TEST_F(FileStreamTest, OpenErrorsNameTheFileAndTheReason) {
  const std::string missing = Dir.File("missing.xml");
  const std::string inMissingFolder = Dir.File("no/such/folder/file.xml");
  // An ordinary file used as a folder in the last case below, which gives "Not a directory".
  test::WriteFile(Dir.File("plain"), "x");
  struct Case {
    std::string Path;
    TFileMode Mode;
    bool Create;  // EFCreateError, else EFOpenError
    std::string Message;
  };
  // Linux lets a plain open for reading succeed on a directory, so the fmOpenRead case on the
  // folder needs a refusal by the stream itself.
  const Case cases[] = {
      {missing, fmOpenRead, false,
       "Cannot open file \"" + missing + "\". No such file or directory"},
      {missing, fmOpenWrite, false,
       "Cannot open file \"" + missing + "\". No such file or directory"},
      {Dir.Path(), fmOpenRead, false, "Cannot open file \"" + Dir.Path() + "\". Is a directory"},
      {Dir.Path(), fmOpenReadWrite, false,
       "Cannot open file \"" + Dir.Path() + "\". Is a directory"},
      {inMissingFolder, fmCreate, true,
       "Cannot create file \"" + inMissingFolder + "\". No such file or directory"},
      {Dir.Path(), fmCreate, true, "Cannot create file \"" + Dir.Path() + "\". Is a directory"},
      {Dir.File("plain/child"), fmCreate, true,
       "Cannot create file \"" + Dir.File("plain/child") + "\". Not a directory"},
  };
  for (const Case& c : cases) {
    const auto open = [&] { TFileStream file(c.Path, c.Mode); };
    if (c.Create) {
      EXPECT_EQ(ErrorOf<EFCreateError>(open), c.Message);
    } else {
      EXPECT_EQ(ErrorOf<EFOpenError>(open), c.Message);
    }
  }
  EXPECT_NE(access(missing.c_str(), F_OK), 0);  // a failed open creates nothing
}

TEST_F(FileStreamTest, ReadAndWriteErrorsGiveTheSystemsReason) {
  const std::string path = Dir.File("w.bin");
  test::WriteFile(path, "abc");
  char buffer[3];
  {
    // The file opens without error; the system refuses only the later transfer in the direction
    // the descriptor was not opened for.
    TFileStream writeOnly(path, fmOpenWrite);
    EXPECT_EQ(ErrorOf<EReadError>([&] { writeOnly.Read(buffer, 3); }),
              "Stream read error: Bad file descriptor");
  }
  {
    TFileStream readOnly(path, fmOpenRead);
    EXPECT_EQ(ErrorOf<EWriteError>([&] { readOnly.Write("x", 1); }),
              "Stream write error: Bad file descriptor");
    EXPECT_EQ(readOnly.Read(buffer, 3), 3);
    EXPECT_EQ(readOnly.Read(buffer, 3), 0);  // the end of the file is no error
  }
  // Linux's /dev/full fails each write with "No space left on device". Where it is missing or not
  // writable this part is left out.
  if (access("/dev/full", W_OK) == 0) {
    TFileStream full("/dev/full", fmOpenWrite);
    EXPECT_EQ(ErrorOf<EWriteError>([&] { WriteText(full, "x"); }),
              "Stream write error: No space left on device");
  }
}

TEST_F(FileStreamTest, ReadCollectsShortReadsUntilTheCountOrTheEnd) {
  // A pipe hands over what its writer has written so far; the stream keeps reading.
  const std::string fifo = Dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO blocks until its other end is opened too, so writer and reader need separate
  // threads.
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (const char* piece : {"abc", "def", "gh"}) {
      if (write(fd, piece, std::strlen(piece)) < 0) break;
      // The pause makes it likely that a single system read returns only one piece, so that Read
      // has to go on.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Closing the last writing end gives the reader its end of file; without it the second Read
    // would keep waiting for its ten bytes.
    close(fd);
  });
  TFileStream file(fifo, fmOpenRead);
  char buffer[16] = {};
  // Six bytes are "abc" and "def" together. The second call asks for ten, gets "gh" and then the
  // end, and returns 2 without an error.
  EXPECT_EQ(file.Read(buffer, 6), 6);
  EXPECT_EQ(file.Read(buffer + 6, 10), 2);
  EXPECT_STREQ(buffer, "abcdefgh");
  // Destroying a thread that has not been joined would end the whole program.
  writer.join();
}

TEST_F(FileStreamTest, HandleIsCloseOnExecAndClosedByTheDestructor) {
  int handle;
  {
    TFileStream file(Dir.File("h"), fmCreate);
    handle = file.Handle();
    ASSERT_GE(handle, 0);
    // With this flag the descriptor is closed when the process runs another program, so a child
    // does not inherit the open file.
    EXPECT_TRUE(fcntl(handle, F_GETFD) & FD_CLOEXEC);
  }
  // fcntl returns -1 for a number that is no longer an open descriptor.
  EXPECT_EQ(fcntl(handle, F_GETFD), -1);
}

TEST_F(FileStreamTest, FileWithoutPermissionFailsToOpen) {
  // Root is not bound by permission bits, so as root the test means something only if privileges
  // can be dropped. An ordinary user runs it in any case.
  if (!test::CanDropPrivileges() && geteuid() == 0) GTEST_SKIP() << "cannot drop root privileges";
  const std::string path = Dir.File("locked");
  test::WriteFile(path, "x");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  // Others must be able to pass through the folder; otherwise the same "Permission denied" would
  // come from the folder, not from the file's read-only mode.
  ASSERT_EQ(chmod(Dir.Path().c_str(), 0755), 0);
  const std::string expected = "Cannot open file \"" + path + "\". Permission denied";
  const int result = test::RunUnprivileged([&] {
    try {
      TFileStream file(path, fmOpenWrite);
    } catch (const EFOpenError& e) {
      return e.Message == expected ? 0 : 1;
    }
    return 2;
  });
  EXPECT_EQ(result, 0) << "1: another message, 2: no error, -1: the check did not run";
}

}  // namespace
}  // namespace arbel
