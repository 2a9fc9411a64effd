// Allocation failure injection for tests: this test program replaces the global operator new
// and delete, so that the n-th allocation after FailAt(n) throws std::bad_alloc (or, for the
// nothrow forms, gives nullptr), once. Everything else is the C library's malloc and free.
#pragma once

#include <cstdint>

namespace arbel::test::alloc {

// Counts allocations from now on; the n-th (n >= 1) fails.
void FailAt(std::uint64_t n);
// Stops counting and failing.
void Disarm();
// Whether the allocation FailAt chose has failed since FailAt.
bool Failed();
// Blocks from operator new not yet given back to operator delete.
std::int64_t LiveBlocks();

// Arms the injection for a scope and disarms it however the scope ends.
class TFailureScope {
 public:
  explicit TFailureScope(std::uint64_t n) { FailAt(n); }
  ~TFailureScope() { Disarm(); }
  TFailureScope(const TFailureScope&) = delete;
  TFailureScope& operator=(const TFailureScope&) = delete;
};

}  // namespace arbel::test::alloc
