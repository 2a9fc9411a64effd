// The arena of a document: the memory of its elements, of their names, texts and attribute lines,
// the bytes of the file read, and the document's own indexes. Elements are fixed-size nodes
// carved from a few large blocks; bytes are carved the same way, with lists of freed pieces by
// size so that a long life of edits reuses them. Releasing a document frees these blocks, not its
// elements one by one; Reload empties the arena and reads into the same blocks.
//
// An arena is counted: its document holds it, and so does every detached subtree (DeleteChild
// without destroying) and every other arena into whose tree elements of this one were moved
// (their memory stays here). A free-standing element makes an arena of its own when it first
// needs memory. An arena is used by one thread at a time, like its document.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/XMLDocument.h"
#include "xml/XMLNameHash.h"
#include "xml/XMLVocabulary.h"

// Builds with AddressSanitizer mark the arena's freed and uncarved memory as unaddressable.
#if defined(__SANITIZE_ADDRESS__)
#define ARBEL_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARBEL_ARENA_ASAN 1
#endif
#endif
#ifdef ARBEL_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#define ARBEL_ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ARBEL_ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ARBEL_ARENA_POISON(p, n) ((void)(p), (void)(n))
#define ARBEL_ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace arbel {

// The position of the first c in the bytes, or npos: a loop for the few bytes of a name or a
// value, where a call of memchr costs more than the search.
inline std::size_t FindByte(std::string_view bytes, char c, std::size_t from = 0) {
  if (bytes.size() - std::min(from, bytes.size()) > 64) return bytes.find(c, from);
  for (std::size_t i = from; i < bytes.size(); ++i) {
    if (bytes[i] == c) return i;
  }
  return std::string_view::npos;
}

// Whether the first value.size() bytes at held, at most 16, are value's: compared through two
// loads of 8, 4 or 1 bytes from each end, which overlap where the size is not twice theirs (a
// call of memcmp costs more than such a name).
inline bool SameBytes(const char* held, std::string_view value) {
  const std::size_t n = value.size();
  const char* v = value.data();
  const auto same = [&](std::size_t at, std::size_t width) {
    return std::memcmp(held + at, v + at, width) == 0;  // a fixed width: one load each
  };
  if (n >= 8) return same(0, 8) && same(n - 8, 8);
  if (n >= 4) return same(0, 4) && same(n - 4, 4);
  return n == 0 || (held[0] == v[0] && held[n / 2] == v[n / 2] && held[n - 1] == v[n - 1]);
}

class TXMLArena {
 public:
  // A new arena with one reference, for the document (none for a free-standing tree).
  static TXMLArena* Create(TXMLDocument* document);
  TXMLArena(const TXMLArena&) = delete;
  TXMLArena& operator=(const TXMLArena&) = delete;

  void AddRef() noexcept { ++FReferences; }
  // Frees the arena with its last reference.
  void Release() noexcept;
  // Whether anything but its owner holds it.
  bool Shared() const noexcept { return FReferences > 1; }
  TXMLDocument* Document() const noexcept { return FDocument; }
  void SetDocument(TXMLDocument* document) noexcept { FDocument = document; }

  // For tests: the blocks the arena holds, and their bytes (the file's buffer included).
  std::size_t Blocks() const noexcept;
  std::size_t HeldBytes() const noexcept;

  // Empties the arena for a new tree, keeping its blocks; only while it is not shared.
  void Reset() noexcept;
  // Makes room for a tree read from a file of the given size, in as few blocks as it needs.
  void Expect(std::size_t fileSize);

  // A new element of this arena; carved from the chunk in use without a call.
  TXMLItem* NewNode() {
    if (!FFreeNodes) {
      if (char* memory = CarveFromChunk(FNodeChunks, FNodeUsed, FNodeChunk, NodeSize)) {
        return MadeNode(memory);
      }
    }
    return NewNodeElsewhere();
  }
  // Gives back the memory of an element of this arena (or of one it adopted), destroyed already.
  void FreeNode(TXMLItem* node) noexcept;

  // Bytes for a text, a name or a line, and their giving back. Views into the file and into the
  // reader's copies are never given back: FreeBytes passes over them.
  char* AllocateBytes(std::size_t size) {
    if (size != 0 && size <= MaxClassSize) {
      const std::size_t klass = ClassOf(size);
      if (!FFreeBytes[klass]) {
        char* piece = CarveFromChunk(FByteChunks, FByteUsed, FByteChunk, std::size_t{1} << klass);
        if (piece) return piece;
      }
    }
    return AllocateBytesElsewhere(size);
  }
  void FreeBytes(const char* data, std::size_t size) noexcept;
  // A copy of the text in the arena (none for an empty text).
  const char* Copy(std::string_view text);
  // Bytes the reader keeps for the life of the tree (tokens of a stream), never given back.
  char* AllocateKept(std::size_t size);

  // A block of attribute lines of at least the given capacity, and its giving back.
  TXMLAttributes::TBlock* AllocateBlock(std::uint32_t capacity) {
    const std::size_t size =
        sizeof(TXMLAttributes::TBlock) + capacity * sizeof(TXMLAttributes::TLine);
    // The class of the block holds more lines than asked for when its size is not a power of two.
    const std::size_t room = size > MaxClassSize ? size : std::size_t{1} << ClassOf(size);
    auto* block = reinterpret_cast<TXMLAttributes::TBlock*>(AllocateBytes(size));
    block->Count = 0;
    block->Capacity = static_cast<std::uint32_t>((room - sizeof(TXMLAttributes::TBlock)) /
                                                 sizeof(TXMLAttributes::TLine));
    return block;
  }
  void FreeBlock(TXMLAttributes::TBlock* block) noexcept;

  // The buffer the file is read into, of at least capacity bytes of which the first keep are
  // kept, followed by zero bytes that scans may read: the file is keep bytes long from then on.
  char* FileBuffer(std::size_t capacity, std::size_t keep);
  char* FileData() const { return FFile.get(); }
  // The bytes of the file in the buffer: those read, or their UTF-8 form for a file in Latin-1.
  std::size_t FileSize() const { return FFileSize; }
  // How many bytes may be read from p on when p points into the file buffer (its slack
  // included); 0 for any other p.
  std::size_t ReadableInFile(const char* p) const {
    const char* begin = FFile.get();
    if (!begin || p < begin || p >= begin + FFileCapacity) return 0;
    return static_cast<std::size_t>(begin + FFileCapacity + FileSlack - p);
  }
  static constexpr std::size_t FileSlack = 64;
  // The size of an element, and of the largest piece of bytes carved from a chunk.
  static constexpr std::size_t NodeSize = sizeof(TXMLItem);
  static constexpr std::size_t MaxClassSize = std::size_t{1} << 16;

  // The tag names: an element holds the number of its name. The empty name and the format's two
  // tags have the same numbers in every arena (XMLVocabulary.h).
  static constexpr std::uint32_t NoTag = 0xFFFFFFFF;
  // The number of the name, given it when it is new. The names asked for last are at hand, a few
  // of them, in a table by their size and end bytes: siblings and cousins mostly share a few.
  std::uint32_t TagId(std::string_view name) {
    if (name == vocabulary::KeyTag) return vocabulary::KeyTagId;
    if (name == vocabulary::SlotTag) return vocabulary::SlotTagId;
    if (name.empty()) return vocabulary::EmptyTagId;
    std::uint32_t& recent = FRecentTags[RecentSlot(name)];
    const std::string_view held = FTags[recent];
    if (held.size() == name.size() &&
        (name.size() <= 16 ? SameBytes(held.data(), name) : held == name)) {
      return recent;
    }
    return recent = LookUpTagId(name);
  }
  std::uint32_t FindTagId(std::string_view name) const;
  std::string_view TagName(std::uint32_t id) const {
    return id < FTags.size() ? FTags[id] : std::string_view();
  }

  // Keeps the other arena alive as long as this one: elements of it now belong to this tree.
  void Adopt(TXMLArena* other);
  // An element from the heap (made with new) that now belongs to a tree of this arena: freed with
  // the arena unless it is destroyed before.
  void AdoptHeapNode(TXMLItem* node) { FHeapNodes.push_back(node); }
  void ForgetHeapNode(TXMLItem* node) noexcept;

  // The index's side of every change of a tree (XMLIndex.cpp). A child linked in, or about to be
  // taken out, of its parent; a child whose tag or "n" attribute is about to change, and has
  // changed; every child of a parent about to be destroyed or moved to another arena, or
  // reordered.
  void KeyLinked(TXMLItem* child) noexcept;
  void KeyUnlinking(TXMLItem* child) noexcept;
  void ForgetChildren(TXMLItem* parent) noexcept;
  // A child whose "n" value has changed from before is moved to its new key; a child whose tag
  // changed: the lists by tag of its parent follow.
  void NameChanged(TXMLItem* child, std::string_view before) noexcept;
  // A child whose "n" value is the same text in other bytes: the entry it is first of follows.
  void NameMoved(TXMLItem* child) noexcept;
  void TagChanged(const TXMLItem* parent, std::uint32_t before, std::uint32_t after) noexcept;
  // The first child of the parent with the tag and a name AnsiSameText finds equal to the value.
  TXMLItem* FindKey(const TXMLItem* parent, std::uint32_t tag, std::string_view value);
  // The same for the tag "k" when the index holds it, without a look at the parent's element; none
  // when it does not (the parent's children are not taken in, or no child has the name): the
  // caller then asks the parent. The index holds exactly the children of the parents it has taken
  // in, and those a lookup by the parent would find, so what it finds is what the parent gives.
  TXMLItem* FindIndexedKey(const TXMLItem* parent, std::string_view value);
  // The key's children, or the text of one of them, have changed: an entry that holds the
  // text of its first slot forgets it.
  void SlotsChanged(TXMLItem* key) noexcept;

  // The index of keys by parent, tag and folded name of their "n" attribute (XMLIndex.cpp).
  // The key is held in the entry (the parent, the tag, and the first child's name, a view of its
  // bytes), so that a lookup compares it without reading the child, and so is the text of the
  // child's first "v" child once a read has asked for it: a path is followed, and its first slot
  // read, with a look at one line of the table for each level.
  struct alignas(64) TKeyEntry {
    std::uint32_t Hash = 0;  // 0: free; the low bits are the marks below, the rest the hash
    std::uint32_t Tag = 0;
    TXMLItem* First = nullptr;  // the first child in child order with this key
    const TXMLItem* Parent = nullptr;
    const char* Name = nullptr;
    std::uint32_t NameSize = 0;
    std::uint32_t SlotSize = 0;
    const char* Slot = nullptr;  // with SlotKnown: the text of First's first "v" child, if any
    // A name of up to this many bytes is held in the entry too: the usual name is compared with
    // the entry alone.
    static constexpr std::size_t Held = 16;
    char HeldName[Held] = {};

    static constexpr std::uint32_t MoreBit = 1;       // children after First may have the key
    static constexpr std::uint32_t UsedBit = 2;       // the entry is in use
    static constexpr std::uint32_t SlotKnownBit = 4;  // Slot and SlotSize hold First's slot
    static constexpr std::uint32_t Marks = 7;
    void SetFirst(TXMLItem* first);
    bool Holds(std::string_view value) const {
      return value.size() == NameSize && NameSize <= Held && SameBytes(HeldName, value);
    }
  };
  static_assert(sizeof(TKeyEntry) == 64);
  // FindIndexedKey with the entry that answered, for a read of the key's first slot.
  TKeyEntry* FindIndexedEntry(const TXMLItem* parent, std::string_view value);
  // The same with the value's FoldedKeyedHash, computed by the caller.
  TKeyEntry* FindIndexedEntry(const TXMLItem* parent, std::string_view value,
                              std::uint64_t foldedHash);
  // The text of the first "v" child of the entry's key (empty when it has none), kept in the
  // entry from then on, until the key's children or that child's text change (SlotsChanged).
  static std::string_view FirstSlotText(TKeyEntry& entry);
  struct TKeyIndex {
    std::vector<TKeyEntry> Table;  // a power of two, at most half in use
    std::size_t Used = 0;
    int CodePage = 0;
  };
  // Index helpers (XMLIndex.cpp).
  static bool HasKey(const TXMLItem* child, const TXMLItem* parent, std::uint32_t tag,
                     std::string_view value);
  TKeyEntry* FindEntry(std::uint32_t hash, const TXMLItem* parent, std::uint32_t tag,
                       std::string_view value, const TXMLItem* child);
  void EraseEntry(TKeyEntry* entry) noexcept;
  void GrowKeys();
  void PlaceKey(TXMLItem* child, bool appending);
  void IndexParent(TXMLItem* parent);
  void InsertKey(TXMLItem* child) noexcept;
  void RemoveKey(TXMLItem* child, std::uint32_t tag, std::string_view value) noexcept;
  void ForgetKeys() noexcept;
  TKeyIndex Keys;
  // The children of one tag of a parent with many children, in child order; the children
  // appended since are taken in by the next lookup.
  struct TTagList {
    std::uint32_t Tag = NoTag;
    std::vector<TXMLItem*> Items;
    TXMLItem* Covered = nullptr;  // the last child looked at
  };
  std::unordered_map<const TXMLItem*, TTagList> TagLists;
  // The list of the parent's children of the tag, brought up to date.
  TTagList& TagList(const TXMLItem* parent, std::uint32_t tag);
  // The child last reached by index: Child(i) walks from it.
  struct TCursor {
    const TXMLItem* Parent = nullptr;
    std::uint32_t Index = 0;
    TXMLItem* Item = nullptr;
  };
  TCursor Cursor;
  // The code page of the last save-time ordering, or of the reading of the whole tree, which
  // marks what it finds out of order: names compare by it.
  int OrderCodePage = 0;
  // The notes of the elements that have any (XMLItem.cpp), by element; their bytes are the
  // arena's (views into the file, or pieces of AllocateBytes).
  struct TNotes {
    std::vector<TXMLNote> Before;
    std::vector<TXMLNote> End;
    std::vector<TXMLNote> After;
    std::vector<TXMLNote>& At(TXMLNotePlace place) {
      return place == TXMLNotePlace::Before ? Before : place == TXMLNotePlace::End ? End : After;
    }
  };
  std::unordered_map<const TXMLItem*, TNotes> Notes;

 private:
  explicit TXMLArena(TXMLDocument* document);
  ~TXMLArena();

  struct TChunk {
    std::unique_ptr<char[]> Memory;
    std::size_t Size = 0;
  };
  // Carves size bytes from the chunk in use of a list when it has room; none otherwise.
  static char* CarveFromChunk(std::vector<TChunk>& chunks, std::size_t& used, std::size_t chunk,
                              std::size_t size) {
    if (chunk >= chunks.size() || used + size > chunks[chunk].Size) return nullptr;
    char* piece = chunks[chunk].Memory.get() + used;
    used += size;
    ARBEL_ARENA_UNPOISON(piece, size);
    return piece;
  }
  TXMLItem* MadeNode(void* memory) {
    auto* node = new (memory) TXMLItem(TXMLItem::TInArena{});
    node->FArena = this;
    return node;
  }
  TXMLItem* NewNodeElsewhere();
  char* AllocateBytesElsewhere(std::size_t size);
  // Carves size bytes (a multiple of 8) from the chunks of a list, adding one when needed.
  char* Carve(std::vector<TChunk>& chunks, std::size_t& used, std::size_t& chunk, std::size_t size,
              std::size_t minimum);
  bool IsView(const char* data) const noexcept;
  void FreeHeapNodes() noexcept;
  static std::size_t ClassOf(std::size_t size) {
    return static_cast<std::size_t>(std::bit_width(std::max<std::size_t>(size, 8) - 1));
  }

  std::size_t FReferences = 1;
  TXMLDocument* FDocument;

  std::vector<TChunk> FNodeChunks;
  std::size_t FNodeChunk = 0;  // the chunk nodes are carved from
  std::size_t FNodeUsed = 0;   // bytes used in it
  void* FFreeNodes = nullptr;

  std::vector<TChunk> FByteChunks;
  std::size_t FByteChunk = 0;
  std::size_t FByteUsed = 0;
  static constexpr std::size_t Classes = 17;  // 8 bytes to 64 KiB by powers of two
  void* FFreeBytes[Classes] = {};
  // The pieces above the largest class, each a block of its own.
  std::unordered_map<const char*, std::unique_ptr<char[]>> FLarge;

  std::vector<TChunk> FKeptChunks;
  std::size_t FKeptChunk = 0;
  std::size_t FKeptUsed = 0;

  std::unique_ptr<char[]> FFile;
  std::size_t FFileCapacity = 0;
  std::size_t FFileSize = 0;

  std::vector<std::string_view> FTags;
  TNameMap<std::uint32_t> FTagIds;
  static constexpr std::size_t RecentTags = 32;
  std::uint32_t FRecentTags[RecentTags] = {};
  static std::size_t RecentSlot(std::string_view name) {
    const std::size_t first = static_cast<unsigned char>(name.front());
    const std::size_t last = static_cast<unsigned char>(name.back());
    return (name.size() + first * 7 + last * 13) & (RecentTags - 1);
  }
  std::uint32_t LookUpTagId(std::string_view name);

  std::vector<TXMLArena*> FAdopted;
  std::vector<TXMLItem*> FHeapNodes;
};

}  // namespace arbel
