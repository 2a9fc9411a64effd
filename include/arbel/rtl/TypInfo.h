// Run-time type information: the records that describe ordinal, enumeration, set, floating-point,
// string and class types, and the root object class TObject with its class record.
//
// Records of types that the platform layer defines (Boolean, the integer types, TObject,
// TStringList, ...) live once in libarbelrtl.so and are reached through out-of-line functions, so
// that their addresses are the same in the host and in the storage library. Hosts declare their
// own enumerations, sets and classes with the macros of this header and of Properties.h.
#pragma once

#include "arbel/rtl/Config.h"

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "arbel/rtl/Types.h"

namespace arbel {

// The kinds of type, by their fixed ordinals.
enum TTypeKind : std::uint8_t {
  tkUnknown = 0,
  tkInteger = 1,
  tkChar = 2,
  tkEnumeration = 3,  // Booleans included
  tkFloat = 4,        // date-times included
  tkString = 5,       // short string
  tkSet = 6,
  tkClass = 7,
  tkMethod = 8,  // event handler
  tkWChar = 9,
  tkLString = 10,
  tkWString = 11,
  tkVariant = 12,
  tkArray = 13,
  tkRecord = 14,
  tkInterface = 15,
  tkInt64 = 16,
  tkDynArray = 17,
};

// A set of kinds: bit k stands for kind k.
using TTypeKinds = std::uint32_t;
constexpr TTypeKinds KindBit(TTypeKind kind) { return TTypeKinds{1} << kind; }
constexpr TTypeKinds tkAny = 0x3FFFE;  // every kind but tkUnknown

// Storage width and signedness of an ordinal type's values.
enum TOrdType : std::uint8_t { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };

enum TFloatType : std::uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

class TObject;
struct TTypeInfo;
struct TPropInfo;  // a published property; declared in Properties.h

// What a class record adds: the parent class, how to make an instance, the class's own
// published properties.
struct TClassData {
  const TTypeInfo* ParentInfo = nullptr;  // none for TObject
  TObject* (*Create)() = nullptr;         // the parameterless constructor; none when abstract
  // The class's own published properties in declaration order (the base class's come first
  // through ParentInfo); none when it declares none.
  const std::vector<const TPropInfo*>& (*OwnProps)() = nullptr;
};

// One type information record. Which fields matter depends on Kind.
struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  const char* Name = "";
  // tkInteger, tkChar, tkEnumeration, tkWChar: storage width and range.
  TOrdType OrdType = otSLong;
  std::int64_t MinValue = 0;
  std::int64_t MaxValue = 0;
  // tkEnumeration: the identifiers of the ordinals 0 .. MaxValue.
  const char* const* EnumNames = nullptr;
  // tkSet: the element type (integer, character or enumeration with values in 0 .. 255).
  const TTypeInfo* CompType = nullptr;
  // tkFloat.
  TFloatType FloatType = ftDouble;
  // tkClass.
  const TClassData* ClassData = nullptr;
};

// The identifier of an ordinal of an enumeration type; the decimal text of the ordinal for other
// ordinal types and for an ordinal outside the enumeration.
ARBEL_RTL_API AnsiString GetEnumName(const TTypeInfo* typeInfo, std::int32_t ordinal);
// The ordinal whose identifier equals the text, ignoring ASCII case; -1 when there is none.
ARBEL_RTL_API std::int32_t GetEnumValue(const TTypeInfo* typeInfo, std::string_view name);

template <class T>
inline constexpr bool IsDeclaredType = false;

// The record of a C++ type: a class's own record for classes derived from TObject, the record
// that a value type template gives through its static StaticTypeInfo() (sets and subranges of
// EnumSets.h), and the explicit specialisations below and of the enumeration macro otherwise.
template <class T>
const TTypeInfo* TypeInfo() {
  if constexpr (requires { T::StaticClassInfo(); }) {
    return T::StaticClassInfo();
  } else if constexpr (requires { T::StaticTypeInfo(); }) {
    return T::StaticTypeInfo();
  } else {
    static_assert(IsDeclaredType<T>, "declare the type with the type information macros");
    return nullptr;
  }
}

// Records of the built-in types, defined once in libarbelrtl.so.
class Variant;
// One line per type keeps the table readable.
// clang-format off
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<bool>();           // tkEnumeration False, True
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<char>();           // tkChar, otUByte, 0..255
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<char16_t>();       // tkWChar, otUWord
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<std::int8_t>();    // tkInteger, otSByte
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<std::uint8_t>();   // tkInteger, otUByte
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<std::int16_t>();   // tkInteger, otSWord
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<std::uint16_t>();  // tkInteger, otUWord
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<std::int32_t>();   // tkInteger, otSLong
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<std::uint32_t>();  // tkInteger, otULong
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<std::int64_t>();   // tkInt64
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<float>();          // tkFloat, ftSingle
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<double>();         // tkFloat, ftDouble
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<Currency>();       // tkFloat, ftCurr
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<AnsiString>();     // tkLString
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<WideString>();     // tkWString
template <> ARBEL_RTL_API const TTypeInfo* TypeInfo<Variant>();        // tkVariant
// clang-format on

// TDateTime is a double; its record (tkFloat, named "TDateTime") has a function of its own.
ARBEL_RTL_API const TTypeInfo* DateTimeTypeInfo();

// The root of the class tree: every object knows its class record.
class ARBEL_RTL_API TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject();

  static const TTypeInfo* StaticClassInfo() noexcept;
  // The record of the object's own (most derived) class.
  virtual const TTypeInfo* ClassInfo() const noexcept;
  // The class's name, for example "TStringList".
  AnsiString ClassName() const;
  // True when the object's class is the given class or descends from it.
  bool InheritsFrom(const TTypeInfo* classInfo) const noexcept;
};

// True when the class record names the given class or one of its descendants.
ARBEL_RTL_API bool ClassInheritsFrom(const TTypeInfo* classInfo, const TTypeInfo* base) noexcept;

namespace detail {
template <class T>
TObject* CreateInstance() {
  return new T();
}
template <class T>
constexpr TObject* (*ClassCreator())() {
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    return &CreateInstance<T>;
  } else {
    return nullptr;
  }
}
}  // namespace detail

}  // namespace arbel

// Inside a class derived from TObject: declares the class's record.
#define ARBEL_CLASS_INFO()                                     \
 public:                                                       \
  static const ::arbel::TTypeInfo* StaticClassInfo() noexcept; \
  const ::arbel::TTypeInfo* ClassInfo() const noexcept override { return StaticClassInfo(); }

// In one source file, at namespace scope of the class: defines the record of a class without
// published properties of its own. Properties.h has the variant with properties.
#define ARBEL_DEFINE_CLASS_INFO(Class, Parent)                                              \
  const ::arbel::TTypeInfo* Class::StaticClassInfo() noexcept {                             \
    static const ::arbel::TClassData data{Parent::StaticClassInfo(),                        \
                                          ::arbel::detail::ClassCreator<Class>(), nullptr}; \
    static const ::arbel::TTypeInfo info{                                                   \
        .Kind = ::arbel::tkClass, .Name = #Class, .ClassData = &data};                      \
    return &info;                                                                           \
  }
