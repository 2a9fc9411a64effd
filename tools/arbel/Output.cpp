// Escaping of records for line-oriented output.
#include "Output.h"

namespace arbel::tool {

namespace {

// Both public functions share this; they differ only in backslashes, which false leaves single.
std::string Escaped(std::string_view text, bool backslashes) {
  constexpr char Digits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char ch : text) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed: they
    // would pass the test below 0x20 and index Digits out of range.
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\':
        shown += backslashes ? "\\\\" : "\\";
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

}  // namespace

std::string EscapedText(std::string_view text) { return Escaped(text, true); }

std::string EscapedPath(std::string_view path) { return Escaped(path, false); }

void PrintRecords(std::ostream& out, const std::vector<std::string>& texts, bool nul) {
  for (const std::string& text : texts) {
    if (nul) {
      // The NUL must be a char: streamed as the string "\0" it would write nothing.
      out << text << '\0';
    } else {
      out << EscapedText(text) << '\n';
    }
  }
}

}  // namespace arbel::tool
