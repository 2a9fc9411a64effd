// The value types of the C++ layer (arbel/Settings.h) for the two kinds whose interface type is a
// plain number: TDateTime is a double and TColor a 32-bit integer, which get<T> and set would
// take for a floating-point number and an integer. A host names these types; Settings.h
// includes this header.
#pragma once

#include "arbel/rtl/Config.h"

#include "arbel/rtl/Types.h"

namespace arbel {

// A date-time value: days since 1899-12-30, the time of day as the fraction (TDateTime).
struct DateTime {
  TDateTime Value = 0;
  friend constexpr bool operator==(const DateTime&, const DateTime&) = default;
};

// A colour value: a COLORREF or one of the special and system colours of arbel/rtl/Colors.h.
struct Color {
  TColor Value = 0;
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace arbel
