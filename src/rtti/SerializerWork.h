// The work of the object serializer, counted for the tests that show its cost is linear in the
// size of what it converts: objects bound, bytes of object text handed out by writing, and bytes
// of object text taken in and scanned by reading. Counting is off unless a test turns it on; the
// counts are process-wide.
#pragma once

#include <atomic>
#include <cstdint>

namespace arbel {

struct TSerializerWork {
  std::uint64_t Bound = 0;    // objects bound to a serializer (the host object, nested ones, items)
  std::uint64_t Written = 0;  // bytes of the texts that writing gave out
  std::uint64_t Scanned = 0;  // bytes of the texts that reading took in, and that it scanned
};

namespace detail {
inline std::atomic<bool> SerializerCounting{false};
inline std::atomic<std::uint64_t> SerializerBound{0};
inline std::atomic<std::uint64_t> SerializerWritten{0};
inline std::atomic<std::uint64_t> SerializerScanned{0};

inline void CountWork(std::atomic<std::uint64_t>& count, std::uint64_t amount) noexcept {
  if (SerializerCounting.load(std::memory_order_relaxed)) {
    count.fetch_add(amount, std::memory_order_relaxed);
  }
}
}  // namespace detail

// Turns counting on or off; either way the counts start again from 0.
inline void CountSerializerWork(bool on) noexcept {
  detail::SerializerBound.store(0, std::memory_order_relaxed);
  detail::SerializerWritten.store(0, std::memory_order_relaxed);
  detail::SerializerScanned.store(0, std::memory_order_relaxed);
  detail::SerializerCounting.store(on, std::memory_order_relaxed);
}

inline TSerializerWork SerializerWork() noexcept {
  return {detail::SerializerBound.load(std::memory_order_relaxed),
          detail::SerializerWritten.load(std::memory_order_relaxed),
          detail::SerializerScanned.load(std::memory_order_relaxed)};
}

}  // namespace arbel
