// Tests of binary values: the exact hexadecimal text, decoding of the forms that reach the
// decoder, buffers and streams in a storage, streams that misbehave, and file round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "ArbelImp/Binary.h"
#include "arbel/rtl/Strings.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using test::OpenStorage;
using Bytes = std::vector<std::uint8_t>;

// The bytes 0, 1, 2, ... count - 1 (modulo 256).
Bytes Sequence(std::size_t count) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// Bytes that look random, so that a shifted or repeated block shows.
Bytes Noise(std::size_t count) {
  Bytes bytes(count);
  // The seed must not be 0, since shifts and xors would keep a state of 0 there for good. It is
  // fixed, so equal counts give equal bytes: the file round trip calls Noise(n) again after
  // reopening and compares with what it wrote.
  std::uint32_t x = 2463534242u;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return bytes;
}

// The cases sit around multiples of 20 bytes, where a line is full. 20 bytes give 40 digits and no
// break; byte 21, with the value 20, opens a new line as "14". Breaks stand between lines, so 40
// bytes have one and 41 have two.
TEST(HexTextTest, EncodesExactly) {
  constexpr std::string_view First20 = "000102030405060708090A0B0C0D0E0F10111213";
  constexpr std::string_view Second20 = "1415161718191A1B1C1D1E1F2021222324252627";
  struct Case {
    Bytes bytes;
    std::string expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{0x00, 0xAB, 0x7F}, "00AB7F"},
      {{0xFF}, "FF"},
      {Sequence(20), std::string(First20)},
      {Sequence(21), std::string(First20) + "\r\n14"},
      {Sequence(40), std::string(First20) + "\r\n" + std::string(Second20)},
      {Sequence(41), std::string(First20) + "\r\n" + std::string(Second20) + "\r\n28"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexEncode(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size())), c.expected);
  }
  // A null pointer with a negative count gives the empty text, so nothing may be read through the
  // pointer.
  EXPECT_EQ(HexEncode(nullptr, -5), "");
}

TEST(HexTextTest, LinesHoldFortyDigits) {
  for (std::int64_t n : {1, 19, 20, 21, 39, 40, 41, 1000, 1001}) {
    const Bytes bytes = Noise(static_cast<std::size_t>(n));
    const AnsiString text = HexEncode(bytes.data(), n);
    SCOPED_TRACE(n);
    // Two digits a byte, plus two characters for each break between lines: 41 bytes give 82 + 2 *
    // (60 / 20 - 1) = 86. The formula needs n of at least 1; for 0 it would give -2, so the loop
    // leaves 0 out.
    EXPECT_EQ(static_cast<std::int64_t>(text.size()), 2 * n + 2 * ((n + 19) / 20 - 1));
    // A full line takes 42 characters with its break, so breaks stand at 40, 82, 124 and so on. A
    // text of one line has no offset to check.
    for (std::size_t at = 40; at < text.size(); at += 42) EXPECT_EQ(text.substr(at, 2), "\r\n");
    EXPECT_NE(text.back(), '\n');
  }
}

// The text is taken two characters at a time, and a pair that is not two digits gives no byte. CR
// LF is such a pair, so a written break drops out without shifting what follows: "00\r\nAB" is
// "00", the break, "AB". ":;41@A41" splits into ":;", "41", "@A", "41" and gives two bytes.
TEST(HexTextTest, DecodesWrittenAndReadForms) {
  struct Case {
    std::string text;
    Bytes expected;
  };
  const Case cases[] = {
      {"00AB7F", {0x00, 0xAB, 0x7F}},
      {"00ab7f", {0x00, 0xAB, 0x7F}},
      {"0A0", {0x0A}},  // a single last character is ignored
      {"00\r\nAB", {0x00, 0xAB}},
      {"", {}},
      {"\r\n", {}},
      {"G1F0", {0xF0}},            // "G1" is no pair of digits
      {"zz41", {0x41}},            // outside "0".."f"
      {":;41@A41", {0x41, 0x41}},  // inside "0".."f" but no digits either
      {"0A\n0B", {0x0A}},          // a lone break shifts the pairs: "0A", "\n0", and "B" left over
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 8> out;
    // 0xEE is in none of the expected results, so a byte written past the returned count shows in
    // the last loop.
    out.fill(0xEE);
    const std::int32_t n = HexDecode(c.text, out.data(), static_cast<std::int64_t>(out.size()));
    SCOPED_TRACE(c.text);
    // The count has to be right before it serves as an iterator offset below, so a mismatch ends
    // the test here.
    ASSERT_EQ(n, static_cast<std::int32_t>(c.expected.size()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.expected);
    for (std::size_t i = static_cast<std::size_t>(n); i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE);
  }
}

// The text holds four bytes and the room is for two: the count returned is what was stored, and
// the rest of the buffer stays as it was. A capacity of zero or less gives 0.
TEST(HexTextTest, DecodingStopsAtTheCapacity) {
  std::array<std::uint8_t, 4> out{0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(HexDecode("01020304", out.data(), 2), 2);
  EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0x01, 0x02, 0xEE, 0xEE}));
  EXPECT_EQ(HexDecode("01020304", out.data(), 0), 0);
  EXPECT_EQ(HexDecode("01020304", out.data(), -1), 0);
}

// The byte after the last that fits also opens a new line, so it adds four characters:
// 2,147,483,644 becomes 2,147,483,648, one more than INT32_MAX.
TEST(HexTextTest, TextsBeyondThirtyTwoBitsOverflow) {
  const std::uint8_t byte = 0;
  // 1,022,611,260 bytes give a text of 2,147,483,644 characters; one more byte passes the limit.
  // The check comes before the bytes are read, so one byte of memory is enough here.
  for (std::int64_t n :
       {std::int64_t{1'022'611'261}, std::int64_t{INT32_MAX}, std::int64_t{INT32_MAX} + 1}) {
    EXPECT_THROW(HexEncode(&byte, n), EIntOverflow) << n;
  }
}

class BinaryTest : public ::testing::Test {
 protected:
  // The storage lives in memory, so releasing it cannot fail.
  ~BinaryTest() noexcept override = default;

  IArbelPtr storage = OpenStorage();
  // Bound to the storage above, which is declared first and so is open by the time this is
  // initialised.
  IArbel& s = *storage;
};

TEST_F(BinaryTest, WriteBufferStoresTheHexText) {
  const std::uint8_t bytes[] = {0x00, 0xAB, 0x7F};
  s.WriteBuffer(u"\\B", bytes, 3, false);
  EXPECT_EQ(s.ReadValue(u"\\B"), Variant(AnsiString("00AB7F")));
}

TEST_F(BinaryTest, ReadBufferStoresAtMostSizeBytes) {
  const Bytes bytes = Sequence(5);
  s.WriteBuffer(u"\\B", bytes.data(), 5, false);
  Bytes out(8, 0xEE);
  EXPECT_EQ(s.ReadBuffer(u"\\B", out.data(), 3), 3);
  EXPECT_EQ(out, (Bytes{0, 1, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  // A size larger than the value is no error: the result is the 5 bytes held, and the last three
  // bytes of the buffer keep their 0xEE.
  EXPECT_EQ(s.ReadBuffer(u"\\B", out.data(), 8), 5);
  EXPECT_EQ(out, (Bytes{0, 1, 2, 3, 4, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(s.ReadBuffer(u"\\B", out.data(), 0), 0);
}

TEST_F(BinaryTest, MissingKeysGiveNothingAndCreateNothing) {
  Bytes out(4, 0xEE);
  EXPECT_EQ(s.ReadBuffer(u"\\Missing", out.data(), 4), 0);
  TMemoryStream stream;
  EXPECT_EQ(s.ReadStream(u"\\Missing", &stream), 0);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(out, Bytes(4, 0xEE));
  // The key must still be absent after both reads, and the root must still have no subkey.
  EXPECT_FALSE(s.KeyExists(u"\\Missing"));
  EXPECT_EQ(s.GetSubKeyCount(u"\\"), 0);
}

TEST_F(BinaryTest, EmptyBufferStoresTheEmptyText) {
  s.WriteBuffer(u"\\B", nullptr, 0, false);
  // An empty value still exists, which tells it from a missing key, although reading either gives
  // no bytes.
  EXPECT_TRUE(s.ValueExists(u"\\B"));
  EXPECT_EQ(s.ReadValue(u"\\B"), Variant(AnsiString()));
  // With true, the integer is added as a second value beside the empty text; with false, the next
  // write replaces a value in place.
  s.WriteInteger(u"\\B", 5, true);
  s.WriteBuffer(u"\\B", nullptr, 0, false);  // replaces the first slot only
  s.OpenKey(u"\\B", false);
  // The step to the second value succeeds, and the 5 found there shows that the last write left it
  // alone.
  EXPECT_TRUE(s.NextValue());
  EXPECT_EQ(s.ReadInteger(u".", 0), 5);
}

TEST_F(BinaryTest, TooLargeABufferStoresNothing) {
  const std::uint8_t byte = 0;
  // The size is refused before the key is made, and before more than the one real byte could be
  // read.
  EXPECT_THROW(s.WriteBuffer(u"\\B", &byte, 1'022'611'261, false), EIntOverflow);
  EXPECT_FALSE(s.KeyExists(u"\\B"));
}

TEST_F(BinaryTest, WriteStreamStoresTheWholeContentFromAnyPosition) {
  TMemoryStream stream;
  const Bytes bytes = Noise(30);
  stream.WriteBuffer(bytes.data(), 30);
  // Stored from here, the value would have only 18 bytes; the whole 30 are expected, with the
  // stream left at its end.
  stream.SetPosition(12);
  s.WriteStream(u"\\S", &stream, false);
  EXPECT_EQ(stream.Position(), 30);
  EXPECT_EQ(s.ReadValue(u"\\S"), Variant(HexEncode(bytes.data(), 30)));
}

TEST_F(BinaryTest, ReadStreamWritesAtTheStreamsPosition) {
  const Bytes bytes = Noise(25);
  s.WriteBuffer(u"\\S", bytes.data(), 25, false);
  TMemoryStream stream;
  const Bytes prefix(16, 0x11);
  stream.WriteBuffer(prefix.data(), 16);
  // Position 10 lies inside the 16 bytes present, so the first 10 stay, the other 6 are
  // overwritten, and the stream grows to 10 + 25 = 35 bytes.
  stream.SetPosition(10);
  EXPECT_EQ(s.ReadStream(u"\\S", &stream), 25);
  EXPECT_EQ(stream.Position(), 35);
  Bytes expected(10 + bytes.size());
  std::copy_n(prefix.begin(), 10, expected.begin());
  std::copy(bytes.begin(), bytes.end(), expected.begin() + 10);
  EXPECT_EQ(stream.View(),
            std::string_view(reinterpret_cast<const char*>(expected.data()), expected.size()));
}

// A stream over fixed bytes that reports a size of its own and hands out at most Chunk bytes
// per Read, counting the calls.
class TScriptedStream : public TStream {
 public:
  TScriptedStream(Bytes content, std::int64_t reportedSize, std::int64_t chunk)
      : FContent(std::move(content)), FReportedSize(reportedSize), FChunk(chunk) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    ++Reads;
    const std::int64_t left = static_cast<std::int64_t>(FContent.size()) - FPosition;
    // The smallest of the request, the bytes left and the chunk. It is zero at the end of the
    // content and negative when a seek went past it; both are answered with 0.
    const std::int64_t n = std::min({count, left, FChunk});
    if (n <= 0) return 0;
    std::memcpy(buffer, FContent.data() + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    if (origin == TSeekOrigin::soBeginning) FPosition = offset;
    if (origin == TSeekOrigin::soCurrent) FPosition += offset;
    return FPosition;
  }
  // Independent of the content, so a test can have the stream end before its size or run on after
  // it.
  std::int64_t Size() override { return FReportedSize; }
  int Reads = 0;

 private:
  Bytes FContent;
  std::int64_t FReportedSize;
  std::int64_t FChunk;
  std::int64_t FPosition = 0;
};

TEST_F(BinaryTest, WriteStreamStoresOnlyWhatTheStreamDelivers) {
  struct Case {
    const char* what;
    std::size_t content;
    std::int64_t reportedSize;
    std::int64_t chunk;
    std::int64_t stored;
  };
  const Case cases[] = {
      {"short reads", 50, 50, 7, 50},
      {"ends before its size", 10, 50, 64, 10},
      {"ends before its size, short reads", 10, 50, 3, 10},
      {"longer than its size", 50, 20, 64, 20},
      {"delivers nothing", 0, 50, 64, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes content = Noise(c.content);
    TScriptedStream stream(content, c.reportedSize, c.chunk);
    s.WriteStream(u"\\S", &stream, false);
    EXPECT_EQ(s.ReadValue(u"\\S"), Variant(HexEncode(content.data(), c.stored)));
  }
}

TEST_F(BinaryTest, StreamsOfTwoGibibytesOrMoreStoreNothing) {
  // The first size, 2,147,483,648, is the smallest that is refused with this message.
  for (std::int64_t size : {std::int64_t{1} << 31, std::int64_t{1} << 40}) {
    TScriptedStream stream({}, size, 64);
    try {
      s.WriteStream(u"\\S", &stream, false);
      ADD_FAILURE() << "no error for " << size;
    } catch (const EArbelvault& e) {
      EXPECT_EQ(e.Message, "Stream too large: " + std::to_string(size) + " bytes");
    }
    // No read was made, so the reported size alone led to the error.
    EXPECT_EQ(stream.Reads, 0);
  }
  // Below 2 GiB, but too large for its text.
  TScriptedStream stream({}, 1'022'611'261, 64);
  EXPECT_THROW(s.WriteStream(u"\\S", &stream, false), EIntOverflow);
  EXPECT_EQ(stream.Reads, 0);
  // Checked after the three refused writes, none of which may leave the key behind.
  EXPECT_FALSE(s.KeyExists(u"\\S"));
}

TEST_F(BinaryTest, StreamErrorsPassThroughAndStoreNothing) {
  class TFailingStream : public TScriptedStream {
   public:
    // The size matches the content and is small, so the size checks pass and the error comes from
    // Read itself.
    TFailingStream() : TScriptedStream(Bytes(10), 10, 64) {}
    std::int64_t Read(void*, std::int64_t) override { throw EReadError("disk gone"); }
  } stream;
  EXPECT_THROW(s.WriteStream(u"\\S", &stream, false), EReadError);
  EXPECT_FALSE(s.KeyExists(u"\\S"));
}

class BinaryFileTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Needs dir, which is declared before it and so is ready first.
  std::string file = dir.File("binary.xml");
};

TEST_F(BinaryFileTest, BuffersAndStreamsComeBackAfterAFlush) {
  // Empty, a single byte, both sides of a full line of 20 bytes, two full lines, and 1 MiB, whose
  // text has 2,202,008 characters.
  const std::size_t sizes[] = {0, 1, 20, 21, 40, 1 << 20};
  {
    IArbelPtr storage = OpenStorage(file);
    for (std::size_t n : sizes) {
      const Bytes bytes = Noise(n);
      const WideString name = u"\\" + AnsiToWide(std::to_string(n));
      storage->WriteBuffer(name + u"\\Buffer", bytes.data(), static_cast<std::int32_t>(n), false);
      TMemoryStream stream;
      stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(n));
      storage->WriteStream(name + u"\\Stream", &stream, false);
    }
    // Writes the file while the storage is still open; the block then ends its pointer, so that
    // what is read below comes through a newly opened storage.
    storage->Flush();
  }
  IArbelPtr reopened = OpenStorage(file);
  for (std::size_t n : sizes) {
    SCOPED_TRACE(n);
    const Bytes bytes = Noise(n);
    const WideString name = u"\\" + AnsiToWide(std::to_string(n));
    // One byte more than was stored, so that a value that came back too long would show in the
    // returned count.
    Bytes buffer(n + 1, 0xEE);
    EXPECT_EQ(reopened->ReadBuffer(name + u"\\Buffer", buffer.data(),
                                   static_cast<std::int32_t>(buffer.size())),
              static_cast<std::int32_t>(n));
    buffer.pop_back();
    // EXPECT_TRUE reports a mismatch without printing the contents, which run to 1 MiB.
    EXPECT_TRUE(buffer == bytes);
    TMemoryStream stream;
    EXPECT_EQ(reopened->ReadStream(name + u"\\Stream", &stream), static_cast<std::int32_t>(n));
    EXPECT_TRUE(stream.View() ==
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
}

}  // namespace
}  // namespace arbel
