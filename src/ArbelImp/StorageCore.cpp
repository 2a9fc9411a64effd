// The core of a storage (StorageCore.h): the resolution of paths, the addressed slot, and the
// changes of the tree, each through Changing.
#include "ArbelImp/StorageCore.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "text/StrCon.h"
#include "text/Unicode.h"
#include "xml/XMLVocabulary.h"

namespace arbel {

namespace {

using namespace vocabulary;

constexpr std::string_view Delimiter = "\\";

// The slot number of an appending write: beyond every slot there is.
constexpr std::int32_t AppendedSlot = std::numeric_limits<std::int32_t>::max();

bool IsKey(const TXMLItem* item) { return item->TagName() == KeyTag; }
bool IsSlot(const TXMLItem* item) { return item->TagName() == SlotTag; }

// The element a special segment leads to from e (nullptr when it leads nowhere), or e itself
// with handled cleared when the segment is a name.
TXMLItem* FollowSpecialSegment(TXMLItem* e, std::string_view segment, bool& handled) {
  handled = true;
  if (segment == ".") return e;
  if (segment == "..") return e->Parent();
  if (segment == "&<=") return LastChildKey(e);
  if (segment == "&=>") return FirstChildKey(e);
  if (segment == "&<<") return PrevSiblingKey(e);
  if (segment == "&>>") return NextSiblingKey(e);
  handled = false;
  return e;
}

// Paths up to this many code units that are all ASCII are narrowed into a buffer on the stack.
constexpr std::size_t ShortPathLength = 256;
// The bytes of a path are followed by this many zero bytes, so that it is read in whole words.
constexpr std::size_t PathPadding = 8;

constexpr std::uint64_t Ones = 0x0101010101010101;
constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7F;

// The high bit of every byte of the word that is zero, and no other bit.
std::uint64_t ZeroBytes(std::uint64_t word) { return ~(((word & Low7) + Low7) | word | Low7); }

// The high bit of every byte of the word that is c.
std::uint64_t BytesOf(std::uint64_t word, char c) {
  return ZeroBytes(word ^ (static_cast<unsigned char>(c) * Ones));
}

std::uint64_t WordAt(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// A path in UTF-8, followed by PathPadding zero bytes, and whether a segment of it may need
// escaping to be a held name.
struct TPathBytes {
  std::string_view Bytes;
  bool Markup = true;
};

// Whether the bytes, followed by PathPadding readable ones, hold a character that a held name
// escapes; read word by word, the padding's zeros being none of them.
bool HoldsMarkup(std::string_view bytes) {
  std::uint64_t found = 0;
  for (std::size_t i = 0; i < bytes.size(); i += sizeof(std::uint64_t)) {
    const std::uint64_t word = WordAt(bytes.data() + i);
    found |= BytesOf(word, '&') | BytesOf(word, '<') | BytesOf(word, '>') | BytesOf(word, '"');
  }
  return found != 0;
}

// The path in UTF-8: an ASCII path narrowed into buffer (its UTF-8 form is the same bytes),
// any other path through WideStringToUTF8 into converted.
TPathBytes PathToUTF8(const WideString& path, char (&buffer)[ShortPathLength + PathPadding],
                      UTF8String& converted) {
  if (path.size() <= ShortPathLength) {
    // Narrowed and checked in one pass without an early exit, which the compiler vectorises.
    char16_t units = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
      units |= path[i];
      buffer[i] = static_cast<char>(path[i]);
    }
    if (units < 0x80) {
      std::memset(buffer + path.size(), 0, PathPadding);
      const std::string_view bytes(buffer, path.size());
      return {bytes, HoldsMarkup(bytes)};
    }
  }
  converted = WideStringToUTF8(path);
  converted.append(PathPadding, '\0');
  return {std::string_view(converted.data(), converted.size() - PathPadding), true};
}

// The position of the first backslash in the bytes, which are followed by at least PathPadding
// readable bytes, or npos: word by word, without a branch for each byte.
std::size_t FindDelimiter(std::string_view bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    for (std::size_t i = 0; i < bytes.size(); i += sizeof(std::uint64_t)) {
      const std::uint64_t found = BytesOf(WordAt(bytes.data() + i), '\\');
      if (found) {
        const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        return at < bytes.size() ? at : std::string_view::npos;
      }
    }
    return std::string_view::npos;
  } else {
    return FindByte(bytes, '\\');
  }
}

// The next segment, as StringCollection.FetchToken with the separator "\" takes it. When the rest
// begins with a backslash or with any other byte but a space, that is: what follows the leading
// backslash up to the next one. Only a rest that begins with a space needs the helper's own rule.
// The rest runs to the end of the path's bytes.
std::string_view NextSegment(std::string_view& rest) {
  if (rest.empty() || rest.front() == ' ') return StringCollection.FetchToken(Delimiter, rest);
  const std::string_view body = rest.front() == '\\' ? rest.substr(1) : rest;
  const std::size_t end = FindDelimiter(body);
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

// Whether DeleteValue deletes a slot or a type: only then is the key's value changed.
bool DeletesSomething(const TXMLItem& key, bool all, std::int32_t n) {
  const bool typed = !key.Attributes().Value(TypeAttribute).empty();
  const bool slots = key.NthChild(SlotTag, 0) != nullptr;
  return all ? slots || typed : key.NthChild(SlotTag, n) || (!slots && typed);
}

void AddSlots(TXMLItem* key, const std::vector<AnsiString>& texts) {
  for (const AnsiString& text : texts) {
    TXMLItem* slot = key->AddChild();
    slot->SetTagName(SlotTag);
    slot->SetText(text);
  }
}

}  // namespace

TXMLItem* FirstChildKey(const TXMLItem* key) {
  for (TXMLItem* child = key->FirstChild(); child; child = child->NextSibling()) {
    if (IsKey(child)) return child;
  }
  return nullptr;
}

TXMLItem* LastChildKey(const TXMLItem* key) {
  for (TXMLItem* child = key->LastChild(); child; child = child->PrevSibling()) {
    if (IsKey(child)) return child;
  }
  return nullptr;
}

TXMLItem* PrevSiblingKey(const TXMLItem* key) {
  if (!key->Parent()) return nullptr;
  for (TXMLItem* sibling = key->PrevSibling(); sibling; sibling = sibling->PrevSibling()) {
    if (IsKey(sibling)) return sibling;
  }
  return nullptr;
}

TXMLItem* NextSiblingKey(const TXMLItem* key) {
  if (!key->Parent()) return nullptr;
  for (TXMLItem* sibling = key->NextSibling(); sibling; sibling = sibling->NextSibling()) {
    if (IsKey(sibling)) return sibling;
  }
  return nullptr;
}

bool TStorageCore::NextValue() {
  ARBEL_ASSERT(FCurrentKey, ArbelImpUnit);
  if (!FCurrentKey->NthChild(SlotTag, FValueIndex + 1)) return false;
  ++FValueIndex;
  return true;
}

TXMLItem* TStorageCore::ResolvePath(const WideString& Path, bool CanCreate) {
  return ResolvePath(Path, CanCreate, nullptr);
}

TXMLItem* TStorageCore::ResolvePath(const WideString& Path,
                                    std::optional<std::string_view>& firstSlot) {
  TXMLArena::TKeyEntry* entry = nullptr;
  TXMLItem* key = ResolvePath(Path, false, &entry);
  if (key && entry) firstSlot = TXMLArena::FirstSlotText(*entry);
  return key;
}

// lastEntry, when given, is set to the index entry that answered the last step, or none.
TXMLItem* TStorageCore::ResolvePath(const WideString& Path, bool CanCreate,
                                    TXMLArena::TKeyEntry** lastEntry) {
  char buffer[ShortPathLength + PathPadding];
  UTF8String converted;
  const TPathBytes path = PathToUTF8(Path, buffer, converted);
  std::string_view rest = path.Bytes;
  TXMLItem* e = FCurrentKey;
  if (StringCollection.FirstChar(rest) == '\\') {
    e = FDocument->Root();
    rest.remove_prefix(1);
  }
  // The element the path starts from is the one every read touches: when the index does not
  // hold its children (it has but a handful of keys), the first step asks it without a probe.
  bool indexed = e->ChildrenIndexed();
  TXMLArena& arena = FDocument->Arena();
  TXMLArena::TKeyEntry* entry = nullptr;
  AnsiString escaped;
  while (!rest.empty()) {
    const std::string_view segment = NextSegment(rest);
    if (segment.empty()) break;
    bool special = false;
    // Every special segment begins with a dot or an ampersand.
    TXMLItem* next = segment.front() == '.' || segment.front() == '&'
                         ? FollowSpecialSegment(e, segment, special)
                         : e;
    entry = nullptr;
    if (!special) {
      const std::string_view heldName = path.Markup ? HeldName(segment, escaped) : segment;
      // The document's index answers most steps without the element of the level above, which a
      // path through a large file would wait for at every level.
      if (indexed) {
        // A name that is its own held form lies in the path's bytes, which padding follows.
        const std::uint64_t hash = heldName.data() == segment.data()
                                       ? PaddedFoldedKeyedHash(heldName)
                                       : FoldedKeyedHash(heldName);
        entry = arena.FindIndexedEntry(e, heldName, hash);
      }
      next = entry ? entry->First : FindChildKey(e, heldName);
      if (!next && CanCreate) next = AddKey(e, heldName);
    }
    if (!next) return nullptr;
    e = next;
    indexed = true;
  }
  if (lastEntry) *lastEntry = entry;
  return e;
}

// The element keeps an index of its children by folded name, so the lookup costs the same
// whatever the number of siblings.
TXMLItem* TStorageCore::FindChildKey(const TXMLItem* key, std::string_view heldName) const {
  return key->FindChild(KeyTag, NameAttribute, heldName);
}

// Naming the key can run out of memory: the key then goes again, so that a failed write leaves no
// nameless key behind.
TXMLItem* TStorageCore::AddKey(TXMLItem* key, std::string_view heldName) {
  TXMLItem* made = key->AddChild();
  try {
    made->SetTagName(KeyTag);
    made->Attributes().SetValue(NameAttribute, heldName);
  } catch (...) {
    key->DeleteChild(key->ChildCount() - 1, true);
    throw;
  }
  Changing().KeyCreated(made);
  return made;
}

// The element keeps its slots in a list of their own, so a slot is found by its number without
// counting the slots before it.
std::int32_t TStorageCore::ValueCount(const TXMLItem* key) { return key->CountChildren(SlotTag); }

AnsiString TStorageCore::GetValueText(const TXMLItem* key, std::int32_t index) {
  ARBEL_ASSERT(key, ArbelImpUnit);
  const TXMLItem* slot = key->NthChild(SlotTag, index);
  return slot ? AnsiString(slot->Text()) : AnsiString();
}

std::int32_t TStorageCore::AddressedSlot(const TXMLItem* key) const {
  return key == FCurrentKey ? FValueIndex : 0;
}

bool TStorageCore::ReadSlotText(const WideString& Path, AnsiString& text) {
  std::optional<std::string_view> firstSlot;
  const TXMLItem* key = ResolvePath(Path, firstSlot);
  if (!key) return false;
  const std::int32_t slot = AddressedSlot(key);
  if (slot == 0 && firstSlot) {
    text.assign(*firstSlot);
  } else {
    text = GetValueText(key, slot);
  }
  return true;
}

AnsiString TStorageCore::ReadRawValue(const WideString& Path) {
  AnsiString text;
  ReadSlotText(Path, text);
  return text;
}

void TStorageCore::WriteRawValue(const WideString& Path, std::string_view text, bool Append) {
  TXMLItem* key = ResolvePath(Path, true);
  if (!key) return;  // a special segment led nowhere
  SetSlot(key, Append ? AppendedSlot : AddressedSlot(key), text);
}

// Slot n needs more than n children, so an appending write (the largest slot number) adds its
// slot without counting the slots already there: appending n slots one by one stays linear. A
// new slot whose text finds no memory goes again, so that a failed write leaves no empty slot.
void TStorageCore::SetSlot(TXMLItem* key, std::int32_t index, std::string_view text) {
  ARBEL_ASSERT(key, ArbelImpUnit);
  if (index == AppendedSlot) {
    Changing().SlotsAppending(key, 1);
  } else {
    Changing().SlotsReplacing(key);
  }
  TXMLItem* slot = index < key->ChildCount() ? key->NthChild(SlotTag, index) : nullptr;
  if (slot) {
    slot->SetText(text);
    return;
  }
  slot = key->AddChild();
  try {
    slot->SetTagName(SlotTag);
    slot->SetText(text);
  } catch (...) {
    key->DeleteChild(key->ChildCount() - 1, true);
    throw;
  }
}

// The slots are added as new last children of the key, as an appending write adds them, without
// counting the key's slots again for every text.
void TStorageCore::AppendSlots(TXMLItem* key, const std::vector<AnsiString>& texts) {
  Changing().SlotsAppending(key, static_cast<std::int32_t>(texts.size()));
  AddSlots(key, texts);
}

// The slots the key has keep their places, and the comments before them.
void TStorageCore::SetSlots(TXMLItem* key, const std::vector<AnsiString>& texts) {
  Changing().SlotsReplacing(key);
  ReplaceSlots(*key, texts);
  SetType(key, "");
  if (key == FCurrentKey) FValueIndex = 0;
}

void TStorageCore::DeleteValue(TXMLItem* key, bool all) {
  const std::int32_t n = AddressedSlot(key);
  if (DeletesSomething(*key, all, n)) Changing().SlotsReplacing(key);
  if (all) {
    key->DeleteChildren([](const TXMLItem& child) { return IsSlot(&child); });
    SetType(key, "");
  } else {
    const TXMLItem* slot = key->NthChild(SlotTag, n);
    if (slot) {
      key->DeleteChild(key->IndexOfChild(slot), true);
      Changed();
    }
    if (!key->NthChild(SlotTag, 0)) SetType(key, "");
  }
  if (key == FCurrentKey) FValueIndex = 0;
}

void TStorageCore::DeleteKey(TXMLItem* key) {
  Changing().KeyDeleting(key);
  TXMLItem* parent = key->Parent();
  parent->DeleteChild(parent->IndexOfChild(key), true);
}

void TStorageCore::DeleteSubKeys(TXMLItem* key) {
  Changing().SubKeysDeleting(key);
  key->DeleteChildren([](const TXMLItem& child) { return IsKey(&child); });
}

void TStorageCore::SetType(TXMLItem* key, std::string_view type) {
  key->Attributes().SetValue(TypeAttribute, type);
  Changed();
}

void TStorageCore::UseReading(std::unique_ptr<TXMLDocument> document, bool isNew) noexcept {
  FDocument = std::move(document);
  SetCurrentKey(FDocument->Root());
  FChanges.Clear();
  FModified = false;
  FNew = isNew;
  ForgetFileBytes();
}

void TStorageCore::Saved() noexcept {
  FModified = false;
  FNew = false;
  FChanges.Clear();
}

void TStorageCore::UseMerged(std::unique_ptr<TXMLDocument> document, TXMLItem* current) noexcept {
  FDocument = std::move(document);
  SetCurrentKey(current ? current : FDocument->Root());
  ForgetFileBytes();
}

void TStorageCore::UseUpdate(std::unique_ptr<TXMLDocument> document, TXMLItem* current,
                             bool keepCursor, TChangeLog changes,
                             std::optional<TFileBytes::TChange> bytes) noexcept {
  const std::int32_t cursor = FValueIndex;
  FDocument = std::move(document);
  SetCurrentKey(current ? current : FDocument->Root());
  if (keepCursor) FValueIndex = cursor;
  FChanges = std::move(changes);
  FNew = false;
  if (bytes) {
    FFileBytes.Apply(std::move(*bytes));
    FAsRead = true;
  } else {
    ForgetFileBytes();
  }
}

void TStorageCore::ForgetFileBytes() noexcept {
  FAsRead = false;
  FFileBytes.Clear();
}

}  // namespace arbel
