// Type-safe helpers for C++ hosts over the untyped methods of IArbel: enumerations and sets read
// and written by their C++ type, which supplies the type information record and the value's
// memory. Non-virtual inline code: the helpers never change the interface's vtable.
//
//   ARBEL_DECLARE_ENUM(app::TColorName, Red, Green, Blue, Cyan, Magenta)
//   ...
//   app::TColorName color = app::Red;
//   arbel::WriteEnumValue(*storage, u"\\Colour", color);
//   arbel::TSet<app::TColorName> mix{app::Green, app::Magenta};
//   arbel::WriteSetValue(*storage, u"\\Mix", mix);
//
// arbel/Arbel.h includes this header after it has defined IArbel; this header only declares the
// interface, so that the two headers do not include each other and either can be used alone.
#pragma once

#include "arbel/rtl/Config.h"

#include <type_traits>

#include "arbel/rtl/EnumSets.h"
#include "arbel/rtl/Types.h"

namespace arbel {

class IArbel;  // arbel/Arbel.h

namespace detail {

// The storage as an expression that depends on E: the helpers' calls of IArbel's members are
// then looked up where a helper is used, by which time arbel/Arbel.h has defined the interface.
template <class E>
IArbel& StorageFor(IArbel& storage) {
  return storage;
}

}  // namespace detail

// An enumeration declared with ARBEL_DECLARE_ENUM, or bool.
template <class E>
concept DeclaredEnumeration = std::is_same_v<E, bool> ||(std::is_enum_v<E>&& IsDeclaredType<E>);

// Sets value to the enumeration value stored at Path (its identifier, letters in any case).
// Leaves value as it was when the key or slot is missing or the text is no identifier of E.
template <DeclaredEnumeration E>
void ReadEnumValue(IArbel& storage, const WideString& Path, E& value) {
  detail::StorageFor<E>(storage).ReadEnum(Path, TypeInfo<E>(), &value);
}

// Stores the identifier of value at Path. EArbelvault when value is none of E's identifiers.
template <DeclaredEnumeration E>
void WriteEnumValue(IArbel& storage, const WideString& Path, E value, bool Append = false) {
  detail::StorageFor<E>(storage).WriteEnum(Path, TypeInfo<E>(), &value, Append);
}

// Sets value to the set stored at Path; the empty set when the key or slot is missing.
// EArbelvault "invalid enum element." at an element text that names no element of E; value then
// holds the elements read before it.
template <class E>
void ReadSetValue(IArbel& storage, const WideString& Path, TSet<E>& value) {
  detail::StorageFor<E>(storage).ReadSet(Path, TypeInfo<TSet<E>>(), value.Bytes());
}

// Stores the set at Path as "[" and its elements' texts, by ascending ordinal, joined by ",".
template <class E>
void WriteSetValue(IArbel& storage, const WideString& Path, const TSet<E>& value,
                   bool Append = false) {
  detail::StorageFor<E>(storage).WriteSet(Path, TypeInfo<TSet<E>>(), value.Bytes(), Append);
}

}  // namespace arbel
