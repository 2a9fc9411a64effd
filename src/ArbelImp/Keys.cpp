// Key paths and navigation: ResolvePath, which turns a path into an element (creating missing
// keys on request), the key operations of IArbel that rest on it, and the attribute helpers.
#include <algorithm>
#include <vector>

#include "ArbelImp.h"
#include "arbel/rtl/Strings.h"
#include "text/StrCon.h"
#include "text/Unicode.h"
#include "xml/XMLArena.h"

namespace arbel {

namespace {

constexpr std::string_view KeyTag = "k";
constexpr std::string_view NameParam = "n";
constexpr std::string_view Delimiter = "\\";

bool IsKey(const TXMLItem* item) { return item->TagName() == KeyTag; }

// The element a special segment leads to from e (nullptr when it leads nowhere), or e itself
// with handled cleared when the segment is a name.
TXMLItem* FollowSpecialSegment(TXMLItem* e, std::string_view segment, bool& handled) {
  handled = true;
  if (segment == ".") return e;
  if (segment == "..") return e->Parent();
  if (segment == "&<=") return TXMLArbel::LastChildKey(e);
  if (segment == "&=>") return TXMLArbel::FirstChildKey(e);
  if (segment == "&<<") return TXMLArbel::PrevSiblingKey(e);
  if (segment == "&>>") return TXMLArbel::NextSiblingKey(e);
  handled = false;
  return e;
}

// The held names of the keys from the root down to the element.
std::vector<std::string_view> KeyNamesFromRoot(const TXMLItem* element) {
  std::vector<std::string_view> names;
  for (const TXMLItem* e = element; e && IsKey(e); e = e->Parent()) {
    names.push_back(e->Attributes().Value(NameParam));
  }
  std::reverse(names.begin(), names.end());
  return names;
}

// Whether the key path lies at or below the base path at a segment boundary (\AB is not below
// \A; everything is below \).
bool IsAtOrBelow(std::string_view path, std::string_view base) {
  if (!path.starts_with(base)) return false;
  return path.size() == base.size() || base.ends_with(Delimiter) || path[base.size()] == '\\';
}

// Paths up to this many code units that are all ASCII are narrowed into a buffer on the stack.
constexpr std::size_t ShortPathLength = 256;

// The path in UTF-8: an ASCII path narrowed into buffer (its UTF-8 form is the same bytes),
// any other path through WideStringToUTF8 into converted.
std::string_view PathToUTF8(const WideString& path, char (&buffer)[ShortPathLength],
                            UTF8String& converted) {
  if (path.size() <= ShortPathLength) {
    // Narrowed and checked in one pass without an early exit, which the compiler vectorises.
    char16_t units = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
      units |= path[i];
      buffer[i] = static_cast<char>(path[i]);
    }
    if (units < 0x80) return std::string_view(buffer, path.size());
  }
  converted = WideStringToUTF8(path);
  return converted;
}

// The next segment, as StringCollection.FetchToken with the separator "\" takes it. When the rest
// begins with a backslash or with any other byte but a space, that is: what follows the leading
// backslash up to the next one. Only a rest that begins with a space needs the helper's own rule.
std::string_view NextSegment(std::string_view& rest) {
  if (rest.empty() || rest.front() == ' ') return StringCollection.FetchToken(Delimiter, rest);
  const std::string_view body = rest.front() == '\\' ? rest.substr(1) : rest;
  const std::size_t end = FindByte(body, '\\');
  rest = end == std::string_view::npos ? std::string_view() : body.substr(end);
  return body.substr(0, end);
}

// The held form of a segment; most names hold no markup character and are their own held form.
std::string_view HeldName(std::string_view segment, AnsiString& escaped) {
  const bool plain = std::none_of(segment.begin(), segment.end(), [](char c) {
    return c == '&' || c == '<' || c == '>' || c == '"';
  });
  if (plain) return segment;
  escaped = EscapeXML(segment);
  return escaped;
}

// Adds a key of that held name as the element's last child. Naming it can run out of memory:
// the key then goes again, so that a failed write leaves no nameless key behind.
TXMLItem* AddNamedKey(TXMLItem* element, std::string_view heldName) {
  TXMLItem* key = element->AddChild();
  try {
    key->SetTagName(KeyTag);
    key->Attributes().SetValue(NameParam, heldName);
  } catch (...) {
    element->DeleteChild(element->ChildCount() - 1, true);
    throw;
  }
  return key;
}

}  // namespace

TXMLItem* TXMLArbel::ResolvePath(const WideString& Path, bool CanCreate) {
  return ResolvePath(Path, CanCreate, nullptr);
}

TXMLItem* TXMLArbel::ResolvePath(const WideString& Path,
                                 std::optional<std::string_view>& firstSlot) {
  TXMLArena::TKeyEntry* entry = nullptr;
  TXMLItem* key = ResolvePath(Path, false, &entry);
  if (key && entry) firstSlot = TXMLArena::FirstSlotText(*entry);
  return key;
}

// lastEntry, when given, is set to the index entry that answered the last step, or none.
TXMLItem* TXMLArbel::ResolvePath(const WideString& Path, bool CanCreate,
                                 TXMLArena::TKeyEntry** lastEntry) {
  char buffer[ShortPathLength];
  UTF8String converted;
  std::string_view rest = PathToUTF8(Path, buffer, converted);
  TXMLItem* e = FCurrentKey;
  if (StringCollection.FirstChar(rest) == '\\') {
    e = FDocument->Root();
    rest.remove_prefix(1);
  }
  TXMLArena::TKeyEntry* entry = nullptr;
  while (!rest.empty()) {
    const std::string_view segment = NextSegment(rest);
    if (segment.empty()) break;
    bool special = false;
    TXMLItem* next = FollowSpecialSegment(e, segment, special);
    entry = nullptr;
    if (!special) {
      AnsiString escaped;
      const std::string_view heldName = HeldName(segment, escaped);
      // The document's index answers most steps without the element of the level above, which a
      // path through a large file would wait for at every level.
      entry = FDocument->Arena().FindIndexedEntry(e, heldName);
      next = entry ? entry->First : FindChildKey(e, heldName);
      if (!next && CanCreate) {
        next = AddNamedKey(e, heldName);
        FChanges.KeyCreated(next);
        FModified = true;
      }
    }
    if (!next) return nullptr;
    e = next;
  }
  if (lastEntry) *lastEntry = entry;
  return e;
}

// The element keeps an index of its children by folded name, so the lookup costs the same
// whatever the number of siblings.
TXMLItem* TXMLArbel::FindChildKey(const TXMLItem* element, std::string_view heldName) const {
  return element->FindChild(KeyTag, NameParam, heldName);
}

TXMLItem* TXMLArbel::FirstChildKey(const TXMLItem* element) {
  for (TXMLItem* child = element->FirstChild(); child; child = child->NextSibling()) {
    if (IsKey(child)) return child;
  }
  return nullptr;
}

TXMLItem* TXMLArbel::LastChildKey(const TXMLItem* element) {
  for (TXMLItem* child = element->LastChild(); child; child = child->PrevSibling()) {
    if (IsKey(child)) return child;
  }
  return nullptr;
}

TXMLItem* TXMLArbel::PrevSiblingKey(const TXMLItem* element) {
  if (!element->Parent()) return nullptr;
  for (TXMLItem* sibling = element->PrevSibling(); sibling; sibling = sibling->PrevSibling()) {
    if (IsKey(sibling)) return sibling;
  }
  return nullptr;
}

TXMLItem* TXMLArbel::NextSiblingKey(const TXMLItem* element) {
  if (!element->Parent()) return nullptr;
  for (TXMLItem* sibling = element->NextSibling(); sibling; sibling = sibling->NextSibling()) {
    if (IsKey(sibling)) return sibling;
  }
  return nullptr;
}

AnsiString TXMLArbel::GetKeyPath(const TXMLItem* element) {
  AnsiString path;
  for (std::string_view name : KeyNamesFromRoot(element)) {
    path += Delimiter;
    path += name;
  }
  return path.empty() ? AnsiString(Delimiter) : path;
}

AnsiString TXMLArbel::GetKeyParam(const TXMLItem* element, std::string_view name) const {
  ARBEL_ASSERT(element, ArbelImpUnit);
  return AnsiString(element->Attributes().Value(name));
}

void TXMLArbel::SetKeyParam(TXMLItem* element, std::string_view name, std::string_view value) {
  ARBEL_ASSERT(element, ArbelImpUnit);
  element->Attributes().SetValue(name, value);
  FModified = true;
}

AnsiString TXMLArbel::GetPathParam(const WideString& Path, std::string_view name) {
  const TXMLItem* element = ResolvePath(Path, false);
  return element ? GetKeyParam(element, name) : AnsiString();
}

void TXMLArbel::SetCurrentKey(TXMLItem* element) {
  FCurrentKey = element;
  FValueIndex = 0;
}

bool TXMLArbel::KeyExists(const WideString& Path) { return ResolvePath(Path, false) != nullptr; }

bool TXMLArbel::OpenKey(const WideString& Path, bool CanCreate) {
  TXMLItem* element = ResolvePath(Path, CanCreate);
  if (!element) return false;
  SetCurrentKey(element);
  return true;
}

bool TXMLArbel::CreateKey(const WideString& Path) {
  TXMLItem* remembered = FCurrentKey;
  const bool found = OpenKey(Path, true);
  if (FCurrentKey != remembered) SetCurrentKey(remembered);
  return found;
}

// The current key moves to the key that lost children when it lay at or below that key, so it
// never refers to a destroyed element. The comparison is on held paths, which every key has; it
// is made before anything is destroyed, because building a path can run out of memory.
void TXMLArbel::DeleteKey(const WideString& Path, bool DeleteSelf) {
  const AnsiString currentPath = GetKeyPath(FCurrentKey);
  TXMLItem* e = ResolvePath(Path, false);
  if (!e) return;
  const bool deleteSelf = DeleteSelf && e != FDocument->Root();
  TXMLItem* f = deleteSelf ? e->Parent() : e;
  const bool moveCurrentKey = IsAtOrBelow(currentPath, GetKeyPath(f));
  if (deleteSelf) {
    FChanges.KeyDeleting(e);
    f->DeleteChild(f->IndexOfChild(e), true);
  } else {
    FChanges.SubKeysDeleting(e);
    e->DeleteChildren([](const TXMLItem& child) { return IsKey(&child); });
  }
  FModified = true;
  if (moveCurrentKey) SetCurrentKey(f);
}

// Names are handed out unescaped, so that a name read here opens its key again.
WideString TXMLArbel::GetCurrentPath() {
  ARBEL_ASSERT(FCurrentKey, ArbelImpUnit);
  UTF8String path;
  for (std::string_view name : KeyNamesFromRoot(FCurrentKey)) {
    path += Delimiter;
    path += UnescapeXML(name);
  }
  return UTF8ToWideString(path.empty() ? std::string_view(Delimiter) : std::string_view(path));
}

std::int32_t TXMLArbel::GetSubKeyCount(const WideString& Path) {
  const TXMLItem* element = ResolvePath(Path, false);
  if (!element) return 0;
  std::int32_t count = 0;
  for (const TXMLItem* child : element->Children()) count += IsKey(child);
  return count;
}

bool TXMLArbel::HasSubKeys(const WideString& Path) { return GetSubKeyCount(Path) > 0; }

void TXMLArbel::GetKeyNames(TStrings* Strings, const WideString& Path) {
  ARBEL_ASSERT(Strings, ArbelImpUnit);
  Strings->Clear();
  const TXMLItem* element = ResolvePath(Path, false);
  if (!element) return;
  for (const TXMLItem* child : element->Children()) {
    if (IsKey(child)) Strings->Add(Utf8ToAnsi(UnescapeXML(child->Attributes().Value(NameParam))));
  }
}

bool TXMLArbel::OpenParentKey() {
  ARBEL_ASSERT(FCurrentKey, ArbelImpUnit);
  return OpenKey(u"..\\", false);
}

bool TXMLArbel::OpenPrevSiblingKey() {
  ARBEL_ASSERT(FCurrentKey, ArbelImpUnit);
  return OpenKey(u".\\&<<", false);
}

bool TXMLArbel::OpenNextSiblingKey() {
  ARBEL_ASSERT(FCurrentKey, ArbelImpUnit);
  return OpenKey(u".\\&>>", false);
}

bool TXMLArbel::OpenLastChildKey() {
  ARBEL_ASSERT(FCurrentKey, ArbelImpUnit);
  return OpenKey(u".\\&<=", false);
}

bool TXMLArbel::OpenFirstChildKey() {
  ARBEL_ASSERT(FCurrentKey, ArbelImpUnit);
  return OpenKey(u".\\&=>", false);
}

}  // namespace arbel
