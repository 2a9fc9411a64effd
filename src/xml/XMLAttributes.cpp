// The attribute list of an element (TXMLAttributes): ordered name=value lines, looked up without
// regard to case, kept in the element's arena (or on the heap for a list of its own), with the
// document's index and save-time order told of every change of an element's "n" value.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLArena.h"
#include "xml/XMLConsts.h"
#include "xml/XMLDocument.h"
#include "xml/XMLVocabulary.h"

namespace arbel {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

[[noreturn]] void ListIndexError(std::int32_t index) {
  throw EListError(Format(SListIndexError, {index}));
}

using vocabulary::NameAttribute;

}  // namespace

// An element's list is its element's field: the element is found from the list's address.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
TXMLItem* TXMLAttributes::Owner() const {
  constexpr std::size_t offset = offsetof(TXMLItem, FAttributes);
  return reinterpret_cast<TXMLItem*>(reinterpret_cast<char*>(const_cast<TXMLAttributes*>(this)) -
                                     offset);
}
#pragma GCC diagnostic pop

// Keeps the document's index and the save-time order exact across one change of an element's
// lines: the "n" value before the change is kept, and the element moves to its new key when the
// value after the change differs.
class TXMLAttributes::TNameWatch {
 public:
  explicit TNameWatch(TXMLAttributes& list) : FList(list) {
    if (!list.Member()) return;
    FOwner = list.Owner();
    if (!FOwner->Parent()) {
      FOwner = nullptr;
      return;
    }
    const std::string_view before = list.Value(NameAttribute);
    FBefore.assign(before);
    FBeforeData = before.data();
  }
  ~TNameWatch() {
    if (!FOwner) return;
    const std::string_view after = FList.Value(NameAttribute);
    if (after != FBefore) {
      FOwner->FArena->NameChanged(FOwner, FBefore);
    } else if (after.data() != FBeforeData) {
      FOwner->FArena->NameMoved(FOwner);
    }
  }
  TNameWatch(const TNameWatch&) = delete;
  TNameWatch& operator=(const TNameWatch&) = delete;

 private:
  TXMLAttributes& FList;
  TXMLItem* FOwner = nullptr;  // set while the element has a parent
  AnsiString FBefore;
  const char* FBeforeData = nullptr;
};

namespace {

// Where a list keeps its bytes: the element's arena, or the heap for a free-standing list.
struct TLineStore {
  TXMLArena* Arena;

  char* Bytes(std::size_t size) const {
    if (Arena) return Arena->AllocateBytes(size);
    return size ? static_cast<char*>(::operator new(size)) : nullptr;
  }
  void FreeBytes(const char* data, std::size_t size) const noexcept {
    if (Arena) {
      Arena->FreeBytes(data, size);
    } else if (data) {
      ::operator delete(const_cast<char*>(data));
    }
  }
  TXMLAttributes::TBlock* Block(std::uint32_t capacity) const {
    if (Arena) return Arena->AllocateBlock(capacity);
    auto* block = static_cast<TXMLAttributes::TBlock*>(
        ::operator new(sizeof(TXMLAttributes::TBlock) + capacity * sizeof(TXMLAttributes::TLine)));
    block->Count = 0;
    block->Capacity = capacity;
    return block;
  }
  void FreeBlock(TXMLAttributes::TBlock* block) const noexcept {
    if (Arena) {
      Arena->FreeBlock(block);
    } else {
      ::operator delete(block);
    }
  }
};

}  // namespace

// A constructor that raises runs no destructor: what the copy holds so far is freed here.
TXMLAttributes::TXMLAttributes(const TXMLAttributes& other) {
  try {
    for (std::size_t i = 0; i < other.Size(); ++i) ReplaceLine(i, other.At(i).Text());
  } catch (...) {
    FreeLines();
    throw;
  }
}

TXMLAttributes::~TXMLAttributes() {
  // An element frees its list with its other contents.
  if (!Member()) FreeLines();
}

TXMLAttributes& TXMLAttributes::operator=(const TXMLAttributes& other) {
  if (this != &other) {
    // Copied before this list's lines are freed, so that a copy that finds no memory leaves
    // this list as it was.
    const TXMLAttributes copy(other);  // NOLINT(performance-unnecessary-copy-initialization)
    TNameWatch watch(*this);
    FreeLines();
    for (std::size_t i = 0; i < copy.Size(); ++i) ReplaceLine(i, copy.At(i).Text());
  }
  return *this;
}

bool operator==(const TXMLAttributes& a, const TXMLAttributes& b) {
  if (a.Size() != b.Size()) return false;
  for (std::size_t i = 0; i < a.Size(); ++i) {
    if (a.At(i).Text() != b.At(i).Text()) return false;
  }
  return true;
}

namespace {

TLineStore StoreFor(TXMLItem* owner) { return {owner ? &owner->Arena() : nullptr}; }

}  // namespace

void TXMLAttributes::ReplaceLine(std::size_t index, std::string_view text) {
  if (text.size() > 0xFFFFFFF0u) throw EOutOfMemory("Attribute line too long");
  const TLineStore store = StoreFor(Member() ? Owner() : nullptr);
  TBlock* block = Block();
  const std::size_t count = block ? block->Count : 0;
  if (index == count && (!block || block->Count == block->Capacity)) {
    TBlock* grown = store.Block(static_cast<std::uint32_t>(std::max<std::size_t>(count * 2, 1)));
    if (block) {
      std::memcpy(grown->Lines(), block->Lines(), count * sizeof(TLine));
      grown->Count = block->Count;
      store.FreeBlock(block);
    }
    SetBlock(grown);
    block = grown;
  }
  char* data = store.Bytes(text.size());
  if (!text.empty()) std::memcpy(data, text.data(), text.size());
  const std::size_t equals = text.find('=');
  const TLine line{
      data, static_cast<std::uint32_t>(text.size()),
      equals == std::string_view::npos ? NoEquals : static_cast<std::uint32_t>(equals)};
  if (index == block->Count) {
    block->Lines()[block->Count++] = line;
  } else {
    TLine& old = block->Lines()[index];
    store.FreeBytes(old.Data, old.Size);
    old = line;
  }
}

void TXMLAttributes::AppendView(const char* data, std::size_t size, std::size_t equals) {
  TBlock* block = Block();
  if (!block || block->Count == block->Capacity) {
    TXMLArena& arena = Owner()->Arena();
    const std::size_t count = block ? block->Count : 0;
    TBlock* grown =
        arena.AllocateBlock(static_cast<std::uint32_t>(std::max<std::size_t>(count * 2, 1)));
    if (block) {
      std::memcpy(grown->Lines(), block->Lines(), count * sizeof(TLine));
      grown->Count = block->Count;
      arena.FreeBlock(block);
    }
    SetBlock(grown);
    block = grown;
  }
  block->Lines()[block->Count++] = {data, static_cast<std::uint32_t>(size),
                                    static_cast<std::uint32_t>(equals)};
}

void TXMLAttributes::EraseLine(std::size_t index) {
  TBlock* block = Block();
  const TLineStore store = StoreFor(Member() ? Owner() : nullptr);
  store.FreeBytes(block->Lines()[index].Data, block->Lines()[index].Size);
  std::memmove(block->Lines() + index, block->Lines() + index + 1,
               (block->Count - index - 1) * sizeof(TLine));
  if (--block->Count == 0) {
    store.FreeBlock(block);
    SetBlock(nullptr);
  }
}

void TXMLAttributes::FreeLines() noexcept {
  TBlock* block = Block();
  if (!block) return;
  const TLineStore store{Member() ? Owner()->FArena : nullptr};
  for (std::uint32_t i = 0; i < block->Count; ++i) {
    store.FreeBytes(block->Lines()[i].Data, block->Lines()[i].Size);
  }
  store.FreeBlock(block);
  SetBlock(nullptr);
}

void TXMLAttributes::Add(std::string_view line) {
  TNameWatch watch(*this);
  ReplaceLine(Size(), line);
}

void TXMLAttributes::Clear() {
  TNameWatch watch(*this);
  FreeLines();
}

std::string_view TXMLAttributes::Line(std::int32_t index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return At(static_cast<std::size_t>(index)).Text();
}

std::string_view TXMLAttributes::Name(std::int32_t index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  const TLine& line = At(static_cast<std::size_t>(index));
  return line.Equals == NoEquals ? std::string_view() : std::string_view(line.Data, line.Equals);
}

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// AnsiCompareText(a, b) == 0: ASCII names, which fold one byte to one byte whatever the code
// page, are compared here; others by the code page.
bool SameAttributeName(std::string_view a, std::string_view b) {
  bool ascii = true;
  if (a.size() == b.size()) {
    std::size_t i = 0;
    for (; i < a.size(); ++i) {
      const char x = a[i];
      const char y = b[i];
      if ((x | y) & 0x80) break;
      if (LowerAscii(x) != LowerAscii(y)) return false;
    }
    if (i == a.size()) return true;
    ascii = false;
  } else {
    for (const char c : a) ascii = ascii && !(c & 0x80);
    for (const char c : b) ascii = ascii && !(c & 0x80);
  }
  return !ascii && AnsiCompareText(a, b) == 0;
}

}  // namespace

std::int32_t TXMLAttributes::IndexOfName(std::string_view name) const {
  const TBlock* block = Block();
  if (!block) return -1;
  for (std::uint32_t i = 0; i < block->Count; ++i) {
    const TLine& line = block->Lines()[i];
    if (line.Equals == NoEquals) continue;
    if (SameAttributeName(std::string_view(line.Data, line.Equals), name)) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

std::string_view TXMLAttributes::Value(std::string_view name) const {
  const std::int32_t index = IndexOfName(name);
  if (index < 0) return {};
  const TLine& line = At(static_cast<std::size_t>(index));
  return std::string_view(line.Data + line.Equals + 1, line.Size - line.Equals - 1);
}

void TXMLAttributes::SetValue(std::string_view name, std::string_view value) {
  const std::int32_t index = IndexOfName(name);
  TNameWatch watch(*this);
  if (value.empty()) {
    if (index >= 0) EraseLine(static_cast<std::size_t>(index));
    return;
  }
  AnsiString line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append(1, '=').append(value);
  ReplaceLine(index >= 0 ? static_cast<std::size_t>(index) : Size(), line);
}

void TXMLAttributes::Delete(std::int32_t index) {
  if (index < 0 || index >= Count()) ListIndexError(index);
  TNameWatch watch(*this);
  EraseLine(static_cast<std::size_t>(index));
}

AnsiString TXMLAttributes::GetText() const {
  std::size_t size = 0;
  for (std::size_t i = 0; i < Size(); ++i) size += At(i).Size + 2;
  AnsiString text;
  text.reserve(size);
  for (std::size_t i = 0; i < Size(); ++i) text.append(At(i).Text()).append("\r\n");
  return text;
}

void TXMLAttributes::SetText(std::string_view text) {
  TNameWatch watch(*this);
  FreeLines();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != CR && text[i] != LF) continue;
    ReplaceLine(Size(), text.substr(start, i - start));
    if (text[i] == CR && i + 1 < text.size() && text[i + 1] == LF) ++i;
    start = i + 1;
  }
  if (start < text.size()) ReplaceLine(Size(), text.substr(start));
}

}  // namespace arbel
