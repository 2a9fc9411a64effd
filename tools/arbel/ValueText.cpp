// Conversions between command-line texts and the value kinds of the storage. Numbers, Booleans,
// date-times and colours are read and printed with the platform's conversion routines, the ones
// the library itself stores and reads them with, so the tool accepts what the library accepts.
// Each type is one row of the table Types: its name, its help text, its parser and its printer.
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

std::optional<std::int64_t> ParseInt64(std::string_view text) {
  return Strict<std::int64_t>(text, StrToInt64Def, 0, 1);
}

std::optional<double> ParseFloat(std::string_view text) {
  return Strict<double>(text, StrToFloatDef, 0.0, 1.0);
}

std::optional<std::string> ParseString(std::string_view text) { return std::string(text); }

std::optional<std::u16string> ParseWide(std::string_view text) { return Utf8ToWide(text); }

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
std::optional<TDateTime> ParseDays(std::string_view text) {
  const auto days = Strict<TDateTime>(text, StrToDateTimeDef, 0.0, 1.0);
  if (days) return days;
  std::string shorter = WithoutSeconds(FormatSettings().LongTimeFormat);
  if (shorter.empty()) return std::nullopt;
  const TimeFormatScope scope(std::move(shorter));
  return Strict<TDateTime>(text, StrToDateTimeDef, 0.0, 1.0);
}

std::optional<arbel::DateTime> ParseDateTime(std::string_view text) {
  const std::optional<TDateTime> days = ParseDays(text);
  if (!days) return std::nullopt;
  return arbel::DateTime{*days};
}

std::optional<arbel::Color> ParseColor(std::string_view text) {
  TColor color = 0;
  if (IdentToColor(text, color)) return arbel::Color{color};
  const std::optional<std::int32_t> number = ParseInt(text);
  if (!number) return std::nullopt;
  return arbel::Color{*number};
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

std::optional<TPoint> ParsePoint(std::string_view text) {
  const auto n = ParseIntegers<2>(text);
  if (!n) return std::nullopt;
  return TPoint{(*n)[0], (*n)[1]};
}

std::optional<TRect> ParseRect(std::string_view text) {
  const auto n = ParseIntegers<4>(text);
  if (!n) return std::nullopt;
  return TRect{(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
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

std::string Joined(const std::vector<std::int32_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text.push_back(',');
    text += IntToStr(numbers[i]);
  }
  return text;
}

std::string StringText(const std::string& text) { return text; }
std::string BoolText(bool value) { return BoolToStr(value, true); }
std::string IntText(std::int32_t value) { return IntToStr(value); }
std::string Int64Text(std::int64_t value) { return IntToStr(value); }
std::string FloatText(double value) { return FloatToStr(value); }
std::string CurrencyText(arbel::Currency value) { return CurrToStr(value); }
std::string DateTimeText(arbel::DateTime value) { return DateTimeToStr(value.Value); }
std::string WideText(const std::u16string& text) { return WideToUtf8(text); }
std::string ColorText(arbel::Color value) { return ColorToString(value.Value); }
std::string PointText(const TPoint& p) { return Joined({p.X, p.Y}); }
std::string RectText(const TRect& r) { return Joined({r.Left, r.Top, r.Right, r.Bottom}); }

// The value of the one text there is, by a parser of the single type.
template <auto Parse>
std::optional<Value> One(std::span<const std::string> texts) {
  auto parsed = Parse(texts.front());
  if (!parsed) return std::nullopt;
  return Value(*std::move(parsed));
}

// A string list: one slot per text, whatever the texts are.
std::optional<Value> Lines(std::span<const std::string> texts) {
  return Value(std::vector<std::string>(texts.begin(), texts.end()));
}

// The printed text of a value of the type read with get<T>, or nothing when it does not convert.
template <class T, auto Print>
std::optional<std::vector<std::string>> Printed(Settings& settings, std::string_view path) {
  const std::optional<T> value = settings.get<T>(path);
  if (!value) return std::nullopt;
  return std::vector<std::string>{Print(*value)};
}

// The printed text of a value whose library read takes any text (points, rectangles and
// buffers read what they can of it), parsed from the held text by the same rules set uses, so
// that a text that is no value of the type gives nothing instead of a partial value.
template <auto Parse, auto Print>
std::optional<std::vector<std::string>> PrintedStrictly(Settings& settings, std::string_view path) {
  const std::optional<std::string> text = settings.text(path);
  if (!text) return std::nullopt;
  const auto value = Parse(*text);
  if (!value) return std::nullopt;
  return std::vector<std::string>{Print(*value)};
}

std::optional<std::vector<std::string>> PrintedLines(Settings& settings, std::string_view path) {
  return settings.get<std::vector<std::string>>(path);
}

// In the order of ValueType. Text, the first row, is what no --as reads and writes; the others
// are the types of --as in the order the help lists them.
constexpr TypeRow Types[] = {
    {ValueType::Text, "text", "", One<ParseString>, Printed<std::string, StringText>},
    {ValueType::Bool, "bool",
     "a Boolean: True or False (also yes, no, on, off, 1, 0 and other integers)", One<ParseBool>,
     Printed<bool, BoolText>},
    {ValueType::Int, "int", "a 32-bit integer, decimal or hexadecimal ($1F, 0x1F)", One<ParseInt>,
     Printed<std::int32_t, IntText>},
    {ValueType::Int64, "int64", "a 64-bit integer", One<ParseInt64>,
     Printed<std::int64_t, Int64Text>},
    {ValueType::Float, "float", "a floating-point number: 1.25, 1E20, INF, NAN", One<ParseFloat>,
     Printed<double, FloatText>},
    {ValueType::Currency, "currency", "an amount with up to four decimals: 19.99",
     One<ParseCurrency>, Printed<arbel::Currency, CurrencyText>},
    {ValueType::DateTime, "datetime",
     "a date-time: 2026-12-22, 2026-12-22 14:30:05 or 2026-12-22 14:30", One<ParseDateTime>,
     Printed<arbel::DateTime, DateTimeText>},
    {ValueType::String, "string", "a string (what get prints without --as)", One<ParseString>,
     Printed<std::string, StringText>},
    {ValueType::Wide, "wide", "a wide (UTF-16) string", One<ParseWide>,
     Printed<std::u16string, WideText>},
    {ValueType::Color, "color", "a colour: clRed, clSkyBlue, ... or $00FF8000", One<ParseColor>,
     Printed<arbel::Color, ColorText>},
    {ValueType::Point, "point", "a point: X,Y", One<ParsePoint>,
     PrintedStrictly<ParsePoint, PointText>},
    {ValueType::Rect, "rect", "a rectangle: LEFT,TOP,RIGHT,BOTTOM", One<ParseRect>,
     PrintedStrictly<ParseRect, RectText>},
    {ValueType::Hex, "hex", "bytes as hexadecimal digits: 00AB7F", One<ParseHex>,
     PrintedStrictly<ParseHex, HexText>},
    {ValueType::Strings, "strings", "a string list: all the key's slots, one line each", Lines,
     PrintedLines},
};

constexpr bool RowsInTypeOrder() {
  for (std::size_t i = 0; i < std::size(Types); ++i) {
    if (Types[i].Type != static_cast<ValueType>(i)) return false;
  }
  return Types[std::size(Types) - 1].Type == ValueType::Strings;
}
static_assert(RowsInTypeOrder(), "one row per value type, in the order of ValueType");

const TypeRow& RowOf(ValueType type) { return Types[static_cast<std::size_t>(type)]; }

}  // namespace

std::span<const TypeRow> TypeNames() { return std::span(Types).subspan(1); }

ValueType ParseType(const std::optional<std::string>& name) {
  if (!name) return ValueType::Text;
  for (const TypeRow& type : TypeNames()) {
    if (type.Name == *name) return type.Type;
  }
  throw UsageError(Format(messages::UnknownType, {*name}));
}

std::string_view NameOf(ValueType type) { return RowOf(type).Name; }

Value ParseValue(ValueType type, std::span<const std::string> texts) {
  std::optional<Value> value = RowOf(type).Parse(texts);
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
  return RowOf(type).Load(settings, path);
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
