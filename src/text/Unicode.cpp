// UTF-16 <-> UTF-8 with the Unicode Consortium's reference tables and arithmetic; the encoder
// joins a surrogate pair into the 4-byte sequence of its character.
#include "text/Unicode.h"

#include <array>
#include <cstdint>

#include "arbel/rtl/Exceptions.h"

namespace arbel {

namespace {

constexpr const char* ArithmeticOverflow = "Arithmetic overflow";

constexpr char16_t ReplacementCharacter = 0xFFFD;
constexpr std::uint32_t MaxBmp = 0xFFFF;
constexpr std::uint32_t MaxUtf16 = 0x10FFFF;
constexpr std::uint32_t HighSurrogateBase = 0xD800;
constexpr std::uint32_t LowSurrogateBase = 0xDC00;
constexpr int SurrogateShift = 10;
constexpr std::uint32_t SurrogateBase = 0x10000;
constexpr std::uint32_t SurrogateMask = 0x3FF;

// Indexed by the number of trailing bytes. Each entry is the sum that the marker bits of a
// sequence leave once its bytes are added up with shifts of 6, so one subtraction strips them all.
// For C3 A9 the sum is 0x30C0 + 0xA9 = 0x3169, and less 0x3080 that is 0xE9. The last entry holds
// only the low 32 bits of its sum.
constexpr std::array<std::uint32_t, 6> OffsetsFromUtf8 = {0x00000000, 0x00003080, 0x000E2080,
                                                          0x03C82080, 0xFA082080, 0x82082080};
// Indexed by the length of the sequence in bytes, not by its trailing bytes.
constexpr std::array<std::uint8_t, 5> FirstByteMark = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// The result must stay within 0 to 5, the indexes of OffsetsFromUtf8. A stray continuation byte
// (80 to BF) gives 0 and so decodes alone to its own value.
constexpr std::size_t TrailingBytes(unsigned char first) {
  if (first < 0xC0) return 0;
  if (first < 0xE0) return 1;
  if (first < 0xF0) return 2;
  if (first < 0xF8) return 3;
  if (first < 0xFC) return 4;
  return 5;
}

bool IsHighSurrogate(std::uint32_t c) { return c >= HighSurrogateBase && c < LowSurrogateBase; }
bool IsLowSurrogate(std::uint32_t c) {
  return c >= LowSurrogateBase && c <= LowSurrogateBase + SurrogateMask;
}

// One code point up to U+10FFFF in 1 to 4 bytes; a lone surrogate takes the 3 bytes of its value.
void AppendUtf8(UTF8String& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(FirstByteMark[2] | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < SurrogateBase) {
    out.push_back(static_cast<char>(FirstByteMark[3] | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(FirstByteMark[4] | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Accumulates one sequence as the reference code does, on unsigned 32-bit values; the checks
// catch what would leave that range.
std::uint32_t DecodeSequence(std::string_view text, std::size_t& pos, std::size_t trailing) {
  // 64 bits wide, so that a sum past 32 bits can be seen before it is cut off.
  std::uint64_t v = 0;
  auto addByte = [&] {
    // Past the end pos stays put and nothing is added: a final E2 82 gives 0xE4080 - 0xE2080 =
    // 0x2000.
    if (pos < text.size()) v += static_cast<unsigned char>(text[pos++]);
    if (v > UINT32_MAX) throw EIntOverflow(ArithmeticOverflow);
  };
  for (std::size_t i = 0; i < trailing; ++i) {
    addByte();
    v = (v << 6) & UINT32_MAX;  // bits shifted out of the 32 are lost
  }
  // The last byte is added without a shift after it.
  addByte();
  if (v < OffsetsFromUtf8[trailing]) throw EIntOverflow(ArithmeticOverflow);
  return static_cast<std::uint32_t>(v - OffsetsFromUtf8[trailing]);
}

// The surrogate whose 3-byte sequence starts at text[pos] (ED, then two continuation bytes), or 0.
std::uint32_t SurrogateAt(std::string_view text, std::size_t pos) {
  if (pos + 3 > text.size() || static_cast<unsigned char>(text[pos]) != 0xED) return 0;
  const auto b1 = static_cast<unsigned char>(text[pos + 1]);
  const auto b2 = static_cast<unsigned char>(text[pos + 2]);
  // A second byte of 80 to 9F belongs to the ordinary characters U+D000 to U+D7FF.
  if (b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80) return 0;
  // ED A0 BD gives 0xD000 | 0x800 | 0x3D = 0xD83D.
  return 0xD000 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
}

// Whether a split pair starts at text[pos].
bool SplitPairAt(std::string_view text, std::size_t pos) {
  // When fewer than three bytes follow the first half, SurrogateAt gives 0, which is in neither
  // range.
  return IsHighSurrogate(SurrogateAt(text, pos)) && IsLowSurrogate(SurrogateAt(text, pos + 3));
}

}  // namespace

bool HoldsSplitSurrogatePair(std::string_view text) {
  for (std::size_t pos = text.find('\xED'); pos != std::string_view::npos;
       pos = text.find('\xED', pos + 1)) {
    if (SplitPairAt(text, pos)) return true;
  }
  return false;
}

UTF8String JoinSplitSurrogatePairs(std::string_view text) {
  UTF8String out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t at = text.find('\xED'); at != std::string_view::npos;
       at = text.find('\xED', at + 1)) {
    // The ED of a low half already joined lies before pos; going on with it would make at - pos
    // wrap around.
    if (at < pos || !SplitPairAt(text, at)) continue;
    out.append(text.substr(pos, at - pos));
    const std::uint32_t high = SurrogateAt(text, at);
    const std::uint32_t low = SurrogateAt(text, at + 3);
    // D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
    AppendUtf8(out, SurrogateBase + ((high - HighSurrogateBase) << SurrogateShift) +
                        (low - LowSurrogateBase));
    pos = at + 6;
  }
  out.append(text.substr(pos));
  return out;
}

UTF8String WideStringToUTF8(std::u16string_view text) {
  UTF8String out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t unit = text[i];
    // A high surrogate at the end or before anything but a low one goes to the other branch, as
    // does a low one standing alone.
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      const std::uint32_t low = text[++i];
      AppendUtf8(out, SurrogateBase + ((unit - HighSurrogateBase) << SurrogateShift) +
                          (low - LowSurrogateBase));
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

WideString UTF8ToWideString(std::string_view text) {
  WideString out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t trailing = TrailingBytes(static_cast<unsigned char>(text[pos]));
    const std::uint32_t v = DecodeSequence(text, pos, trailing);
    // Surrogate values pass through here too, so the two halves of a split pair come out as
    // adjacent units and form the pair without being joined first.
    if (v <= MaxBmp) {
      out.push_back(static_cast<char16_t>(v));
    } else if (v > MaxUtf16) {
      // One replacement stands for the whole sequence, whatever its length.
      out.push_back(ReplacementCharacter);
    } else {
      // At most 0xFFFFF, so each half gets 10 bits: 0x1F600 leaves 0xF600, which splits into 0x3D
      // and 0x200, giving D83D DE00.
      const std::uint32_t w = v - SurrogateBase;
      out.push_back(static_cast<char16_t>(HighSurrogateBase + (w >> SurrogateShift)));
      out.push_back(static_cast<char16_t>(LowSurrogateBase + (w & SurrogateMask)));
    }
  }
  return out;
}

}  // namespace arbel
