// Escaping of values for line-oriented output, and its reverse.
#include "Output.h"

#include "Errors.h"
#include "Messages.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

// Converts values to a one-line form and back, and prints them as records. PrintRecords sends each
// text through EscapedText unless records end in NUL. UnescapedText accepts just the escapes that
// EscapedText writes, though with hex digits of either case, so a new escape has to be added to
// both. The digit conversion here also serves the path reader, which relies on -1 for a character
// that is no digit.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Doubling the backslash keeps a stored backslash and n (shown as \\n) apart from a line feed
// (shown as \n).
std::string EscapedText(std::string_view text) {
  constexpr char Digits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and pass through
    // unescaped.
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\':
        shown += "\\\\";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '\n':
        shown += "\\n";
        break;
      case '\t':
        shown += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          shown += "\\x";
          shown.push_back(Digits[byte >> 4]);
          shown.push_back(Digits[byte & 0xF]);
        } else {
          shown.push_back(ch);
        }
    }
  }
  return shown;
}

std::string UnescapedText(std::string_view escaped) {
  std::string text;
  text.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\') {
      text.push_back(escaped[i]);
      continue;
    }
    // A backslash at the very end yields NUL here, which matches no case and so is refused below.
    const char code = i + 1 < escaped.size() ? escaped[++i] : '\0';
    switch (code) {
      case '\\':
        text.push_back('\\');
        break;
      case 'r':
        text.push_back('\r');
        break;
      case 'n':
        text.push_back('\n');
        break;
      case 't':
        text.push_back('\t');
        break;
      case 'x': {
        const int high = i + 1 < escaped.size() ? HexDigitValue(escaped[i + 1]) : -1;
        const int low = i + 2 < escaped.size() ? HexDigitValue(escaped[i + 2]) : -1;
        if (high < 0 || low < 0) throw UsageError(Format(messages::BadValueEscape, {escaped}));
        text.push_back(static_cast<char>(high * 16 + low));
        // Skips both digits; the loop's own step then leaves the last one. For \x41 the byte is 4
        // * 16 + 1 = 65.
        i += 2;
        break;
      }
      default:
        throw UsageError(Format(messages::BadValueEscape, {escaped}));
    }
  }
  return text;
}

void PrintRecords(std::ostream& out, const std::vector<std::string>& texts, bool nul) {
  for (const std::string& text : texts) {
    if (nul) {
      out << text << '\0';
    } else {
      out << EscapedText(text) << '\n';
    }
  }
}

}  // namespace arbel::tool
