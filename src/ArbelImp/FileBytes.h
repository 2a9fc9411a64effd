// The bytes of a file as a reading found them, before the reading changed them in place: a
// watched storage keeps them beside the tree read from them, so that its next update can tell
// which part of the file another program changed. The change from them to a newer version's
// bytes is worked out first, when it may fail, and applied later without a failure.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace arbel {

class TFileBytes {
 public:
  std::string_view View() const { return {FData.get(), FSize}; }

  // What turns the bytes into a newer version's: how many bytes the two share at their start,
  // and, apart from those, at their end; and a copy of what stands between them in the newer
  // bytes, or of all the newer bytes when there were none before or they need more room.
  struct TChange {
    std::size_t Prefix = 0;
    std::size_t Suffix = 0;
    std::size_t Size = 0;  // of the newer bytes
    bool Whole = false;    // Bytes holds all of them, in a room of Capacity bytes
    std::size_t Capacity = 0;
    std::unique_ptr<char[]> Bytes;
  };
  // The change from before (none: nothing is known) to the newer bytes.
  static TChange Compare(const TFileBytes* before, std::string_view newer);
  // Makes these bytes the newer ones of a change worked out from them (or from none).
  void Apply(TChange change) noexcept;
  // Frees the bytes.
  void Clear() noexcept;

 private:
  std::unique_ptr<char[]> FData;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
};

}  // namespace arbel
