// Fuzz target of the UTF-8 codec. Decoding any bytes must end within the input (a sequence cut
// short by the end reads nothing past it), give at most one code unit per byte, or fail with the
// overflow error; well-formed UTF-8 must decode to its standard UTF-16 form. Encoding any code
// unit sequence (lone surrogates included) and decoding the result must give the code units back,
// with 1, 2 or 3 bytes per unit and 4 per surrogate pair; of UTF-16 without lone surrogates the
// encoding must be well-formed UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "arbel/rtl/Exceptions.h"
#include "text/Unicode.h"

namespace {

using namespace arbel;

void Check(bool condition, const char* what) {
  if (!condition) fuzz::Fail("utf8", what);
}

std::optional<WideString> Decode(std::string_view bytes) {
  try {
    return UTF8ToWideString(bytes);
  } catch (const EIntOverflow&) {
    return std::nullopt;
  }
}

// The standard decoding of well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF)
// as UTF-16; nothing when the bytes are not well-formed.
std::optional<WideString> StrictUtf16(std::string_view bytes) {
  WideString out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = first < 0x80                    ? 1
                               : first >= 0xC2 && first < 0xE0 ? 2
                               : first >= 0xE0 && first < 0xF0 ? 3
                               : first >= 0xF0 && first < 0xF5 ? 4
                                                               : 0;
    if (length == 0 || i + length > bytes.size()) return std::nullopt;
    std::uint32_t c = length == 1 ? first : first & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = c << 6 | (next & 0x3F);
    }
    static constexpr std::uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < Smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    i += length;
  }
  return out;
}

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The length of the encoding; whether the units hold a lone surrogate.
std::size_t EncodedLength(std::u16string_view units, bool& lone) {
  std::size_t length = 0;
  lone = false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (IsHigh(unit) && i + 1 < units.size() && IsLow(units[i + 1])) {
      length += 4;
      ++i;
      continue;
    }
    lone = lone || IsHigh(unit) || IsLow(unit);
    length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
  }
  return length;
}

void CheckEncodeDecode(std::u16string_view units) {
  const UTF8String encoded = WideStringToUTF8(units);
  bool lone = false;
  Check(encoded.size() == EncodedLength(units, lone), "encoded length");
  if (!lone) {
    const std::optional<WideString> strict = StrictUtf16(encoded);
    Check(strict.has_value() && *strict == units, "the encoding is not the standard UTF-8");
  }
  const std::optional<WideString> decoded = Decode(encoded);
  Check(decoded.has_value(), "the encoder's output does not decode");
  Check(*decoded == units, "encoding then decoding changes the code units");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::optional<WideString> decoded = Decode(bytes);
  if (decoded) {
    // A whole sequence gives at most one code unit per byte; only a four-byte sequence cut
    // short by the end of the input gives two units for fewer than two bytes.
    Check(decoded->size() <= bytes.size() + 1, "more code units than bytes");
    CheckEncodeDecode(*decoded);
  }
  if (const std::optional<WideString> strict = StrictUtf16(bytes)) {
    Check(decoded.has_value(), "well-formed UTF-8 fails to decode");
    Check(*decoded == *strict, "well-formed UTF-8 decodes to the wrong code units");
  }

  WideString units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
  CheckEncodeDecode(units);
  return 0;
}
