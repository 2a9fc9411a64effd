// The keyed hash of names (XMLNameHash.h): SipHash-1-3 over 8-byte words under a key drawn once
// per process, with the ASCII letters of a name lowered word by word for the folded hash; and
// the counts of the tables' work for the tests.
#include "xml/XMLNameHash.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <random>

#include "arbel/rtl/Strings.h"
#include "text/Unicode.h"
#include "xml/XMLDocument.h"

namespace arbel {

namespace {

// --- Counting, for the tests ------------------------------------------------------------------

std::atomic<std::uint64_t> ProbeCount{0};
std::atomic<std::uint64_t> ComparisonCount{0};

// --- The key ----------------------------------------------------------------------------------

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

// The 8 bytes from p on, or fewer padded with zeros. Fewer are read with loads of their own
// width put together, not copied into the word's bytes: a word read back from narrower stores
// waits for them to reach the cache, which cost more than the rest of the hash.
std::uint64_t Word(const char* p, std::size_t size) {
  if (size >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
  }
  if (size >= 4) {
    // Two 4-byte loads that overlap where size is below 8: the bytes they share are the same.
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + size - 4, 4);
    return low | static_cast<std::uint64_t>(high) << (8 * (size - 4));
  }
  if (size == 0) return 0;
  const auto byte = [p](std::size_t i) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]));
  };
  return byte(0) | byte(size / 2) << (8 * (size / 2)) | byte(size - 1) << (8 * (size - 1));
}

// The ASCII letters of a word of ASCII bytes in lower case, all eight at once: a byte gets its
// high bit from adding 0x3F when it is 'A' or above, and keeps it through adding 0x25 only up to
// 'Z'. No byte below 0x80 carries into the next.
std::uint64_t AsciiLowerWord(std::uint64_t word) {
  const std::uint64_t upper = (word + 0x3F * Ones) & ~(word + 0x25 * Ones) & HighBits;
  return word | upper >> 2;
}

}  // namespace

std::atomic<bool> TNameWork::Counting{false};

void TNameWork::Add() const noexcept {
  ProbeCount.fetch_add(Probes, std::memory_order_relaxed);
  ComparisonCount.fetch_add(Comparisons, std::memory_order_relaxed);
}

void CountXMLIndexWork(bool on) {
  ProbeCount.store(0, std::memory_order_relaxed);
  ComparisonCount.store(0, std::memory_order_relaxed);
  TNameWork::Counting.store(on, std::memory_order_relaxed);
}

TXMLIndexWork XMLIndexWork() {
  return {ProbeCount.load(std::memory_order_relaxed),
          ComparisonCount.load(std::memory_order_relaxed)};
}

std::uint64_t KeyedHash(std::string_view bytes) {
  TSipHash hash(ProcessKey());
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) hash.Add(Word(bytes.data() + i, 8));
  return hash.Finish(bytes.size(), Word(bytes.data() + i, bytes.size() - i));
}

// The folded text of ASCII is its letters in lower case, whatever the code page, so an ASCII
// text is folded and hashed word by word without making the folded text.
std::uint64_t FoldedKeyedHash(std::string_view text) {
  TSipHash hash(ProcessKey());
  std::size_t i = 0;
  for (;; i += 8) {
    const std::uint64_t word = Word(text.data() + i, text.size() - i);
    if (word & HighBits) break;
    if (i + 8 > text.size()) return hash.Finish(text.size(), AsciiLowerWord(word));
    hash.Add(AsciiLowerWord(word));
  }
  if (HoldsSplitSurrogatePair(text)) return KeyedHash(AnsiFoldCase(JoinSplitSurrogatePairs(text)));
  return KeyedHash(AnsiFoldCase(text));
}

std::uint64_t PaddedFoldedKeyedHash(std::string_view text) {
  if constexpr (std::endian::native != std::endian::little) return FoldedKeyedHash(text);
  TSipHash hash(ProcessKey());
  const std::size_t whole = text.size() & ~std::size_t{7};
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < whole; i += 8) {
    const std::uint64_t word = Word(text.data() + i, 8);
    bytes |= word;
    hash.Add(AsciiLowerWord(word));
  }
  // The low bytes of a word are the first in memory; a text of whole words has an empty tail.
  const std::size_t tail = text.size() - whole;
  const std::uint64_t last = Word(text.data() + whole, 8) & ((std::uint64_t{1} << (8 * tail)) - 1);
  if ((bytes | last) & HighBits) return FoldedKeyedHash(text);
  return hash.Finish(text.size(), AsciiLowerWord(last));
}

bool AllFoldedNamesDiffer(const std::vector<std::string_view>& names) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> byHash;
  byHash.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    byHash.emplace_back(FoldedKeyedHash(names[i]), static_cast<std::uint32_t>(i));
  }
  std::sort(byHash.begin(), byHash.end());
  const TSameFoldedName same;
  for (std::size_t first = 0; first < byHash.size();) {
    std::size_t next = first + 1;
    while (next < byHash.size() && byHash[next].first == byHash[first].first) ++next;
    for (std::size_t a = first; a < next; ++a) {
      for (std::size_t b = first; b < a; ++b) {
        if (same(names[byHash[a].second], names[byHash[b].second])) return false;
      }
    }
    first = next;
  }
  return true;
}

// ASCII names, which fold one byte to one byte whatever the code page, are compared here; a name
// with a byte above ASCII goes to AnsiSameText.
bool TSameFoldedName::operator()(std::string_view a, std::string_view b) const {
  CountNameComparison();
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
  const auto ascii = [](std::string_view name) {
    return std::none_of(name.begin(), name.end(), [](char c) { return c & 0x80; });
  };
  if (a.size() != b.size()) return !(ascii(a) && ascii(b)) && AnsiSameText(a, b);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] | b[i]) & 0x80) return AnsiSameText(a, b);
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace arbel
