// Test helpers: bytes shown in failure messages and compared as text.
#pragma once

#include <string>
#include <string_view>

namespace arbel::test {

inline constexpr char HexDigits[] = "0123456789ABCDEF";

// Each byte as two capital hexadecimal digits, separated by spaces: "C3 A9".
inline std::string Hex(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += HexDigits[b >> 4];
    out += HexDigits[b & 15];
  }
  return out;
}

// A C++ literal-like rendering of bytes: printable ASCII as it is, everything else as \xNN.
inline std::string Printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b < 127 && c != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += HexDigits[b >> 4];
      out += HexDigits[b & 15];
    }
  }
  return out;
}

}  // namespace arbel::test
