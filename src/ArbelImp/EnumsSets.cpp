// Enumerations and sets by their identifiers. An enumeration value is stored as its identifier,
// a set as "[" and its elements' texts by ascending ordinal, joined by ",", then "]"; a set
// element's text is its identifier, its character, or its decimal number, by the kind of the
// element type. Values are read from and written to the caller's memory in the width that the
// type information gives (an enumeration's ordinal type; a set's Max div 8 + 1 bytes).
#include <cstring>

#include "ArbelImp/XMLArbel.h"
#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Strings.h"
#include "text/StrCon.h"

namespace arbel {

namespace {

constexpr std::int32_t MaxSetOrdinal = 255;
constexpr std::size_t WorkSetBytes = (MaxSetOrdinal + 1) / 8;

bool IsEnumeration(const TTypeInfo* typeInfo) {
  return typeInfo != nullptr && typeInfo->Kind == tkEnumeration;
}

// The element type of a set type. A record without an element type, or one whose highest value
// lies outside 0..255, describes no set the storage can read or write: its byte count would be
// wrong for the caller's memory.
const TTypeInfo* ElementTypeOf(const TTypeInfo* setType) {
  const TTypeInfo* element = setType != nullptr ? setType->CompType : nullptr;
  if (element == nullptr || element->MaxValue < 0 || element->MaxValue > MaxSetOrdinal) {
    throw EArbelvault(messages::InvalidType);
  }
  return element;
}

std::size_t SetByteCount(const TTypeInfo* elementType) {
  return static_cast<std::size_t>(elementType->MaxValue / 8 + 1);
}

bool InElementRange(const TTypeInfo* elementType, std::int64_t ordinal) {
  return ordinal >= 0 && ordinal >= elementType->MinValue && ordinal <= elementType->MaxValue;
}

TCharSet Brackets() {
  TCharSet brackets;
  brackets.set(static_cast<unsigned char>('['));
  brackets.set(static_cast<unsigned char>(']'));
  return brackets;
}

template <class T>
T Load(const void* value) {
  T result;
  std::memcpy(&result, value, sizeof result);
  return result;
}

template <class T>
void Save(std::int32_t ordinal, void* value) {
  const T stored = static_cast<T>(ordinal);
  std::memcpy(value, &stored, sizeof stored);
}

std::int32_t OrdinalFromValue(const void* value, TOrdType ordType) {
  switch (ordType) {
    case otSByte:
      return Load<std::int8_t>(value);
    case otUByte:
      return Load<std::uint8_t>(value);
    case otSWord:
      return Load<std::int16_t>(value);
    case otUWord:
      return Load<std::uint16_t>(value);
    case otSLong:
    case otULong:
      break;
  }
  return Load<std::int32_t>(value);
}

void StoreOrdinal(std::int32_t ordinal, void* value, TOrdType ordType) {
  switch (ordType) {
    case otSByte:
    case otUByte:
      return Save<std::uint8_t>(ordinal, value);
    case otSWord:
    case otUWord:
      return Save<std::uint16_t>(ordinal, value);
    case otSLong:
    case otULong:
      break;
  }
  Save<std::int32_t>(ordinal, value);
}

AnsiString SetElementName(const TTypeInfo* elementType, std::int32_t ordinal) {
  switch (elementType->Kind) {
    case tkChar:
      return AnsiString(1, static_cast<char>(ordinal));
    case tkEnumeration:
      return GetEnumName(elementType, ordinal);
    default:
      return IntToStr(ordinal);
  }
}

// Ordinals outside the element type's range count as unknown: their bits would lie beyond the
// caller's set value.
std::int32_t SetElementOrdinal(const TTypeInfo* elementType, std::string_view text) {
  std::int32_t ordinal = -1;
  switch (elementType->Kind) {
    case tkChar:
      if (!text.empty()) ordinal = static_cast<unsigned char>(text.front());
      break;
    case tkEnumeration:
      ordinal = GetEnumValue(elementType, text);
      break;
    default:
      ordinal = StrToIntDef(text, -1);
      break;
  }
  return InElementRange(elementType, ordinal) ? ordinal : -1;
}

// Bits above the element type's highest value, in the set's last byte, have no element text;
// they stop the write like an enumeration value without an identifier.
AnsiString SetToText(const TTypeInfo* setType, const void* value) {
  const TTypeInfo* element = ElementTypeOf(setType);
  std::uint8_t work[WorkSetBytes] = {};
  std::memcpy(work, value, SetByteCount(element));
  AnsiString text = "[";
  for (std::int32_t e = 0; e <= MaxSetOrdinal; ++e) {
    if ((work[e / 8] & (1u << (e % 8))) == 0) continue;
    if (!InElementRange(element, e)) throw EArbelvault(messages::InvalidEnumElement);
    if (text.size() > 1) text += ',';
    text += SetElementName(element, e);
  }
  text += ']';
  return text;
}

// The text of one element as a set text holds it: identifiers and numbers with the blanks and
// control characters around them removed, as the platform layer's set texts take them; a
// character as it stands, since a blank is a character too.
AnsiString SetElementText(const TTypeInfo* elementType, std::string_view token) {
  return elementType->Kind == tkChar ? AnsiString(token) : Trim(token);
}

// The empty text gives the empty set; empty elements ("[A,,B]", "[A,]") are passed over.
void TextToSet(const TTypeInfo* setType, std::string_view text, void* value) {
  const TTypeInfo* element = ElementTypeOf(setType);
  auto* bytes = static_cast<std::uint8_t*>(value);
  std::memset(bytes, 0, SetByteCount(element));
  const AnsiString elements = StringCollection.RemoveChars(text, Brackets());
  std::string_view rest = elements;
  while (!rest.empty()) {
    const AnsiString name = SetElementText(element, StringCollection.FetchToken(",", rest));
    if (name.empty()) continue;
    const std::int32_t e = SetElementOrdinal(element, name);
    if (e < 0) throw EArbelvault(messages::InvalidEnumElement);
    bytes[e / 8] = static_cast<std::uint8_t>(bytes[e / 8] | (1u << (e % 8)));
  }
}

}  // namespace

void TXMLArbel::ReadEnum(const WideString& Path, const TTypeInfo* TypeInfo, void* Value) {
  ARBEL_ASSERT(Value, ArbelImpUnit);
  const AnsiString text = FCore.ReadRawValue(Path);
  if (!IsEnumeration(TypeInfo)) return;
  const std::int32_t ordinal = GetEnumValue(TypeInfo, text);
  if (ordinal < 0) return;
  StoreOrdinal(ordinal, Value, TypeInfo->OrdType);
}

// A value outside the type's identifiers is refused rather than stored as a number that no read
// would accept.
void TXMLArbel::WriteEnum(const WideString& Path, const TTypeInfo* TypeInfo, const void* Value,
                          bool Append) {
  if (!IsEnumeration(TypeInfo)) throw EArbelvault(messages::InvalidType);
  ARBEL_ASSERT(Value, ArbelImpUnit);
  const std::int32_t ordinal = OrdinalFromValue(Value, TypeInfo->OrdType);
  if (ordinal < 0 || ordinal > TypeInfo->MaxValue) {
    throw EArbelvault(messages::InvalidEnumElement);
  }
  FCore.WriteRawValue(Path, GetEnumName(TypeInfo, ordinal), Append);
}

void TXMLArbel::ReadSet(const WideString& Path, const TTypeInfo* TypeInfo, void* Value) {
  ARBEL_ASSERT(Value, ArbelImpUnit);
  TextToSet(TypeInfo, FCore.ReadRawValue(Path), Value);
}

void TXMLArbel::WriteSet(const WideString& Path, const TTypeInfo* TypeInfo, const void* Value,
                         bool Append) {
  ARBEL_ASSERT(Value, ArbelImpUnit);
  FCore.WriteRawValue(Path, SetToText(TypeInfo, Value), Append);
}

}  // namespace arbel
