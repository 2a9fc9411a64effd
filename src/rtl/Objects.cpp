// The root class TObject with its class record, the walk up the class tree, and the look-up of
// enumeration identifiers in type information records.
//
// TObject's record is written by hand because it has no parent; every other class defines its
// record with ARBEL_DEFINE_CLASS_INFO. All records of the platform layer's classes live in
// libarbelrtl.so, so a record's address identifies its class in the host and in the library.
#include <cstddef>

#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Strings.h"
#include "arbel/rtl/TypInfo.h"

namespace arbel {

TObject::~TObject() = default;

const TTypeInfo* TObject::StaticClassInfo() noexcept {
  static const TClassData data{nullptr, detail::ClassCreator<TObject>(), nullptr};
  static const TTypeInfo info{.Kind = tkClass, .Name = "TObject", .ClassData = &data};
  return &info;
}

const TTypeInfo* TObject::ClassInfo() const noexcept { return StaticClassInfo(); }

AnsiString TObject::ClassName() const { return ClassInfo()->Name; }

bool TObject::InheritsFrom(const TTypeInfo* classInfo) const noexcept {
  return ClassInheritsFrom(ClassInfo(), classInfo);
}

bool ClassInheritsFrom(const TTypeInfo* classInfo, const TTypeInfo* base) noexcept {
  if (base == nullptr) return false;
  for (const TTypeInfo* c = classInfo; c != nullptr;
       c = c->ClassData != nullptr ? c->ClassData->ParentInfo : nullptr) {
    if (c == base) return true;
  }
  return false;
}

namespace {

bool HasEnumNames(const TTypeInfo* typeInfo) {
  return typeInfo != nullptr && typeInfo->Kind == tkEnumeration && typeInfo->EnumNames != nullptr;
}

}  // namespace

AnsiString GetEnumName(const TTypeInfo* typeInfo, std::int32_t ordinal) {
  if (HasEnumNames(typeInfo) && ordinal >= 0 && ordinal <= typeInfo->MaxValue) {
    return typeInfo->EnumNames[ordinal];
  }
  return IntToStr(ordinal);
}

std::int32_t GetEnumValue(const TTypeInfo* typeInfo, std::string_view name) {
  if (!HasEnumNames(typeInfo)) return -1;
  for (std::int64_t ordinal = 0; ordinal <= typeInfo->MaxValue; ++ordinal) {
    if (SameText(typeInfo->EnumNames[ordinal], name)) return static_cast<std::int32_t>(ordinal);
  }
  return -1;
}

}  // namespace arbel
