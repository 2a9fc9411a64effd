// The lookups of an element's children that cost the same whatever their number and their names:
// the first child of a tag whose attribute matches a name ignoring case, and the n-th child of a
// tag. An element with more than a handful of children gets, at the first such lookup, an index
// of its children of that tag by the folded value of that attribute, and a list of its children
// of the tag, in child order.
//
// The name index is a flat table of (hash, child) with open addressing. It holds one entry per
// folded name: the first child of that name in child order, which is what a lookup returns, so
// that a thousand children of one name cost one entry and a lookup compares one name. The hash is
// SipHash under a key drawn at random for each process, so that names cannot be chosen to
// collide. Two names match when AnsiSameText finds them equal once a surrogate pair written as two
// 3-byte sequences (as files written before the encoder joined pairs hold them) is read as the
// 4-byte sequence of its character; equal names hash alike.
//
// An index covers the children [0, covered); children appended since are taken in by the next
// lookup, so appending stays cheap. Removing a covered child that is the entry of its name hands
// the entry to the next child of that name (a scan of the children after it, which removing a
// child from the list costs anyway); any other change of the order forgets the index, which the
// next lookup builds again. A change of a covered child's attributes moves it to the entry of its
// new value (TXMLAttributes tells its element's parent).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>

#include "arbel/rtl/Strings.h"
#include "text/Unicode.h"
#include "xml/XMLDocument.h"

namespace arbel {

namespace {

// Up to this many children a scan is as fast as an index, and needs no memory.
constexpr std::size_t DirectScanLimit = 8;

// --- Counting, for the tests ------------------------------------------------------------------

std::atomic<bool> Counting{false};
std::atomic<std::uint64_t> ProbeCount{0};
std::atomic<std::uint64_t> ComparisonCount{0};

// The work of one operation, kept in locals and added to the counts once, when they are on.
struct TWork {
  std::uint64_t Probes = 0;
  std::uint64_t Comparisons = 0;
  TWork() = default;
  TWork(const TWork&) = delete;
  TWork& operator=(const TWork&) = delete;
  ~TWork() {
    if (!Counting.load(std::memory_order_relaxed)) return;
    ProbeCount.fetch_add(Probes, std::memory_order_relaxed);
    ComparisonCount.fetch_add(Comparisons, std::memory_order_relaxed);
  }
};

// --- Names ------------------------------------------------------------------------------------

// Whether two attribute values name the same child.
bool SameName(std::string_view a, std::string_view b, TWork& work) {
  ++work.Comparisons;
  if (AnsiSameText(a, b)) return true;
  if (!HoldsSplitSurrogatePair(a) && !HoldsSplitSurrogatePair(b)) return false;
  return AnsiSameText(JoinSplitSurrogatePairs(a), JoinSplitSurrogatePairs(b));
}

// --- The keyed hash ---------------------------------------------------------------------------

struct TSipKey {
  std::uint64_t K0;
  std::uint64_t K1;
};

// Drawn once per process from the system's source of randomness; should it fail, from the clock
// and an address, which still differ from one process to the next.
TSipKey DrawKey() {
  try {
    std::random_device device;
    auto draw = [&device] { return static_cast<std::uint64_t>(device()) << 32 | device(); };
    return {draw(), draw()};
  } catch (...) {
    static int anchor = 0;
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return {now, reinterpret_cast<std::uintptr_t>(&anchor) * 0x9E3779B97F4A7C15};
  }
}

const TSipKey& ProcessKey() {
  static const TSipKey key = DrawKey();
  return key;
}

// SipHash-1-3 over 8-byte words, the last one merged with the length.
class TSipHash {
 public:
  explicit TSipHash(const TSipKey& key)
      : V0(key.K0 ^ 0x736f6d6570736575),
        V1(key.K1 ^ 0x646f72616e646f6d),
        V2(key.K0 ^ 0x6c7967656e657261),
        V3(key.K1 ^ 0x7465646279746573) {}

  void Add(std::uint64_t word) {
    V3 ^= word;
    Round();
    V0 ^= word;
  }

  // tail: the last 0 to 7 bytes, in the low bytes of a word.
  std::uint64_t Finish(std::size_t length, std::uint64_t tail) {
    Add(tail | static_cast<std::uint64_t>(length) << 56);
    V2 ^= 0xFF;
    Round();
    Round();
    Round();
    return V0 ^ V1 ^ V2 ^ V3;
  }

 private:
  static std::uint64_t Rotl(std::uint64_t x, int b) { return x << b | x >> (64 - b); }
  void Round() {
    V0 += V1;
    V1 = Rotl(V1, 13);
    V1 ^= V0;
    V0 = Rotl(V0, 32);
    V2 += V3;
    V3 = Rotl(V3, 16);
    V3 ^= V2;
    V0 += V3;
    V3 = Rotl(V3, 21);
    V3 ^= V0;
    V2 += V1;
    V1 = Rotl(V1, 17);
    V1 ^= V2;
    V2 = Rotl(V2, 32);
  }

  std::uint64_t V0, V1, V2, V3;
};

constexpr std::uint64_t HighBits = 0x8080808080808080;
constexpr std::uint64_t Ones = 0x0101010101010101;

// The 8 bytes from p on, or fewer padded with zeros.
std::uint64_t Word(const char* p, std::size_t size) {
  std::uint64_t word = 0;
  if (size > 0) std::memcpy(&word, p, std::min<std::size_t>(size, 8));
  return word;
}

// The ASCII letters of a word of ASCII bytes in lower case, all eight at once: a byte gets its
// high bit from adding 0x3F when it is 'A' or above, and keeps it through adding 0x25 only up to
// 'Z'. No byte below 0x80 carries into the next.
std::uint64_t AsciiLowerWord(std::uint64_t word) {
  const std::uint64_t upper = (word + 0x3F * Ones) & ~(word + 0x25 * Ones) & HighBits;
  return word | upper >> 2;
}

// The hash of bytes as they are.
std::size_t HashBytes(std::string_view bytes) {
  TSipHash hash(ProcessKey());
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) hash.Add(Word(bytes.data() + i, 8));
  return static_cast<std::size_t>(
      hash.Finish(bytes.size(), Word(bytes.data() + i, bytes.size() - i)));
}

// The hash of a value's folded text: equal for every two values that SameName finds equal. The
// folded text of ASCII is its letters in lower case, whatever the code page, so an ASCII value is
// folded and hashed word by word without making the folded text.
std::size_t FoldedHash(std::string_view value) {
  TSipHash hash(ProcessKey());
  std::size_t i = 0;
  for (;; i += 8) {
    const std::uint64_t word = Word(value.data() + i, value.size() - i);
    if (word & HighBits) break;
    if (i + 8 > value.size()) {
      return static_cast<std::size_t>(hash.Finish(value.size(), AsciiLowerWord(word)));
    }
    hash.Add(AsciiLowerWord(word));
  }
  if (HoldsSplitSurrogatePair(value))
    return HashBytes(AnsiFoldCase(JoinSplitSurrogatePairs(value)));
  return HashBytes(AnsiFoldCase(value));
}

}  // namespace

void CountXMLIndexWork(bool on) {
  ProbeCount.store(0, std::memory_order_relaxed);
  ComparisonCount.store(0, std::memory_order_relaxed);
  Counting.store(on, std::memory_order_relaxed);
}

TXMLIndexWork XMLIndexWork() {
  return {ProbeCount.load(std::memory_order_relaxed),
          ComparisonCount.load(std::memory_order_relaxed)};
}

struct TXMLItem::TIndexes {
  // The first child of a folded name, under the hash of that name, and the number of covered
  // children of the name: when the first goes, a scan for the next is needed only if there is one.
  struct TEntry {
    std::size_t Hash = 0;
    TXMLItem* Item = nullptr;  // none: free; Removed: an entry was taken out here
    std::size_t Count = 0;
  };
  // Never an element: marks a slot that lookups walk past and insertions may take.
  static TXMLItem* Removed() { return reinterpret_cast<TXMLItem*>(alignof(TXMLItem)); }
  static constexpr std::size_t MinimumTable = 16;

  bool HasNames = false;
  AnsiString NameTag;
  AnsiString NameAttribute;
  int CodePage = 0;           // folding depends on the ANSI code page
  std::vector<TEntry> Names;  // empty, or a power of two at most half of which is in use
  std::size_t Used = 0;       // slots that are not free (entries and removed marks)
  std::size_t Live = 0;       // entries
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
  std::string_view NameOf(const TXMLItem* child) const {
    return child->Attributes.Value(NameAttribute);
  }

  // The entry of the name; none when no covered child has it.
  TEntry* Find(std::string_view name, std::size_t hash, TWork& work) {
    if (Names.empty()) return nullptr;
    for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      ++work.Probes;
      TEntry& entry = Names[i];
      if (!entry.Item) return nullptr;
      if (entry.Item != Removed() && entry.Hash == hash &&
          SameName(NameOf(entry.Item), name, work)) {
        return &entry;
      }
    }
  }

  // Takes the child in under its name, unless a child before it in child order holds the entry.
  void Insert(TXMLItem* child, std::string_view name, std::size_t hash, TWork& work) {
    Reserve();
    TEntry* free = nullptr;
    for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      ++work.Probes;
      TEntry& entry = Names[i];
      if (!entry.Item) {
        if (!free) {
          free = &entry;
          ++Used;
        }
        break;
      }
      if (entry.Item == Removed()) {
        if (!free) free = &entry;
      } else if (entry.Hash == hash && SameName(NameOf(entry.Item), name, work)) {
        if (child->FPosition < entry.Item->FPosition) entry.Item = child;
        ++entry.Count;
        return;
      }
    }
    *free = {hash, child, 1};
    ++Live;
  }

  // Makes room for one more entry: the table doubles when half of it would be in use, or is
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
    while (Names[i].Item) i = (i + 1) & Mask();
    ++Used;
    Names[i] = entry;
  }

  // The entry of a name the child has or had: the one it holds, found by identity (its name may
  // have changed already), or that of the name.
  TEntry* EntryOf(const TXMLItem* child, std::string_view name, std::size_t hash, TWork& work) {
    if (Names.empty()) return nullptr;
    for (std::size_t i = hash & Mask(); Names[i].Item; i = (i + 1) & Mask()) {
      ++work.Probes;
      TEntry& entry = Names[i];
      if (entry.Item == child) return &entry;
      if (entry.Item != Removed() && entry.Hash == hash &&
          SameName(NameOf(entry.Item), name, work)) {
        return &entry;
      }
    }
    return nullptr;
  }

  void Erase(TEntry& entry) {
    entry.Item = Removed();
    --Live;
  }
};

TXMLItem::TIndexes& TXMLItem::NameIndex(std::string_view tagName,
                                        std::string_view attribute) const {
  if (!FIndexes) FIndexes.reset(new TIndexes);
  TIndexes& index = *FIndexes;
  const int codePage = GetAnsiCodePage();
  if (!index.HasNames || index.NameTag != tagName || index.NameAttribute != attribute ||
      index.CodePage != codePage) {
    index.ForgetNames();
    index.NameTag = tagName;
    index.NameAttribute = attribute;
    index.CodePage = codePage;
    index.HasNames = true;
  }
  TWork work;
  try {
    for (; index.NamesCovered < FChildren.size(); ++index.NamesCovered) {
      TXMLItem* child = FChildren[index.NamesCovered].get();
      if (child->TagName != tagName) continue;
      const std::string_view value = child->Attributes.Value(attribute);
      if (!value.empty()) index.Insert(child, value, FoldedHash(value), work);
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

TXMLItem* TXMLItem::ScanChildren(std::string_view tagName, std::string_view attribute,
                                 std::string_view value, std::size_t from, std::size_t to) const {
  TWork work;
  for (std::size_t i = from; i < std::min(to, FChildren.size()); ++i) {
    TXMLItem* child = FChildren[i].get();
    if (child->TagName == tagName && SameName(child->Attributes.Value(attribute), value, work)) {
      return child;
    }
  }
  return nullptr;
}

TXMLItem* TXMLItem::FindChild(std::string_view tagName, std::string_view attribute,
                              std::string_view value) const {
  if (value.empty() || FChildren.size() <= DirectScanLimit) {
    return ScanChildren(tagName, attribute, value, 0, FChildren.size());
  }
  const std::size_t hash = FoldedHash(value);
  TIndexes& index = NameIndex(tagName, attribute);
  TWork work;
  const TIndexes::TEntry* entry = index.Find(value, hash, work);
  if (!entry) return nullptr;
  // A child renamed since it was indexed (its parent told nothing) holds no longer; a scan gives
  // the answer then.
  if (entry->Item->TagName != tagName) {
    return ScanChildren(tagName, attribute, value, 0, FChildren.size());
  }
  return entry->Item;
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

// The child no longer counts for a name it had. The entry it held passes to the next covered
// child of that name, found by a scan of the children after it, which removing a child from the
// list costs anyway; the entry goes with the last child of its name. The child's tag is not
// trusted: a pointer must never outlive its child.
void TXMLItem::ReleaseEntry(const TXMLItem* child, std::string_view name) {
  TIndexes& indexes = *FIndexes;
  if (name.empty()) return;
  TWork work;
  TIndexes::TEntry* entry = indexes.EntryOf(child, name, FoldedHash(name), work);
  if (!entry) return;
  if (entry->Item != child) {
    if (child->TagName == indexes.NameTag && entry->Count > 1) --entry->Count;
    return;
  }
  TXMLItem* next = nullptr;
  if (entry->Count > 1) {
    const auto from = static_cast<std::size_t>(child->FPosition) + 1;
    next = ScanChildren(indexes.NameTag, indexes.NameAttribute, name, from, indexes.NamesCovered);
  }
  if (next) {
    entry->Item = next;
    --entry->Count;
  } else {
    indexes.Erase(*entry);
  }
}

void TXMLItem::Unindex(const TXMLItem* child, std::size_t index) noexcept {
  if (!FIndexes) return;
  TIndexes& indexes = *FIndexes;
  if (indexes.HasNames && index < indexes.NamesCovered) {
    try {
      if (indexes.CodePage != GetAnsiCodePage()) {
        indexes.ForgetNames();
      } else {
        ReleaseEntry(child, indexes.NameOf(child));
        --indexes.NamesCovered;
      }
    } catch (...) {
      // No memory to fold the name: the index is built again when it is next needed.
      indexes.ForgetNames();
    }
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
    TWork work;
    if (!before.empty() && !after.empty() && SameName(before, after, work)) return;
    ReleaseEntry(child, before);
    if (!after.empty() && child->TagName == indexes.NameTag) {
      indexes.Insert(const_cast<TXMLItem*>(child), after, FoldedHash(after), work);
    }
  } catch (...) {
    indexes.ForgetNames();
  }
}

}  // namespace arbel
