// Value conversions under the process's current format settings.
//
// Every write routine's text is accepted by its read routine under the same settings and gives
// the value back (date-times to the millisecond); every read routine returns its default for a
// text it does not accept, never a partial value.
#pragma once

#include "arbel/rtl/Config.h"

#include <cstdint>
#include <string_view>

#include "arbel/rtl/Types.h"

namespace arbel {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char DateSeparator = '-';
  char TimeSeparator = ':';
  // Letters: yyyy (or yy), mm (or m), dd (or d), in any order, separated by DateSeparator.
  AnsiString ShortDateFormat = "yyyy-mm-dd";
  // Letters: hh (or h), nn, ss, and "ampm" for a 12-hour clock, separated by TimeSeparator.
  // ".zzz" milliseconds follow the seconds when they are not zero (",zzz" when TimeSeparator is
  // ".").
  AnsiString LongTimeFormat = "hh:nn:ss";
  AnsiString TimeAMString = "AM";
  AnsiString TimePMString = "PM";
  AnsiString TrueBoolStr = "True";
  AnsiString FalseBoolStr = "False";
};

// The process-wide current settings, which hosts and tests may change. Change them before
// storage objects are used from several threads; they are only read afterwards.
ARBEL_RTL_API TFormatSettings& FormatSettings() noexcept;

// useBoolStrs set: TrueBoolStr / FalseBoolStr; clear: "-1" / "0".
ARBEL_RTL_API AnsiString BoolToStr(bool value, bool useBoolStrs = false);
// Accepts TrueBoolStr / FalseBoolStr (ignoring case), "True" / "False", and integers (0 is false).
ARBEL_RTL_API bool StrToBoolDef(std::string_view s, bool Default);

ARBEL_RTL_API AnsiString IntToStr(std::int32_t value);
ARBEL_RTL_API AnsiString IntToStr(std::int64_t value);
// Decimal with an optional sign, or hexadecimal after "$" or "0x"; blanks around the number are
// allowed; out of range or anything else gives Default. Unsigned hexadecimal may give the whole
// bit pattern ("$FFFFFFFF" is -1 for 32 bits); after a sign it is a magnitude like decimal.
ARBEL_RTL_API std::int32_t StrToIntDef(std::string_view s, std::int32_t Default);
ARBEL_RTL_API std::int64_t StrToInt64Def(std::string_view s, std::int64_t Default);

// The shortest text that reads back to the same double, with DecimalSeparator; exponent form
// ("1E20", "1.5E-7") for magnitudes of 1E15 and more or below 1E-5; "INF", "-INF", "NAN".
// StrToFloatDef accepts only the current DecimalSeparator, an optional exponent, and those words
// in any case; a value beyond the range of double gives Default.
ARBEL_RTL_API AnsiString FloatToStr(double value);
ARBEL_RTL_API double StrToFloatDef(std::string_view s, double Default);

// Up to four decimals, no trailing zeros, DecimalSeparator. StrToCurrDef rounds further
// decimals half away from zero; no exponent.
ARBEL_RTL_API AnsiString CurrToStr(Currency value);
ARBEL_RTL_API Currency StrToCurrDef(std::string_view s, Currency Default);

// The date in ShortDateFormat, then a blank and the time in LongTimeFormat unless the time is
// exactly midnight (after rounding to the millisecond). Raises EConvertError for a value outside
// the years 1 to 9999. StrToDateTimeDef reads that text, a date alone, or a time alone (day 0).
ARBEL_RTL_API AnsiString DateTimeToStr(TDateTime value);
ARBEL_RTL_API TDateTime StrToDateTimeDef(std::string_view s, TDateTime Default);

}  // namespace arbel
