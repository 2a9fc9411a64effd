// The bytes of a file as read, and their change to a newer version's (FileBytes.h).
#include "ArbelImp/FileBytes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace arbel {

namespace {

// Compared a block at a time, then byte by byte within the first block that differs.
constexpr std::size_t Block = 4096;

std::size_t CommonPrefix(const char* a, const char* b, std::size_t size) {
  std::size_t same = 0;
  while (size - same >= Block && std::memcmp(a + same, b + same, Block) == 0) same += Block;
  while (same < size && a[same] == b[same]) ++same;
  return same;
}

// The same from the ends of the bytes that end at a and at b.
std::size_t CommonSuffix(const char* a, const char* b, std::size_t size) {
  std::size_t same = 0;
  while (size - same >= Block && std::memcmp(a - same - Block, b - same - Block, Block) == 0) {
    same += Block;
  }
  while (same < size &&
         a[-1 - static_cast<std::ptrdiff_t>(same)] == b[-1 - static_cast<std::ptrdiff_t>(same)]) {
    ++same;
  }
  return same;
}

}  // namespace

// A room an eighth larger than the bytes, so that a newer version a little longer still fits.
TFileBytes::TChange TFileBytes::Compare(const TFileBytes* before, std::string_view newer) {
  TChange change;
  change.Size = newer.size();
  const bool known = before && before->FData;
  if (known) {
    const std::string_view old = before->View();
    const std::size_t shorter = std::min(old.size(), newer.size());
    change.Prefix = CommonPrefix(old.data(), newer.data(), shorter);
    change.Suffix =
        CommonSuffix(old.data() + old.size(), newer.data() + newer.size(), shorter - change.Prefix);
  }
  if (!known || newer.size() > before->FCapacity) {
    change.Whole = true;
    change.Capacity = newer.size() + newer.size() / 8;
    change.Bytes = std::make_unique_for_overwrite<char[]>(change.Capacity);
    if (!newer.empty()) std::memcpy(change.Bytes.get(), newer.data(), newer.size());
    return change;
  }
  const std::size_t between = newer.size() - change.Prefix - change.Suffix;
  change.Bytes = std::make_unique_for_overwrite<char[]>(between);
  if (between > 0) std::memcpy(change.Bytes.get(), newer.data() + change.Prefix, between);
  return change;
}

void TFileBytes::Apply(TChange change) noexcept {
  if (change.Whole) {
    FData = std::move(change.Bytes);
    FCapacity = change.Capacity;
  } else {
    char* data = FData.get();
    const std::size_t between = change.Size - change.Prefix - change.Suffix;
    std::memmove(data + change.Size - change.Suffix, data + FSize - change.Suffix, change.Suffix);
    if (between > 0) std::memcpy(data + change.Prefix, change.Bytes.get(), between);
  }
  FSize = change.Size;
}

void TFileBytes::Clear() noexcept {
  FData.reset();
  FSize = 0;
  FCapacity = 0;
}

}  // namespace arbel
