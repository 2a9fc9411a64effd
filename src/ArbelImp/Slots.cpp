// The value operations of IArbel that are not of one type: whether a key has a value, the value
// cursor, deleting values, the type a value was written as, and a value as its text. The slots
// themselves and the slot a read or write addresses are the core's.
#include "ArbelImp/XMLArbel.h"
#include "xml/XMLVocabulary.h"

namespace arbel {

namespace {

using namespace vocabulary;

const char* const DataTypeNames[] = {"dtBuffer",     "dtBoolean",     "dtDateTime",   "dtFloat",
                                     "dtInteger",    "dtString",      "dtWideString", "dtInt64",
                                     "dtCurrency",   "dtPoint",       "dtRect",       "dtFormState",
                                     "dtPersistent", "dtEnumeration", "dtSet",        "dtStrings"};

const TTypeInfo DataTypeInfo{.Kind = tkEnumeration,
                             .Name = "TArbelvaultDataType",
                             .OrdType = otUByte,
                             .MinValue = dtBuffer,
                             .MaxValue = dtStrings,
                             .EnumNames = DataTypeNames};

}  // namespace

bool TXMLArbel::ValueExists(const WideString& Path) {
  const TXMLItem* element = FCore.ResolvePath(Path, false);
  return element && element->NthChild(SlotTag, 0);
}

bool TXMLArbel::NextValue() { return FCore.NextValue(); }

void TXMLArbel::FirstValue() { FCore.FirstValue(); }

void TXMLArbel::DeleteValue(const WideString& Path, bool All) {
  TXMLItem* element = FCore.ResolvePath(Path, false);
  if (element) FCore.DeleteValue(element, All);
}

TArbelvaultDataType TXMLArbel::GetValueType(const WideString& Path) {
  const TXMLItem* element = FCore.ResolvePath(Path, false);
  const std::string_view name = element ? element->Attributes().Value(TypeAttribute) : "";
  if (name.empty()) return dtBuffer;
  const std::int32_t ordinal = GetEnumValue(&DataTypeInfo, name);
  return ordinal < 0 ? dtBuffer : static_cast<TArbelvaultDataType>(ordinal);
}

Variant TXMLArbel::ReadValue(const WideString& Path) { return Variant(FCore.ReadRawValue(Path)); }

}  // namespace arbel
