// The type information records of the built-in ordinal types (Boolean, the characters, the
// integers of 8, 16 and 32 bits) and the splitting of a declared enumeration's identifiers.
//
// The records live once in libarbelrtl.so, so their addresses are the same in the host and in
// the storage library.
#include <limits>

#include "arbel/rtl/EnumSets.h"
#include "arbel/rtl/TypInfo.h"

namespace arbel {

namespace {

const char* const BooleanNames[] = {"False", "True"};

// The record of an integer type Int, tkInteger unless the kind is given.
template <class Int>
constexpr TTypeInfo OrdinalRecord(const char* name, TTypeKind kind = tkInteger) {
  return TTypeInfo{.Kind = kind,
                   .Name = name,
                   .OrdType = detail::OrdTypeOf<Int>(),
                   .MinValue = std::numeric_limits<Int>::min(),
                   .MaxValue = std::numeric_limits<Int>::max()};
}

constexpr TTypeInfo BooleanInfo{.Kind = tkEnumeration,
                                .Name = "Boolean",
                                .OrdType = otUByte,
                                .MinValue = 0,
                                .MaxValue = 1,
                                .EnumNames = BooleanNames};
// char is signed on some targets; its ordinals are the unsigned byte values all the same.
constexpr TTypeInfo CharInfo = OrdinalRecord<unsigned char>("Char", tkChar);
constexpr TTypeInfo WideCharInfo = OrdinalRecord<char16_t>("WideChar", tkWChar);
constexpr TTypeInfo ShortIntInfo = OrdinalRecord<std::int8_t>("ShortInt");
constexpr TTypeInfo ByteInfo = OrdinalRecord<std::uint8_t>("Byte");
constexpr TTypeInfo SmallIntInfo = OrdinalRecord<std::int16_t>("SmallInt");
constexpr TTypeInfo WordInfo = OrdinalRecord<std::uint16_t>("Word");
constexpr TTypeInfo IntegerInfo = OrdinalRecord<std::int32_t>("Integer");
constexpr TTypeInfo CardinalInfo = OrdinalRecord<std::uint32_t>("Cardinal");

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

template <>
const TTypeInfo* TypeInfo<bool>() {
  return &BooleanInfo;
}
template <>
const TTypeInfo* TypeInfo<char>() {
  return &CharInfo;
}
template <>
const TTypeInfo* TypeInfo<char16_t>() {
  return &WideCharInfo;
}
template <>
const TTypeInfo* TypeInfo<std::int8_t>() {
  return &ShortIntInfo;
}
template <>
const TTypeInfo* TypeInfo<std::uint8_t>() {
  return &ByteInfo;
}
template <>
const TTypeInfo* TypeInfo<std::int16_t>() {
  return &SmallIntInfo;
}
template <>
const TTypeInfo* TypeInfo<std::uint16_t>() {
  return &WordInfo;
}
template <>
const TTypeInfo* TypeInfo<std::int32_t>() {
  return &IntegerInfo;
}
template <>
const TTypeInfo* TypeInfo<std::uint32_t>() {
  return &CardinalInfo;
}

namespace detail {

// The pointers are taken only once FText is complete, so no later growth moves them.
TEnumIdentifiers::TEnumIdentifiers(std::string_view list) {
  FText.reserve(list.size() + 1);
  std::vector<std::size_t> starts{0};
  for (char c : list) {
    if (c == ',') {
      FText.push_back('\0');
      starts.push_back(FText.size());
    } else if (!IsBlank(c)) {
      FText.push_back(c);
    }
  }
  FText.push_back('\0');
  FNames.reserve(starts.size());
  for (std::size_t start : starts) FNames.push_back(FText.data() + start);
}

}  // namespace detail

}  // namespace arbel
