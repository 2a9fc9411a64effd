// The slab pool of the elements (see XMLItemPool.h). A slab is aligned to its size, so the slab
// of a slot is found by masking the slot's address; its header holds the free slots handed back,
// the start of the slots never handed out, the number in use, and its block. A block counts the
// slots of its slabs in use and carves its slabs as they are needed. The pool keeps the slabs that
// have a free slot in a list; a thread's cache takes and gives back half its capacity at a time
// under the pool's lock.
#include "xml/XMLItemPool.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ARBEL_XML_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARBEL_XML_POOL 0
#endif
#endif
#ifndef ARBEL_XML_POOL
#define ARBEL_XML_POOL 1
#endif

namespace arbel::xmlpool {

#if ARBEL_XML_POOL

namespace {

constexpr std::size_t SlabSize = 64 * 1024;
constexpr std::size_t SlabsPerBlock = BlockSize / SlabSize;
constexpr std::size_t CacheSize = 64;
constexpr std::size_t Batch = CacheSize / 2;

struct TFreeSlot {
  TFreeSlot* Next;
};

struct TBlock {
  char* Memory = nullptr;  // SlabsPerBlock slabs
  std::size_t Carved = 0;  // the slabs made so far, from the start
  std::size_t InUse = 0;   // slots handed out from its slabs
};

struct TSlab {
  TSlab* Prev = nullptr;  // the list of slabs with a free slot
  TSlab* Next = nullptr;
  bool Listed = false;
  TFreeSlot* Free = nullptr;  // slots given back
  char* Fresh = nullptr;      // the first slot never handed out
  std::size_t InUse = 0;
  TBlock* Block = nullptr;
};

constexpr std::size_t HeaderSize = (sizeof(TSlab) + 63) / 64 * 64;
constexpr std::size_t SlotsPerSlab = (SlabSize - HeaderSize) / SlotSize;
static_assert(SlotSize % 16 == 0 && SlotsPerSlab > 0 && BlockSize % SlabSize == 0);

char* SlabEnd(TSlab* slab) {
  return reinterpret_cast<char*>(slab) + HeaderSize + SlotsPerSlab * SlotSize;
}

TSlab* SlabOf(void* slot) {
  return reinterpret_cast<TSlab*>(reinterpret_cast<std::uintptr_t>(slot) & ~(SlabSize - 1));
}

class TPool {
 public:
  // Hands out count slots into out; std::bad_alloc when not one could be had.
  std::size_t Take(void** out, std::size_t count) {
    std::lock_guard<std::mutex> lock(FLock);
    std::size_t taken = 0;
    while (taken < count) {
      if (!FWithFree && !AddSlab()) {
        if (taken == 0) throw std::bad_alloc();
        break;
      }
      TSlab* slab = FWithFree;
      for (; taken < count && HasFree(slab); ++taken) out[taken] = TakeFrom(slab);
      if (!HasFree(slab)) Unlist(slab);
    }
    FInUse += taken;
    return taken;
  }

  void Give(void* const* slots, std::size_t count) noexcept {
    std::lock_guard<std::mutex> lock(FLock);
    for (std::size_t i = 0; i < count; ++i) GiveTo(SlabOf(slots[i]), slots[i]);
    FInUse -= count;
  }

  std::size_t HeldBytes() {
    std::lock_guard<std::mutex> lock(FLock);
    return FBlocks * BlockSize;
  }

  std::size_t SlotsInUse() {
    std::lock_guard<std::mutex> lock(FLock);
    return FInUse;
  }

 private:
  static bool HasFree(TSlab* slab) { return slab->Free || slab->Fresh != SlabEnd(slab); }

  void* TakeFrom(TSlab* slab) {
    if (slab->Block->InUse++ == 0 && slab->Block == FEmptyBlock) FEmptyBlock = nullptr;
    ++slab->InUse;
    if (TFreeSlot* slot = slab->Free) {
      slab->Free = slot->Next;
      return slot;
    }
    void* slot = slab->Fresh;
    slab->Fresh += SlotSize;
    return slot;
  }

  void GiveTo(TSlab* slab, void* slot) noexcept {
    if (--slab->InUse == 0) {
      // All its slots are free: handing them out again from the start reads none of them.
      slab->Free = nullptr;
      slab->Fresh = reinterpret_cast<char*>(slab) + HeaderSize;
    } else {
      auto* free = static_cast<TFreeSlot*>(slot);
      free->Next = slab->Free;
      slab->Free = free;
    }
    if (!slab->Listed) List(slab);
    TBlock* block = slab->Block;
    if (--block->InUse > 0) return;
    // One empty block is kept: freeing and allocating a few elements at a time at a block's
    // edge must not take a block from the heap each time.
    if (!FEmptyBlock) {
      FEmptyBlock = block;
    } else {
      FreeBlock(block);
    }
  }

  // Carves a slab from the open block, or from a new one; false when the heap has no block.
  bool AddSlab() {
    if (!FOpenBlock || FOpenBlock->Carved == SlabsPerBlock) {
      void* memory = std::aligned_alloc(SlabSize, BlockSize);
      if (!memory) return false;
      FOpenBlock = new (std::nothrow) TBlock{static_cast<char*>(memory)};
      if (!FOpenBlock) {
        std::free(memory);
        return false;
      }
      ++FBlocks;
    }
    auto* slab = new (FOpenBlock->Memory + FOpenBlock->Carved++ * SlabSize) TSlab;
    slab->Fresh = reinterpret_cast<char*>(slab) + HeaderSize;
    slab->Block = FOpenBlock;
    List(slab);
    return true;
  }

  void FreeBlock(TBlock* block) noexcept {
    for (std::size_t i = 0; i < block->Carved; ++i) {
      auto* slab = reinterpret_cast<TSlab*>(block->Memory + i * SlabSize);
      if (slab->Listed) Unlist(slab);
      slab->~TSlab();
    }
    if (FOpenBlock == block) FOpenBlock = nullptr;
    std::free(block->Memory);
    delete block;
    --FBlocks;
  }

  void List(TSlab* slab) noexcept {
    slab->Prev = nullptr;
    slab->Next = FWithFree;
    if (FWithFree) FWithFree->Prev = slab;
    FWithFree = slab;
    slab->Listed = true;
  }

  void Unlist(TSlab* slab) noexcept {
    if (slab->Prev) slab->Prev->Next = slab->Next;
    if (slab->Next) slab->Next->Prev = slab->Prev;
    if (FWithFree == slab) FWithFree = slab->Next;
    slab->Prev = slab->Next = nullptr;
    slab->Listed = false;
  }

  std::mutex FLock;
  TSlab* FWithFree = nullptr;
  TBlock* FOpenBlock = nullptr;   // the block new slabs are carved from
  TBlock* FEmptyBlock = nullptr;  // the one empty block kept
  std::size_t FBlocks = 0;
  std::size_t FInUse = 0;
};

// Never destroyed: elements freed while the process ends still give their slots back.
TPool& Pool() {
  static TPool* const pool = new TPool;
  return *pool;
}

// The thread's cache is plain data, readable for as long as the thread runs; TCacheOwner gives
// it back to the pool when the thread ends and marks it closed.
enum TCacheState : unsigned char { csUnused = 0, csOpen, csClosed };

thread_local void* CacheSlots[CacheSize];
thread_local std::size_t CacheCount = 0;
thread_local TCacheState CacheState = csUnused;

struct TCacheOwner {
  bool Opened = false;
  ~TCacheOwner() {
    Pool().Give(CacheSlots, CacheCount);
    CacheCount = 0;
    CacheState = csClosed;
  }
};

thread_local TCacheOwner CacheOwner;

// Opens the cache on its first use by the thread; false once the thread has closed it.
bool CacheOpen() {
  if (CacheState == csUnused) {
    CacheOwner.Opened = true;  // constructs the owner, whose destructor then runs at thread end
    CacheState = csOpen;
  }
  return CacheState == csOpen;
}

}  // namespace

void* Allocate() {
  if (CacheCount == 0) {
    if (!CacheOpen()) {
      void* slot = nullptr;
      Pool().Take(&slot, 1);
      return slot;
    }
    CacheCount = Pool().Take(CacheSlots, Batch);
  }
  return CacheSlots[--CacheCount];
}

void Release(void* slot) noexcept {
  if (!slot) return;
  if (!CacheOpen()) {
    Pool().Give(&slot, 1);
    return;
  }
  if (CacheCount == CacheSize) {
    Pool().Give(CacheSlots + CacheSize - Batch, Batch);
    CacheCount -= Batch;
  }
  CacheSlots[CacheCount++] = slot;
}

std::size_t HeldBytes() { return Pool().HeldBytes(); }

std::size_t SlotsInUse() { return Pool().SlotsInUse(); }

#else

void* Allocate() { return ::operator new(SlotSize); }

void Release(void* slot) noexcept { ::operator delete(slot); }

std::size_t HeldBytes() { return 0; }

std::size_t SlotsInUse() { return 0; }

#endif

}  // namespace arbel::xmlpool
