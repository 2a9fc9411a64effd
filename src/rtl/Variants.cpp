// Variant: conversions between the kinds of value and to and from text.
//
// Numbers convert among themselves when the value fits the target; a fraction becomes an integer
// rounded half away from zero. Booleans follow the platform's convention for numbers: True is -1
// and False 0 (as BoolToStr without words writes them); any non-zero number is True. Texts are
// read with the conversion routines of Conversions.h and must be whole numbers, Booleans or
// date-times of the target kind; anything else raises EConvertError naming both kinds.
#include "arbel/rtl/Variants.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

#include "ObjectMessages.h"
#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

namespace {

// The kind names of the conversion error, by TVarType.
constexpr const char* VarTypeNames[] = {"Empty",    "Boolean", "Integer", "Int64", "Double",
                                        "Currency", "Date",    "String",  "OleStr"};

[[noreturn]] void RaiseConvertError(TVarType from, TVarType to) {
  throw EConvertError(Format(objmsg::VariantConvertError, {VarTypeNames[from], VarTypeNames[to]}));
}

// A read routine of Conversions.h accepts the text exactly when the result does not depend on
// the default it is given.
template <class T, class Read>
bool ReadStrict(const AnsiString& text, Read read, T first, T second, T& value) {
  value = read(text, first);
  const T other = read(text, second);
  if constexpr (std::is_floating_point_v<T>) {
    return value == other || (std::isnan(value) && std::isnan(other));
  } else {
    return value == other;
  }
}

// The double rounded half away from zero, when it lies in the range of T.
template <class T>
bool RoundToInteger(double value, T& result) {
  const double rounded = std::round(value);
  // The upper limit of T is 2^k - 1, which a double may not hold; compare with 2^k instead.
  constexpr double upper = -static_cast<double>(std::numeric_limits<T>::min());
  if (!std::isfinite(rounded) || rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
      rounded >= upper) {
    return false;
  }
  result = static_cast<T>(rounded);
  return true;
}

// Currency rounded to whole units, half away from zero.
std::int64_t CurrencyUnits(Currency c) {
  const std::int64_t half = Currency::Scale / 2;
  const std::int64_t units = c.Value / Currency::Scale;
  const std::int64_t rest = c.Value % Currency::Scale;
  if (rest >= half) return units + 1;
  if (rest <= -half) return units - 1;
  return units;
}

}  // namespace

Variant Variant::FromDateTime(TDateTime v) {
  Variant result;
  result.FValue = DateValue{v};
  return result;
}

TVarType Variant::VarType() const noexcept {
  // The alternatives of FValue are declared in the order of TVarType.
  return static_cast<TVarType>(FValue.index());
}

bool Variant::AsBoolean() const {
  switch (VarType()) {
    case varEmpty:
      return false;
    case varBoolean:
      return std::get<bool>(FValue);
    case varString:
    case varOleStr: {
      bool value = false;
      if (!ReadStrict(AsString(), StrToBoolDef, false, true, value)) {
        RaiseConvertError(VarType(), varBoolean);
      }
      return value;
    }
    default:
      return AsDouble() != 0;
  }
}

std::int64_t Variant::AsInt64() const {
  switch (VarType()) {
    case varEmpty:
      return 0;
    case varBoolean:
      return std::get<bool>(FValue) ? -1 : 0;
    case varInteger:
      return std::get<std::int32_t>(FValue);
    case varInt64:
      return std::get<std::int64_t>(FValue);
    case varCurrency:
      return CurrencyUnits(std::get<Currency>(FValue));
    case varString:
    case varOleStr: {
      std::int64_t value = 0;
      if (!ReadStrict<std::int64_t>(AsString(), StrToInt64Def, 0, 1, value)) {
        RaiseConvertError(VarType(), varInt64);
      }
      return value;
    }
    default: {
      std::int64_t value = 0;
      if (!RoundToInteger(AsDouble(), value)) RaiseConvertError(VarType(), varInt64);
      return value;
    }
  }
}

std::int32_t Variant::AsInteger() const {
  if (VarType() == varString || VarType() == varOleStr) {
    std::int32_t value = 0;
    if (!ReadStrict<std::int32_t>(AsString(), StrToIntDef, 0, 1, value)) {
      RaiseConvertError(VarType(), varInteger);
    }
    return value;
  }
  std::int64_t value = 0;
  try {
    value = AsInt64();
  } catch (const EConvertError&) {
    RaiseConvertError(VarType(), varInteger);
  }
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    RaiseConvertError(VarType(), varInteger);
  }
  return static_cast<std::int32_t>(value);
}

double Variant::AsDouble() const {
  switch (VarType()) {
    case varEmpty:
      return 0;
    case varBoolean:
      return std::get<bool>(FValue) ? -1 : 0;
    case varInteger:
      return std::get<std::int32_t>(FValue);
    case varInt64:
      return static_cast<double>(std::get<std::int64_t>(FValue));
    case varDouble:
      return std::get<double>(FValue);
    case varCurrency:
      return static_cast<double>(std::get<Currency>(FValue).Value) / Currency::Scale;
    case varDate:
      return std::get<DateValue>(FValue).Value;
    case varString:
    case varOleStr:
      break;
  }
  double value = 0;
  if (!ReadStrict(AsString(), StrToFloatDef, 0.0, 1.0, value)) {
    RaiseConvertError(VarType(), varDouble);
  }
  return value;
}

Currency Variant::AsCurrency() const {
  switch (VarType()) {
    case varCurrency:
      return std::get<Currency>(FValue);
    case varString:
    case varOleStr: {
      Currency value;
      if (!ReadStrict(AsString(), StrToCurrDef, Currency{0}, Currency{1}, value)) {
        RaiseConvertError(VarType(), varCurrency);
      }
      return value;
    }
    case varInteger:
    case varInt64:
    case varBoolean:
    case varEmpty: {
      const std::int64_t units = AsInt64();
      constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / Currency::Scale;
      if (units > limit || units < -limit) RaiseConvertError(VarType(), varCurrency);
      return Currency::FromUnits(units);
    }
    default: {
      std::int64_t raw = 0;
      if (!RoundToInteger(AsDouble() * Currency::Scale, raw)) {
        RaiseConvertError(VarType(), varCurrency);
      }
      return Currency::FromRaw(raw);
    }
  }
}

TDateTime Variant::AsDateTime() const {
  switch (VarType()) {
    case varBoolean:
      RaiseConvertError(varBoolean, varDate);
    case varString:
    case varOleStr: {
      TDateTime value = 0;
      if (!ReadStrict(AsString(), StrToDateTimeDef, 0.0, 1.0, value)) {
        RaiseConvertError(VarType(), varDate);
      }
      return value;
    }
    default:
      return AsDouble();
  }
}

AnsiString Variant::AsString() const {
  switch (VarType()) {
    case varEmpty:
      return AnsiString();
    case varBoolean:
      return BoolToStr(std::get<bool>(FValue), true);
    case varInteger:
      return IntToStr(std::get<std::int32_t>(FValue));
    case varInt64:
      return IntToStr(std::get<std::int64_t>(FValue));
    case varDouble:
      return FloatToStr(std::get<double>(FValue));
    case varCurrency:
      return CurrToStr(std::get<Currency>(FValue));
    case varDate:
      return DateTimeToStr(std::get<DateValue>(FValue).Value);
    case varString:
      return std::get<AnsiString>(FValue);
    case varOleStr:
      break;
  }
  return WideToAnsi(std::get<WideString>(FValue));
}

WideString Variant::AsWideString() const {
  if (VarType() == varOleStr) return std::get<WideString>(FValue);
  return AnsiToWide(AsString());
}

AnsiString VarToStr(const Variant& v) { return v.AsString(); }

}  // namespace arbel
