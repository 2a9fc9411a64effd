// Format: fills "%s", "%d" and "%x" directives (either letter case) with the arguments in turn
// and turns "%%" into a percent sign. A directive without an argument, an argument of the wrong
// kind and an unknown directive raise EConvertError; arguments left over are ignored. "%x"
// writes upper-case hexadecimal digits, with a minus sign before the digits of a negative
// value's magnitude.
#include <charconv>
#include <cstdint>

#include "StringMessages.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

namespace {

void AppendNumber(AnsiString& out, std::int64_t value, int base) {
  char digits[24];
  auto magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    out.push_back('-');
    magnitude = 0 - magnitude;
  }
  const char* end = std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr;
  for (const char* p = digits; p != end; ++p) {
    out.push_back(*p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p);
  }
}

// Appends one argument for the directive letter (in lower case); false when it does not suit.
bool AppendArgument(AnsiString& out, char directive, const FormatArg& arg) {
  if ((directive == 's') != arg.IsText) return false;
  if (directive == 's') {
    out.append(arg.Text);
  } else {
    AppendNumber(out, arg.Number, directive == 'd' ? 10 : 16);
  }
  return true;
}

char LowerDirective(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

AnsiString Format(std::string_view pattern, std::initializer_list<FormatArg> args) {
  AnsiString out;
  out.reserve(pattern.size() + 16);
  const FormatArg* next = args.begin();
  int directives = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out.push_back(pattern[i]);
      continue;
    }
    const std::size_t at = i++;
    const char directive = i < pattern.size() ? LowerDirective(pattern[i]) : '\0';
    if (directive == '%') {
      out.push_back('%');
      continue;
    }
    if (directive != 's' && directive != 'd' && directive != 'x') {
      throw EConvertError(
          Format(strmsg::FormatUnknownDirective, {pattern, static_cast<std::int64_t>(at)}));
    }
    ++directives;
    if (next == args.end()) {
      throw EConvertError(Format(strmsg::FormatMissingArgument, {pattern, directives}));
    }
    if (!AppendArgument(out, directive, *next++)) {
      throw EConvertError(
          Format(strmsg::FormatArgumentMismatch, {pattern, directives, pattern.substr(at, 2)}));
    }
  }
  return out;
}

}  // namespace arbel
