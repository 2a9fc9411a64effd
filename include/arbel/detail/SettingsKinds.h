// The type machinery of the C++ layer (arbel/Settings.h): how each C++ type that get<T> and set
// take maps onto the interface's reads and writes. Not for hosts to use directly: its names may
// change with any release. Settings.h includes it.
//
// Every supported type T has a Kind<StoredType<T>> with three static members:
//   Read(storage, path, fallback)   the value, or fallback where the key holds none;
//   Find(storage, path)             the value, or nothing where there is no usable value;
//   Write(storage, path, value, append)   the interface's write (append: a new slot).
// None of them moves the current key; the interface's own exceptions pass through.
#pragma once

#include "arbel/rtl/Config.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "arbel/Arbel.h"
#include "arbel/ArbelHelpers.h"
#include "arbel/SettingsTypes.h"
#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"

namespace arbel::detail {

// The messages of the errors raised here.
inline constexpr const char* ArithmeticOverflow = "Arithmetic overflow";
inline constexpr const char* PathOutsideCodePage =
    "The path holds a character that the ANSI code page lacks";

// Converts between integer types; EIntOverflow when the value does not fit the target.
template <class To, class From>
To CheckedInteger(From value) {
  if (!std::in_range<To>(value)) throw EIntOverflow(ArithmeticOverflow);
  return static_cast<To>(value);
}

// The reads that take a Default cannot say whether they found a value. Reading twice with two
// different defaults can: a text that does not convert gives each read its own default back.
// Returns nothing when the key holds no value or its text does not convert.
template <class T, class Read>
std::optional<T> ProbeRead(IArbel& storage, const WideString& path, T first, T second, Read read) {
  if (!storage.ValueExists(path)) return std::nullopt;
  T value = read(path, first);
  if (!(value == first)) return value;
  if (read(path, second) == second) return std::nullopt;
  return value;
}

// The kind of a stored type (the members are listed at the top of this file).
template <class T>
struct Kind;

// Kinds whose read takes a Default: Read is that read; Find probes it with the defaults 0 and 1
// (as integers, since not every compiler takes a double as a template argument).
template <class T, T (IArbel::*ReadMethod)(const WideString&, T),
          void (IArbel::*WriteMethod)(const WideString&, T, bool)>
struct DefaultedKind {
  static T Read(IArbel& s, const WideString& p, T fallback) { return (s.*ReadMethod)(p, fallback); }
  static std::optional<T> Find(IArbel& s, const WideString& p) {
    return ProbeRead<T>(s, p, static_cast<T>(0), static_cast<T>(1),
                        [&](const WideString& path, T d) { return (s.*ReadMethod)(path, d); });
  }
  static void Write(IArbel& s, const WideString& p, T value, bool append) {
    (s.*WriteMethod)(p, value, append);
  }
};

template <>
struct Kind<bool> : DefaultedKind<bool, &IArbel::ReadBool, &IArbel::WriteBool> {};
template <>
struct Kind<std::int32_t>
    : DefaultedKind<std::int32_t, &IArbel::ReadInteger, &IArbel::WriteInteger> {};
template <>
struct Kind<std::int64_t> : DefaultedKind<std::int64_t, &IArbel::ReadInt64, &IArbel::WriteInt64> {};
template <>
struct Kind<double> : DefaultedKind<double, &IArbel::ReadFloat, &IArbel::WriteFloat> {};

template <>
struct Kind<Currency> {
  static Currency Read(IArbel& s, const WideString& p, Currency fallback) {
    return s.ReadCurrency(p, fallback);
  }
  static std::optional<Currency> Find(IArbel& s, const WideString& p) {
    return ProbeRead<Currency>(
        s, p, Currency{0}, Currency{1},
        [&](const WideString& path, Currency d) { return s.ReadCurrency(path, d); });
  }
  // The interface's one 8-bit path: the path is handed over in the ANSI code page, which must
  // hold every character of it (under 1252 the others would become "?" and name another key).
  static void Write(IArbel& s, const WideString& p, Currency value, bool append) {
    AnsiString path = WideToAnsi(p);
    if (AnsiToWide(path) != p) throw EConvertError(PathOutsideCodePage);
    s.WriteCurrency(path, value, append);
  }
};

template <>
struct Kind<DateTime> {
  static DateTime Read(IArbel& s, const WideString& p, DateTime fallback) {
    return {s.ReadDateTime(p, fallback.Value)};
  }
  static std::optional<DateTime> Find(IArbel& s, const WideString& p) {
    return ProbeRead<DateTime>(s, p, DateTime{0}, DateTime{1},
                               [&](const WideString& path, DateTime d) {
                                 return DateTime{s.ReadDateTime(path, d.Value)};
                               });
  }
  static void Write(IArbel& s, const WideString& p, DateTime value, bool append) {
    s.WriteDateTime(p, value.Value, append);
  }
};

template <>
struct Kind<Color> {
  static Color Read(IArbel& s, const WideString& p, Color fallback) {
    return {s.ReadColor(p, fallback.Value)};
  }
  static std::optional<Color> Find(IArbel& s, const WideString& p) {
    return ProbeRead<Color>(s, p, Color{0}, Color{1}, [&](const WideString& path, Color d) {
      return Color{s.ReadColor(path, d.Value)};
    });
  }
  static void Write(IArbel& s, const WideString& p, Color value, bool append) {
    s.WriteColor(p, value.Value, append);
  }
};

// Strings never fail to convert: a key without the addressed slot reads as the empty text.
template <>
struct Kind<std::string> {
  static std::string Read(IArbel& s, const WideString& p, const std::string& fallback) {
    return s.ReadString(p, fallback);
  }
  static std::optional<std::string> Find(IArbel& s, const WideString& p) {
    if (!s.ValueExists(p)) return std::nullopt;
    return s.ReadString(p, {});
  }
  static void Write(IArbel& s, const WideString& p, std::string_view value, bool append) {
    s.WriteString(p, AnsiString(value), append);
  }
};

template <>
struct Kind<std::u16string> {
  static std::u16string Read(IArbel& s, const WideString& p, const std::u16string& fallback) {
    return s.ReadWideString(p, fallback);
  }
  static std::optional<std::u16string> Find(IArbel& s, const WideString& p) {
    if (!s.ValueExists(p)) return std::nullopt;
    return s.ReadWideString(p, {});
  }
  static void Write(IArbel& s, const WideString& p, std::u16string_view value, bool append) {
    s.WriteWideString(p, WideString(value), append);
  }
};

// Kinds whose read has no Default: the fallback (or nothing) stands for a key without value.
template <class T, class Derived>
struct UndefaultedKind {
  static T Read(IArbel& s, const WideString& p, const T& fallback) {
    return s.ValueExists(p) ? Derived::Get(s, p) : fallback;
  }
  static std::optional<T> Find(IArbel& s, const WideString& p) {
    if (!s.ValueExists(p)) return std::nullopt;
    return Derived::Get(s, p);
  }
};

template <>
struct Kind<TPoint> : UndefaultedKind<TPoint, Kind<TPoint>> {
  static TPoint Get(IArbel& s, const WideString& p) { return s.ReadPoint(p); }
  static void Write(IArbel& s, const WideString& p, const TPoint& value, bool append) {
    s.WritePoint(p, value, append);
  }
};

template <>
struct Kind<TRect> : UndefaultedKind<TRect, Kind<TRect>> {
  static TRect Get(IArbel& s, const WideString& p) { return s.ReadRect(p); }
  static void Write(IArbel& s, const WideString& p, const TRect& value, bool append) {
    s.WriteRect(p, value, append);
  }
};

// Buffers are read through a stream, which takes however many bytes are stored.
template <>
struct Kind<std::vector<std::byte>>
    : UndefaultedKind<std::vector<std::byte>, Kind<std::vector<std::byte>>> {
  static std::vector<std::byte> Get(IArbel& s, const WideString& p) {
    TMemoryStream stream;
    s.ReadStream(p, &stream);
    const auto* first = reinterpret_cast<const std::byte*>(stream.Memory());
    return std::vector<std::byte>(first, first + stream.Size());
  }
  // The interface counts bytes in 32 bits: a longer span raises EIntOverflow and stores nothing.
  static void Write(IArbel& s, const WideString& p, std::span<const std::byte> value, bool append) {
    s.WriteBuffer(p, value.data(), CheckedInteger<std::int32_t>(value.size()), append);
  }
};

// A string list is all the slots of a key; it exists when the key does (an empty list when the
// key has no slot).
template <>
struct Kind<std::vector<std::string>> {
  static std::vector<std::string> Get(IArbel& s, const WideString& p) {
    TStringList list;
    s.ReadStrings(p, &list, true);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(list.Count()));
    for (std::int32_t i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
    return lines;
  }
  static std::vector<std::string> Read(IArbel& s, const WideString& p,
                                       const std::vector<std::string>& fallback) {
    return s.KeyExists(p) ? Get(s, p) : fallback;
  }
  static std::optional<std::vector<std::string>> Find(IArbel& s, const WideString& p) {
    if (!s.KeyExists(p)) return std::nullopt;
    return Get(s, p);
  }
  static void Write(IArbel& s, const WideString& p, const std::vector<std::string>& lines,
                    bool append) {
    TStringList list;
    for (const std::string& line : lines) list.Add(line);
    s.WriteStrings(p, &list, append);
  }
};

// Enumerations by identifier. ReadEnum leaves the variable as it is when the text names no
// identifier, which is the fallback; Find probes with two different ordinals.
template <class E>
requires(DeclaredEnumeration<E> && !std::is_same_v<E, bool>) struct Kind<E> {
  static E Read(IArbel& s, const WideString& p, E fallback) {
    ReadEnumValue(s, p, fallback);
    return fallback;
  }
  static std::optional<E> Find(IArbel& s, const WideString& p) {
    constexpr E First = static_cast<E>(0);
    constexpr E Second = static_cast<E>(TOrdinalTraits<E>::Max > 0 ? 1 : 0);
    return ProbeRead<E>(s, p, First, Second,
                        [&](const WideString& path, E d) { return Read(s, path, d); });
  }
  static void Write(IArbel& s, const WideString& p, E value, bool append) {
    WriteEnumValue(s, p, value, append);
  }
};

template <class E>
struct Kind<TSet<E>> : UndefaultedKind<TSet<E>, Kind<TSet<E>>> {
  static TSet<E> Get(IArbel& s, const WideString& p) {
    TSet<E> value;
    ReadSetValue(s, p, value);
    return value;
  }
  static void Write(IArbel& s, const WideString& p, const TSet<E>& value, bool append) {
    WriteSetValue(s, p, value, append);
  }
};

template <class T>
inline constexpr bool IsCharacter =
    std::is_same_v<T, char> || std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
    std::is_same_v<T, char32_t> || std::is_same_v<T, wchar_t>;

// An integer type other than the two the interface reads and writes (std::int32_t and
// std::int64_t): signed char, short, long long, and every unsigned type. bool and the character
// types are no such integers.
template <class T>
concept OtherInteger = std::integral<T> && !IsCharacter<T> && !std::is_same_v<T, bool> &&
                       !std::is_same_v<T, std::int32_t> && !std::is_same_v<T, std::int64_t>;

// Other integers are stored through the 64-bit kind, whose decimal text is the same as the
// 32-bit kind's, so that every stored number outside the type's range is seen as such. Both
// conversions are checked: storing a std::uint64_t above the 64-bit range, or reading a number
// that the type cannot hold (300 as std::uint8_t, -1 as unsigned), raises EIntOverflow instead
// of cutting the value.
template <OtherInteger T>
struct Kind<T> {
  using Wide = std::int64_t;
  static T Read(IArbel& s, const WideString& p, T fallback) {
    const std::optional<T> found = Find(s, p);
    return found ? *found : fallback;
  }
  static std::optional<T> Find(IArbel& s, const WideString& p) {
    const std::optional<Wide> found = Kind<Wide>::Find(s, p);
    if (!found) return std::nullopt;
    return CheckedInteger<T>(*found);
  }
  static void Write(IArbel& s, const WideString& p, T value, bool append) {
    Kind<Wide>::Write(s, p, CheckedInteger<Wide>(value), append);
  }
};

// The kind a C++ type is stored as: float as double, string views and character pointers as
// strings, byte spans as buffers; every other type as itself.
template <class T>
struct StoredAs {
  using type = T;
};
template <>
struct StoredAs<float> {
  using type = double;
};
template <class T>
requires(std::is_convertible_v<const T&, std::string_view> &&
         !std::is_same_v<T, std::nullptr_t>) struct StoredAs<T> {
  using type = std::string;
};
template <class T>
requires(std::is_convertible_v<const T&, std::u16string_view> &&
         !std::is_same_v<T, std::nullptr_t>) struct StoredAs<T> {
  using type = std::u16string;
};
template <class T>
requires(std::is_convertible_v<const T&, std::span<const std::byte>>) struct StoredAs<T> {
  using type = std::vector<std::byte>;
};

template <class T>
using StoredType = typename StoredAs<std::remove_cvref_t<std::decay_t<T>>>::type;

// A type that get<T> and set accept.
template <class T>
concept Storable = requires {
  Kind<StoredType<T>>::Find;
};

}  // namespace arbel::detail
