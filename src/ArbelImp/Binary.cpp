// Binary buffers and streams as hexadecimal text: two capital digits per byte, high half first,
// and a CR LF after every 40 digits that more digits follow. Reading accepts lower-case digits
// and texts without the line breaks (the file reader drops them), and passes over every pair of
// characters that is not two hexadecimal digits.
#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "ArbelImp/Binary.h"
#include "ArbelImp/XMLArbel.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

namespace {

constexpr char Digits[] = "0123456789ABCDEF";
constexpr std::int64_t BytesPerLine = 20;
constexpr std::string_view LineBreak = "\r\n";
// Values and streams are counted in 32 bits, texts too.
constexpr std::int64_t MaxCount = std::numeric_limits<std::int32_t>::max();

// The value of a hexadecimal digit, -1 for any other character.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The length of the text of count bytes (count at least 1), which may exceed 32 bits.
constexpr std::int64_t TextLength(std::int64_t count) {
  return 2 * count + 2 * ((count + BytesPerLine - 1) / BytesPerLine - 1);
}

// EIntOverflow when the text of count bytes would not fit a 32-bit count: raised before anything
// is allocated, read or stored.
void CheckTextLength(std::int64_t count) {
  if (count > MaxCount || TextLength(count) > MaxCount) {
    throw EIntOverflow(Format(messages::BinaryTooLarge, {count}));
  }
}

// A block of count bytes; EOutOfMemory when there is no room for it.
template <class Block>
Block Allocate(std::int64_t count) {
  try {
    return Block(static_cast<std::size_t>(count), typename Block::value_type{});
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(Format(messages::BinaryOutOfMemory, {count}));
  }
}

// Reads from the stream's position until count bytes are in or the stream delivers no more;
// returns the number read. A stream that claims more than it was asked for is not believed.
std::int64_t ReadAll(TStream& stream, std::uint8_t* block, std::int64_t count) {
  std::int64_t got = 0;
  while (got < count) {
    const std::int64_t n = stream.Read(block + got, count - got);
    if (n <= 0) break;
    got += std::min(n, count - got);
  }
  return got;
}

}  // namespace

AnsiString HexEncode(const void* bytes, std::int64_t count) {
  if (count <= 0) return {};
  CheckTextLength(count);
  auto text = Allocate<AnsiString>(TextLength(count));
  const auto* in = static_cast<const std::uint8_t*>(bytes);
  char* out = text.data();
  for (std::int64_t i = 0; i < count; ++i) {
    if (i > 0 && i % BytesPerLine == 0) {
      *out++ = LineBreak[0];
      *out++ = LineBreak[1];
    }
    *out++ = Digits[in[i] >> 4];
    *out++ = Digits[in[i] & 0x0F];
  }
  return text;
}

// Pairs are taken from the start of the text; a single character left at the end is ignored.
std::int32_t HexDecode(std::string_view text, void* destination, std::int64_t capacity) {
  auto* out = static_cast<std::uint8_t*>(destination);
  std::int64_t stored = 0;
  for (std::size_t i = 0; stored < capacity && i + 1 < text.size(); i += 2) {
    const int high = DigitValue(text[i]);
    const int low = DigitValue(text[i + 1]);
    if (high < 0 || low < 0) continue;
    out[stored++] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return static_cast<std::int32_t>(stored);
}

std::int32_t TXMLArbel::ReadBuffer(const WideString& Path, void* Buffer, std::int32_t Size) {
  if (Size <= 0) return 0;
  ARBEL_ASSERT(Buffer, ArbelImpUnit);
  return HexDecode(FCore.ReadRawValue(Path), Buffer, Size);
}

void TXMLArbel::WriteBuffer(const WideString& Path, const void* Buffer, std::int32_t Size,
                            bool Append) {
  ARBEL_ASSERT(Buffer || Size <= 0, ArbelImpUnit);
  FCore.WriteRawValue(Path, HexEncode(Buffer, Size), Append);
}

std::int32_t TXMLArbel::ReadStream(const WideString& Path, TStream* Stream) {
  ARBEL_ASSERT(Stream, ArbelImpUnit);
  const AnsiString text = FCore.ReadRawValue(Path);
  auto block =
      Allocate<std::vector<std::uint8_t>>((static_cast<std::int64_t>(text.size()) + 1) / 2);
  const std::int32_t count = HexDecode(text, block.data(), static_cast<std::int64_t>(block.size()));
  if (count > 0) Stream->Write(block.data(), count);
  return count;
}

// Only the bytes the stream delivers are stored: a stream may end before its reported size.
void TXMLArbel::WriteStream(const WideString& Path, TStream* Stream, bool Append) {
  ARBEL_ASSERT(Stream, ArbelImpUnit);
  Stream->Seek(0, TSeekOrigin::soBeginning);
  const std::int64_t size = Stream->Size();
  if (size > MaxCount) throw EArbelvault(Format(messages::StreamTooLarge, {size}));
  CheckTextLength(size);
  auto block = Allocate<std::vector<std::uint8_t>>(std::max<std::int64_t>(size, 0));
  const std::int64_t count = ReadAll(*Stream, block.data(), size);
  FCore.WriteRawValue(Path, HexEncode(block.data(), count), Append);
}

}  // namespace arbel
