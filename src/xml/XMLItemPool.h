// The memory of the elements: fixed-size slots carved from 64 KiB slabs, so that reading a file
// of a million elements costs a few hundred slab allocations instead of a million heap blocks,
// and the elements of a tree lie close together.
//
// The slabs are taken from the heap 32 at a time, as one block of 2 MiB aligned to the slab size:
// a block of one slab, aligned to its own size, would make the C library map twice its size.
// Each thread keeps a small cache of free slots; the slabs themselves belong to one pool for the
// process, behind a lock that the caches take once per batch of slots. A slot may be freed on
// any thread: it goes to that thread's cache, and from there back to its slab. A block whose
// slots are all free goes back to the heap (one empty block is kept for the next allocation). A
// thread's cache goes back to the pool when the thread ends; what is freed after that on the
// thread goes to the pool directly.
//
// Builds with AddressSanitizer take every element from the heap instead, so that the sanitizer
// sees each one.
#pragma once

#include <cstddef>

namespace arbel::xmlpool {

// The size of a slot; TXMLItem fits in one.
inline constexpr std::size_t SlotSize = 176;

// A slot of SlotSize bytes, aligned for any element. std::bad_alloc when there is no memory.
void* Allocate();
// Gives back a slot that Allocate handed out, on any thread.
void Release(void* slot) noexcept;

// The bytes the pool takes from the heap at a time.
inline constexpr std::size_t BlockSize = 2 * 1024 * 1024;

// For tests: the bytes of the blocks the pool holds, and the number of slots handed out and not
// yet given back to it (slots in the threads' caches count as handed out). Both 0 under the
// sanitizer.
std::size_t HeldBytes();
std::size_t SlotsInUse();

}  // namespace arbel::xmlpool
