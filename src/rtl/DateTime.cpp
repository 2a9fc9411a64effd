// DateTimeToStr and StrToDateTimeDef: date-times as text under the current format settings.
//
// A TDateTime counts days from 1899-12-30 in its whole part; its fraction is the time of day,
// taken as its absolute value for days before that date (so -1.25 is 1899-12-29 06:00). Times
// are rounded to the millisecond, dates lie in the proleptic Gregorian years 1 to 9999.
//
// The formats: in ShortDateFormat, y (yy: two digits, yyy or more: four), m, mm, d and dd; in
// LongTimeFormat, h, hh, n or m, nn or mm, s, ss, z or zzz (three-digit milliseconds) and
// "ampm" (TimeAMString or TimePMString, and a 12-hour clock). Doubled letters are zero-padded to
// two digits; single letters write one or two digits. A blank or another letter stands for
// itself; every other character stands for the DateSeparator or the TimeSeparator. When the time
// format shows no milliseconds, non-zero milliseconds follow the seconds as ".zzz" ("," instead
// of "." when the TimeSeparator is "."). A two-digit year reads as 1950 to 2049.
//
// StrToDateTimeDef reads, with blanks around, a date followed by blanks and a time, a date alone
// (midnight), or a time alone (on day 0); the date is tried first. Each field must have the
// digits its letters write (padded fields exactly two, single letters one or two), separators
// and literals must match, and the date and time must exist.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "StringMessages.h"
#include "TextScan.h"
#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

namespace {

constexpr std::int64_t MillisPerDay = 86400000;
constexpr std::int64_t MillisPerSecond = 1000;
constexpr std::int64_t SecondsPerMinute = 60;
constexpr std::int64_t MinutesPerHour = 60;
constexpr int HoursPerHalfDay = 12;
constexpr int MinYear = 1;
constexpr int MaxYear = 9999;
// Days from 1970-01-01 (the epoch of the civil day arithmetic) to 1899-12-30.
constexpr std::int64_t DateDelta = -25569;
// Two-digit years read as 1950 to 2049.
constexpr int TwoDigitYearPivot = 50;
constexpr std::string_view AmPmWord = "ampm";
constexpr char MillisSeparator = '.';
constexpr char MillisSeparatorAlternative = ',';

// The fields of a date-time (Year to Millis, indexes into Fields), then the other parts of a
// format.
enum class Part { Year, Month, Day, Hour, Minute, Second, Millis, AmPm, Separator, Literal };
constexpr std::size_t FieldCount = 7;

// The values of the fields, the hour on a 24-hour clock.
using Fields = std::array<int, FieldCount>;

constexpr bool IsField(Part p) { return p <= Part::Millis; }
constexpr std::size_t Index(Part p) { return static_cast<std::size_t>(p); }

// One part of a format. Width of a field: 1 writes and reads one or two digits, 2 to 4 exactly
// that many.
struct Token {
  Part Kind;
  std::size_t Width = 0;
  char Literal = 0;
};

// A date or a time format made ready for writing and reading.
struct Layout {
  std::vector<Token> Tokens;
  char Separator = 0;
  char MillisSeparator = 0;  // before milliseconds after the seconds; 0 for none
};

// --- Calendar ------------------------------------------------------------------------------

// The civil date arithmetic of the proleptic Gregorian calendar, in days from 1970-01-01.
constexpr std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(std::int64_t days, Fields& f) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  f[Index(Part::Year)] = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  f[Index(Part::Month)] = static_cast<int>(month);
  f[Index(Part::Day)] = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
}

constexpr std::int64_t MinDay = DaysFromCivil(MinYear, 1, 1) - DateDelta;
constexpr std::int64_t MaxDay = DaysFromCivil(MaxYear, 12, 31) - DateDelta;

std::int64_t DayOf(const Fields& f) {
  return DaysFromCivil(f[Index(Part::Year)], f[Index(Part::Month)], f[Index(Part::Day)]) -
         DateDelta;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(const Fields& f) {
  const int year = f[Index(Part::Year)];
  const int month = f[Index(Part::Month)];
  const int day = f[Index(Part::Day)];
  return year >= MinYear && year <= MaxYear && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

// Fields are read as unsigned digits and milliseconds as three of them, so only the upper
// limits need a check.
bool IsValidClock(const Fields& f) {
  return f[Index(Part::Hour)] < 2 * HoursPerHalfDay && f[Index(Part::Minute)] < MinutesPerHour &&
         f[Index(Part::Second)] < SecondsPerMinute;
}

// The day and the milliseconds of the day of a value, rounded to the millisecond; false for a
// value outside the years 1 to 9999.
bool SplitDateTime(TDateTime value, std::int64_t& day, std::int64_t& millis) {
  if (!std::isfinite(value)) return false;
  const double whole = std::trunc(value);
  if (whole < static_cast<double>(MinDay) || whole > static_cast<double>(MaxDay)) return false;
  day = static_cast<std::int64_t>(whole);
  millis = std::llround(std::fabs(value - whole) * static_cast<double>(MillisPerDay));
  if (millis == MillisPerDay) {
    millis = 0;
    ++day;  // the next calendar day, before 1899-12-30 too
  }
  return day <= MaxDay;
}

void ClockFromMillis(std::int64_t millis, Fields& f) {
  f[Index(Part::Millis)] = static_cast<int>(millis % MillisPerSecond);
  const std::int64_t seconds = millis / MillisPerSecond;
  f[Index(Part::Second)] = static_cast<int>(seconds % SecondsPerMinute);
  f[Index(Part::Minute)] = static_cast<int>(seconds / SecondsPerMinute % MinutesPerHour);
  f[Index(Part::Hour)] = static_cast<int>(seconds / SecondsPerMinute / MinutesPerHour);
}

TDateTime Compose(std::int64_t day, const Fields& f) {
  const std::int64_t seconds =
      (f[Index(Part::Hour)] * MinutesPerHour + f[Index(Part::Minute)]) * SecondsPerMinute +
      f[Index(Part::Second)];
  const std::int64_t millis = seconds * MillisPerSecond + f[Index(Part::Millis)];
  const double time = static_cast<double>(millis) / static_cast<double>(MillisPerDay);
  return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

// --- Formats -------------------------------------------------------------------------------

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t RunLength(std::string_view format, std::size_t pos) {
  const char letter = LowerLetter(format[pos]);
  std::size_t end = pos;
  while (end < format.size() && LowerLetter(format[end]) == letter) ++end;
  return end - pos;
}

// The field of a run of letters of a date format; Literal for a letter that is no field.
Token DateField(char letter, std::size_t run) {
  switch (letter) {
    case 'y':
      return {Part::Year, run <= 2 ? 2u : 4u};
    case 'm':
      return {Part::Month, run == 1 ? 1u : 2u};
    case 'd':
      return {Part::Day, run == 1 ? 1u : 2u};
    default:
      return {Part::Literal};
  }
}

Token TimeField(char letter, std::size_t run) {
  const std::size_t width = run == 1 ? 1 : 2;
  switch (letter) {
    case 'h':
      return {Part::Hour, width};
    case 'n':
    case 'm':
      return {Part::Minute, width};
    case 's':
      return {Part::Second, width};
    case 'z':
      return {Part::Millis, 3};
    default:
      return {Part::Literal};
  }
}

Token OtherToken(char c) {
  if (c == ' ' || IsLetter(c)) return {Part::Literal, 0, c};
  return {Part::Separator};
}

template <class FieldOf>
std::vector<Token> Tokenize(std::string_view format, bool withAmPm, FieldOf fieldOf) {
  std::vector<Token> tokens;
  for (std::size_t pos = 0; pos < format.size();) {
    if (withAmPm && scan::SameAscii(format.substr(pos, AmPmWord.size()), AmPmWord)) {
      tokens.push_back({Part::AmPm});
      pos += AmPmWord.size();
      continue;
    }
    const std::size_t run = RunLength(format, pos);
    const Token field = fieldOf(LowerLetter(format[pos]), run);
    const bool isField = field.Kind != Part::Literal;
    tokens.push_back(isField ? field : OtherToken(format[pos]));
    pos += isField ? run : 1;
  }
  return tokens;
}

bool Has(const Layout& layout, Part kind) {
  for (const Token& t : layout.Tokens) {
    if (t.Kind == kind) return true;
  }
  return false;
}

Layout DateLayout(const TFormatSettings& fs) {
  return {Tokenize(fs.ShortDateFormat, false, DateField), fs.DateSeparator, 0};
}

Layout TimeLayout(const TFormatSettings& fs) {
  Layout layout{Tokenize(fs.LongTimeFormat, true, TimeField), fs.TimeSeparator, 0};
  if (!Has(layout, Part::Millis)) {
    layout.MillisSeparator =
        fs.TimeSeparator == MillisSeparator ? MillisSeparatorAlternative : MillisSeparator;
  }
  return layout;
}

// --- Writing -------------------------------------------------------------------------------

void AppendNumber(AnsiString& out, int value, std::size_t width) {
  const AnsiString digits = std::to_string(value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out.append(digits);
}

// The text of the fields by a layout; pm chooses the word of an "ampm" part.
AnsiString LayoutText(const Layout& layout, const Fields& f, bool pm, const TFormatSettings& fs) {
  AnsiString out;
  for (const Token& t : layout.Tokens) {
    if (IsField(t.Kind)) {
      const int value = f[Index(t.Kind)];
      AppendNumber(out, t.Kind == Part::Year && t.Width == 2 ? value % 100 : value, t.Width);
      const int millis = f[Index(Part::Millis)];
      if (t.Kind == Part::Second && layout.MillisSeparator != 0 && millis != 0) {
        out.push_back(layout.MillisSeparator);
        AppendNumber(out, millis, 3);
      }
    } else if (t.Kind == Part::AmPm) {
      out.append(pm ? fs.TimePMString : fs.TimeAMString);
    } else {
      out.push_back(t.Kind == Part::Separator ? layout.Separator : t.Literal);
    }
  }
  return out;
}

AnsiString TimeText(Fields f, const TFormatSettings& fs) {
  const Layout layout = TimeLayout(fs);
  int& hour = f[Index(Part::Hour)];
  const bool pm = hour >= HoursPerHalfDay;
  if (Has(layout, Part::AmPm))
    hour = hour % HoursPerHalfDay == 0 ? HoursPerHalfDay : hour % HoursPerHalfDay;
  return LayoutText(layout, f, pm, fs);
}

// --- Reading -------------------------------------------------------------------------------

// Reads between minDigits and maxDigits digits (as many as there are).
bool ReadNumber(std::string_view s, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits,
                int& value) {
  std::size_t n = 0;
  value = 0;
  while (n < maxDigits && pos + n < s.size() && scan::IsDigit(s[pos + n])) {
    value = value * 10 + (s[pos + n] - '0');
    ++n;
  }
  if (n < minDigits) return false;
  pos += n;
  return true;
}

bool ReadChar(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

bool ReadWord(std::string_view s, std::size_t& pos, std::string_view word) {
  if (word.empty() || s.size() - pos < word.size()) return false;
  if (!AnsiSameText(s.substr(pos, word.size()), word)) return false;
  pos += word.size();
  return true;
}

// The milliseconds that the writer puts after the seconds: exactly three digits, else nothing.
void ReadMillisSuffix(std::string_view s, std::size_t& pos, const Layout& layout, int& millis) {
  std::size_t p = pos;
  int value = 0;
  if (!ReadChar(s, p, layout.MillisSeparator) || !ReadNumber(s, p, 3, 3, value)) return;
  if (p < s.size() && scan::IsDigit(s[p])) return;
  millis = value;
  pos = p;
}

// Reads "am" or "pm" by the current words, the longer one tried first; pm tells which.
bool ReadAmPm(std::string_view s, std::size_t& pos, const TFormatSettings& fs, bool& pm) {
  const bool pmFirst = fs.TimePMString.size() > fs.TimeAMString.size();
  if (ReadWord(s, pos, pmFirst ? fs.TimePMString : fs.TimeAMString)) {
    pm = pmFirst;
    return true;
  }
  if (ReadWord(s, pos, pmFirst ? fs.TimeAMString : fs.TimePMString)) {
    pm = !pmFirst;
    return true;
  }
  return false;
}

bool ReadToken(std::string_view s, std::size_t& pos, const Layout& layout, const Token& t,
               const TFormatSettings& fs, Fields& f, bool& pm) {
  if (IsField(t.Kind)) {
    if (!ReadNumber(s, pos, t.Width, t.Width == 1 ? 2 : t.Width, f[Index(t.Kind)])) return false;
    if (t.Kind == Part::Second && layout.MillisSeparator != 0) {
      ReadMillisSuffix(s, pos, layout, f[Index(Part::Millis)]);
    }
    return true;
  }
  if (t.Kind == Part::AmPm) return ReadAmPm(s, pos, fs, pm);
  return ReadChar(s, pos, t.Kind == Part::Separator ? layout.Separator : t.Literal);
}

bool ReadLayout(std::string_view s, std::size_t& pos, const Layout& layout,
                const TFormatSettings& fs, Fields& f, bool& pm) {
  for (const Token& t : layout.Tokens) {
    if (!ReadToken(s, pos, layout, t, fs, f, pm)) return false;
  }
  return true;
}

bool ReadDate(std::string_view s, std::size_t& pos, const TFormatSettings& fs, Fields& f) {
  const Layout layout = DateLayout(fs);
  if (!Has(layout, Part::Year) || !Has(layout, Part::Month) || !Has(layout, Part::Day)) {
    return false;
  }
  bool pm = false;
  if (!ReadLayout(s, pos, layout, fs, f, pm)) return false;
  int& year = f[Index(Part::Year)];
  for (const Token& t : layout.Tokens) {
    if (t.Kind == Part::Year && t.Width == 2) {
      year += year < TwoDigitYearPivot ? 2000 : 1900;
      break;
    }
  }
  return IsValidDate(f);
}

// Turns the hour of a 12-hour clock (1 to 12) into that of a 24-hour clock.
bool ToTwentyFourHours(int& hour, bool pm) {
  if (hour < 1 || hour > HoursPerHalfDay) return false;
  hour = hour % HoursPerHalfDay + (pm ? HoursPerHalfDay : 0);
  return true;
}

bool ReadTime(std::string_view s, std::size_t& pos, const TFormatSettings& fs, Fields& f) {
  const Layout layout = TimeLayout(fs);
  if (!Has(layout, Part::Hour)) return false;
  bool pm = false;
  if (!ReadLayout(s, pos, layout, fs, f, pm)) return false;
  if (Has(layout, Part::AmPm) && !ToTwentyFourHours(f[Index(Part::Hour)], pm)) return false;
  return IsValidClock(f);
}

bool SkipBlanks(std::string_view s, std::size_t& pos) {
  const std::size_t first = pos;
  while (pos < s.size() && scan::IsBlank(s[pos])) ++pos;
  return pos > first;
}

// A date, then the end, or blanks and a time up to the end.
bool ParseDateAndTime(std::string_view s, const TFormatSettings& fs, TDateTime& value) {
  std::size_t pos = 0;
  Fields f{};
  if (!ReadDate(s, pos, fs, f)) return false;
  if (pos != s.size() && !(SkipBlanks(s, pos) && ReadTime(s, pos, fs, f) && pos == s.size())) {
    return false;
  }
  value = Compose(DayOf(f), f);
  return true;
}

bool ParseDateTime(std::string_view s, const TFormatSettings& fs, TDateTime& value) {
  if (ParseDateAndTime(s, fs, value)) return true;
  std::size_t pos = 0;
  Fields f{};
  if (!ReadTime(s, pos, fs, f) || pos != s.size()) return false;
  value = Compose(0, f);
  return true;
}

}  // namespace

AnsiString DateTimeToStr(TDateTime value) {
  std::int64_t day = 0, millis = 0;
  if (!SplitDateTime(value, day, millis)) {
    throw EConvertError(Format(strmsg::InvalidDateTime, {FloatToStr(value)}));
  }
  const TFormatSettings& fs = FormatSettings();
  Fields f{};
  CivilFromDays(day + DateDelta, f);
  AnsiString out = LayoutText(DateLayout(fs), f, false, fs);
  if (millis != 0) {
    ClockFromMillis(millis, f);
    out.push_back(' ');
    out.append(TimeText(f, fs));
  }
  return out;
}

TDateTime StrToDateTimeDef(std::string_view s, TDateTime Default) {
  TDateTime value = 0;
  return ParseDateTime(scan::TrimBlanks(s), FormatSettings(), value) ? value : Default;
}

}  // namespace arbel
