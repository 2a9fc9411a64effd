// The lookups of an element's children that cost the same whatever their number: the first child
// of a tag whose attribute matches a name ignoring case, and the n-th child of a tag. An element
// with more than a handful of children gets, at the first such lookup, an index of its children
// by the hash of the AnsiFoldCase of the attribute's value (AnsiSameText(a, b) holds exactly when
// the folded texts are equal, so equal names hash alike), and a list of its children of the tag,
// in child order. The name index is a flat table of (hash, child): a lookup compares the names
// of the children whose hash matches, and of several that match takes the first in child order.
//
// An index covers the children [0, covered); children appended since are taken in by the next
// lookup, so appending stays cheap. Removing a covered child takes it out; any other change of
// the order forgets the index, which the next lookup builds again. A change of a covered child's
// attributes moves it to the hash of its new value (TXMLAttributes tells its element's parent).
// The name index keeps every child with a non-empty value, whatever its tag, and a lookup checks
// the tags of the children it finds, so the first match in child order still wins.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "arbel/rtl/Strings.h"
#include "xml/XMLDocument.h"

namespace arbel {

namespace {

// Up to this many children a scan is as fast as an index, and needs no memory.
constexpr std::size_t DirectScanLimit = 8;

}  // namespace

namespace {

constexpr std::uint64_t HighBits = 0x8080808080808080;
constexpr std::uint64_t Ones = 0x0101010101010101;

// The 8 bytes from p on, or fewer padded with zeros.
std::uint64_t Word(const char* p, std::size_t size) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, std::min<std::size_t>(size, 8));
  return word;
}

// The ASCII letters of a word of ASCII bytes in lower case, all eight at once: a byte gets its
// high bit from adding 0x3F when it is 'A' or above, and keeps it through adding 0x25 only up to
// 'Z'. No byte below 0x80 carries into the next.
std::uint64_t AsciiLowerWord(std::uint64_t word) {
  const std::uint64_t upper = (word + 0x3F * Ones) & ~(word + 0x25 * Ones) & HighBits;
  return word | upper >> 2;
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * 0x9E3779B97F4A7C15;
  return h ^ h >> 29;
}

std::uint64_t Finish(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCD;
  h ^= h >> 33;
  return h;
}

// The hash of a folded text, 8 bytes at a time.
std::size_t HashFolded(std::string_view folded) {
  std::uint64_t h = folded.size();
  for (std::size_t i = 0; i < folded.size(); i += 8) {
    h = Mix(h, Word(folded.data() + i, folded.size() - i));
  }
  return static_cast<std::size_t>(Finish(h));
}

}  // namespace

// The hash of a value's folded text: equal for every two values that AnsiSameText finds equal.
// The folded text of ASCII is its letters in lower case, whatever the code page, so an ASCII
// value is folded and hashed word by word without making the folded text.
std::size_t FoldedHash(std::string_view value) {
  std::uint64_t h = value.size();
  for (std::size_t i = 0; i < value.size(); i += 8) {
    const std::uint64_t word = Word(value.data() + i, value.size() - i);
    if (word & HighBits) return HashFolded(AnsiFoldCase(value));
    h = Mix(h, AsciiLowerWord(word));
  }
  return static_cast<std::size_t>(Finish(h));
}

struct TXMLItem::TIndexes {
  // One child under the hash of its attribute's folded value, in a table with open addressing:
  // a lookup walks from the hash's slot to the next free one.
  struct TEntry {
    std::size_t Hash = 0;
    TXMLItem* Item = nullptr;  // none: free; Removed: a child was taken out here
  };
  // Never an element: marks a slot that lookups walk past and insertions may take.
  static TXMLItem* Removed() { return reinterpret_cast<TXMLItem*>(alignof(TXMLItem)); }
  static constexpr std::size_t MinimumTable = 16;

  bool HasNames = false;
  AnsiString NameAttribute;
  int CodePage = 0;           // folding depends on the ANSI code page
  std::vector<TEntry> Names;  // empty, or a power of two at most half of which is in use
  std::size_t Used = 0;       // slots that are not free (children and removed marks)
  std::size_t Live = 0;       // children
  std::size_t NamesCovered = 0;

  bool HasTags = false;
  AnsiString Tag;
  std::vector<TXMLItem*> Tagged;  // in child order
  std::size_t TagsCovered = 0;

  void ForgetNames() noexcept {
    HasNames = false;
    Names = {};
    Used = Live = 0;
    NamesCovered = 0;
  }

  std::size_t Mask() const { return Names.size() - 1; }

  // Makes room for one more child: the table doubles when half of it would be in use, or is
  // rebuilt at its size when removed marks fill it.
  void Reserve() {
    if ((Used + 1) * 2 <= Names.size()) return;
    std::size_t size = std::max(Names.size(), MinimumTable);
    while ((Live + 1) * 4 > size) size *= 2;
    std::vector<TEntry> old(size);
    old.swap(Names);
    Used = 0;
    for (const TEntry& entry : old) {
      if (entry.Item && entry.Item != Removed()) Place(entry);
    }
  }

  void Place(const TEntry& entry) {
    std::size_t i = entry.Hash & Mask();
    while (Names[i].Item && Names[i].Item != Removed()) i = (i + 1) & Mask();
    if (!Names[i].Item) ++Used;
    Names[i] = entry;
  }

  void Insert(TXMLItem* child, std::size_t hash) {
    Reserve();
    Place({hash, child});
    ++Live;
  }

  void Remove(const TXMLItem* child, std::size_t hash) {
    if (Names.empty()) return;
    for (std::size_t i = hash & Mask(); Names[i].Item; i = (i + 1) & Mask()) {
      if (Names[i].Item == child) {
        Names[i].Item = Removed();
        --Live;
        return;
      }
    }
  }
};

TXMLItem::TIndexes& TXMLItem::NameIndex(std::string_view attribute) const {
  if (!FIndexes) FIndexes.reset(new TIndexes);
  TIndexes& index = *FIndexes;
  const int codePage = GetAnsiCodePage();
  if (!index.HasNames || index.NameAttribute != attribute || index.CodePage != codePage) {
    index.ForgetNames();
    index.NameAttribute = attribute;
    index.CodePage = codePage;
    index.HasNames = true;
  }
  try {
    for (; index.NamesCovered < FChildren.size(); ++index.NamesCovered) {
      TXMLItem* child = FChildren[index.NamesCovered].get();
      const std::string_view value = child->Attributes.Value(attribute);
      if (!value.empty()) index.Insert(child, FoldedHash(value));
    }
  } catch (...) {
    // A child half taken in would be taken in twice by the next lookup.
    index.ForgetNames();
    throw;
  }
  return index;
}

TXMLItem::TIndexes& TXMLItem::TagIndex(std::string_view tagName) const {
  if (!FIndexes) FIndexes.reset(new TIndexes);
  TIndexes& index = *FIndexes;
  if (!index.HasTags || index.Tag != tagName) {
    index.Tagged.clear();
    index.TagsCovered = 0;
    index.Tag = tagName;
    index.HasTags = true;
  }
  for (; index.TagsCovered < FChildren.size(); ++index.TagsCovered) {
    TXMLItem* child = FChildren[index.TagsCovered].get();
    if (child->TagName == tagName) index.Tagged.push_back(child);
  }
  return index;
}

TXMLItem* TXMLItem::FindChild(std::string_view tagName, std::string_view attribute,
                              std::string_view value) const {
  if (value.empty() || FChildren.size() <= DirectScanLimit) {
    for (const std::unique_ptr<TXMLItem>& child : FChildren) {
      if (child->TagName == tagName && AnsiSameText(child->Attributes.Value(attribute), value)) {
        return child.get();
      }
    }
    return nullptr;
  }
  const std::size_t hash = FoldedHash(value);
  const TIndexes& index = NameIndex(attribute);
  if (index.Names.empty()) return nullptr;
  // Every child of the name is looked at, so that the first in child order wins.
  TXMLItem* first = nullptr;
  for (std::size_t i = hash & index.Mask(); index.Names[i].Item; i = (i + 1) & index.Mask()) {
    const TIndexes::TEntry& entry = index.Names[i];
    if (entry.Hash != hash || entry.Item == TIndexes::Removed()) continue;
    TXMLItem* child = entry.Item;
    if (first && child->FPosition > first->FPosition) continue;
    if (child->TagName == tagName && AnsiSameText(child->Attributes.Value(attribute), value)) {
      first = child;
    }
  }
  return first;
}

std::int32_t TXMLItem::CountChildren(std::string_view tagName) const {
  if (FChildren.size() <= DirectScanLimit) {
    return static_cast<std::int32_t>(
        std::count_if(FChildren.begin(), FChildren.end(),
                      [tagName](const auto& child) { return child->TagName == tagName; }));
  }
  return static_cast<std::int32_t>(TagIndex(tagName).Tagged.size());
}

// The first slots usually stand first (a flush puts them there), so a few children are looked
// at before the index: a read of the first slot of a large key then touches no index at all.
TXMLItem* TXMLItem::NthChild(std::string_view tagName, std::int32_t n) const {
  if (n < 0) return nullptr;
  const std::size_t scanned = std::min(FChildren.size(), DirectScanLimit);
  std::int32_t counted = 0;
  for (std::size_t i = 0; i < scanned; ++i) {
    if (FChildren[i]->TagName == tagName && counted++ == n) return FChildren[i].get();
  }
  if (scanned == FChildren.size()) return nullptr;
  const std::vector<TXMLItem*>& tagged = TagIndex(tagName).Tagged;
  return static_cast<std::size_t>(n) < tagged.size() ? tagged[static_cast<std::size_t>(n)]
                                                     : nullptr;
}

void TXMLItem::TIndexesDeleter::operator()(TIndexes* indexes) const noexcept { delete indexes; }

void TXMLItem::InvalidateIndexes() const noexcept { FIndexes.reset(); }

void TXMLItem::Unindex(const TXMLItem* child, std::size_t index) noexcept {
  if (!FIndexes) return;
  TIndexes& indexes = *FIndexes;
  try {
    if (indexes.HasNames && index < indexes.NamesCovered) {
      const std::string_view value = child->Attributes.Value(indexes.NameAttribute);
      if (indexes.CodePage != GetAnsiCodePage()) {
        indexes.ForgetNames();
      } else {
        if (!value.empty()) indexes.Remove(child, FoldedHash(value));
        --indexes.NamesCovered;
      }
    }
  } catch (...) {
    // No memory to fold the name: the index is built again when it is next needed.
    indexes.ForgetNames();
  }
  if (indexes.HasTags && index < indexes.TagsCovered) {
    std::vector<TXMLItem*>& tagged = indexes.Tagged;
    const auto at = std::lower_bound(
        tagged.begin(), tagged.end(), child->FPosition,
        [](const TXMLItem* e, std::int32_t position) { return e->FPosition < position; });
    if (at != tagged.end() && *at == child) tagged.erase(at);
    --indexes.TagsCovered;
  }
}

bool TXMLItem::NameIndexed(const TXMLItem* child, std::string_view& attribute) const noexcept {
  if (!FIndexes || !FIndexes->HasNames) return false;
  if (static_cast<std::size_t>(child->FPosition) >= FIndexes->NamesCovered) return false;
  attribute = FIndexes->NameAttribute;
  return true;
}

void TXMLItem::Reindex(const TXMLItem* child, std::string_view before,
                       std::string_view after) noexcept {
  TIndexes& indexes = *FIndexes;
  try {
    if (indexes.CodePage != GetAnsiCodePage()) {
      indexes.ForgetNames();
      return;
    }
    if (!before.empty()) indexes.Remove(child, FoldedHash(before));
    if (!after.empty()) indexes.Insert(const_cast<TXMLItem*>(child), FoldedHash(after));
  } catch (...) {
    indexes.ForgetNames();
  }
}

}  // namespace arbel
