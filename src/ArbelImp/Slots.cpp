// Value slots: the "v" children of a key, the value cursor, and the raw text primitives through
// which every typed read and write passes.
#include <limits>

#include "ArbelImp.h"

namespace arbel {

namespace {

constexpr std::string_view SlotTag = "v";
constexpr std::string_view TypeParam = "type";

bool IsSlot(const TXMLItem* item) { return item->TagName == SlotTag; }

// The child index of slot number n, or -1 when the element has n slots or fewer.
std::int32_t SlotChildIndex(const TXMLItem* element, std::int32_t n) {
  std::int32_t counted = 0;
  for (std::int32_t i = 0; i < element->ChildCount(); ++i) {
    if (!IsSlot(element->Child(i))) continue;
    if (counted == n) return i;
    ++counted;
  }
  return -1;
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

std::int32_t TXMLArbel::ValueCount(const TXMLItem* element) {
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < element->ChildCount(); ++i) count += IsSlot(element->Child(i));
  return count;
}

AnsiString TXMLArbel::GetValueText(const TXMLItem* element, std::int32_t index) const {
  ARBEL_ASSERT(element, ArbelImpUnit);
  const std::int32_t child = SlotChildIndex(element, index);
  return child < 0 ? AnsiString() : element->Child(child)->Text;
}

// A slot number beyond the last adds exactly one slot at the end. Slot n needs more than n
// children, so an appending write (the largest slot number) adds its slot without counting the
// slots already there: appending n slots one by one stays linear.
void TXMLArbel::SetValueText(TXMLItem* element, std::int32_t index, std::string_view text) {
  ARBEL_ASSERT(element, ArbelImpUnit);
  FModified = true;
  const std::int32_t child = index < element->ChildCount() ? SlotChildIndex(element, index) : -1;
  TXMLItem* slot = child >= 0 ? element->Child(child) : element->AddChild();
  if (child < 0) slot->TagName = SlotTag;
  slot->Text = text;
}

std::int32_t TXMLArbel::AddressedSlot(const TXMLItem* element) const {
  return element == FCurrentKey ? FValueIndex : 0;
}

AnsiString TXMLArbel::ReadRawValue(const WideString& Path) {
  const TXMLItem* element = ResolvePath(Path, false);
  return element ? GetValueText(element, AddressedSlot(element)) : AnsiString();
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
  return element && SlotChildIndex(element, 0) >= 0;
}

bool TXMLArbel::NextValue() {
  ARBEL_ASSERT(FCurrentKey, ArbelImpUnit);
  if (SlotChildIndex(FCurrentKey, FValueIndex + 1) < 0) return false;
  ++FValueIndex;
  return true;
}

void TXMLArbel::FirstValue() { FValueIndex = 0; }

void TXMLArbel::DeleteValue(const WideString& Path, bool All) {
  TXMLItem* element = ResolvePath(Path, false);
  if (!element) return;
  const std::int32_t n = AddressedSlot(element);
  if (All) {
    for (std::int32_t i = element->ChildCount() - 1; i >= 0; --i) {
      if (IsSlot(element->Child(i))) element->DeleteChild(i, true);
    }
    SetKeyParam(element, TypeParam, "");
  } else {
    const std::int32_t child = SlotChildIndex(element, n);
    if (child >= 0) {
      element->DeleteChild(child, true);
      FModified = true;
    }
    if (SlotChildIndex(element, 0) < 0) SetKeyParam(element, TypeParam, "");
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
