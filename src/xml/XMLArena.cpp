// The arena of a document (see XMLArena.h). Nodes and bytes are carved from chunks that grow
// geometrically up to a few megabytes, so a settings file of a few kilobytes costs a few times
// its size and a file of a hundred megabytes a few dozen chunks, with at most one chunk of each
// kind more than it uses; Expect sizes the first chunk of nodes from the file's size.
// Freed nodes and bytes go to free lists (bytes by powers of two), reused before anything new is
// carved. Builds with AddressSanitizer mark freed and uncarved memory as unaddressable.
#include "xml/XMLArena.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#define ARBEL_POISON ARBEL_ARENA_POISON
#define ARBEL_UNPOISON ARBEL_ARENA_UNPOISON

namespace arbel {

namespace {

constexpr std::size_t NodeSize = TXMLArena::NodeSize;
constexpr std::size_t FirstNodeChunk = 16 * NodeSize;
constexpr std::size_t FirstByteChunk = 1024;
// Chunks grow up to this size and no further, so that the memory a tree holds beyond what it
// uses is at most one such chunk of each kind, whatever the file.
constexpr std::size_t MaxChunk = std::size_t{8} << 20;
// The first chunk of nodes is sized for one element in this many bytes of the file (a small
// settings file holds one in about 38, a large one one in 50 to 60), up to ExpectedChunk: a
// small file's tree takes one chunk, and a guess wrong for a file of long texts costs little.
constexpr std::size_t BytesPerElement = 32;
constexpr std::size_t ExpectedChunk = std::size_t{64} << 10;

std::size_t RoundUp8(std::size_t size) { return (size + 7) & ~std::size_t{7}; }

// The link lies in the first bytes of the freed piece itself, so a free list costs no memory. Each
// piece must therefore have room for a pointer, which is why ClassOf rounds small sizes up to 8.
struct TFreePiece {
  TFreePiece* Next;
};

}  // namespace

TXMLArena::TXMLArena(TXMLDocument* document) : FDocument(document) {
  // The order must match EmptyTag, KeyTag and SlotTag, since a tag's number is its position in
  // this vector. Reset keeps these three.
  FTags = {std::string_view(), "k", "v"};
}

TXMLArena::~TXMLArena() {
  FreeHeapNodes();
  for (TXMLArena* adopted : FAdopted) adopted->Release();
}

// Elements from the heap that belong to the tree go with it; their contents are the arena's.
void TXMLArena::FreeHeapNodes() noexcept {
  // Gives back the memory without running a destructor.
  for (TXMLItem* node : FHeapNodes) ::operator delete(static_cast<void*>(node));
  FHeapNodes.clear();
}

// The last entry fills the gap, so the order of FHeapNodes is not kept. A node that is not listed
// is passed over.
void TXMLArena::ForgetHeapNode(TXMLItem* node) noexcept {
  const auto found = std::find(FHeapNodes.begin(), FHeapNodes.end(), node);
  if (found != FHeapNodes.end()) {
    *found = FHeapNodes.back();
    FHeapNodes.pop_back();
  }
}

TXMLArena* TXMLArena::Create(TXMLDocument* document) { return new TXMLArena(document); }

void TXMLArena::Release() noexcept {
  if (--FReferences == 0) delete this;
}

void TXMLArena::Reset() noexcept {
  for (TChunk& chunk : FNodeChunks) ARBEL_POISON(chunk.Memory.get(), chunk.Size);
  for (TChunk& chunk : FByteChunks) ARBEL_POISON(chunk.Memory.get(), chunk.Size);
  for (TChunk& chunk : FKeptChunks) ARBEL_POISON(chunk.Memory.get(), chunk.Size);
  FNodeChunk = FNodeUsed = 0;
  FFreeNodes = nullptr;
  FByteChunk = FByteUsed = 0;
  std::fill(std::begin(FFreeBytes), std::end(FFreeBytes), nullptr);
  FLarge.clear();
  FKeptChunk = FKeptUsed = 0;
  FFileSize = 0;
  FTags.resize(3);
  FTagIds.clear();
  std::fill(std::begin(FRecentTags), std::end(FRecentTags), EmptyTag);
  FreeHeapNodes();
  for (TXMLArena* adopted : FAdopted) adopted->Release();
  FAdopted.clear();
  Keys = TKeyIndex();
  Notes.clear();
  TagLists.clear();
  Cursor = TCursor();
}

std::size_t TXMLArena::Blocks() const noexcept {
  return FNodeChunks.size() + FByteChunks.size() + FKeptChunks.size() + FLarge.size() +
         (FFile ? 1 : 0);
}

std::size_t TXMLArena::HeldBytes() const noexcept {
  std::size_t bytes = FFile ? FFileCapacity + FileSlack : 0;
  for (const auto* chunks : {&FNodeChunks, &FByteChunks, &FKeptChunks}) {
    for (const TChunk& chunk : *chunks) bytes += chunk.Size;
  }
  return bytes;
}

void TXMLArena::Expect(std::size_t fileSize) {
  const std::size_t bytes = std::min((fileSize / BytesPerElement + 16) * NodeSize, ExpectedChunk);
  std::size_t free = 0;
  for (std::size_t i = FNodeChunk; i < FNodeChunks.size(); ++i) free += FNodeChunks[i].Size;
  if (free >= bytes) return;
  FNodeChunks.push_back({std::unique_ptr<char[]>(new char[bytes]), bytes});
  ARBEL_POISON(FNodeChunks.back().Memory.get(), FNodeChunks.back().Size);
}

char* TXMLArena::Carve(std::vector<TChunk>& chunks, std::size_t& used, std::size_t& chunk,
                       std::size_t size, std::size_t minimum) {
  while (chunk < chunks.size() && used + size > chunks[chunk].Size) {
    ++chunk;
    used = 0;
  }
  if (chunk == chunks.size()) {
    // Each new chunk is as large as all before it together, up to MaxChunk: a few chunks for a
    // small tree, and for a large one never much more memory than it uses.
    std::size_t total = 0;
    for (const TChunk& c : chunks) total += c.Size;
    const std::size_t chunkSize = std::max({minimum, std::min(total, MaxChunk), size});
    chunks.push_back({std::unique_ptr<char[]>(new char[chunkSize]), chunkSize});
    ARBEL_POISON(chunks.back().Memory.get(), chunkSize);
    used = 0;
  }
  char* piece = chunks[chunk].Memory.get() + used;
  used += size;
  ARBEL_UNPOISON(piece, size);
  return piece;
}

TXMLItem* TXMLArena::NewNodeElsewhere() {
  void* memory;
  if (FFreeNodes) {
    memory = FFreeNodes;
    ARBEL_UNPOISON(memory, NodeSize);
    FFreeNodes = static_cast<TFreePiece*>(memory)->Next;
  } else {
    memory = Carve(FNodeChunks, FNodeUsed, FNodeChunk, NodeSize, FirstNodeChunk);
  }
  return MadeNode(memory);
}

// The element's destructor must have run, as the link overwrites its first bytes. A node from an
// adopted arena joins this list too, which holds because that arena is kept until Reset or
// destruction.
void TXMLArena::FreeNode(TXMLItem* node) noexcept {
  auto* piece = reinterpret_cast<TFreePiece*>(node);
  piece->Next = static_cast<TFreePiece*>(FFreeNodes);
  FFreeNodes = piece;
  // Poisoning comes last, since writing the link into poisoned memory would itself be reported.
  ARBEL_POISON(node, NodeSize);
}

char* TXMLArena::AllocateBytesElsewhere(std::size_t size) {
  if (size == 0) return nullptr;
  if (size > MaxClassSize) {
    auto memory = std::unique_ptr<char[]>(new char[size]);
    char* data = memory.get();
    FLarge.emplace(data, std::move(memory));
    return data;
  }
  const std::size_t klass = ClassOf(size);
  if (void* piece = FFreeBytes[klass]) {
    ARBEL_UNPOISON(piece, std::size_t{1} << klass);
    FFreeBytes[klass] = static_cast<TFreePiece*>(piece)->Next;
    return static_cast<char*>(piece);
  }
  return Carve(FByteChunks, FByteUsed, FByteChunk, std::size_t{1} << klass, FirstByteChunk);
}

// Adopted arenas are asked as well, because elements moved from them may still point into their
// file buffer or kept chunks.
bool TXMLArena::IsView(const char* data) const noexcept {
  auto within = [data](const char* begin, std::size_t size) {
    return begin && data >= begin && data < begin + size;
  };
  if (within(FFile.get(), FFileCapacity + FileSlack)) return true;
  for (const TChunk& chunk : FKeptChunks) {
    if (within(chunk.Memory.get(), chunk.Size)) return true;
  }
  return std::any_of(FAdopted.begin(), FAdopted.end(),
                     [data](const TXMLArena* adopted) { return adopted->IsView(data); });
}

void TXMLArena::FreeBytes(const char* data, std::size_t size) noexcept {
  // Views must be sorted out before anything is written: they are not pieces of a class, and a
  // link stored in one would overwrite the text around it.
  if (!data || size == 0 || IsView(data)) return;
  if (size > MaxClassSize) {
    FLarge.erase(data);
    return;
  }
  // The class is worked out from the caller's size, so it must fall in the class of the
  // allocation: a piece allocated for 100 bytes may be freed as 120, but not as 60.
  const std::size_t klass = ClassOf(size);
  auto* piece = reinterpret_cast<TFreePiece*>(const_cast<char*>(data));
  piece->Next = static_cast<TFreePiece*>(FFreeBytes[klass]);
  FFreeBytes[klass] = piece;
  ARBEL_POISON(piece, std::size_t{1} << klass);
}

// The copy has no terminating zero, so the caller must keep the size, which FreeBytes needs as
// well.
const char* TXMLArena::Copy(std::string_view text) {
  if (text.empty()) return nullptr;
  char* data = AllocateBytes(text.size());
  std::memcpy(data, text.data(), text.size());
  return data;
}

char* TXMLArena::AllocateKept(std::size_t size) {
  // A size of 0 still takes 8 bytes, so the result is not null, unlike that of AllocateBytes.
  return Carve(FKeptChunks, FKeptUsed, FKeptChunk, RoundUp8(std::max<std::size_t>(size, 1)),
               FirstByteChunk);
}

void TXMLArena::FreeBlock(TXMLAttributes::TBlock* block) noexcept {
  if (!block) return;
  FreeBytes(reinterpret_cast<const char*>(block),
            sizeof(TXMLAttributes::TBlock) + block->Capacity * sizeof(TXMLAttributes::TLine));
}

// Growing frees the old buffer, so pointers into it are invalid afterwards. keep must not exceed
// capacity, and must be 0 while there is no buffer yet.
char* TXMLArena::FileBuffer(std::size_t capacity, std::size_t keep) {
  if (!FFile || FFileCapacity < capacity) {
    std::unique_ptr<char[]> grown(new char[capacity + FileSlack]);
    if (keep) std::memcpy(grown.get(), FFile.get(), keep);
    FFile = std::move(grown);
    FFileCapacity = capacity;
  }
  FFileSize = keep;
  // The slack makes this fit even when keep equals the capacity: with both at 100, 164 bytes are
  // allocated and bytes 100 to 163 are cleared.
  std::memset(FFile.get() + keep, 0, FileSlack);
  return FFile.get();
}

std::uint32_t TXMLArena::LookUpTagId(std::string_view name) {
  const auto found = FTagIds.find(name);
  if (found != FTagIds.end()) return found->second;
  const char* copy = AllocateKept(name.size());
  std::memcpy(const_cast<char*>(copy), name.data(), name.size());
  const std::string_view kept(copy, name.size());
  const auto id = static_cast<std::uint32_t>(FTags.size());
  FTags.push_back(kept);
  FTagIds.emplace(kept, id);
  return id;
}

// Unlike TagId this adds nothing: a name without a number gives NoTag.
std::uint32_t TXMLArena::FindTagId(std::string_view name) const {
  if (name.empty()) return EmptyTag;
  if (name.size() == 1) {
    if (name[0] == 'k') return KeyTag;
    if (name[0] == 'v') return SlotTag;
  }
  const auto found = FTagIds.find(name);
  return found == FTagIds.end() ? NoTag : found->second;
}

void TXMLArena::Adopt(TXMLArena* other) {
  // An arena holding a reference to itself would not reach a count of zero. An arena adopted twice
  // still counts once, matching the single Release for each entry.
  if (other == this || std::find(FAdopted.begin(), FAdopted.end(), other) != FAdopted.end()) {
    return;
  }
  FAdopted.push_back(other);
  other->AddRef();
}

}  // namespace arbel
