// Value slots: the "v" children of a key, the value cursor, and the raw text primitives through
// which every typed read and write passes.
#include <limits>

#include "ArbelImp.h"

namespace arbel {

namespace {

constexpr std::string_view SlotTag = "v";
constexpr std::string_view TypeParam = "type";

bool IsSlot(const TXMLItem* item) { return item->TagName() == SlotTag; }

// Whether DeleteValue deletes a slot or a type: only then is the key's value changed.
bool DeletesSomething(const TXMLItem& element, bool all, std::int32_t n) {
  const bool typed = !element.Attributes().Value(TypeParam).empty();
  const bool slots = element.NthChild(SlotTag, 0) != nullptr;
  return all ? slots || typed : element.NthChild(SlotTag, n) || (!slots && typed);
}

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

// The element keeps its slots in a list of their own, so a slot is found by its number without
// counting the slots before it.
std::int32_t TXMLArbel::ValueCount(const TXMLItem* element) {
  return element->CountChildren(SlotTag);
}

AnsiString TXMLArbel::GetValueText(const TXMLItem* element, std::int32_t index) const {
  ARBEL_ASSERT(element, ArbelImpUnit);
  const TXMLItem* slot = element->NthChild(SlotTag, index);
  return slot ? AnsiString(slot->Text()) : AnsiString();
}

// A slot number beyond the last adds exactly one slot at the end. Slot n needs more than n
// children, so an appending write (the largest slot number) adds its slot without counting the
// slots already there: appending n slots one by one stays linear. A new slot whose text finds
// no memory goes again, so that a failed write leaves no empty slot behind.
void TXMLArbel::SetValueText(TXMLItem* element, std::int32_t index, std::string_view text) {
  ARBEL_ASSERT(element, ArbelImpUnit);
  if (index == std::numeric_limits<std::int32_t>::max()) {
    FChanges.SlotsAppending(element, 1);
  } else {
    FChanges.SlotsReplacing(element);
  }
  FModified = true;
  TXMLItem* slot = index < element->ChildCount() ? element->NthChild(SlotTag, index) : nullptr;
  if (slot) {
    slot->SetText(text);
    return;
  }
  slot = element->AddChild();
  try {
    slot->SetTagName(SlotTag);
    slot->SetText(text);
  } catch (...) {
    element->DeleteChild(element->ChildCount() - 1, true);
    throw;
  }
}

std::int32_t TXMLArbel::AddressedSlot(const TXMLItem* element) const {
  return element == FCurrentKey ? FValueIndex : 0;
}

bool TXMLArbel::ReadSlotText(const WideString& Path, AnsiString& text) {
  std::optional<std::string_view> firstSlot;
  const TXMLItem* key = ResolvePath(Path, firstSlot);
  if (!key) return false;
  const std::int32_t slot = AddressedSlot(key);
  text = slot == 0 && firstSlot ? AnsiString(*firstSlot) : GetValueText(key, slot);
  return true;
}

AnsiString TXMLArbel::ReadRawValue(const WideString& Path) {
  AnsiString text;
  ReadSlotText(Path, text);
  return text;
}

void TXMLArbel::WriteRawValue(const WideString& Path, std::string_view text, bool Append) {
  TXMLItem* element = ResolvePath(Path, true);
  if (!element) return;  // a special segment led nowhere
  const std::int32_t slot =
      Append ? std::numeric_limits<std::int32_t>::max() : AddressedSlot(element);
  SetValueText(element, slot, text);
}

bool TXMLArbel::ValueExists(const WideString& Path) {
  const TXMLItem* element = ResolvePath(Path, false);
  return element && element->NthChild(SlotTag, 0);
}

bool TXMLArbel::NextValue() {
  ARBEL_ASSERT(FCurrentKey, ArbelImpUnit);
  if (!FCurrentKey->NthChild(SlotTag, FValueIndex + 1)) return false;
  ++FValueIndex;
  return true;
}

void TXMLArbel::FirstValue() { FValueIndex = 0; }

void TXMLArbel::DeleteValue(const WideString& Path, bool All) {
  TXMLItem* element = ResolvePath(Path, false);
  if (!element) return;
  const std::int32_t n = AddressedSlot(element);
  if (DeletesSomething(*element, All, n)) FChanges.SlotsReplacing(element);
  if (All) {
    element->DeleteChildren([](const TXMLItem& child) { return IsSlot(&child); });
    SetKeyParam(element, TypeParam, "");
  } else {
    const TXMLItem* slot = element->NthChild(SlotTag, n);
    if (slot) {
      element->DeleteChild(element->IndexOfChild(slot), true);
      FModified = true;
    }
    if (!element->NthChild(SlotTag, 0)) SetKeyParam(element, TypeParam, "");
  }
  if (element == FCurrentKey) FValueIndex = 0;
}

TArbelvaultDataType TXMLArbel::GetValueType(const WideString& Path) {
  const AnsiString name = GetPathParam(Path, TypeParam);
  if (name.empty()) return dtBuffer;
  const std::int32_t ordinal = GetEnumValue(&DataTypeInfo, name);
  return ordinal < 0 ? dtBuffer : static_cast<TArbelvaultDataType>(ordinal);
}

Variant TXMLArbel::ReadValue(const WideString& Path) { return Variant(ReadRawValue(Path)); }

}  // namespace arbel
