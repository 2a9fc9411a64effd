// The tool's value types (--as TYPE): their names, how a command-line text becomes a value of
// the type, and how a stored value of the type is printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "arbel/Settings.h"

namespace arbel::tool {

// The value types; each has its row in the table of ValueText.cpp, in this order.
enum class ValueType {
  Text,  // no --as: the string as stored (what set stores without --as)
  Bool,
  Int,
  Int64,
  Float,
  Currency,
  DateTime,
  String,
  Wide,
  Color,
  Point,
  Rect,
  Hex,
  Strings,
};

// A value ready to be stored, parsed before the settings file is opened.
using Value = std::variant<std::string, bool, std::int32_t, std::int64_t, double, arbel::Currency,
                           arbel::DateTime, std::u16string, arbel::Color, TPoint, TRect,
                           std::vector<std::byte>, std::vector<std::string>>;

// Everything the tool knows of a value type, in one row per type.
struct TypeRow {
  ValueType Type;
  std::string_view Name;         // the name --as takes ("text" for no --as, which it refuses)
  std::string_view Description;  // for the help text
  // The value of the command-line texts (one, or for Strings one per slot), or nothing when
  // they are no value of the type.
  std::optional<Value> (*Parse)(std::span<const std::string> texts);
  // The lines that print the value at path (one, or one per slot for Strings), or nothing when
  // the stored text is no value of the type.
  std::optional<std::vector<std::string>> (*Load)(Settings& settings, std::string_view path);
};

// The types of --as, in the order the help lists them.
std::span<const TypeRow> TypeNames();

// The type of a --as name; UsageError for an unknown one. No --as gives Text.
ValueType ParseType(const std::optional<std::string>& name);
std::string_view NameOf(ValueType type);

// The value of the command-line texts as the type: one text, or for Strings one text per line.
// UsageError when a text is not a value of the type, under the format settings the library
// converts with.
Value ParseValue(ValueType type, std::span<const std::string> texts);

// Stores the value at path: replacing the addressed slot, or in a new slot when append is set
// (Strings: all the key's slots, or new slots after them).
void StoreValue(Settings& settings, std::string_view path, const Value& value, bool append);

// Whether the thing a read of the type asks for is there: the key for Strings, a value slot
// otherwise.
bool IsPresent(Settings& settings, std::string_view path, ValueType type);

// The lines that print the value at path as the type (one line, or one per slot for Strings);
// nothing when the stored text is not a value of the type.
std::optional<std::vector<std::string>> LoadValue(Settings& settings, std::string_view path,
                                                  ValueType type);

// The texts of all the key's slots: the strings as stored, or with raw set the texts as held
// (string values escaped once: a&b is held as a&amp;b). Empty for a missing key. Leaves the key
// current, like Settings::values.
std::vector<std::string> SlotTexts(Settings& settings, std::string_view path, bool raw);

}  // namespace arbel::tool
