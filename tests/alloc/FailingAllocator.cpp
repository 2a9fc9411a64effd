// The replaced global allocation functions of the allocation failure tests. Every form of
// operator new comes here: the plain and array forms, their nothrow and aligned variants; the
// matching operator delete forms free what they allocated.
#include "FailingAllocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace arbel::test::alloc {

namespace {

// Replaces the global operator new and delete, so that a test can make one chosen allocation fail
// and can count the blocks not yet freed. FailAt starts a count at zero, each allocation then
// passes through ShouldFail, and the n-th gets null, which the throwing forms turn into
// std::bad_alloc. Disarm ends the counting but keeps the result for Failed. The live count runs
// apart from this, armed or not. The state is shared by the whole process and atomic, since any
// thread may allocate.
std::atomic<bool> Armed{false};
std::atomic<std::uint64_t> Counted{0};
std::atomic<std::uint64_t> FailingAllocation{0};
std::atomic<bool> HasFailed{false};
std::atomic<std::int64_t> Live{0};

// Whether this allocation is the one to fail.
bool ShouldFail() {
  // Allocations made while disarmed are not counted, so the test's own work does not shift n.
  if (!Armed.load(std::memory_order_relaxed)) return false;
  // fetch_add gives the old value, hence the + 1: with n = 1 the first allocation has 0 + 1 and
  // fails. Later ones pass again, so code that handles the error can allocate.
  if (Counted.fetch_add(1, std::memory_order_relaxed) + 1 != FailingAllocation.load()) {
    return false;
  }
  HasFailed = true;
  return true;
}

void* Allocate(std::size_t size, std::size_t alignment) noexcept {
  if (ShouldFail()) return nullptr;
  // malloc may answer a size of 0 with null, which would look like a failure; operator new must
  // give a real block.
  if (size == 0) size = 1;
  // The size is rounded up to a multiple of the alignment for aligned_alloc: 100 bytes at 64
  // become 163 / 64 * 64 = 128.
  void* block = alignment <= alignof(std::max_align_t)
                    ? std::malloc(size)
                    : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (block) Live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* block = Allocate(size, alignment);
  if (!block) throw std::bad_alloc();
  return block;
}

void Free(void* block) noexcept {
  // Deleting null is legal and must not lower the count, as no block was counted for it.
  if (!block) return;
  Live.fetch_sub(1, std::memory_order_relaxed);
  // std::free takes blocks of malloc and of aligned_alloc alike, so the delete forms can ignore
  // size and alignment.
  std::free(block);
}

constexpr std::size_t Plain = alignof(std::max_align_t);

}  // namespace

void FailAt(std::uint64_t n) {
  Counted = 0;
  FailingAllocation = n;
  HasFailed = false;
  // Armed is set last, once the count, the target and the result are ready for the new run.
  Armed = true;
}

void Disarm() { Armed = false; }

// False after a run means that the operation made fewer than n allocations, which ends a loop over
// n. The answer holds until the next FailAt.
bool Failed() { return HasFailed; }

// Other parts of the program hold blocks too, so compare two readings and do not expect zero.
std::int64_t LiveBlocks() { return Live; }

}  // namespace arbel::test::alloc

using arbel::test::alloc::Allocate;
using arbel::test::alloc::AllocateOrThrow;
using arbel::test::alloc::Free;
using arbel::test::alloc::Plain;

// Default visibility, so that the shared libraries the program loads allocate here as well.
#define ARBEL_REPLACED __attribute__((visibility("default")))

ARBEL_REPLACED void* operator new(std::size_t size) { return AllocateOrThrow(size, Plain); }
ARBEL_REPLACED void* operator new[](std::size_t size) { return AllocateOrThrow(size, Plain); }
// The nothrow forms hand the null on; an exception leaving a noexcept function would end the
// program.
ARBEL_REPLACED void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, Plain);
}
ARBEL_REPLACED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, Plain);
}
// An alignment no greater than Plain still goes to malloc, which already meets it.
ARBEL_REPLACED void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
ARBEL_REPLACED void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
ARBEL_REPLACED void* operator new(std::size_t size, std::align_val_t alignment,
                                  const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
ARBEL_REPLACED void* operator new[](std::size_t size, std::align_val_t alignment,
                                    const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}

ARBEL_REPLACED void operator delete(void* block) noexcept { Free(block); }
ARBEL_REPLACED void operator delete[](void* block) noexcept { Free(block); }
ARBEL_REPLACED void operator delete(void* block, std::size_t) noexcept { Free(block); }
ARBEL_REPLACED void operator delete[](void* block, std::size_t) noexcept { Free(block); }
ARBEL_REPLACED void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
ARBEL_REPLACED void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }
ARBEL_REPLACED void operator delete(void* block, std::align_val_t) noexcept { Free(block); }
ARBEL_REPLACED void operator delete[](void* block, std::align_val_t) noexcept { Free(block); }
ARBEL_REPLACED void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  Free(block);
}
ARBEL_REPLACED void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  Free(block);
}
ARBEL_REPLACED void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  Free(block);
}
ARBEL_REPLACED void operator delete[](void* block, std::align_val_t,
                                      const std::nothrow_t&) noexcept {
  Free(block);
}
