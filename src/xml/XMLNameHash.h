// The keyed hash of names and texts that come from a file, and the tables keyed by them.
//
// Every table whose keys a file decides (tag names, attribute names, key names) hashes with
// SipHash under a key drawn at random for each process, so that no file can hold names chosen to
// collide: the standard library's hash of strings is the same in every process, and names that
// collide under it are easy to make. The tables come in two kinds: by the exact bytes, and by
// AnsiSameText (the names that AnsiFoldCase makes the same text).
//
// For the tests that check that the tables cost the same whatever the names, the probes and the
// comparisons of names they make can be counted (CountXMLIndexWork in XMLDocument.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace arbel {

// SipHash-1-3 of the bytes under the process's key.
std::uint64_t KeyedHash(std::string_view bytes);
// The keyed hash of the folded text: equal for every two texts that AnsiSameText finds equal
// (also when one holds a surrogate pair as two 3-byte sequences and the other as one 4-byte
// sequence). ASCII text is folded word by word, without a copy.
std::uint64_t FoldedKeyedHash(std::string_view text);
// FoldedKeyedHash of a text that at least 8 readable bytes follow, which it reads in whole words
// with the bytes beyond the text masked off: no branch on the length of its last word.
std::uint64_t PaddedFoldedKeyedHash(std::string_view text);

// The work of one operation on a table of names, kept in locals and added to the process-wide
// counts once, at its end, when counting is on.
struct TNameWork {
  std::uint64_t Probes = 0;
  std::uint64_t Comparisons = 0;
  TNameWork() = default;
  TNameWork(const TNameWork&) = delete;
  TNameWork& operator=(const TNameWork&) = delete;
  ~TNameWork() {
    if (Counting.load(std::memory_order_relaxed)) Add();
  }
  static std::atomic<bool> Counting;

 private:
  void Add() const noexcept;
};

// A comparison of two names by a table, counted when counting is on.
inline void CountNameComparison() {
  if (TNameWork::Counting.load(std::memory_order_relaxed)) {
    TNameWork work;
    work.Comparisons = 1;
  }
}

// The hashes and equalities of the tables. The hashes are not noexcept (folding may allocate),
// which also makes the standard tables keep each entry's hash and compare names only when their
// hashes are equal.
struct TNameHash {
  std::size_t operator()(std::string_view name) const {
    return static_cast<std::size_t>(KeyedHash(name));
  }
};
struct TSameName {
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    CountNameComparison();
    return a == b;
  }
};
struct TFoldedNameHash {
  std::size_t operator()(std::string_view name) const {
    return static_cast<std::size_t>(FoldedKeyedHash(name));
  }
};
// AnsiSameText.
struct TSameFoldedName {
  bool operator()(std::string_view a, std::string_view b) const;
};

// Whether no two of the names are the same for AnsiSameText. The names are ordered by their keyed
// hash, and only names of one hash are compared: linear in their number, whatever the names, and
// reading memory in runs, where a table of a million names would be read at random.
bool AllFoldedNamesDiffer(const std::vector<std::string_view>& names);

// Tables of names that are views: whoever fills one keeps the bytes alive as long as the table.
template <typename TValue>
using TNameMap = std::unordered_map<std::string_view, TValue, TNameHash, TSameName>;
template <typename TValue>
using TFoldedNameMap =
    std::unordered_map<std::string_view, TValue, TFoldedNameHash, TSameFoldedName>;

}  // namespace arbel
