// The lookups of an element's children that cost the same whatever their number: the first child
// of a tag whose "n" attribute matches a name ignoring case, and the n-th child of a tag.
//
// The document's arena holds one index of keys for the whole tree: a flat table keyed by the
// parent, the tag and the hash of the AnsiFoldCase of the "n" value (AnsiSameText(a, b) holds
// exactly when the folded texts are equal, so equal names hash alike), holding for each key the
// first child in child order that has it, and whether later children may have it too. A parent's
// children are taken in at the first lookup among more than a handful of children; from then on
// every change of its children keeps the table exact: a child linked in before the first of its
// key becomes the first, the first taken out (or renamed) hands over to the next child of its key.
// The hash is the keyed hash of names (XMLNameHash.h), so that names cannot be chosen to
// collide, and duplicate names cost one entry whatever their number. Two names match
// when AnsiSameText finds them equal once a surrogate pair written as two 3-byte sequences (as
// files written before the encoder joined pairs hold them) is read as the 4-byte sequence of its
// character; equal names hash alike.
//
// The lists by tag (for NthChild and CountChildren) hold the children of one tag of a parent in
// child order; children appended since are taken in by the next lookup, any other change of the
// parent's children forgets the list.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "arbel/rtl/Strings.h"
#include "text/Unicode.h"
#include "xml/XMLArena.h"
#include "xml/XMLDocument.h"
#include "xml/XMLNameHash.h"
#include "xml/XMLVocabulary.h"

namespace arbel {

namespace {

// Up to this many children a scan is as fast as an index, and needs no memory.
constexpr std::size_t DirectScanLimit = 8;
constexpr std::size_t MinimumTable = 64;
using vocabulary::NameAttribute;

// --- Names ------------------------------------------------------------------------------------

// Whether two attribute values name the same child.
bool SameName(std::string_view a, std::string_view b, TNameWork& work) {
  ++work.Comparisons;
  if (a == b || AnsiSameText(a, b)) return true;
  if (!HoldsSplitSurrogatePair(a) && !HoldsSplitSurrogatePair(b)) return false;
  return AnsiSameText(JoinSplitSurrogatePairs(a), JoinSplitSurrogatePairs(b));
}

// The key of a child: its parent, its tag and the FoldedKeyedHash of its name, in 32 bits with
// the marks of an entry clear and UsedBit set (an entry in use is never 0).
std::uint32_t KeyHash(const TXMLItem* parent, std::uint32_t tag, std::uint64_t foldedHash) {
  std::uint64_t where = reinterpret_cast<std::uintptr_t>(parent) * 0x9E3779B97F4A7C15 ^ tag;
  where ^= where >> 31;
  where *= 0xBF58476D1CE4E5B9;
  where ^= where >> 29;
  const std::uint64_t h = foldedHash ^ where;
  const auto folded = static_cast<std::uint32_t>(h ^ h >> 32);
  return (folded & ~TXMLArena::TKeyEntry::Marks) | TXMLArena::TKeyEntry::UsedBit;
}

std::uint32_t KeyHash(const TXMLItem* parent, std::uint32_t tag, std::string_view value) {
  return KeyHash(parent, tag, FoldedKeyedHash(value));
}

constexpr std::uint32_t MoreBit = TXMLArena::TKeyEntry::MoreBit;
constexpr std::uint32_t SlotKnownBit = TXMLArena::TKeyEntry::SlotKnownBit;
constexpr std::uint32_t HashBits = ~(MoreBit | SlotKnownBit);

std::string_view NameOf(const TXMLItem* child) { return child->Attributes().Value(NameAttribute); }

std::size_t Home(std::uint32_t hash, std::size_t mask) { return (hash >> 3) & mask; }

}  // namespace

void TXMLArena::TKeyEntry::SetFirst(TXMLItem* first) {
  First = first;
  Hash &= ~SlotKnownBit;
  const std::string_view name = NameOf(first);
  Name = name.data();
  NameSize = static_cast<std::uint32_t>(name.size());
  if (name.size() <= Held) std::memcpy(HeldName, name.data(), name.size());
}

// Whether the child is under the parent with the tag and a name that AnsiSameText finds equal.
bool TXMLArena::HasKey(const TXMLItem* child, const TXMLItem* parent, std::uint32_t tag,
                       std::string_view value) {
  if (child->FParent != parent || child->FTagId != tag) return false;
  TNameWork work;
  const std::string_view name = NameOf(child);
  // The same bytes are the same name; only other bytes need the code page's comparison.
  if (name == value) {
    ++work.Comparisons;
    return true;
  }
  return SameName(name, value, work);
}

TXMLArena::TKeyEntry* TXMLArena::FindEntry(std::uint32_t hash, const TXMLItem* parent,
                                           std::uint32_t tag, std::string_view value,
                                           const TXMLItem* child) {
  if (Keys.Table.empty()) return nullptr;
  const std::size_t mask = Keys.Table.size() - 1;
  TNameWork work;
  for (std::size_t i = Home(hash, mask);; i = (i + 1) & mask) {
    ++work.Probes;
    TKeyEntry& entry = Keys.Table[i];
    if (!entry.Hash) break;
    if ((entry.Hash & HashBits) != hash) continue;
    if (entry.First == child) return &entry;
    if (entry.Parent != parent || entry.Tag != tag) continue;
    if (entry.Holds(value)) {
      ++work.Comparisons;
      return &entry;
    }
    if (SameName(std::string_view(entry.Name, entry.NameSize), value, work)) return &entry;
  }
  return nullptr;
}

// Linear probing with deletion by shifting back the entries that follow, so no removed marks
// ever lengthen a probe.
void TXMLArena::EraseEntry(TKeyEntry* entry) noexcept {
  const std::size_t mask = Keys.Table.size() - 1;
  std::size_t hole = static_cast<std::size_t>(entry - Keys.Table.data());
  for (std::size_t j = (hole + 1) & mask; Keys.Table[j].Hash; j = (j + 1) & mask) {
    const std::size_t home = Home(Keys.Table[j].Hash, mask);
    const bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
    if (movable) {
      Keys.Table[hole] = Keys.Table[j];
      hole = j;
    }
  }
  Keys.Table[hole] = TKeyEntry();
  --Keys.Used;
}

void TXMLArena::GrowKeys() {
  const std::size_t size = std::max(Keys.Table.size() * 2, MinimumTable);
  std::vector<TKeyEntry> old(size);
  old.swap(Keys.Table);
  const std::size_t mask = size - 1;
  for (const TKeyEntry& entry : old) {
    if (!entry.Hash) continue;
    std::size_t i = Home(entry.Hash, mask);
    while (Keys.Table[i].Hash) i = (i + 1) & mask;
    Keys.Table[i] = entry;
  }
}

// A child taken in: the first of its key, unless a child before it has the key. A child linked
// at the end (as the reader and AddChild link them) is after every other, and a child taken in
// with all its siblings in order (appending) is after those taken in before it.
void TXMLArena::PlaceKey(TXMLItem* child, bool appending) {
  const std::string_view value = NameOf(child);
  if (value.empty()) return;
  const std::uint32_t hash = KeyHash(child->FParent, child->FTagId, value);
  if (TKeyEntry* entry = FindEntry(hash, child->FParent, child->FTagId, value, nullptr)) {
    entry->Hash |= MoreBit;
    if (appending || !child->FNextSibling) return;
    for (const TXMLItem* after = child->FNextSibling; after; after = after->FNextSibling) {
      if (after == entry->First) {
        entry->SetFirst(child);
        return;
      }
    }
    return;
  }
  if ((Keys.Used + 1) * 2 > Keys.Table.size()) GrowKeys();
  const std::size_t mask = Keys.Table.size() - 1;
  std::size_t i = Home(hash, mask);
  while (Keys.Table[i].Hash) i = (i + 1) & mask;
  Keys.Table[i].Hash = hash;
  Keys.Table[i].Parent = child->FParent;
  Keys.Table[i].Tag = child->FTagId;
  Keys.Table[i].SetFirst(child);
  ++Keys.Used;
}

void TXMLArena::InsertKey(TXMLItem* child) noexcept {
  try {
    PlaceKey(child, false);
  } catch (...) {
    // No memory for the table, or to fold the name: the index is made again when next needed.
    child->FParent->FFlags &= ~TXMLItem::fIndexed;
    ForgetKeys();
  }
}

void TXMLArena::RemoveKey(TXMLItem* child, std::uint32_t tag, std::string_view value) noexcept {
  if (value.empty()) return;
  try {
    const TXMLItem* parent = child->FParent;
    TKeyEntry* entry = FindEntry(KeyHash(parent, tag, value), parent, tag, value, child);
    if (!entry || entry->First != child) return;
    if (entry->Hash & MoreBit) {
      for (TXMLItem* after = child->FNextSibling; after; after = after->FNextSibling) {
        if (HasKey(after, parent, tag, value)) {
          entry->SetFirst(after);
          return;
        }
      }
    }
    EraseEntry(entry);
  } catch (...) {
    child->FParent->FFlags &= ~TXMLItem::fIndexed;
    ForgetKeys();
  }
}

// Forgets every parent's children: the table and the marks of the parents it holds.
void TXMLArena::ForgetKeys() noexcept {
  for (const TKeyEntry& entry : Keys.Table) {
    if (entry.Hash && entry.First->FParent) entry.First->FParent->FFlags &= ~TXMLItem::fIndexed;
  }
  Keys.Table = {};
  Keys.Used = 0;
}

void TXMLArena::IndexParent(TXMLItem* parent) {
  parent->FFlags |= TXMLItem::fIndexed;
  try {
    for (TXMLItem* child = parent->FFirstChild; child; child = child->FNextSibling) {
      PlaceKey(child, true);
    }
  } catch (...) {
    parent->FFlags &= ~TXMLItem::fIndexed;
    ForgetKeys();
    throw;
  }
}

void TXMLArena::KeyLinked(TXMLItem* child) noexcept {
  if (child->FParent && (child->FParent->FFlags & TXMLItem::fIndexed)) InsertKey(child);
}

void TXMLArena::KeyUnlinking(TXMLItem* child) noexcept {
  if (!child->FParent || !(child->FParent->FFlags & TXMLItem::fIndexed)) return;
  try {
    RemoveKey(child, child->FTagId, NameOf(child));
  } catch (...) {
    ForgetKeys();
  }
}

void TXMLArena::ForgetChildren(TXMLItem* parent) noexcept {
  if (!(parent->FFlags & TXMLItem::fIndexed)) return;
  try {
    for (TXMLItem* child = parent->FFirstChild; child; child = child->FNextSibling) {
      const std::string_view value = NameOf(child);
      if (value.empty()) continue;
      TKeyEntry* entry =
          FindEntry(KeyHash(parent, child->FTagId, value), parent, child->FTagId, value, child);
      if (entry && entry->First == child) EraseEntry(entry);
    }
  } catch (...) {
    ForgetKeys();
  }
  parent->FFlags &= ~TXMLItem::fIndexed;
}

void TXMLArena::NameChanged(TXMLItem* child, std::string_view before) noexcept {
  TXMLItem* parent = child->FParent;
  if (!parent) return;
  if (parent->FFlags & TXMLItem::fIndexed) {
    RemoveKey(child, child->FTagId, before);
    if (parent->FFlags & TXMLItem::fIndexed) InsertKey(child);
  }
  parent->MarkOrder();
}

void TXMLArena::NameMoved(TXMLItem* child) noexcept {
  if (!child->FParent || !(child->FParent->FFlags & TXMLItem::fIndexed)) return;
  const std::string_view value = NameOf(child);
  if (value.empty()) return;
  try {
    TKeyEntry* entry = FindEntry(KeyHash(child->FParent, child->FTagId, value), child->FParent,
                                 child->FTagId, value, child);
    if (entry && entry->First == child) entry->SetFirst(child);
  } catch (...) {
    ForgetKeys();
  }
}

void TXMLArena::TagChanged(const TXMLItem* parent, std::uint32_t before,
                           std::uint32_t after) noexcept {
  if (TagLists.empty()) return;
  const auto found = TagLists.find(parent);
  if (found != TagLists.end() && (found->second.Tag == before || found->second.Tag == after)) {
    TagLists.erase(found);
  }
}

TXMLItem* TXMLArena::FindKey(const TXMLItem* parent, std::uint32_t tag, std::string_view value) {
  const int codePage = GetAnsiCodePage();
  if (Keys.CodePage != codePage) {
    // Folding depends on the code page: the names are folded again.
    ForgetKeys();
    Keys.CodePage = codePage;
  }
  auto* mutableParent = const_cast<TXMLItem*>(parent);
  if (!(parent->FFlags & TXMLItem::fIndexed)) IndexParent(mutableParent);
  const TKeyEntry* entry = FindEntry(KeyHash(parent, tag, value), parent, tag, value, nullptr);
  return entry ? entry->First : nullptr;
}

TXMLItem* TXMLArena::FindIndexedKey(const TXMLItem* parent, std::string_view value) {
  const TKeyEntry* entry = FindIndexedEntry(parent, value);
  return entry ? entry->First : nullptr;
}

TXMLArena::TKeyEntry* TXMLArena::FindIndexedEntry(const TXMLItem* parent, std::string_view value) {
  if (Keys.Table.empty() || value.empty()) return nullptr;
  return FindIndexedEntry(parent, value, FoldedKeyedHash(value));
}

TXMLArena::TKeyEntry* TXMLArena::FindIndexedEntry(const TXMLItem* parent, std::string_view value,
                                                  std::uint64_t foldedHash) {
  if (Keys.Table.empty() || value.empty() || Keys.CodePage != GetAnsiCodePage()) return nullptr;
  return FindEntry(KeyHash(parent, vocabulary::KeyTagId, foldedHash), parent, vocabulary::KeyTagId,
                   value, nullptr);
}

std::string_view TXMLArena::FirstSlotText(TKeyEntry& entry) {
  if (!(entry.Hash & SlotKnownBit)) {
    const TXMLItem* slot = entry.First->NthChild(vocabulary::SlotTag, 0);
    entry.Slot = slot ? slot->FText : nullptr;
    entry.SlotSize = slot ? slot->FTextSize : 0;
    entry.Hash |= SlotKnownBit;
    entry.First->FFlags |= TXMLItem::fSlotHeld;
  }
  return {entry.Slot, entry.SlotSize};
}

// The key's entry is looked up by the key's own name; an entry of another child, or none (the
// key is not the first of its name, or its parent was forgotten), holds nothing of it.
void TXMLArena::SlotsChanged(TXMLItem* key) noexcept {
  key->FFlags &= ~TXMLItem::fSlotHeld;
  const TXMLItem* parent = key->FParent;
  if (!parent || !(parent->FFlags & TXMLItem::fIndexed)) return;
  const std::string_view value = NameOf(key);
  if (value.empty()) return;
  try {
    TKeyEntry* entry =
        FindEntry(KeyHash(parent, key->FTagId, value), parent, key->FTagId, value, key);
    if (entry && entry->First == key) entry->Hash &= ~SlotKnownBit;
  } catch (...) {
    ForgetKeys();
  }
}

TXMLArena::TTagList& TXMLArena::TagList(const TXMLItem* parent, std::uint32_t tag) {
  TTagList& list = TagLists[parent];
  if (list.Tag != tag) {
    list.Tag = tag;
    list.Items.clear();
    list.Covered = nullptr;
  }
  TXMLItem* child = list.Covered ? list.Covered->FNextSibling : parent->FFirstChild;
  for (; child; child = child->FNextSibling) {
    if (child->FTagId == tag) list.Items.push_back(child);
    list.Covered = child;
  }
  return list;
}

TXMLItem* TXMLItem::FindChild(std::string_view tagName, std::string_view attribute,
                              std::string_view value) const {
  const bool indexed = attribute == NameAttribute || attribute == "N";
  if (value.empty() || FChildCount <= DirectScanLimit || !indexed) {
    TNameWork work;
    for (TXMLItem* child = FFirstChild; child; child = child->FNextSibling) {
      if (child->TagName() == tagName &&
          SameName(child->FAttributes.Value(attribute), value, work)) {
        return child;
      }
    }
    return nullptr;
  }
  const std::uint32_t tag = FArena->FindTagId(tagName);
  if (tag == TXMLArena::NoTag) return nullptr;
  return FArena->FindKey(this, tag, value);
}

std::int32_t TXMLItem::CountChildren(std::string_view tagName) const {
  if (FChildCount <= DirectScanLimit) {
    std::int32_t count = 0;
    for (TXMLItem* child = FFirstChild; child; child = child->FNextSibling) {
      count += child->TagName() == tagName;
    }
    return count;
  }
  const std::uint32_t tag = FArena->FindTagId(tagName);
  if (tag == TXMLArena::NoTag) return 0;
  return static_cast<std::int32_t>(FArena->TagList(this, tag).Items.size());
}

// The first slots usually stand first (a flush puts them there), so a few children are looked
// at before the list: a read of the first slot of a large key then touches no list at all.
TXMLItem* TXMLItem::NthChild(std::string_view tagName, std::int32_t n) const {
  if (n < 0 || !FFirstChild) return nullptr;
  const std::uint32_t tag = FArena->FindTagId(tagName);
  if (tag == TXMLArena::NoTag) return nullptr;
  std::size_t scanned = 0;
  std::int32_t counted = 0;
  for (TXMLItem* child = FFirstChild; child && scanned < DirectScanLimit;
       child = child->FNextSibling, ++scanned) {
    if (child->FTagId == tag && counted++ == n) return child;
  }
  if (scanned == FChildCount) return nullptr;
  const std::vector<TXMLItem*>& tagged = FArena->TagList(this, tag).Items;
  return static_cast<std::size_t>(n) < tagged.size() ? tagged[static_cast<std::size_t>(n)]
                                                     : nullptr;
}

void TXMLItem::InvalidateIndexes() const noexcept {
  if (!FArena) return;
  FArena->ForgetChildren(const_cast<TXMLItem*>(this));
  FArena->TagLists.erase(this);
}

}  // namespace arbel
