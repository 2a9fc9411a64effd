// Published properties: the records of the value types that properties may have (64-bit
// integers, floating-point numbers, Currency, date-times, strings, Variant, event handlers), the
// listing of a class's properties along its class tree, and the access by name, which converts
// between a property's value and a Variant: enumerations by identifier, sets as "[A,B]" texts,
// numbers from their texts, every value checked against the property's range before the setter
// sees it.
#include "arbel/rtl/Properties.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "PropertyMessages.h"
#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Strings.h"

namespace arbel {

// Turns a property name on an instance into a read or a write of its value, with Variant as the
// common form. The name is looked up from the instance's own class towards the root, which yields
// a TPropInfo. A read passes the TPropValue from its Read through ValueToVariant; a write passes
// the Variant through VariantToValue and hands the result to its Write. The property's kind
// selects the alternative held in TPropValue, so both conversions must agree on it. Object
// properties take a separate path without Variants, and the set texts serve both directions. The
// type records are constants, and some decisions compare their addresses.
EPropertyError::~EPropertyError() = default;
EPropertyConvertError::~EPropertyConvertError() = default;

// --- Records of the value types ---

namespace {

constexpr TTypeInfo Int64Info{.Kind = tkInt64,
                              .Name = "Int64",
                              .MinValue = std::numeric_limits<std::int64_t>::min(),
                              .MaxValue = std::numeric_limits<std::int64_t>::max()};
constexpr TTypeInfo SingleInfo{.Kind = tkFloat, .Name = "Single", .FloatType = ftSingle};
constexpr TTypeInfo DoubleInfo{.Kind = tkFloat, .Name = "Double", .FloatType = ftDouble};
constexpr TTypeInfo CurrencyInfo{.Kind = tkFloat, .Name = "Currency", .FloatType = ftCurr};
// Equal to DoubleInfo in kind and FloatType, so only the record's address tells a date-time from a
// number; FloatToVariant and VariantToFloat compare it with DateTimeTypeInfo().
constexpr TTypeInfo DateTimeInfo{.Kind = tkFloat, .Name = "TDateTime", .FloatType = ftDouble};
constexpr TTypeInfo ShortStringInfo{
    .Kind = tkString, .Name = "ShortString", .MaxValue = ShortString::MaxLength};
constexpr TTypeInfo AnsiStringInfo{.Kind = tkLString, .Name = "AnsiString"};
constexpr TTypeInfo WideStringInfo{.Kind = tkWString, .Name = "WideString"};
constexpr TTypeInfo VariantInfo{.Kind = tkVariant, .Name = "Variant"};
constexpr TTypeInfo MethodInfo{.Kind = tkMethod, .Name = "TMethod"};

}  // namespace

template <>
const TTypeInfo* TypeInfo<std::int64_t>() {
  return &Int64Info;
}
template <>
const TTypeInfo* TypeInfo<float>() {
  return &SingleInfo;
}
template <>
const TTypeInfo* TypeInfo<double>() {
  return &DoubleInfo;
}
template <>
const TTypeInfo* TypeInfo<Currency>() {
  return &CurrencyInfo;
}
template <>
const TTypeInfo* TypeInfo<AnsiString>() {
  return &AnsiStringInfo;
}
template <>
const TTypeInfo* TypeInfo<WideString>() {
  return &WideStringInfo;
}
template <>
const TTypeInfo* TypeInfo<Variant>() {
  return &VariantInfo;
}
template <>
const TTypeInfo* TypeInfo<ShortString>() {
  return &ShortStringInfo;
}
// Date-times travel as double, and TypeInfo<double> already yields the Double record, hence a
// function of its own.
const TTypeInfo* DateTimeTypeInfo() { return &DateTimeInfo; }
const TTypeInfo* MethodTypeInfo() { return &MethodInfo; }

// --- Properties of a class ---

namespace {

// Null for a null record or one that is not a class, which is also what ends the walk in
// ClassChain above the root.
const TClassData* ClassDataOf(const TTypeInfo* classInfo) {
  return classInfo != nullptr && classInfo->Kind == tkClass ? classInfo->ClassData : nullptr;
}

// The class and its ancestors, the class first.
std::vector<const TClassData*> ClassChain(const TTypeInfo* classInfo) {
  std::vector<const TClassData*> chain;
  for (const TClassData* data = ClassDataOf(classInfo); data != nullptr;
       data = ClassDataOf(data->ParentInfo)) {
    chain.push_back(data);
  }
  return chain;
}

// The pointer refers to the list that OwnProps returns by reference, so nothing is copied; null
// means that the class has no list of its own.
const std::vector<const TPropInfo*>* OwnPropsOf(const TClassData* data) {
  return data->OwnProps != nullptr ? &data->OwnProps() : nullptr;
}

}  // namespace

// Adds up the lists without merging names: a property declared again in a descendant counts twice,
// just as GetPropInfos lists it twice.
std::int32_t GetPropCount(const TTypeInfo* classInfo) {
  std::size_t count = 0;
  for (const TClassData* data : ClassChain(classInfo)) {
    if (const auto* own = OwnPropsOf(data)) count += own->size();
  }
  return static_cast<std::int32_t>(count);
}

std::vector<const TPropInfo*> GetPropInfos(const TTypeInfo* classInfo) {
  const std::vector<const TClassData*> chain = ClassChain(classInfo);
  std::vector<const TPropInfo*> result;
  // Walks the chain from its end, so the root's properties come first and the class's own last,
  // each class keeping the order of its list.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (const auto* own = OwnPropsOf(*it)) result.insert(result.end(), own->begin(), own->end());
  }
  return result;
}

const TPropInfo* GetPropInfo(const TTypeInfo* classInfo, std::string_view name) {
  // The class itself is searched before its ancestors, so a property declared again in a
  // descendant hides the inherited one. Names match regardless of ASCII case.
  for (const TClassData* data : ClassChain(classInfo)) {
    const auto* own = OwnPropsOf(data);
    if (own == nullptr) continue;
    for (const TPropInfo* prop : *own) {
      if (SameText(prop->Name, name)) return prop;
    }
  }
  return nullptr;
}

// --- Conversions between values and variants ---

namespace {

constexpr const char* PropertiesUnit = "Properties";

[[noreturn]] void RaiseInvalidValue() {
  throw EPropertyConvertError(propmsg::InvalidPropertyValue);
}

[[noreturn]] void RaiseInvalidType(const TPropInfo& prop) {
  throw EPropertyConvertError(Format(propmsg::InvalidPropertyType, {prop.PropType->Name}));
}

// Starts at the class that the instance reports, and raises EPropertyError for an unknown name, so
// callers get a reference and need no null check.
const TPropInfo& FindProp(const TObject* instance, std::string_view name) {
  ARBEL_ASSERT(instance != nullptr, PropertiesUnit);
  const TPropInfo* prop = GetPropInfo(instance->ClassInfo(), name);
  if (prop == nullptr) throw EPropertyError(Format(propmsg::UnknownProperty, {name}));
  return *prop;
}

TPropValue ReadProp(const TPropInfo& prop, const TObject& instance) {
  // A property without a reader is reported through its type, not its name.
  if (prop.Read == nullptr) RaiseInvalidType(prop);
  return prop.Read(instance);
}

void WriteProp(const TPropInfo& prop, TObject& instance, const TPropValue& value) {
  if (prop.Write == nullptr) throw EPropertyError(Format(propmsg::ReadOnlyProperty, {prop.Name}));
  prop.Write(instance, value);
}

bool IsText(const Variant& value) {
  return value.VarType() == varString || value.VarType() == varOleStr;
}

// Both limits are allowed: for Byte, 255 passes and 256 raises.
std::int64_t CheckedOrdinal(const TTypeInfo* type, std::int64_t ordinal) {
  if (ordinal < type->MinValue || ordinal > type->MaxValue) RaiseInvalidValue();
  return ordinal;
}

// The range of set element ordinals: the element type's, within 0..255.
std::int64_t SetLow(const TTypeInfo* setType) {
  // Negative ordinals have no bit in a set: ShortInt elements, -128..127, leave 0..127.
  return std::max<std::int64_t>(0, setType->CompType->MinValue);
}
std::int64_t SetHigh(const TTypeInfo* setType) {
  return std::min<std::int64_t>(255, setType->CompType->MaxValue);
}

// The byte of the set that holds the element of an ordinal (0..255).
std::size_t ByteIndex(std::int64_t ordinal) { return static_cast<std::size_t>(ordinal / 8); }

// Element e is bit e % 8 of byte e / 8, lowest bit first: element 10 is bit 2 of byte 1. The
// ordinal must already lie within 0..255, as nothing is checked here.
bool HasElement(const TSetBytes& set, std::int64_t ordinal) {
  return (set.Bytes[ByteIndex(ordinal)] >> (ordinal % 8) & 1) != 0;
}

void AddElement(TSetBytes& set, std::int64_t ordinal) {
  set.Bytes[ByteIndex(ordinal)] |= static_cast<std::uint8_t>(1u << (ordinal % 8));
}

// A set's bits as an integer, for sets whose elements all lie below 32.
std::uint32_t SetBits(const TSetBytes& set) {
  std::uint32_t bits = 0;
  // Goes from byte 3 down to byte 0, so that byte 0 ends in the lowest bits: element 10 alone,
  // 0x04 in byte 1, gives 0x400, which is bit 10.
  for (std::size_t i = 4; i-- > 0;) bits = bits << 8 | set.Bytes[i];
  return bits;
}

// The inverse of SetBits, but strict: a set bit without an element raises. With Boolean elements,
// 3 gives both elements, while 4 stands for ordinal 2 and raises.
TSetBytes SetFromBits(const TTypeInfo* setType, std::uint64_t bits) {
  TSetBytes set;
  for (std::int64_t e = 0; e < 64; ++e) {
    if ((bits >> e & 1) == 0) continue;
    if (e < SetLow(setType) || e > SetHigh(setType)) RaiseInvalidValue();
    AddElement(set, e);
  }
  return set;
}

// The ordinal of one element name of a set text; -1 when it names no element.
std::int64_t ElementOrdinal(const TTypeInfo* elementType, std::string_view name) {
  if (elementType->Kind == tkEnumeration) return GetEnumValue(elementType, name);
  // Elements that are not enumerated are written as numbers, the form GetEnumName falls back to
  // for them. Text that is no number gives -1, as does "-1" itself; StringToSet refuses both
  // because SetLow is never below 0.
  const std::int64_t a = StrToInt64Def(name, -1);
  return a == StrToInt64Def(name, -2) ? a : -1;
}

Variant OrdinalToVariant(const TPropInfo& prop, std::int64_t ordinal) {
  // Cardinal values can exceed a signed 32-bit integer: 4000000000 would turn into -294967296, so
  // they stay 64 bits wide.
  if (prop.PropType->OrdType == otULong) return Variant(ordinal);
  return Variant(static_cast<std::int32_t>(ordinal));
}

Variant EnumToVariant(const TPropInfo& prop, std::int64_t ordinal, bool preferStrings) {
  const auto ord32 = static_cast<std::int32_t>(ordinal);
  // Tested before the Boolean case, so a Boolean property gives "True" when strings are preferred
  // and a Boolean variant otherwise.
  if (preferStrings) return Variant(GetEnumName(prop.PropType, ord32));
  if (prop.PropType == TypeInfo<bool>()) return Variant(ordinal != 0);
  return Variant(ord32);
}

Variant SetToVariant(const TPropInfo& prop, const TSetBytes& set, bool preferStrings) {
  // An integer has room for elements 0..31 only, so a set type reaching 32 or beyond becomes text
  // even when strings are not preferred.
  if (preferStrings || SetHigh(prop.PropType) >= 32) {
    return Variant(SetToString(prop.PropType, set));
  }
  return Variant(static_cast<std::int32_t>(SetBits(set)));
}

Variant FloatToVariant(const TPropInfo& prop, const TPropValue& value) {
  if (prop.PropType->FloatType == ftCurr) return Variant(std::get<Currency>(value));
  const double d = std::get<double>(value);
  if (prop.PropType == DateTimeTypeInfo()) return Variant::FromDateTime(d);
  return Variant(d);
}

// Each case must name the alternative that the property's Read stores for that kind, since
// std::get throws on any other. Both byte-string kinds share AnsiString.
Variant ValueToVariant(const TPropInfo& prop, const TPropValue& value, bool preferStrings) {
  switch (prop.Kind()) {
    case tkInteger:
    case tkChar:
    case tkWChar:
      return OrdinalToVariant(prop, std::get<std::int64_t>(value));
    case tkEnumeration:
      return EnumToVariant(prop, std::get<std::int64_t>(value), preferStrings);
    case tkSet:
      return SetToVariant(prop, std::get<TSetBytes>(value), preferStrings);
    case tkFloat:
      return FloatToVariant(prop, value);
    case tkInt64:
      return Variant(std::get<std::int64_t>(value));
    case tkString:
    case tkLString:
      return Variant(std::get<AnsiString>(value));
    case tkWString:
      return Variant(std::get<WideString>(value));
    case tkVariant:
      return std::get<Variant>(value);
    default:
      RaiseInvalidType(prop);
  }
}

std::int64_t VariantToEnum(const TTypeInfo* type, const Variant& value) {
  // Text is matched against identifiers only, so "1" is refused unless an identifier is spelled
  // that way; "true" finds Boolean's "True" because case is ignored.
  if (IsText(value)) {
    const AnsiString name = value.AsString();
    const std::int32_t ordinal = GetEnumValue(type, name);
    if (ordinal < 0) {
      throw EPropertyConvertError(Format(propmsg::InvalidPropertyElement, {name}));
    }
    return ordinal;
  }
  if (value.VarType() == varBoolean) return value.AsBoolean() ? 1 : 0;
  return CheckedOrdinal(type, value.AsInt64());
}

TSetBytes VariantToSet(const TTypeInfo* type, const Variant& value) {
  if (IsText(value)) return StringToSet(type, value.AsString());
  // Element 31 is the sign bit of the integer made by SetToVariant. Widened to 64 bits,
  // -2147483648 also has bits 32 to 63 set, which SetFromBits would refuse; the mask leaves
  // element 31 alone.
  return SetFromBits(type, static_cast<std::uint64_t>(value.AsInt64()) & 0xFFFFFFFFu);
}

TPropValue VariantToFloat(const TTypeInfo* type, const Variant& value) {
  if (type->FloatType == ftCurr) return value.AsCurrency();
  if (type == DateTimeTypeInfo()) return value.AsDateTime();
  const double d = value.AsDouble();
  // A finite number too large for a float, such as 1e39, is refused, while infinities and NaN pass
  // through.
  if (type->FloatType == ftSingle && std::isfinite(d) &&
      std::fabs(d) > std::numeric_limits<float>::max()) {
    RaiseInvalidValue();
  }
  return d;
}

AnsiString VariantToShortString(const Variant& value) {
  AnsiString text = value.AsString();
  // Text that is too long raises instead of being cut; the length counts bytes.
  if (text.size() > ShortString::MaxLength) RaiseInvalidValue();
  return text;
}

// Yields, for each kind, the alternative that ValueToVariant reads back. An Int64 needs no range
// check because its record spans the whole 64-bit range.
TPropValue VariantToValue(const TPropInfo& prop, const Variant& value) {
  const TTypeInfo* type = prop.PropType;
  switch (prop.Kind()) {
    case tkInteger:
    case tkChar:
    case tkWChar:
      return CheckedOrdinal(type, value.AsInt64());
    case tkEnumeration:
      return VariantToEnum(type, value);
    case tkSet:
      return VariantToSet(type, value);
    case tkFloat:
      return VariantToFloat(type, value);
    case tkInt64:
      return value.AsInt64();
    case tkString:
      return VariantToShortString(value);
    case tkLString:
      return value.AsString();
    case tkWString:
      return value.AsWideString();
    case tkVariant:
      return value;
    default:
      RaiseInvalidType(prop);
  }
}

}  // namespace

// --- Access by name ---

TTypeKind PropType(const TObject* instance, std::string_view name) {
  return FindProp(instance, name).Kind();
}

Variant GetPropValue(const TObject* instance, std::string_view name, bool preferStrings) {
  const TPropInfo& prop = FindProp(instance, name);
  // Refused before ReadProp, so the getter does not run for kinds that have no Variant form.
  if (prop.Kind() == tkClass || prop.Kind() == tkMethod) RaiseInvalidType(prop);
  return ValueToVariant(prop, ReadProp(prop, *instance), preferStrings);
}

void SetPropValue(TObject* instance, std::string_view name, const Variant& value) {
  const TPropInfo& prop = FindProp(instance, name);
  if (prop.Kind() == tkClass || prop.Kind() == tkMethod) RaiseInvalidType(prop);
  // Comes before the conversion, so a read-only property is reported as such even when the value
  // would not convert. Going through WriteProp would convert first.
  if (prop.Write == nullptr) throw EPropertyError(Format(propmsg::ReadOnlyProperty, {prop.Name}));
  prop.Write(*instance, VariantToValue(prop, value));
}

TObject* GetObjectProp(const TObject* instance, std::string_view name, const TTypeInfo* minClass) {
  const TPropInfo& prop = FindProp(instance, name);
  if (prop.Kind() != tkClass) RaiseInvalidType(prop);
  TObject* object = std::get<TObject*>(ReadProp(prop, *instance));
  // An object of another class gives null, just like an empty property, so callers cannot tell the
  // two apart.
  if (object != nullptr && minClass != nullptr && !object->InheritsFrom(minClass)) return nullptr;
  return object;
}

void SetObjectProp(TObject* instance, std::string_view name, TObject* value) {
  const TPropInfo& prop = FindProp(instance, name);
  if (prop.Kind() != tkClass) RaiseInvalidType(prop);
  // Null is allowed, and so are instances of descendants; any other object raises before the
  // setter is reached.
  if (value != nullptr && !value->InheritsFrom(prop.PropType)) RaiseInvalidValue();
  WriteProp(prop, *instance, value);
}

// --- Set texts ---

AnsiString SetToString(const TTypeInfo* setType, const TSetBytes& value, bool brackets) {
  AnsiString text;
  // Elements come out in ascending order without blanks: a Boolean set holding both gives
  // "[False,True]", an empty one "[]", or empty text without brackets.
  for (std::int64_t e = SetLow(setType); e <= SetHigh(setType); ++e) {
    if (!HasElement(value, e)) continue;
    if (!text.empty()) text += ',';
    text += GetEnumName(setType->CompType, static_cast<std::int32_t>(e));
  }
  return brackets ? "[" + text + "]" : text;
}

TSetBytes StringToSet(const TTypeInfo* setType, std::string_view text) {
  AnsiString body = Trim(text);
  // Each bracket is optional by itself, so "A,B" and "[A,B]" read the same.
  if (!body.empty() && body.front() == '[') body.erase(0, 1);
  if (!body.empty() && body.back() == ']') body.pop_back();
  TSetBytes set;
  // A view into body, which must stay unchanged while the loop runs.
  std::string_view rest = body;
  while (!rest.empty()) {
    // Without a further comma, find gives npos, and the clamp makes the rest one name. Unclamped,
    // npos + 1 would wrap to 0 below, nothing would be removed and the loop would not end. For "A,
    // B" the steps remove 2 characters, then the remaining 2.
    const std::size_t comma = std::min(rest.find(','), rest.size());
    const AnsiString name = Trim(rest.substr(0, comma));
    rest.remove_prefix(std::min(comma + 1, rest.size()));
    // Empty places are skipped, so "A,,B" and a trailing comma are accepted.
    if (name.empty()) continue;
    const std::int64_t e = ElementOrdinal(setType->CompType, name);
    if (e < SetLow(setType) || e > SetHigh(setType)) {
      throw EPropertyConvertError(Format(propmsg::InvalidPropertyElement, {name}));
    }
    // A repeated name sets the same bit again and changes nothing.
    AddElement(set, e);
  }
  return set;
}

}  // namespace arbel
