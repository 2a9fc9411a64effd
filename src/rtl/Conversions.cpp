// The process's format settings and the conversions of Booleans, integers, floating-point
// numbers and currency amounts to text and back.
//
// Each read routine accepts a whole text or nothing: blanks may surround the value, anything
// else that the grammar below does not allow gives the default.
//   integer   [+|-] digits | [+|-] ("$" | "0x" | "0X") hexdigits
//             Unsigned hexadecimal may give the full bit pattern ("$FFFFFFFF" is -1 in 32 bits);
//             with a sign, the digits are a magnitude within the signed range like decimal ones.
//   float     [+|-] digits [sep digits] [(E|e) [+|-] digits], at least one digit before or after
//             the separator sep (the current DecimalSeparator, no other), or INF, +INF, -INF,
//             NAN in any case. A value beyond the range of double gives the default.
//   currency  [+|-] digits [sep digits]; decimals beyond the fourth round the amount half away
//             from zero to ten-thousandths.
//   Boolean   TrueBoolStr or FalseBoolStr, "True" or "False" (ignoring case), or an integer
//             (0 is false, anything else true).
// FloatToStr writes the shortest digits that read back to the same double, in fixed notation
// for magnitudes from 1E-5 up to below 1E15 and as d.dddE[-]x outside that range.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "TextScan.h"
#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

namespace {

constexpr char TrueNumber[] = "-1";
constexpr char FalseNumber[] = "0";
constexpr char DefaultTrueWord[] = "True";
constexpr char DefaultFalseWord[] = "False";
constexpr char InfinityText[] = "INF";
constexpr char NegativeInfinityText[] = "-INF";
constexpr char NaNText[] = "NAN";
constexpr char ExponentLetter = 'E';
// The decimal exponents written in fixed notation.
constexpr int FixedExponentMin = -5;
constexpr int FixedExponentMax = 14;
constexpr std::size_t CurrencyDecimals = 4;

// Takes a leading sign off s; true when it was a minus.
bool TakeSign(std::string_view& s, bool& hadSign) {
  hadSign = !s.empty() && (s.front() == '+' || s.front() == '-');
  const bool negative = hadSign && s.front() == '-';
  if (hadSign) s.remove_prefix(1);
  return negative;
}

// Takes a hexadecimal prefix off s; true when there was one.
bool TakeHexPrefix(std::string_view& s) {
  if (!s.empty() && s.front() == '$') {
    s.remove_prefix(1);
    return true;
  }
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    return true;
  }
  return false;
}

// An integer of the given width in bits (32 or 64), by the grammar at the top of the file.
bool ParseInteger(std::string_view s, int bits, std::int64_t& result) {
  s = scan::TrimBlanks(s);
  bool hadSign = false;
  const bool negative = TakeSign(s, hadSign);
  const bool hex = TakeHexPrefix(s);
  std::uint64_t magnitude = 0;
  const char* end = s.data() + s.size();
  const auto parsed = std::from_chars(s.data(), end, magnitude, hex ? 16 : 10);
  if (s.empty() || parsed.ec != std::errc{} || parsed.ptr != end) return false;
  const std::uint64_t signBit = std::uint64_t{1} << (bits - 1);
  if (hex && !hadSign) {
    if (magnitude > signBit - 1 + signBit) return false;
    // Sign-extends the bit pattern from the given width.
    result = static_cast<std::int64_t>((magnitude ^ signBit) - signBit);
    return true;
  }
  if (magnitude > (negative ? signBit : signBit - 1)) return false;
  result =
      negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

template <class T>
AnsiString IntegerText(T value) {
  char digits[24];
  return AnsiString(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The floating-point words, ignoring case.
bool ParseFloatWord(std::string_view s, double& result) {
  if (scan::SameAscii(s, InfinityText) || scan::SameAscii(s, "+INF")) {
    result = std::numeric_limits<double>::infinity();
  } else if (scan::SameAscii(s, NegativeInfinityText)) {
    result = -std::numeric_limits<double>::infinity();
  } else if (scan::SameAscii(s, NaNText)) {
    result = std::numeric_limits<double>::quiet_NaN();
  } else {
    return false;
  }
  return true;
}

// Copies a run of digits from s to out; the number of digits.
std::size_t CopyDigits(std::string_view s, std::size_t& pos, AnsiString& out) {
  const std::size_t first = pos;
  while (pos < s.size() && scan::IsDigit(s[pos])) out.push_back(s[pos++]);
  return pos - first;
}

// The text of a decimal number in the form from_chars reads (a point, no plus sign), or empty
// when s does not follow the float grammar.
AnsiString NormalizeFloat(std::string_view s, char separator) {
  AnsiString out;
  std::size_t pos = 0;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    if (s[pos] == '-') out.push_back('-');
    ++pos;
  }
  std::size_t digits = CopyDigits(s, pos, out);
  if (pos < s.size() && s[pos] == separator) {
    out.push_back('.');
    ++pos;
    digits += CopyDigits(s, pos, out);
  }
  if (digits == 0) return AnsiString();
  if (pos < s.size() && (s[pos] == 'E' || s[pos] == 'e')) {
    out.push_back('e');
    ++pos;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) out.push_back(s[pos++]);
    if (CopyDigits(s, pos, out) == 0) return AnsiString();
  }
  return pos == s.size() ? out : AnsiString();
}

bool ParseFloat(std::string_view s, double& result) {
  s = scan::TrimBlanks(s);
  if (ParseFloatWord(s, result)) return true;
  const AnsiString text = NormalizeFloat(s, FormatSettings().DecimalSeparator);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, result);
  return parsed.ec == std::errc{} && parsed.ptr == end;
}

// The shortest round-trip digits of a finite, non-zero double and its decimal exponent.
struct Digits {
  AnsiString Significant;  // without sign and point, first digit not 0
  int Exponent = 0;        // of the first digit
};

Digits ShortestDigits(double magnitude) {
  char buffer[40];
  const char* end =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
  Digits d;
  const char* p = buffer;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') d.Significant.push_back(*p);
  }
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, d.Exponent);
  return d;
}

AnsiString ExponentText(const Digits& d, char separator) {
  AnsiString out(1, d.Significant[0]);
  if (d.Significant.size() > 1) {
    out.push_back(separator);
    out.append(d.Significant, 1);
  }
  out.push_back(ExponentLetter);
  out.append(IntegerText(d.Exponent));
  return out;
}

AnsiString FixedText(const Digits& d, char separator) {
  const auto& s = d.Significant;
  if (d.Exponent < 0) {
    return AnsiString("0") + separator +
           AnsiString(static_cast<std::size_t>(-d.Exponent - 1), '0') + s;
  }
  const auto whole = static_cast<std::size_t>(d.Exponent) + 1;
  if (s.size() <= whole) return s + AnsiString(whole - s.size(), '0');
  return s.substr(0, whole) + separator + s.substr(whole);
}

bool ParseCurrency(std::string_view s, std::int64_t& result) {
  // No amount has more whole units than this; more digits fail before they could overflow.
  constexpr std::uint64_t maxUnits = std::numeric_limits<std::int64_t>::max() / Currency::Scale + 1;
  s = scan::TrimBlanks(s);
  bool hadSign = false;
  const bool negative = TakeSign(s, hadSign);
  std::size_t pos = 0, digits = 0;
  std::uint64_t units = 0;
  for (; pos < s.size() && scan::IsDigit(s[pos]); ++pos, ++digits) {
    units = units * 10 + static_cast<std::uint64_t>(s[pos] - '0');
    if (units > maxUnits) return false;
  }
  std::uint64_t fraction = 0;
  std::size_t decimals = 0;
  bool roundUp = false;
  if (pos < s.size() && s[pos] == FormatSettings().DecimalSeparator) {
    for (++pos; pos < s.size() && scan::IsDigit(s[pos]); ++pos, ++digits, ++decimals) {
      const auto digit = static_cast<std::uint64_t>(s[pos] - '0');
      if (decimals < CurrencyDecimals) fraction = fraction * 10 + digit;
      if (decimals == CurrencyDecimals) roundUp = digit >= 5;
    }
  }
  if (digits == 0 || pos != s.size()) return false;
  for (; decimals < CurrencyDecimals; ++decimals) fraction *= 10;
  const std::uint64_t magnitude = units * Currency::Scale + fraction + (roundUp ? 1 : 0);
  const std::uint64_t limit = std::uint64_t{1} << 63;
  if (magnitude > (negative ? limit : limit - 1)) return false;
  result =
      negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

}  // namespace

TFormatSettings& FormatSettings() noexcept {
  static TFormatSettings settings;
  return settings;
}

AnsiString BoolToStr(bool value, bool useBoolStrs) {
  if (!useBoolStrs) return value ? TrueNumber : FalseNumber;
  const TFormatSettings& fs = FormatSettings();
  return value ? fs.TrueBoolStr : fs.FalseBoolStr;
}

bool StrToBoolDef(std::string_view s, bool Default) {
  const TFormatSettings& fs = FormatSettings();
  const std::string_view text = scan::TrimBlanks(s);
  if (AnsiSameText(text, fs.TrueBoolStr)) return true;
  if (AnsiSameText(text, fs.FalseBoolStr)) return false;
  if (scan::SameAscii(text, DefaultTrueWord)) return true;
  if (scan::SameAscii(text, DefaultFalseWord)) return false;
  std::int64_t number = 0;
  return ParseInteger(text, 64, number) ? number != 0 : Default;
}

AnsiString IntToStr(std::int32_t value) { return IntegerText(value); }

AnsiString IntToStr(std::int64_t value) { return IntegerText(value); }

std::int32_t StrToIntDef(std::string_view s, std::int32_t Default) {
  std::int64_t value = 0;
  return ParseInteger(s, 32, value) ? static_cast<std::int32_t>(value) : Default;
}

std::int64_t StrToInt64Def(std::string_view s, std::int64_t Default) {
  std::int64_t value = 0;
  return ParseInteger(s, 64, value) ? value : Default;
}

AnsiString FloatToStr(double value) {
  if (std::isnan(value)) return NaNText;
  if (std::isinf(value)) return value < 0 ? NegativeInfinityText : InfinityText;
  const AnsiString sign = std::signbit(value) ? "-" : "";
  if (value == 0) return sign + "0";
  const Digits d = ShortestDigits(std::fabs(value));
  const char separator = FormatSettings().DecimalSeparator;
  if (d.Exponent < FixedExponentMin || d.Exponent > FixedExponentMax) {
    return sign + ExponentText(d, separator);
  }
  return sign + FixedText(d, separator);
}

double StrToFloatDef(std::string_view s, double Default) {
  double value = 0;
  return ParseFloat(s, value) ? value : Default;
}

AnsiString CurrToStr(Currency value) {
  const bool negative = value.Value < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value.Value)
                                           : static_cast<std::uint64_t>(value.Value);
  AnsiString out = negative ? "-" : "";
  out.append(IntegerText(magnitude / Currency::Scale));
  std::uint64_t fraction = magnitude % Currency::Scale;
  if (fraction == 0) return out;
  out.push_back(FormatSettings().DecimalSeparator);
  for (std::uint64_t unit = Currency::Scale / 10; fraction != 0; unit /= 10) {
    out.push_back(static_cast<char>('0' + fraction / unit));
    fraction %= unit;
  }
  return out;
}

Currency StrToCurrDef(std::string_view s, Currency Default) {
  std::int64_t raw = 0;
  return ParseCurrency(s, raw) ? Currency::FromRaw(raw) : Default;
}

}  // namespace arbel
