// Basic value types that cross the storage interface: strings, date-times, currency amounts,
// colours, points and rectangles.
#pragma once

#include "arbel/rtl/Config.h"

#include <compare>
#include <cstdint>
#include <string>

namespace arbel {

// 8-bit string whose bytes are in the process's ANSI code page (see SetAnsiCodePage).
using AnsiString = std::string;
// 8-bit string whose bytes are UTF-8.
using UTF8String = std::string;
// UTF-16 string.
using WideString = std::u16string;

// Days since 1899-12-30 in the whole part, the time of day as a fraction of a day.
using TDateTime = double;

// A colour: a COLORREF (red in the low byte, then green, then blue) or one of the special and
// system colour values (see Colors.h).
using TColor = std::int32_t;

// A currency amount: a 64-bit count of ten-thousandths of a unit.
struct Currency {
  std::int64_t Value = 0;  // ten-thousandths

  static constexpr std::int64_t Scale = 10000;
  static constexpr Currency FromRaw(std::int64_t raw) { return Currency{raw}; }
  static constexpr Currency FromUnits(std::int64_t units) { return Currency{units * Scale}; }
  friend constexpr auto operator<=>(const Currency&, const Currency&) = default;
};

struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

}  // namespace arbel
