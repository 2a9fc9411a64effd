// Published properties: the descriptors that make an object's properties reachable by name, the
// macros that declare them next to their class, and the generic access by name (GetPropValue,
// SetPropValue, GetObjectProp, PropType) with the conversions between a property's value and a
// Variant.
//
// A host publishes the properties of a class in the one source file that defines its record:
//
//   class TShapeInfo : public TPersistent {
//     ARBEL_CLASS_INFO()
//    public:
//     AnsiString Caption() const;  void SetCaption(const AnsiString& value);
//     TBorderInfo* Border() const;
//    private:
//     std::int32_t FWidth = 0;
//   };
//
//   ARBEL_PUBLISHED(TShapeInfo, TPersistent,
//                   ARBEL_PROP(Caption, Caption, SetCaption),  // getter and setter
//                   ARBEL_PROP(Width, FWidth, FWidth),         // a field, read and written
//                   ARBEL_PROP_READONLY(Border, Border))
//
// The kind and the type record of each property follow from its C++ type: integers, characters,
// Booleans, enumerations declared with ARBEL_DECLARE_ENUM, TSubrange and TSet of EnumSets.h, float
// and double, Currency, AnsiString, ShortString, WideString, Variant, std::int64_t, pointers to
// classes derived from TObject (the class's own record) and std::function event handlers
// (tkMethod). A TDateTime is a double; ARBEL_PROP_DATETIME gives it the date-time record instead.
#pragma once

#include "arbel/rtl/Config.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/TypInfo.h"
#include "arbel/rtl/Types.h"
#include "arbel/rtl/Variants.h"

namespace arbel {

// A property name that no published property of the class has, or a write to a property that
// has no setter.
class ARBEL_RTL_API EPropertyError : public Exception {
 public:
  using Exception::Exception;
  ~EPropertyError() override;
};

// A value that does not convert to the property's kind: an identifier that is no member of the
// enumeration or set, a number outside the property's range, a property whose kind has no
// Variant form (class and method properties).
class ARBEL_RTL_API EPropertyConvertError : public EConvertError {
 public:
  using EConvertError::EConvertError;
  ~EPropertyConvertError() override;
};

// An 8-bit string of at most MaxLength bytes: the short-string property kind (tkString).
struct ShortString {
  static constexpr std::size_t MaxLength = 255;
  AnsiString Text;
  friend bool operator==(const ShortString&, const ShortString&) = default;
};

template <>
ARBEL_RTL_API const TTypeInfo* TypeInfo<ShortString>();  // tkString
// The record of event-handler properties (tkMethod, named "TMethod").
ARBEL_RTL_API const TTypeInfo* MethodTypeInfo();

// The bytes of a set value: element e is bit e mod 8 of byte e div 8.
struct TSetBytes {
  std::array<std::uint8_t, 32> Bytes{};
  friend bool operator==(const TSetBytes&, const TSetBytes&) = default;
};

// A property's value as the descriptors move it, one alternative per family of kinds:
// ordinals (integer, character, enumeration, Boolean) and 64-bit integers as std::int64_t,
// floating-point values and date-times as double, Currency, 8-bit and short strings as
// AnsiString, WideString, Variant, objects as TObject*, sets as TSetBytes.
using TPropValue = std::variant<std::int64_t, double, Currency, AnsiString, WideString, Variant,
                                TObject*, TSetBytes>;

// One published property. Descriptors live as long as the process; the class records hold them.
struct TPropInfo {
  const char* Name = "";                // as declared
  const TTypeInfo* PropType = nullptr;  // the record of the property's type
  // Generic access to the value; Read is none for event handlers, Write is none for read-only
  // properties and event handlers. The instance is of the declaring class or a descendant.
  // Both pass on whatever the property's getter or setter throws.
  TPropValue (*Read)(const TObject& instance) = nullptr;
  void (*Write)(TObject& instance, const TPropValue& value) = nullptr;

  TTypeKind Kind() const noexcept { return PropType->Kind; }
};

// --- Properties of a class ---

// The number of published properties of a class, inherited ones included (0 for a record that
// is not a class).
ARBEL_RTL_API std::int32_t GetPropCount(const TTypeInfo* classInfo);
// All published properties of a class: the base classes' first, then each class's in
// declaration order.
ARBEL_RTL_API std::vector<const TPropInfo*> GetPropInfos(const TTypeInfo* classInfo);
// The property of that name, ignoring ASCII case (a class's own property before an inherited
// one of the same name); none when there is no such property.
ARBEL_RTL_API const TPropInfo* GetPropInfo(const TTypeInfo* classInfo, std::string_view name);

// --- Access by name ---
// The instance must not be null. A name that no published property of the instance's class
// has raises EPropertyError "Property <name> does not exist".

// The kind of the property.
ARBEL_RTL_API TTypeKind PropType(const TObject* instance, std::string_view name);

// The property's value. Enumerations give their identifier (preferStrings) or their ordinal,
// Booleans "True"/"False" or a Boolean, sets the text "[A,B]" (preferStrings, or sets with more
// than 32 elements) or the integer of their bits, date-times a date variant, Currency a
// currency variant, other kinds the variant of their value. Class and method properties raise
// EPropertyConvertError "Invalid property type: <type>".
ARBEL_RTL_API Variant GetPropValue(const TObject* instance, std::string_view name,
                                   bool preferStrings = true);

// Stores the value, converted to the property's kind: a string variant sets an enumeration by
// its identifier (ignoring case) and a set by its text ("[A,B]", "A,B", "[]" and "" for the empty
// set; blanks around names ignored); a Boolean or a number sets an enumeration's ordinal and a
// set's bits; strings convert to numbers and date-times with the current format settings.
// A value that does not convert, or does not fit the property's range, raises EConvertError
// (EPropertyConvertError where the property decides, Variant's own error where the variant
// cannot become the kind). A property without setter raises EPropertyError "Property <name> is
// read-only". Errors of the setter pass through.
ARBEL_RTL_API void SetPropValue(TObject* instance, std::string_view name, const Variant& value);

// The object that a class property holds, or none; also none when minClass is given and the
// object is not of that class. A property of another kind raises EPropertyConvertError.
ARBEL_RTL_API TObject* GetObjectProp(const TObject* instance, std::string_view name,
                                     const TTypeInfo* minClass = nullptr);
// Stores an object (or none) into a class property; an object that is not of the property's
// class raises EPropertyConvertError "Invalid property value".
ARBEL_RTL_API void SetObjectProp(TObject* instance, std::string_view name, TObject* value);

// --- Set texts ---

// The elements of a set, by the identifiers of its element type (decimal for integer
// elements), in ascending order: "[A,B]", or "A,B" without brackets.
ARBEL_RTL_API AnsiString SetToString(const TTypeInfo* setType, const TSetBytes& value,
                                     bool brackets = true);
// The set of a text as SetPropValue accepts it; an unknown element raises
// EPropertyConvertError "Invalid property element: <element>".
ARBEL_RTL_API TSetBytes StringToSet(const TTypeInfo* setType, std::string_view text);

// --- Declaring properties ---

namespace detail {

template <class T>
struct IsStdFunction : std::false_type {};
template <class Sig>
struct IsStdFunction<std::function<Sig>> : std::true_type {};

// The record of a property of C++ type T.
template <class T>
const TTypeInfo* PropTypeOf() {
  if constexpr (std::is_pointer_v<T>) {
    using C = std::remove_pointer_t<T>;
    static_assert(std::is_base_of_v<TObject, C> && !std::is_const_v<C>,
                  "a class property holds a pointer to a class derived from TObject");
    return C::StaticClassInfo();
  } else if constexpr (IsStdFunction<T>::value) {
    return MethodTypeInfo();
  } else {
    return TypeInfo<T>();
  }
}

// A set of EnumSets.h (TSet<E>): its bytes are its elements' bits.
template <class T>
concept SetValueType = requires(const T& value) {
  typename T::ElementType;
  { T::ByteCount } -> std::convertible_to<std::size_t>;
  { value.Bytes() } -> std::same_as<const std::uint8_t*>;
}
&&(T::ByteCount <= sizeof(TSetBytes::Bytes));

// A subrange of EnumSets.h (TSubrange<Int, Min, Max>): an ordinal held in an integer.
template <class T>
concept SubrangeValueType = requires(const T& value) {
  typename T::ValueType;
  { T::Ordinal(value.Value) } -> std::same_as<std::int64_t>;
};

template <class T>
TPropValue ToPropValue(const T& value) {
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<TObject*>(value);
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<std::int64_t>(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_same_v<T, char>) {
    return static_cast<std::int64_t>(static_cast<unsigned char>(value));  // ordinals 0..255
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<std::int64_t>(value);
  } else if constexpr (SubrangeValueType<T>) {
    return T::Ordinal(value.Value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_same_v<T, ShortString>) {
    return value.Text;
  } else if constexpr (std::is_same_v<T, Currency> || std::is_same_v<T, AnsiString> ||
                       std::is_same_v<T, WideString> || std::is_same_v<T, Variant>) {
    return value;
  } else {
    static_assert(SetValueType<T>, "no published property can have this type");
    TSetBytes bytes;
    std::memcpy(bytes.Bytes.data(), value.Bytes(), T::ByteCount);
    return bytes;
  }
}

// The value of type T in a TPropValue of T's family (SetPropValue converts and checks first).
template <class T>
T FromPropValue(const TPropValue& value) {
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<T>(std::get<TObject*>(value));
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(static_cast<std::underlying_type_t<T>>(std::get<std::int64_t>(value)));
  } else if constexpr (std::is_same_v<T, bool>) {
    return std::get<std::int64_t>(value) != 0;
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(std::get<std::int64_t>(value));
  } else if constexpr (SubrangeValueType<T>) {
    return T(static_cast<typename T::ValueType>(std::get<std::int64_t>(value)));
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(std::get<double>(value));
  } else if constexpr (std::is_same_v<T, ShortString>) {
    return ShortString{std::get<AnsiString>(value)};
  } else if constexpr (std::is_same_v<T, Currency> || std::is_same_v<T, AnsiString> ||
                       std::is_same_v<T, WideString> || std::is_same_v<T, Variant>) {
    return std::get<T>(value);
  } else {
    static_assert(SetValueType<T>, "no published property can have this type");
    T result{};
    std::memcpy(result.Bytes(), std::get<TSetBytes>(value).Bytes.data(), T::ByteCount);
    return result;
  }
}

// The value type of a getter (a const member function, a field, or a function taking the
// object) on instances of Self.
template <class Self, auto Reader>
using ReaderValue = std::remove_cvref_t<std::invoke_result_t<decltype(Reader), const Self&>>;

template <class M>
struct SetterArg {};
template <class C, class P>
struct SetterArg<void (C::*)(P)> {
  using Type = std::remove_cvref_t<P>;
};
template <class C, class P>
struct SetterArg<void (C::*)(P) noexcept> {
  using Type = std::remove_cvref_t<P>;
};
template <class C, class P>
struct SetterArg<void (*)(C&, P)> {
  using Type = std::remove_cvref_t<P>;
};
template <class C, class P>
struct SetterArg<void (*)(C&, P) noexcept> {
  using Type = std::remove_cvref_t<P>;
};

template <class Self, auto Reader>
TPropValue ReadThunk(const TObject& instance) {
  using T = ReaderValue<Self, Reader>;
  return ToPropValue<T>(std::invoke(Reader, static_cast<const Self&>(instance)));
}

template <class Self, class T, auto Writer>
void WriteThunk(TObject& instance, const TPropValue& value) {
  Self& self = static_cast<Self&>(instance);
  if constexpr (std::is_member_object_pointer_v<decltype(Writer)>) {
    std::invoke(Writer, self) = FromPropValue<T>(value);
  } else {
    std::invoke(Writer, self, FromPropValue<T>(value));
  }
}

template <class Self, class T, auto Writer>
constexpr void CheckWriter() {
  if constexpr (std::is_member_object_pointer_v<decltype(Writer)>) {
    static_assert(
        std::is_same_v<std::remove_cvref_t<std::invoke_result_t<decltype(Writer), Self&>>, T>,
        "the field's type differs from the getter's");
  } else {
    static_assert(std::is_same_v<typename SetterArg<decltype(Writer)>::Type, T>,
                  "the setter takes another type than the getter gives");
    static_assert(std::is_invocable_v<decltype(Writer), Self&, T>,
                  "the setter cannot be called on this class");
  }
}

// The descriptor of a property of Self: Reader gives the value, Writer (or nullptr) stores it;
// Type overrides the record that the C++ type gives (for date-times).
template <class Self, auto Reader, auto Writer>
TPropInfo MakeProp(const char* name, const TTypeInfo* type = nullptr) {
  static_assert(std::is_invocable_v<decltype(Reader), const Self&>,
                "the getter must be a const member function, a field, or a function taking "
                "the object");
  using T = ReaderValue<Self, Reader>;
  TPropInfo info;
  info.Name = name;
  info.PropType = type != nullptr ? type : PropTypeOf<T>();
  if constexpr (IsStdFunction<T>::value) {
    return info;  // event handlers are reached through their own accessors only
  } else {
    info.Read = &ReadThunk<Self, Reader>;
    if constexpr (!std::is_null_pointer_v<decltype(Writer)>) {
      CheckWriter<Self, T, Writer>();
      info.Write = &WriteThunk<Self, T, Writer>;
    }
    return info;
  }
}

template <class Self, auto Reader, auto Writer>
TPropInfo MakeDateTimeProp(const char* name) {
  static_assert(std::is_same_v<ReaderValue<Self, Reader>, TDateTime>,
                "a date-time property holds a TDateTime");
  return MakeProp<Self, Reader, Writer>(name, DateTimeTypeInfo());
}

// The descriptors of one class, in declaration order.
class TPropTable {
 public:
  TPropTable() = default;
  TPropTable(std::initializer_list<TPropInfo> props) : FProps(props) {
    FPointers.reserve(FProps.size());
    for (const TPropInfo& p : FProps) FPointers.push_back(&p);
  }
  TPropTable(const TPropTable&) = delete;
  TPropTable& operator=(const TPropTable&) = delete;
  const std::vector<const TPropInfo*>& Pointers() const { return FPointers; }

 private:
  std::vector<TPropInfo> FProps;
  std::vector<const TPropInfo*> FPointers;
};

}  // namespace detail

}  // namespace arbel

// A property read and written through members of the class: each of Read and Write names a
// field or a member function (a const getter; a setter taking the value). The names may be
// private members.
#define ARBEL_PROP(Name, Read, Write) \
  ::arbel::detail::MakeProp<Self, &Self::Read, &Self::Write>(#Name)
// A property without setter.
#define ARBEL_PROP_READONLY(Name, Read) ::arbel::detail::MakeProp<Self, &Self::Read, nullptr>(#Name)
// A TDateTime property: a double with the date-time record (DateTimeTypeInfo()).
#define ARBEL_PROP_DATETIME(Name, Read, Write) \
  ::arbel::detail::MakeDateTimeProp<Self, &Self::Read, &Self::Write>(#Name)
// A property reached through any accessors: pointers to members of the class or of a base, or
// functions taking the object (T get(const Class&), void set(Class&, T)); Write may be nullptr.
#define ARBEL_PROP_ACCESSORS(Name, Read, Write) ::arbel::detail::MakeProp<Self, Read, Write>(#Name)

// In one source file, at namespace scope of the class (or in a header, preceded by inline):
// defines the record of a class declared with ARBEL_CLASS_INFO(), together with its published
// properties in declaration order. The properties of Parent come first in every listing.
#define ARBEL_PUBLISHED(Class, Parent, ...)                                               \
  const ::arbel::TTypeInfo* Class::StaticClassInfo() noexcept {                           \
    static_assert(std::is_base_of_v<Parent, Class>, #Class " must derive from " #Parent); \
    using Self [[maybe_unused]] = Class;                                                  \
    static const ::arbel::TClassData data{                                                \
        Parent::StaticClassInfo(), ::arbel::detail::ClassCreator<Class>(),                \
        +[]() -> const std::vector<const ::arbel::TPropInfo*>& {                          \
          static const ::arbel::detail::TPropTable table{__VA_ARGS__};                    \
          return table.Pointers();                                                        \
        }};                                                                               \
    static const ::arbel::TTypeInfo info{                                                 \
        .Kind = ::arbel::tkClass, .Name = #Class, .ClassData = &data};                    \
    return &info;                                                                         \
  }
