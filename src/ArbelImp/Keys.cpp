// The key operations of IArbel: finding, opening and creating keys by path (the core resolves
// the paths), deleting them with the current key kept on a key that exists, the current path and
// the names of sub-keys, and the moves of the current key to its neighbours.
#include <algorithm>
#include <vector>

#include "ArbelImp/XMLArbel.h"
#include "arbel/rtl/Strings.h"
#include "text/Unicode.h"
#include "xml/XMLVocabulary.h"

namespace arbel {

namespace {

using namespace vocabulary;

constexpr std::string_view Delimiter = "\\";

bool IsKey(const TXMLItem* item) { return item->TagName() == KeyTag; }

// The held names of the keys from the root down to the element.
std::vector<std::string_view> KeyNamesFromRoot(const TXMLItem* element) {
  std::vector<std::string_view> names;
  for (const TXMLItem* e = element; e && IsKey(e); e = e->Parent()) {
    names.push_back(e->Attributes().Value(NameAttribute));
  }
  std::reverse(names.begin(), names.end());
  return names;
}

// The full path in held form: "\A\B", "\" for the root.
AnsiString GetKeyPath(const TXMLItem* element) {
  AnsiString path;
  for (std::string_view name : KeyNamesFromRoot(element)) {
    path += Delimiter;
    path += name;
  }
  return path.empty() ? AnsiString(Delimiter) : path;
}

// Whether the key path lies at or below the base path at a segment boundary (\AB is not below
// \A; everything is below \).
bool IsAtOrBelow(std::string_view path, std::string_view base) {
  if (!path.starts_with(base)) return false;
  return path.size() == base.size() || base.ends_with(Delimiter) || path[base.size()] == '\\';
}

}  // namespace

bool TXMLArbel::KeyExists(const WideString& Path) {
  return FCore.ResolvePath(Path, false) != nullptr;
}

bool TXMLArbel::OpenKey(const WideString& Path, bool CanCreate) {
  TXMLItem* element = FCore.ResolvePath(Path, CanCreate);
  if (!element) return false;
  FCore.SetCurrentKey(element);
  return true;
}

bool TXMLArbel::CreateKey(const WideString& Path) {
  TXMLItem* remembered = FCore.CurrentKey();
  const bool found = OpenKey(Path, true);
  if (FCore.CurrentKey() != remembered) FCore.SetCurrentKey(remembered);
  return found;
}

// The current key moves to the key that lost children when it lay at or below that key, so it
// never refers to a destroyed element. The comparison is on held paths, which every key has; it
// is made before anything is destroyed, because building a path can run out of memory.
void TXMLArbel::DeleteKey(const WideString& Path, bool DeleteSelf) {
  const AnsiString currentPath = GetKeyPath(FCore.CurrentKey());
  TXMLItem* e = FCore.ResolvePath(Path, false);
  if (!e) return;
  const bool deleteSelf = DeleteSelf && e != FCore.Root();
  TXMLItem* f = deleteSelf ? e->Parent() : e;
  const bool moveCurrentKey = IsAtOrBelow(currentPath, GetKeyPath(f));
  if (deleteSelf) {
    FCore.DeleteKey(e);
  } else {
    FCore.DeleteSubKeys(e);
  }
  if (moveCurrentKey) FCore.SetCurrentKey(f);
}

// Names are handed out unescaped, so that a name read here opens its key again.
WideString TXMLArbel::GetCurrentPath() {
  ARBEL_ASSERT(FCore.CurrentKey(), ArbelImpUnit);
  UTF8String path;
  for (std::string_view name : KeyNamesFromRoot(FCore.CurrentKey())) {
    path += Delimiter;
    path += UnescapeXML(name);
  }
  return UTF8ToWideString(path.empty() ? std::string_view(Delimiter) : std::string_view(path));
}

std::int32_t TXMLArbel::GetSubKeyCount(const WideString& Path) {
  const TXMLItem* element = FCore.ResolvePath(Path, false);
  if (!element) return 0;
  std::int32_t count = 0;
  for (const TXMLItem* child : element->Children()) count += IsKey(child);
  return count;
}

bool TXMLArbel::HasSubKeys(const WideString& Path) { return GetSubKeyCount(Path) > 0; }

void TXMLArbel::GetKeyNames(TStrings* Strings, const WideString& Path) {
  ARBEL_ASSERT(Strings, ArbelImpUnit);
  Strings->Clear();
  const TXMLItem* element = FCore.ResolvePath(Path, false);
  if (!element) return;
  for (const TXMLItem* child : element->Children()) {
    if (IsKey(child))
      Strings->Add(Utf8ToAnsi(UnescapeXML(child->Attributes().Value(NameAttribute))));
  }
}

bool TXMLArbel::OpenParentKey() {
  ARBEL_ASSERT(FCore.CurrentKey(), ArbelImpUnit);
  return OpenKey(u"..\\", false);
}

bool TXMLArbel::OpenPrevSiblingKey() {
  ARBEL_ASSERT(FCore.CurrentKey(), ArbelImpUnit);
  return OpenKey(u".\\&<<", false);
}

bool TXMLArbel::OpenNextSiblingKey() {
  ARBEL_ASSERT(FCore.CurrentKey(), ArbelImpUnit);
  return OpenKey(u".\\&>>", false);
}

bool TXMLArbel::OpenLastChildKey() {
  ARBEL_ASSERT(FCore.CurrentKey(), ArbelImpUnit);
  return OpenKey(u".\\&<=", false);
}

bool TXMLArbel::OpenFirstChildKey() {
  ARBEL_ASSERT(FCore.CurrentKey(), ArbelImpUnit);
  return OpenKey(u".\\&=>", false);
}

}  // namespace arbel
