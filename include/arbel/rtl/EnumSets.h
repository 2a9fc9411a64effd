// Host-declared ordinal types and their type information: enumerations with their identifiers
// (ARBEL_DECLARE_ENUM), integer and character subranges (TSubrange), and sets of them (TSet).
//
// A set value is a bit string: the element with ordinal e is bit e mod 8 of byte e div 8, and the
// set is Max div 8 + 1 bytes long, Max being the highest ordinal of its element type. This is the
// layout the storage's set texts are read into and written from, so a TSet's bytes can be handed
// to it as they are. Every type here has its record through TypeInfo<T>().
#pragma once

#include "arbel/rtl/Config.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "arbel/rtl/TypInfo.h"

namespace arbel {

// Compile-time facts about an ordinal type that can be a set element: its lowest and highest
// ordinals (Min, Max) and the ordinal of a value (Ordinal). Defined for bool, char,
// std::uint8_t, every TSubrange and every enumeration declared with ARBEL_DECLARE_ENUM.
template <class T>
struct TOrdinalTraits;

// An element type of sets: its ordinals lie in 0..255.
template <class T>
concept OrdinalSetElement = requires(T value) {
  { TOrdinalTraits<T>::Ordinal(value) } -> std::same_as<std::int64_t>;
}
&&TOrdinalTraits<T>::Min >= 0 && TOrdinalTraits<T>::Max <= 255;

namespace detail {

// The storage width and signedness of an integer type of at most 32 bits.
template <class Int>
constexpr TOrdType OrdTypeOf() {
  static_assert(std::is_integral_v<Int> && sizeof(Int) <= 4,
                "ordinal types are integers of at most 32 bits");
  if constexpr (sizeof(Int) == 1) {
    return std::is_signed_v<Int> ? otSByte : otUByte;
  } else if constexpr (sizeof(Int) == 2) {
    return std::is_signed_v<Int> ? otSWord : otUWord;
  } else {
    return std::is_signed_v<Int> ? otSLong : otULong;
  }
}

// The name after the last "::" of a qualified name.
constexpr const char* UnqualifiedName(const char* name) {
  const char* result = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == ':') result = p + 1;
  }
  return result;
}

// True when the values are 0, 1, 2, ... in order: the identifiers given to ARBEL_DECLARE_ENUM
// must name the enumeration's values by ascending ordinal, without gaps.
template <class E, std::size_t N>
constexpr bool NumberedFromZero(const std::array<E, N>& values) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::int64_t>(values[i]) != static_cast<std::int64_t>(i)) return false;
  }
  return true;
}

// The identifiers of a declared enumeration, split from the macro's stringized argument list
// ("Red, Green, Blue") at its commas, blanks dropped. Owns the texts that the enumeration's
// record points to, so it lives as long as the record.
class ARBEL_RTL_API TEnumIdentifiers {
 public:
  explicit TEnumIdentifiers(std::string_view list);
  TEnumIdentifiers(const TEnumIdentifiers&) = delete;
  TEnumIdentifiers& operator=(const TEnumIdentifiers&) = delete;
  const char* const* Names() const noexcept { return FNames.data(); }
  std::size_t Count() const noexcept { return FNames.size(); }

 private:
  std::string FText;  // every identifier followed by a NUL
  std::vector<const char*> FNames;
};

// The record of a declared enumeration, ordinals 0 to the last identifier's.
template <class E>
TTypeInfo EnumRecord(const char* name, const TEnumIdentifiers& identifiers) {
  return TTypeInfo{.Kind = tkEnumeration,
                   .Name = UnqualifiedName(name),
                   .OrdType = OrdTypeOf<std::underlying_type_t<E>>(),
                   .MinValue = 0,
                   .MaxValue = static_cast<std::int64_t>(identifiers.Count()) - 1,
                   .EnumNames = identifiers.Names()};
}

}  // namespace detail

template <>
struct TOrdinalTraits<bool> {
  static constexpr std::int64_t Min = 0;
  static constexpr std::int64_t Max = 1;
  static constexpr std::int64_t Ordinal(bool value) { return value ? 1 : 0; }
};

template <>
struct TOrdinalTraits<char> {
  static constexpr std::int64_t Min = 0;
  static constexpr std::int64_t Max = 255;
  static constexpr std::int64_t Ordinal(char value) { return static_cast<unsigned char>(value); }
};

template <>
struct TOrdinalTraits<std::uint8_t> {
  static constexpr std::int64_t Min = 0;
  static constexpr std::int64_t Max = 255;
  static constexpr std::int64_t Ordinal(std::uint8_t value) { return value; }
};

// An integer subrange Min..Max held in Int (so as wide as Int), or a character subrange when Int
// is char. Converts to and from Int; the value is not checked against the range.
//
//   using TDigit = TSubrange<std::uint8_t, 0, 9>;       // a byte, integer kind
//   using TLetter = TSubrange<char, 'a', 'z'>;          // a byte, character kind
template <class Int, Int MinValue, Int MaxValue>
struct TSubrange {
  static_assert(std::is_integral_v<Int> && sizeof(Int) <= 4 && !std::is_same_v<Int, bool> &&
                    !std::is_same_v<Int, wchar_t> && !std::is_same_v<Int, char8_t> &&
                    !std::is_same_v<Int, char16_t> && !std::is_same_v<Int, char32_t>,
                "a subrange is held in char or in an integer type of at most 32 bits");
  static_assert(MinValue <= MaxValue, "the range must not be empty");

  using ValueType = Int;
  static constexpr Int Min = MinValue;
  static constexpr Int Max = MaxValue;

  Int Value = MinValue;

  constexpr TSubrange() noexcept = default;
  constexpr TSubrange(Int value) noexcept : Value(value) {}
  constexpr operator Int() const noexcept { return Value; }

  // A character subrange counts its ordinals as unsigned bytes.
  static constexpr std::int64_t Ordinal(Int value) {
    if constexpr (std::is_same_v<Int, char>) {
      return static_cast<unsigned char>(value);
    } else {
      return value;
    }
  }

  // tkChar for a character subrange (an unsigned byte), else tkInteger, with the range and
  // Int's width.
  static const TTypeInfo* StaticTypeInfo() {
    static const std::string name =
        std::to_string(Ordinal(MinValue)) + ".." + std::to_string(Ordinal(MaxValue));
    static const TTypeInfo info{
        .Kind = std::is_same_v<Int, char> ? tkChar : tkInteger,
        .Name = name.c_str(),
        .OrdType = std::is_same_v<Int, char> ? otUByte : detail::OrdTypeOf<Int>(),
        .MinValue = Ordinal(MinValue),
        .MaxValue = Ordinal(MaxValue)};
    return &info;
  }
};

template <class Int, Int MinValue, Int MaxValue>
struct TOrdinalTraits<TSubrange<Int, MinValue, MaxValue>> {
  using Subrange = TSubrange<Int, MinValue, MaxValue>;
  static constexpr std::int64_t Min = Subrange::Ordinal(MinValue);
  static constexpr std::int64_t Max = Subrange::Ordinal(MaxValue);
  static constexpr std::int64_t Ordinal(Subrange value) { return Subrange::Ordinal(value.Value); }
};

// A set of the element type E, laid out as the storage reads and writes it: the element with
// ordinal e is bit e mod 8 of byte e div 8, over ByteCount = Max div 8 + 1 bytes and nothing
// else, so sizeof(TSet<E>) == ByteCount. Elements whose ordinals lie outside E's range are never
// members: Include ignores them and Contains reports false.
template <OrdinalSetElement E>
class TSet {
 public:
  using ElementType = E;
  static constexpr std::int64_t MaxOrdinal = TOrdinalTraits<E>::Max;
  static constexpr std::size_t ByteCount = static_cast<std::size_t>(MaxOrdinal / 8 + 1);

  constexpr TSet() noexcept = default;
  constexpr TSet(std::initializer_list<E> elements) noexcept {
    for (const E& e : elements) Include(e);
  }

  constexpr bool Contains(E e) const noexcept {
    const std::int64_t ordinal = OrdinalOf(e);
    return InRange(ordinal) && (FBytes[ordinal / 8] & Bit(ordinal)) != 0;
  }
  constexpr TSet& Include(E e) noexcept {
    const std::int64_t ordinal = OrdinalOf(e);
    if (InRange(ordinal)) FBytes[ordinal / 8] |= Bit(ordinal);
    return *this;
  }
  constexpr TSet& Exclude(E e) noexcept {
    const std::int64_t ordinal = OrdinalOf(e);
    if (InRange(ordinal)) FBytes[ordinal / 8] &= static_cast<std::uint8_t>(~Bit(ordinal));
    return *this;
  }
  constexpr bool Empty() const noexcept {
    for (std::uint8_t b : FBytes) {
      if (b != 0) return false;
    }
    return true;
  }

  // Union, difference and intersection.
  friend constexpr TSet operator+(TSet a, const TSet& b) noexcept {
    for (std::size_t i = 0; i < ByteCount; ++i) a.FBytes[i] |= b.FBytes[i];
    return a;
  }
  friend constexpr TSet operator-(TSet a, const TSet& b) noexcept {
    for (std::size_t i = 0; i < ByteCount; ++i)
      a.FBytes[i] &= static_cast<std::uint8_t>(~b.FBytes[i]);
    return a;
  }
  friend constexpr TSet operator*(TSet a, const TSet& b) noexcept {
    for (std::size_t i = 0; i < ByteCount; ++i) a.FBytes[i] &= b.FBytes[i];
    return a;
  }
  friend constexpr bool operator==(const TSet&, const TSet&) noexcept = default;

  // The ByteCount bytes of the set value.
  const std::uint8_t* Bytes() const noexcept { return FBytes; }
  std::uint8_t* Bytes() noexcept { return FBytes; }

  // A tkSet record whose CompType is E's record.
  static const TTypeInfo* StaticTypeInfo() {
    static const std::string name = std::string("set of ") + TypeInfo<E>()->Name;
    static const TTypeInfo info{.Kind = tkSet,
                                .Name = name.c_str(),
                                .OrdType = ByteCount == 1   ? otUByte
                                           : ByteCount == 2 ? otUWord
                                                            : otULong,
                                .CompType = TypeInfo<E>()};
    return &info;
  }

 private:
  static constexpr std::int64_t OrdinalOf(const E& e) { return TOrdinalTraits<E>::Ordinal(e); }
  static constexpr bool InRange(std::int64_t ordinal) {
    return ordinal >= TOrdinalTraits<E>::Min && ordinal <= MaxOrdinal;
  }
  static constexpr std::uint8_t Bit(std::int64_t ordinal) {
    return static_cast<std::uint8_t>(1u << (ordinal % 8));
  }

  std::uint8_t FBytes[ByteCount] = {};
};

}  // namespace arbel

// Declares the identifiers of an enumeration, so that TypeInfo<Enum>() yields its record
// (tkEnumeration, the ordinal type of its underlying type, MaxValue the last ordinal, the
// identifiers as written) and TSet<Enum> can be formed. Use it at global namespace scope, after
// the enumeration, naming the enumeration with its namespace:
//
//   namespace app { enum TColorName : std::uint8_t { Red, Green, Blue, Cyan, Magenta }; }
//   ARBEL_DECLARE_ENUM(app::TColorName, Red, Green, Blue, Cyan, Magenta)
//
// The identifiers must be all of the enumeration's values, by ascending ordinal from 0 without
// gaps (checked at compile time); scoped and unscoped enumerations are both accepted.
#define ARBEL_DECLARE_ENUM(Enum, ...)                                                             \
  template <>                                                                                     \
  struct arbel::TOrdinalTraits<Enum> {                                                            \
    static constexpr auto Values = [] {                                                           \
      using enum Enum;                                                                            \
      return ::std::to_array<Enum>({__VA_ARGS__});                                                \
    }();                                                                                          \
    static_assert(::arbel::detail::NumberedFromZero(Values),                                      \
                  "name the enumeration's values by ascending ordinal from 0, no gaps");          \
    static constexpr ::std::int64_t Min = 0;                                                      \
    static constexpr ::std::int64_t Max = static_cast<::std::int64_t>(Values.size()) - 1;         \
    static constexpr ::std::int64_t Ordinal(Enum value) {                                         \
      return static_cast<::std::int64_t>(value);                                                  \
    }                                                                                             \
  };                                                                                              \
  template <>                                                                                     \
  inline constexpr bool arbel::IsDeclaredType<Enum> = true;                                       \
  template <>                                                                                     \
  inline const ::arbel::TTypeInfo* arbel::TypeInfo<Enum>() {                                      \
    static const ::arbel::detail::TEnumIdentifiers identifiers(#__VA_ARGS__);                     \
    static const ::arbel::TTypeInfo info = ::arbel::detail::EnumRecord<Enum>(#Enum, identifiers); \
    return &info;                                                                                 \
  }
