// The process's ANSI code page and the conversions between ANSI text, UTF-8 and UTF-16, with the
// one UTF-8 <-> UTF-16 codec of the platform layer (Utf8ToWide, WideToUtf8), which the ANSI
// conversions use under 65001 and the C++ layer uses for its UTF-8 paths.
//
// Under 65001 ANSI text is UTF-8: ANSI and UTF-8 convert into each other unchanged, and the wide
// conversions decode and encode UTF-8 so that no code unit is lost (an invalid byte becomes
// U+FFFD, a lone surrogate travels as its three-byte form). Under 1252 every byte is one
// character of the Windows-1252 table; a character the code page lacks, and every byte of
// invalid UTF-8, becomes "?".
#include "CodePages.h"

#include <array>
#include <atomic>
#include <cstdint>

#include "StringMessages.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

namespace {

std::atomic<int> AnsiCodePage{CP_UTF8};

constexpr char Unmappable = '?';
constexpr char16_t ReplacementCharacter = 0xFFFD;
constexpr char32_t SurrogateBase = 0x10000;
constexpr char32_t HighSurrogateFirst = 0xD800;
constexpr char32_t LowSurrogateFirst = 0xDC00;
constexpr char32_t SurrogateLast = 0xDFFF;

// Bytes 80 to 9F of Windows-1252; the rest of the code page is Latin-1. The undefined bytes
// keep their own value (see FromCp1252).
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsHighSurrogate(char32_t c) { return c >= HighSurrogateFirst && c < LowSurrogateFirst; }
bool IsLowSurrogate(char32_t c) { return c >= LowSurrogateFirst && c <= SurrogateLast; }

void AppendUtf16(WideString& out, char32_t c) {
  if (c < SurrogateBase) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= SurrogateBase;
    out.push_back(static_cast<char16_t>(HighSurrogateFirst + (c >> 10)));
    out.push_back(static_cast<char16_t>(LowSurrogateFirst + (c & 0x3FF)));
  }
}

// The next character of UTF-16 text: a surrogate pair joined, a lone surrogate as it is.
char32_t NextUtf16(std::u16string_view s, std::size_t& pos) {
  const char32_t c = s[pos++];
  if (IsHighSurrogate(c) && pos < s.size() && IsLowSurrogate(s[pos])) {
    return SurrogateBase + ((c - HighSurrogateFirst) << 10) + (s[pos++] - LowSurrogateFirst);
  }
  return c;
}

void AppendCp1252(AnsiString& out, char32_t c) {
  const int b = codepage::ToCp1252(c);
  out.push_back(b < 0 ? Unmappable : static_cast<char>(b));
}

}  // namespace

namespace codepage {

bool IsUtf8() noexcept { return AnsiCodePage.load(std::memory_order_relaxed) == CP_UTF8; }

char32_t FromCp1252(unsigned char b) noexcept {
  return b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : b;
}

int ToCp1252(char32_t c) noexcept {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (std::size_t i = 0; i < Cp1252High.size(); ++i) {
    if (Cp1252High[i] == c) return static_cast<int>(0x80 + i);
  }
  return -1;
}

}  // namespace codepage

void SetAnsiCodePage(int codePage) {
  if (codePage != CP_UTF8 && codePage != CP_WINDOWS_1252) {
    throw EConvertError(Format(strmsg::UnsupportedCodePage, {codePage}));
  }
  AnsiCodePage.store(codePage, std::memory_order_relaxed);
}

int GetAnsiCodePage() noexcept { return AnsiCodePage.load(std::memory_order_relaxed); }

UTF8String AnsiToUtf8(std::string_view s) {
  if (codepage::IsUtf8()) return UTF8String(s);
  UTF8String out;
  out.reserve(s.size());
  for (const char c : s) {
    codepage::AppendUtf8(out, codepage::FromCp1252(static_cast<unsigned char>(c)));
  }
  return out;
}

AnsiString Utf8ToAnsi(std::string_view s) {
  if (codepage::IsUtf8()) return AnsiString(s);
  AnsiString out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    // Invalid bytes decode above every character, so they too become "?".
    AppendCp1252(out, codepage::DecodeUtf8(s, pos));
  }
  return out;
}

WideString Utf8ToWide(std::string_view s) {
  WideString out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const char32_t c = codepage::DecodeUtf8(s, pos);
    if (c > codepage::MaxCodePoint) {
      out.push_back(ReplacementCharacter);
    } else {
      AppendUtf16(out, c);
    }
  }
  return out;
}

UTF8String WideToUtf8(std::u16string_view s) {
  UTF8String out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) codepage::AppendUtf8(out, NextUtf16(s, pos));
  return out;
}

WideString AnsiToWide(std::string_view s) {
  if (codepage::IsUtf8()) return Utf8ToWide(s);
  WideString out;
  out.reserve(s.size());
  for (const char c : s) {
    out.push_back(static_cast<char16_t>(codepage::FromCp1252(static_cast<unsigned char>(c))));
  }
  return out;
}

AnsiString WideToAnsi(std::u16string_view s) {
  if (codepage::IsUtf8()) return WideToUtf8(s);
  AnsiString out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) AppendCp1252(out, NextUtf16(s, pos));
  return out;
}

}  // namespace arbel
