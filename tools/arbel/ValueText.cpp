// Conversions between command-line texts and the value kinds of the storage. Numbers, Booleans,
// date-times and colours are read and printed with the platform's conversion routines, the ones
// the library itself stores and reads them with, so the tool accepts what the library accepts.
#include "ValueText.h"

#include <array>
#include <utility>

#include "Errors.h"
#include "Messages.h"
#include "Output.h"
#include "arbel/rtl/Colors.h"
#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

namespace {

constexpr TypeName Types[] = {
    {"bool", ValueType::Bool,
     "a Boolean: True or False (also yes, no, on, off, 1, 0 and other integers)"},
    {"int", ValueType::Int, "a 32-bit integer, decimal or hexadecimal ($1F, 0x1F)"},
    {"int64", ValueType::Int64, "a 64-bit integer"},
    {"float", ValueType::Float, "a floating-point number: 1.25, 1E20, INF, NAN"},
    {"currency", ValueType::Currency, "an amount with up to four decimals: 19.99"},
    {"datetime", ValueType::DateTime,
     "a date-time: 2026-12-22, 2026-12-22 14:30:05 or 2026-12-22 14:30"},
    {"string", ValueType::String, "a string (what get prints without --as)"},
    {"wide", ValueType::Wide, "a wide (UTF-16) string"},
    {"color", ValueType::Color, "a colour: clRed, clSkyBlue, ... or $00FF8000"},
    {"point", ValueType::Point, "a point: X,Y"},
    {"rect", ValueType::Rect, "a rectangle: LEFT,TOP,RIGHT,BOTTOM"},
    {"hex", ValueType::Hex, "bytes as hexadecimal digits: 00AB7F"},
    {"strings", ValueType::Strings, "a string list: all the key's slots, one line each"},
};

// A conversion routine that returns its Default for a text it does not accept, made strict:
// trying two defaults tells a stored default from a text that does not convert.
template <class T, class Convert>
std::optional<T> Strict(std::string_view text, Convert convert, T first, T second) {
  const T value = convert(text, first);
  if (!(value == first)) return value;
  if (convert(text, second) == second) return std::nullopt;
  return value;
}

// A Boolean as the library reads it, or one of the words yes, no, on and off in any case.
std::optional<bool> ParseBool(std::string_view text) {
  constexpr std::pair<std::string_view, bool> Words[] = {
      {"yes", true}, {"no", false}, {"on", true}, {"off", false}};
  for (const auto& [word, value] : Words) {
    if (CompareText(text, word) == 0) return value;
  }
  return Strict<bool>(text, StrToBoolDef, false, true);
}

std::optional<std::int32_t> ParseInt(std::string_view text) {
  return Strict<std::int32_t>(text, StrToIntDef, 0, 1);
}

// An amount is refused when it has more decimals than a currency holds, instead of being
// rounded as StrToCurrDef would.
std::optional<arbel::Currency> ParseCurrency(std::string_view text) {
  constexpr std::size_t Decimals = 4;
  const std::size_t point = text.find(FormatSettings().DecimalSeparator);
  if (point != std::string_view::npos) {
    const std::string_view fraction = text.substr(point + 1);
    const std::size_t digits = fraction.find_first_not_of("0123456789");
    if ((digits == std::string_view::npos ? fraction.size() : digits) > Decimals) {
      return std::nullopt;
    }
  }
  return Strict<arbel::Currency>(text, StrToCurrDef, arbel::Currency{0}, arbel::Currency{1});
}

// The time format without its seconds field and the separator before it: "hh:nn:ss" gives
// "hh:nn", "h:nn:ss ampm" gives "h:nn ampm". Empty when the format shows no seconds.
std::string WithoutSeconds(std::string_view format) {
  const std::size_t first = format.find_first_of("sS");
  if (first == std::string_view::npos || first == 0) return {};
  const std::size_t last = format.find_first_not_of("sS", first);
  std::string shorter(format.substr(0, first - 1));
  if (last != std::string_view::npos) shorter += format.substr(last);
  return shorter;
}

// Sets the format settings' time format for its lifetime. The tool runs on one thread, so no
// other conversion can see the change.
class TimeFormatScope {
 public:
  explicit TimeFormatScope(std::string format)
      : FSaved(std::exchange(FormatSettings().LongTimeFormat, std::move(format))) {}
  ~TimeFormatScope() { FormatSettings().LongTimeFormat = std::move(FSaved); }
  TimeFormatScope(const TimeFormatScope&) = delete;
  TimeFormatScope& operator=(const TimeFormatScope&) = delete;

 private:
  AnsiString FSaved;
};

// A date-time as the library reads it, or with the time given to the minute ("2026-12-01
// 09:30"), which the library's own format does not accept.
std::optional<TDateTime> ParseDateTime(std::string_view text) {
  const auto days = Strict<TDateTime>(text, StrToDateTimeDef, 0.0, 1.0);
  if (days) return days;
  std::string shorter = WithoutSeconds(FormatSettings().LongTimeFormat);
  if (shorter.empty()) return std::nullopt;
  const TimeFormatScope scope(std::move(shorter));
  return Strict<TDateTime>(text, StrToDateTimeDef, 0.0, 1.0);
}

std::optional<TColor> ParseColor(std::string_view text) {
  TColor color = 0;
  if (IdentToColor(text, color)) return color;
  return ParseInt(text);
}

// N integers separated by commas, nothing else.
template <std::size_t N>
std::optional<std::array<std::int32_t, N>> ParseIntegers(std::string_view text) {
  std::array<std::int32_t, N> numbers{};
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t comma = i + 1 < N ? text.find(',') : std::string_view::npos;
    if (i + 1 < N && comma == std::string_view::npos) return std::nullopt;
    const std::optional<std::int32_t> number = ParseInt(text.substr(0, comma));
    if (!number) return std::nullopt;
    numbers[i] = *number;
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return numbers;
}

std::optional<std::vector<std::byte>> ParseHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::byte> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigitValue(text[i]);
    const int low = HexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::byte>(high * 16 + low));
  }
  return bytes;
}

std::string HexText(const std::vector<std::byte>& bytes) {
  constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::byte b : bytes) {
    text.push_back(Digits[std::to_integer<unsigned>(b) >> 4]);
    text.push_back(Digits[std::to_integer<unsigned>(b) & 0xF]);
  }
  return text;
}

// The value of one text, or nothing when the text is not a value of the type.
std::optional<Value> ParseOne(ValueType type, const std::string& text) {
  auto as = [](auto&& parsed) -> std::optional<Value> {
    if (!parsed) return std::nullopt;
    return Value(*parsed);
  };
  switch (type) {
    case ValueType::Text:
    case ValueType::String:
      return Value(text);
    case ValueType::Bool:
      return as(ParseBool(text));
    case ValueType::Int:
      return as(ParseInt(text));
    case ValueType::Int64:
      return as(Strict<std::int64_t>(text, StrToInt64Def, 0, 1));
    case ValueType::Float:
      return as(Strict<double>(text, StrToFloatDef, 0.0, 1.0));
    case ValueType::Currency:
      return as(ParseCurrency(text));
    case ValueType::DateTime: {
      const auto days = ParseDateTime(text);
      return days ? std::optional<Value>(arbel::DateTime{*days}) : std::nullopt;
    }
    case ValueType::Wide:
      return Value(Utf8ToWide(text));
    case ValueType::Color: {
      const auto color = ParseColor(text);
      return color ? std::optional<Value>(arbel::Color{*color}) : std::nullopt;
    }
    case ValueType::Point: {
      const auto n = ParseIntegers<2>(text);
      return n ? std::optional<Value>(TPoint{(*n)[0], (*n)[1]}) : std::nullopt;
    }
    case ValueType::Rect: {
      const auto n = ParseIntegers<4>(text);
      return n ? std::optional<Value>(TRect{(*n)[0], (*n)[1], (*n)[2], (*n)[3]}) : std::nullopt;
    }
    case ValueType::Hex:
      return as(ParseHex(text));
    case ValueType::Strings:
      break;
  }
  return std::nullopt;
}

std::string Joined(const std::vector<std::int32_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text.push_back(',');
    text += IntToStr(numbers[i]);
  }
  return text;
}

// The printed text of a value of the type read with get<T>, or nothing when it does not convert.
template <class T, class Print>
std::optional<std::vector<std::string>> Printed(Settings& settings, std::string_view path,
                                                Print print) {
  const std::optional<T> value = settings.get<T>(path);
  if (!value) return std::nullopt;
  return std::vector<std::string>{print(*value)};
}

// The printed text of a value whose library read takes any text (points, rectangles and
// buffers read what they can of it), parsed from the held text by the same rules set uses, so
// that a text that is no value of the type gives nothing instead of a partial value.
template <class Parse, class Print>
std::optional<std::vector<std::string>> PrintedStrictly(Settings& settings, std::string_view path,
                                                        Parse parse, Print print) {
  const std::optional<std::string> text = settings.text(path);
  if (!text) return std::nullopt;
  const auto value = parse(*text);
  if (!value) return std::nullopt;
  return std::vector<std::string>{print(*value)};
}

std::string PointText(const std::array<std::int32_t, 2>& n) { return Joined({n[0], n[1]}); }
std::string RectText(const std::array<std::int32_t, 4>& n) {
  return Joined({n[0], n[1], n[2], n[3]});
}

}  // namespace

std::span<const TypeName> TypeNames() { return Types; }

ValueType ParseType(const std::optional<std::string>& name) {
  if (!name) return ValueType::Text;
  for (const TypeName& type : Types) {
    if (type.Name == *name) return type.Type;
  }
  throw UsageError(Format(messages::UnknownType, {*name}));
}

std::string_view NameOf(ValueType type) {
  for (const TypeName& t : Types) {
    if (t.Type == type) return t.Name;
  }
  return "text";
}

Value ParseValue(ValueType type, std::span<const std::string> texts) {
  if (type == ValueType::Strings) return std::vector<std::string>(texts.begin(), texts.end());
  std::optional<Value> value = ParseOne(type, texts.front());
  if (!value) throw UsageError(Format(messages::BadValue, {NameOf(type), texts.front()}));
  return *std::move(value);
}

void StoreValue(Settings& settings, std::string_view path, const Value& value, bool append) {
  std::visit(
      [&](const auto& v) {
        if (append) {
          settings.append(path, v);
        } else {
          settings.set(path, v);
        }
      },
      value);
}

bool IsPresent(Settings& settings, std::string_view path, ValueType type) {
  return type == ValueType::Strings ? settings.exists(path) : settings.has_value(path);
}

std::optional<std::vector<std::string>> LoadValue(Settings& settings, std::string_view path,
                                                  ValueType type) {
  auto same = [](const std::string& s) { return s; };
  switch (type) {
    case ValueType::Text:
    case ValueType::String:
      return Printed<std::string>(settings, path, same);
    case ValueType::Bool:
      return Printed<bool>(settings, path, [](bool v) { return BoolToStr(v, true); });
    case ValueType::Int:
      return Printed<std::int32_t>(settings, path, [](std::int32_t v) { return IntToStr(v); });
    case ValueType::Int64:
      return Printed<std::int64_t>(settings, path, [](std::int64_t v) { return IntToStr(v); });
    case ValueType::Float:
      return Printed<double>(settings, path, FloatToStr);
    case ValueType::Currency:
      return Printed<arbel::Currency>(settings, path, CurrToStr);
    case ValueType::DateTime:
      return Printed<arbel::DateTime>(settings, path,
                                      [](arbel::DateTime v) { return DateTimeToStr(v.Value); });
    case ValueType::Wide:
      return Printed<std::u16string>(settings, path,
                                     [](const std::u16string& v) { return WideToUtf8(v); });
    case ValueType::Color:
      return Printed<arbel::Color>(settings, path,
                                   [](arbel::Color v) { return ColorToString(v.Value); });
    case ValueType::Point:
      return PrintedStrictly(settings, path, ParseIntegers<2>, PointText);
    case ValueType::Rect:
      return PrintedStrictly(settings, path, ParseIntegers<4>, RectText);
    case ValueType::Hex:
      return PrintedStrictly(settings, path, ParseHex, HexText);
    case ValueType::Strings:
      return settings.get<std::vector<std::string>>(path);
  }
  return std::nullopt;
}

std::vector<std::string> SlotTexts(Settings& settings, std::string_view path, bool raw) {
  std::vector<std::string> texts;
  const Settings::ValueRange slots = settings.values(path);
  for (auto slot = slots.begin(); slot != slots.end(); ++slot) {
    // The range has made the key current and moved its cursor to this slot: "" addresses it.
    texts.push_back(raw ? settings.text("").value_or(std::string()) : *slot);
  }
  return texts;
}

}  // namespace arbel::tool
