// Code points of ANSI text: the UTF-8 decoder and encoder and the Windows-1252 table that the
// conversions and the comparisons of the platform layer share. Internal to libarbelrtl.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace arbel::codepage {

// A byte that starts no valid UTF-8 sequence decodes to InvalidByteBase + the byte: a value
// above every code point, so it equals no character and two different bytes stay different.
constexpr char32_t InvalidByteBase = 0x110000;
constexpr char32_t MaxCodePoint = 0x10FFFF;

// True while the ANSI code page is 65001.
bool IsUtf8() noexcept;

// Decodes the sequence at text[pos] (pos < text.size()) and moves pos past it. Overlong forms,
// values above U+10FFFF and truncated sequences are not valid: their first byte decodes alone,
// to InvalidByteBase + byte. Surrogates encoded in three bytes are accepted, so that a lone
// surrogate written by the encoder reads back.
inline char32_t DecodeUtf8(std::string_view text, std::size_t& pos) noexcept {
  const auto first = static_cast<unsigned char>(text[pos]);
  if (first < 0x80) {
    ++pos;
    return first;
  }
  std::size_t length = 0;
  char32_t value = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    value = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    value = first & 0x0F;
    if (first == 0xE0) low = 0xA0;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    value = first & 0x07;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  }
  if (length == 0 || text.size() - pos < length) {
    ++pos;
    return InvalidByteBase + first;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) {
      ++pos;
      return InvalidByteBase + first;
    }
    value = value << 6 | (b & 0x3F);
  }
  pos += length;
  return value;
}

// Appends the UTF-8 form of a code point up to U+10FFFF (surrogates in three bytes).
inline void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The character of a Windows-1252 byte. The five bytes the code page leaves undefined (81, 8D,
// 8F, 90, 9D) stand for the control characters of the same number, so every byte has a
// character of its own and every byte string survives the trip to UTF-8 and back.
char32_t FromCp1252(unsigned char b) noexcept;
// The Windows-1252 byte of a character, or -1 when the code page lacks it.
int ToCp1252(char32_t c) noexcept;

}  // namespace arbel::codepage
