// Variant: a value of one of a few kinds, with conversion to and from text.
#pragma once

#include "arbel/rtl/Config.h"

#include <cstdint>
#include <string_view>
#include <variant>

#include "arbel/rtl/Types.h"

namespace arbel {

enum TVarType : std::uint8_t {
  varEmpty,
  varBoolean,
  varInteger,  // 32-bit
  varInt64,
  varDouble,
  varCurrency,
  varDate,
  varString,  // 8-bit, ANSI code page
  varOleStr,  // wide string
};

class ARBEL_RTL_API Variant {
 public:
  Variant() = default;
  Variant(bool v) : FValue(v) {}
  Variant(std::int32_t v) : FValue(v) {}
  Variant(std::int64_t v) : FValue(v) {}
  Variant(double v) : FValue(v) {}
  Variant(Currency v) : FValue(v) {}
  Variant(const char* v) : FValue(AnsiString(v)) {}
  Variant(AnsiString v) : FValue(std::move(v)) {}
  Variant(WideString v) : FValue(std::move(v)) {}
  static Variant FromDateTime(TDateTime v);

  TVarType VarType() const noexcept;
  bool IsEmpty() const noexcept { return VarType() == varEmpty; }

  // Conversions. A value that does not convert raises EConvertError "Could not convert variant
  // of type (<kind>) into type (<kind>)". Texts are read with the current format settings by the
  // routines of Conversions.h and must be a whole value of the target kind (AsInteger takes
  // "12" but not "12.5"); an empty text does not convert. varEmpty converts to 0, False or the
  // empty text. Numbers become integers rounded half away from zero, and must fit the target.
  // True is -1 as a number (as BoolToStr without words writes it); a non-zero number is True.
  // Booleans do not convert to date-times.
  bool AsBoolean() const;
  std::int32_t AsInteger() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  AnsiString AsString() const;  // what VarToStr gives
  WideString AsWideString() const;

  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  struct DateValue {
    TDateTime Value;
    friend bool operator==(const DateValue&, const DateValue&) = default;
  };
  std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, Currency, DateValue,
               AnsiString, WideString>
      FValue;
};

// The text of a variant: empty for varEmpty, BoolToStr with words for Booleans, the conversion
// routines of Conversions.h for numbers and date-times, wide text through the ANSI code page.
ARBEL_RTL_API AnsiString VarToStr(const Variant& v);

}  // namespace arbel
