// String lists, one value slot per line: a list takes all the slots of its key, in order, each
// line escaped once with EscapeXML and otherwise stored as the bytes it holds (no conversion to
// UTF-8). The value cursor plays no part.
#include <vector>

#include "ArbelImp/XMLArbel.h"
#include "xml/XMLVocabulary.h"

namespace arbel {

namespace {

using namespace vocabulary;

}  // namespace

// Walks the key's children once rather than asking for slot after slot, each of which would
// count the slots from the first again.
std::int32_t TXMLArbel::ReadStrings(const WideString& Path, TStrings* Strings, bool ClearFirst) {
  ARBEL_ASSERT(Strings, ArbelImpUnit);
  if (ClearFirst) Strings->Clear();
  const TXMLItem* key = FCore.ResolvePath(Path, false);
  if (!key) return 0;
  for (const TXMLItem* child : key->Children()) {
    if (child->TagName() == SlotTag) Strings->Add(UnescapeXML(child->Text()));
  }
  return Strings->Count();
}

// Appended lines are new last slots of the key; replacing lines take the key's slots in order (so
// the comments before them stay). An empty list creates no key. The old slots are those of the
// key the lines go to: resolving the path before its missing keys exist can end at another key
// (a sibling or child move after a key still to be made), whose slots would then stay in front
// of the list.
void TXMLArbel::WriteStrings(const WideString& Path, TStrings* Strings, bool Append) {
  ARBEL_ASSERT(Strings, ArbelImpUnit);
  const std::int32_t count = Strings->Count();
  if (count == 0) {
    if (!Append) DeleteValue(Path, true);
    return;
  }
  TXMLItem* key = FCore.ResolvePath(Path, true);
  if (!key) return;  // a special segment led nowhere
  std::vector<AnsiString> texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) texts.push_back(EscapeXML(Strings->Get(i)));
  if (Append) {
    FCore.AppendSlots(key, texts);
  } else {
    FCore.SetSlots(key, texts);
  }
}

}  // namespace arbel
