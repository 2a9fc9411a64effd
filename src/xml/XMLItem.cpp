// The tree operations of TXMLItem: making, attaching, detaching, destroying, ordering the
// children and handing the owning document down a subtree. Children are a list linked by next
// sibling, and by previous sibling in a ring (the first child's previous is the last), so that
// appending, taking out and walking either way cost a step. Every walk over a subtree uses an
// explicit worklist, so no operation recurses as deep as the tree.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLArena.h"
#include "xml/XMLConsts.h"
#include "xml/XMLDocument.h"

namespace arbel {

namespace {

[[noreturn]] void ListIndexError(std::int32_t index) {
  throw EListError(Format(SListIndexError, {index}));
}

// The element operator new has just made: its constructor marks it as coming from the heap.
thread_local void* NewFromHeap = nullptr;

}  // namespace

static_assert(sizeof(TXMLItem) <= 72, "an element is meant to stay this small");

void* TXMLItem::operator new(std::size_t size) {
  void* memory = ::operator new(size);
  NewFromHeap = memory;
  return memory;
}

void TXMLItem::operator delete(void* memory) noexcept { ::operator delete(memory); }

void TXMLItem::operator delete(TXMLItem* item, std::destroying_delete_t) noexcept {
  const bool heap = item->FFlags & fHeap;
  TXMLArena* arena = item->FArena;
  const bool owns = item->FFlags & fOwnsArenaRef;
  item->FFlags &= ~fOwnsArenaRef;
  item->~TXMLItem();
  if (heap) {
    if (arena) arena->ForgetHeapNode(item);
    ::operator delete(static_cast<void*>(item));
  } else {
    arena->FreeNode(item);
  }
  if (owns) arena->Release();
}

// The heap's mark goes to the element operator new has just made, which is the next one
// constructed there.
TXMLItem::TXMLItem() noexcept {
  if (NewFromHeap == this) {
    FFlags = fHeap;
    NewFromHeap = nullptr;
  }
}

TXMLItem::~TXMLItem() {
  DestroyChildren();
  ReleaseContent();
  if (FFlags & fOwnsArenaRef) FArena->Release();
}

TXMLArena& TXMLItem::Arena() {
  if (!FArena) {
    FArena = TXMLArena::Create(nullptr);
    FFlags |= fOwnsArenaRef;
  }
  return *FArena;
}

TXMLDocument* TXMLItem::Document() const { return FArena ? FArena->Document() : nullptr; }

static_assert(TXMLArena::EmptyTag == 0 && TXMLArena::KeyTag == 1 && TXMLArena::SlotTag == 2);

std::string_view TXMLItem::ArenaTagName() const { return FArena->TagName(FTagId); }

void TXMLItem::SetTagName(std::string_view name) {
  const std::uint32_t tag = Arena().TagId(name);
  if (tag == FTagId) return;
  if (FParent) FArena->KeyUnlinking(this);
  const std::uint32_t before = FTagId;
  FTagId = tag;
  if (!FParent) return;
  FArena->KeyLinked(this);
  FArena->TagChanged(FParent, before, tag);
  FParent->MarkOrder();
}

void TXMLItem::SetText(std::string_view text) {
  if (text.size() > 0xFFFFFFFFu) throw EOutOfMemory("Text too long");
  TXMLArena& arena = Arena();
  const char* copy = arena.Copy(text);
  arena.FreeBytes(FText, FTextSize);
  FText = copy;
  FTextSize = static_cast<std::uint32_t>(text.size());
  if (FParent && (FParent->FFlags & fSlotHeld)) FArena->SlotsChanged(FParent);
}

void TXMLItem::ChildIndexError(std::int32_t index) { ListIndexError(index); }

// Every change of an element's children marks it: the index then forgets the text of its first
// slot, should it hold it.
void TXMLItem::MarkOrder() {
  if (FFlags & fSlotHeld) FArena->SlotsChanged(this);
  FFlags |= fOrderMarked;
  for (TXMLItem* item = this; item && !(item->FFlags & fSubtreeMarked); item = item->FParent) {
    item->FFlags |= fSubtreeMarked;
  }
}

namespace {

constexpr std::string_view NameAttribute = "n";

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

namespace {

constexpr std::uint64_t HighBits = 0x8080808080808080u;

// Eight ASCII bytes with A to Z made lower case: a byte from 0x41 on, and below 0x5B, gets 0x20.
std::uint64_t LowerAscii8(std::uint64_t bytes) {
  const std::uint64_t fromA = bytes + 0x3F3F3F3F3F3F3F3Fu;
  const std::uint64_t pastZ = bytes + 0x2525252525252525u;
  return bytes | ((fromA & ~pastZ & HighBits) >> 2);
}

std::uint64_t BigEndian8(const char* p) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, 8);
  return __builtin_bswap64(bytes);
}

}  // namespace

// AnsiCompareStr compares the folded characters in turn, then the lengths, then the case at the
// first difference (the lower case letter first). While both names are ASCII a byte is a
// character, so they are compared byte by byte in one pass, eight at a time while both have as
// many (read as big-endian numbers, so that the first difference decides); a byte above ASCII
// met before the names differ hands them to AnsiCompareStr.
int CompareKeyNames(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t x = BigEndian8(a.data() + i);
    const std::uint64_t y = BigEndian8(b.data() + i);
    if ((x | y) & HighBits) break;
    const std::uint64_t lx = LowerAscii8(x);
    const std::uint64_t ly = LowerAscii8(y);
    if (lx != ly) return lx < ly ? -1 : 1;
  }
  for (; i < n; ++i) {
    if ((a[i] | b[i]) & 0x80) return AnsiCompareStr(a, b);
    const char la = AsciiLower(a[i]);
    const char lb = AsciiLower(b[i]);
    if (la != lb) return la < lb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const auto difference = std::mismatch(a.begin(), a.end(), b.begin());
  if (difference.first == a.end()) return 0;
  return *difference.first > *difference.second ? -1 : 1;
}

// A key's usual line, its only one, is looked at before the list is searched.
std::string_view TXMLItem::KeyName() const {
  if (const TXMLAttributes::TBlock* block = FAttributes.Block(); block && block->Count) {
    const TXMLAttributes::TLine& first = block->Lines()[0];
    if (first.Equals == 1 && (first.Data[0] | 0x20) == NameAttribute[0]) {
      return {first.Data + 2, first.Size - 2};
    }
  }
  return FAttributes.Value(NameAttribute);
}

// A slot keeps the order after a slot, a key after a slot or after a key whose name comes no
// later, any other element after anything.
void TXMLItem::MarkOrderOfLastChild() {
  if ((FFlags & fOrderMarked) || !FFirstChild) return;
  const TXMLItem* child = FFirstChild->FPrevSibling;
  if (child == FFirstChild) return;
  const TXMLItem* before = child->FPrevSibling;
  bool kept = true;
  if (child->FTagId == TXMLArena::SlotTag) {
    kept = before->FTagId == TXMLArena::SlotTag;
  } else if (child->FTagId == TXMLArena::KeyTag && before->FTagId != TXMLArena::SlotTag) {
    kept = before->FTagId == TXMLArena::KeyTag &&
           CompareKeyNames(before->KeyName(), child->KeyName()) <= 0;
  }
  if (!kept) MarkOrder();
}

void TXMLItem::Link(TXMLItem* child, TXMLItem* next) noexcept {
  child->FParent = this;
  if (!FFirstChild) {
    FFirstChild = child;
    child->FPrevSibling = child;
    child->FNextSibling = nullptr;
  } else if (!next) {
    TXMLItem* last = FFirstChild->FPrevSibling;
    last->FNextSibling = child;
    child->FPrevSibling = last;
    child->FNextSibling = nullptr;
    FFirstChild->FPrevSibling = child;
  } else {
    child->FNextSibling = next;
    child->FPrevSibling = next->FPrevSibling;
    if (next == FFirstChild) {
      FFirstChild = child;
    } else {
      next->FPrevSibling->FNextSibling = child;
    }
    next->FPrevSibling = child;
    // A list by tag takes in children appended since, not children linked in before others.
    if (FArena && !FArena->TagLists.empty()) FArena->TagLists.erase(this);
  }
  ++FChildCount;
  if (FArena) FArena->Cursor = {};
}

void TXMLItem::Unlink(TXMLItem* child) noexcept {
  TXMLItem* next = child->FNextSibling;
  TXMLItem* prev = child->FPrevSibling;
  if (child == FFirstChild) {
    FFirstChild = next;
    if (next) next->FPrevSibling = prev;
  } else {
    prev->FNextSibling = next;
    if (next) {
      next->FPrevSibling = prev;
    } else {
      FFirstChild->FPrevSibling = prev;
    }
  }
  child->FParent = nullptr;
  child->FNextSibling = nullptr;
  child->FPrevSibling = nullptr;
  --FChildCount;
  if (FArena) {
    FArena->Cursor = {};
    if (!FArena->TagLists.empty()) FArena->TagLists.erase(this);
  }
}

TXMLItem* TXMLItem::Child(std::int32_t index) const {
  if (index < 0 || index >= ChildCount()) ChildIndexError(index);
  const auto target = static_cast<std::uint32_t>(index);
  TXMLItem* item;
  std::uint32_t at;
  // From the first child, the last one, or the cursor, whichever is nearest.
  if (target <= FChildCount - 1 - target) {
    item = FFirstChild;
    at = 0;
  } else {
    item = FFirstChild->FPrevSibling;
    at = FChildCount - 1;
  }
  if (FArena) {
    const TXMLArena::TCursor& cursor = FArena->Cursor;
    const auto distance = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; };
    if (cursor.Parent == this && distance(cursor.Index, target) < distance(at, target)) {
      item = cursor.Item;
      at = cursor.Index;
    }
  }
  for (; at < target; ++at) item = item->FNextSibling;
  for (; at > target; --at) item = item->FPrevSibling;
  if (FArena) FArena->Cursor = {this, target, item};
  return item;
}

std::int32_t TXMLItem::IndexOfChild(const TXMLItem* item) const {
  if (!item || item->FParent != this) return -1;
  if (FArena && FArena->Cursor.Parent == this && FArena->Cursor.Item == item) {
    return static_cast<std::int32_t>(FArena->Cursor.Index);
  }
  std::uint32_t index = 0;
  for (TXMLItem* child = FFirstChild; child; child = child->FNextSibling, ++index) {
    if (child == item) {
      if (FArena) FArena->Cursor = {this, index, child};
      return static_cast<std::int32_t>(index);
    }
  }
  return -1;
}

TXMLItem* TXMLItem::AddChild() {
  TXMLItem* child = Arena().NewNode();
  Link(child, nullptr);
  FArena->KeyLinked(child);
  MarkOrder();
  return child;
}

// The elements of the subtree become the arena's: their tag numbers are the arena's own, their
// memory stays where it is (the arena keeps the arenas it came from alive), and elements from the
// heap are freed with the arena unless destroyed before.
void TXMLItem::MoveToArena(TXMLItem* root, TXMLArena& arena) {
  std::vector<TXMLItem*> work{root};
  while (!work.empty()) {
    TXMLItem* item = work.back();
    work.pop_back();
    TXMLArena* from = item->FArena;
    if (from && (item->FFlags & fIndexed)) from->ForgetChildren(item);
    if (from && !from->TagLists.empty()) from->TagLists.erase(item);
    if (from) from->Cursor = {};
    const std::string_view tag = item->TagName();
    if (from) arena.Adopt(from);
    item->FTagId = arena.TagId(tag);
    if ((item->FFlags & fHeap) && item != root) {
      if (from) from->ForgetHeapNode(item);
      arena.AdoptHeapNode(item);
    }
    if (from && from != &arena && (item->FFlags & fHasNotes)) {
      const auto notes = from->Notes.find(item);
      if (notes != from->Notes.end()) {
        arena.Notes[item] = std::move(notes->second);
        from->Notes.erase(notes);
      }
    }
    item->FArena = &arena;
    // Its order was checked in another arena, perhaps by another code page.
    item->FFlags |= fOrderMarked | fSubtreeMarked;
    for (TXMLItem* child = item->FFirstChild; child; child = child->FNextSibling) {
      work.push_back(child);
    }
  }
}

// An element's document is its arena's: the subtree moves to the document's arena. Without a
// document the elements stay where they are.
void TXMLItem::SetDocument(TXMLDocument* document) {
  if (!document || Document() == document) return;
  TXMLArena* previous = FArena;
  const bool ownedReference = FFlags & fOwnsArenaRef;
  FFlags &= ~fOwnsArenaRef;
  MoveToArena(this, document->Arena());
  if (ownedReference) {
    FArena->AddRef();
    FFlags |= fOwnsArenaRef;
    previous->Release();
  }
}

void TXMLItem::InsertChild(std::unique_ptr<TXMLItem> item, std::int32_t newIndex) {
  if (!item) return;
  // Attaching an element below itself would make it own itself.
  for (const TXMLItem* up = this; up; up = up->FParent) {
    ARBEL_ASSERT(up != item.get(), "XMLDocument");
  }
  TXMLItem* raw = item.release();
  TXMLArena& arena = Arena();
  TXMLArena* previous = raw->FArena;
  const bool ownedReference = raw->FFlags & fOwnsArenaRef;
  raw->FFlags &= ~fOwnsArenaRef;
  if (previous != &arena) MoveToArena(raw, arena);
  if (raw->FFlags & fHeap) arena.AdoptHeapNode(raw);
  if (ownedReference) previous->Release();
  Link(raw, nullptr);
  arena.KeyLinked(raw);
  MarkOrder();
  if (newIndex < 0 || newIndex >= ChildCount()) ListIndexError(newIndex);
  if (newIndex == ChildCount() - 1) return;
  TXMLItem* next = Child(newIndex);
  arena.KeyUnlinking(raw);
  Unlink(raw);
  Link(raw, next);
  arena.KeyLinked(raw);
}

std::unique_ptr<TXMLItem> TXMLItem::DeleteChild(std::int32_t index, bool Destroy) {
  TXMLItem* child = Child(index);
  if (Destroy) KeepNotesOfDeleted(child);
  FArena->KeyUnlinking(child);
  Unlink(child);
  MarkOrder();
  if (Destroy) {
    TXMLItem::Destroy(child);
    return nullptr;
  }
  // The detached element keeps its arena, and with it its document, alive.
  if (child->FFlags & fHeap) FArena->ForgetHeapNode(child);
  child->FFlags |= fOwnsArenaRef;
  FArena->AddRef();
  return std::unique_ptr<TXMLItem>(child);
}

void TXMLItem::Destroy(TXMLItem* item) noexcept {
  // The arena reference a detached root holds goes with it; a child holds none.
  delete item;
}

// The walk needs no memory of its own, so destroying a tree works when memory has run out and
// needs no stack however deep the tree: it goes down to a leaf, frees it, and goes on with the
// leaf's next sibling, or with its parent once the parent's last child is freed.
void TXMLItem::DestroyChildren() noexcept {
  if (!FFirstChild) return;
  TXMLArena* arena = FArena;
  auto forget = [arena](TXMLItem* parent) {
    if (parent->FFlags & fIndexed) arena->ForgetChildren(parent);
    if (!arena->TagLists.empty()) arena->TagLists.erase(parent);
  };
  forget(this);
  arena->Cursor = {};
  TXMLItem* item = FFirstChild;
  FFirstChild = nullptr;
  FChildCount = 0;
  while (item != this) {
    if (item->FFirstChild) {
      forget(item);
      item = item->FFirstChild;
      continue;
    }
    TXMLItem* next = item->FNextSibling;
    TXMLItem* parent = item->FParent;
    item->FParent = item->FNextSibling = item->FPrevSibling = nullptr;
    delete item;
    if (next) {
      item = next;
    } else {
      // Its parent's children are all freed.
      parent->FFirstChild = nullptr;
      parent->FChildCount = 0;
      item = parent;
    }
  }
}

std::span<const TXMLNote> TXMLItem::Notes(TXMLNotePlace place) const {
  if (!(FFlags & fHasNotes)) return {};
  const auto found = FArena->Notes.find(this);
  if (found == FArena->Notes.end()) return {};
  return found->second.At(place);
}

void TXMLItem::AddNote(TXMLNotePlace place, TXMLNoteKind kind, std::string_view bytes) {
  TXMLArena& arena = Arena();
  const char* copy = arena.Copy(bytes);
  try {
    arena.Notes[this].At(place).push_back({kind, std::string_view(copy, bytes.size())});
  } catch (...) {
    arena.FreeBytes(copy, bytes.size());
    throw;
  }
  FFlags |= fHasNotes;
}

void TXMLItem::ClearNotes() noexcept {
  if (!(FFlags & fHasNotes)) return;
  FFlags &= ~fHasNotes;
  const auto found = FArena->Notes.find(this);
  if (found == FArena->Notes.end()) return;
  for (const auto* notes : {&found->second.Before, &found->second.End, &found->second.After}) {
    for (const TXMLNote& note : *notes) FArena->FreeBytes(note.Bytes.data(), note.Bytes.size());
  }
  FArena->Notes.erase(found);
}

// The notes before the child stood between its previous sibling and its next one, and stay there
// when it goes. When the child was the first, the texts among them, and those before the next
// child, now follow this element's own text with nothing between (as reading the written file
// would find them), and join it.
void TXMLItem::KeepNotesOfDeleted(TXMLItem* child) {
  const bool first = child == FFirstChild;
  TXMLItem* heir = child->FNextSibling ? child->FNextSibling : this;
  const TXMLNotePlace place = heir == this ? TXMLNotePlace::End : TXMLNotePlace::Before;
  std::vector<TXMLNote> moved;
  if (child->FFlags & fHasNotes) {
    const auto found = FArena->Notes.find(child);
    if (found != FArena->Notes.end()) moved = std::move(found->second.Before);
  }
  if (moved.empty() && !(first && (heir->FFlags & fHasNotes))) return;
  std::vector<TXMLNote>& target = FArena->Notes[heir].At(place);
  heir->FFlags |= fHasNotes;
  target.insert(target.begin(), moved.begin(), moved.end());
  if (!first) return;
  AnsiString text(Text());
  const auto isText = [](const TXMLNote& note) { return note.Kind == TXMLNoteKind::Text; };
  for (const TXMLNote& note : target) {
    if (!isText(note)) continue;
    if (!text.empty()) text += "\r\n";
    text += note.Bytes;
  }
  if (std::none_of(target.begin(), target.end(), isText)) return;
  SetText(text);
  std::erase_if(target, isText);
}

void TXMLItem::ReleaseContent() noexcept {
  ClearNotes();
  FAttributes.FreeLines();
  if (FArena) FArena->FreeBytes(FText, FTextSize);
  FText = nullptr;
  FTextSize = 0;
  FTagId = TXMLArena::EmptyTag;
}

// The root of a tree that nothing else shares empties its arena at once; any other element
// destroys its children one by one.
void TXMLItem::Clear() {
  const bool wholeArena =
      FArena && !FParent && !FArena->Shared() &&
      ((FFlags & fOwnsArenaRef) || (FArena->Document() && FArena->Document()->Root() == this));
  if (FParent) FArena->KeyUnlinking(this);
  if (FParent) FArena->TagChanged(FParent, FTagId, TXMLArena::EmptyTag);
  if (wholeArena) {
    FAttributes.SetBlock(nullptr);
    FText = nullptr;
    FTextSize = 0;
    FTagId = TXMLArena::EmptyTag;
    FFirstChild = nullptr;
    FChildCount = 0;
    FFlags &= ~(fIndexed | fOrderMarked | fSubtreeMarked | fHasNotes);
    FArena->Reset();
  } else {
    DestroyChildren();
    ReleaseContent();
  }
  if (FParent) {
    FArena->KeyLinked(this);
    FParent->MarkOrder();
  }
}

std::int32_t TXMLItem::DeleteChildren(const std::function<bool(const TXMLItem&)>& predicate) {
  // The predicate is asked about every child before anything changes, so a predicate that throws
  // leaves the children as they were.
  std::vector<TXMLItem*> doomed;
  for (TXMLItem* child = FFirstChild; child; child = child->FNextSibling) {
    if (predicate(*child)) doomed.push_back(child);
  }
  if (doomed.empty()) return 0;
  for (TXMLItem* child : doomed) {
    KeepNotesOfDeleted(child);
    FArena->KeyUnlinking(child);
    Unlink(child);
    Destroy(child);
  }
  if (!FArena->TagLists.empty()) FArena->TagLists.erase(this);
  MarkOrder();
  return static_cast<std::int32_t>(doomed.size());
}

void TXMLItem::Relink(const std::vector<TXMLItem*>& children) noexcept {
  if (FFlags & fIndexed) FArena->ForgetChildren(this);
  if (!FArena->TagLists.empty()) FArena->TagLists.erase(this);
  FFirstChild = nullptr;
  FChildCount = 0;
  for (TXMLItem* child : children) Link(child, nullptr);
  MarkOrder();
}

// Each element's children are sorted through a list of their indexes, so a comparison that throws
// leaves the children as they were, and a comparison that is not a strict weak order still only
// permutes them: stable_sort stays within its range as long as the same two elements get the same
// answer (unlike sort, whose unguarded partition can run off the range).
void TXMLItem::SortChildren(const TCompare& compare, bool recursive) {
  auto sortOwn = [&compare](TXMLItem& item) {
    if (item.FChildCount < 2) return;
    std::vector<TXMLItem*> children;
    children.reserve(item.FChildCount);
    for (TXMLItem* child = item.FFirstChild; child; child = child->FNextSibling) {
      children.push_back(child);
    }
    std::stable_sort(children.begin(), children.end(),
                     [&](TXMLItem* a, TXMLItem* b) { return compare(*a, *b) < 0; });
    item.Relink(children);
  };
  if (!recursive) {
    sortOwn(*this);
    return;
  }
  // Sorting one element's children changes no other element's children, so the order in which
  // the elements are visited does not matter.
  std::vector<TXMLItem*> work{this};
  while (!work.empty()) {
    TXMLItem* item = work.back();
    work.pop_back();
    sortOwn(*item);
    for (TXMLItem* child = item->FFirstChild; child; child = child->FNextSibling) {
      if (child->FFirstChild) work.push_back(child);
    }
  }
}

void TXMLItem::ReorderChildren(const std::vector<std::int32_t>& order) {
  const std::size_t count = FChildCount;
  if (order.size() != count) ListIndexError(static_cast<std::int32_t>(order.size()));
  std::vector<bool> seen(count, false);
  for (std::int32_t index : order) {
    if (index < 0 || static_cast<std::size_t>(index) >= count ||
        seen[static_cast<std::size_t>(index)]) {
      ListIndexError(index);
    }
    seen[static_cast<std::size_t>(index)] = true;
  }
  std::vector<TXMLItem*> children;
  children.reserve(count);
  for (TXMLItem* child = FFirstChild; child; child = child->FNextSibling) {
    children.push_back(child);
  }
  std::vector<TXMLItem*> reordered;
  reordered.reserve(count);
  for (std::int32_t index : order) reordered.push_back(children[static_cast<std::size_t>(index)]);
  if (count > 0) Relink(reordered);
}

void TXMLItem::ReorderChildren(const std::vector<TXMLItem*>& order) {
  if (order.size() != FChildCount) ListIndexError(static_cast<std::int32_t>(order.size()));
  if (!order.empty()) Relink(order);
}

}  // namespace arbel
