// The fuzz input as a source of choices: the targets that build structured values (attribute
// lists, code unit sequences, call sequences) take bytes, numbers, flags and byte strings off
// the front of the input. An exhausted input gives zeros and empty strings, so every input,
// however short, is a valid program. Header-only, so that the libFuzzer build and the replay
// build of the normal test suite share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace arbel::fuzz {

// Ends the run with a message; libFuzzer records the input as a crash.
[[noreturn]] inline void Fail(const char* target, const char* what) {
  std::fprintf(stderr, "%s fuzz check failed: %s\n", target, what);
  std::abort();
}

class TFuzzInput {
 public:
  explicit TFuzzInput(std::string_view data) : FData(data) {}

  bool Empty() const { return FData.empty(); }
  std::size_t Remaining() const { return FData.size(); }

  std::uint8_t Byte() {
    if (FData.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(FData.front());
    FData.remove_prefix(1);
    return byte;
  }
  bool Flag() { return Byte() & 1; }
  // A number below limit (limit at least 1), from one or two bytes.
  std::uint32_t Below(std::uint32_t limit) {
    std::uint32_t value = Byte();
    if (limit > 256) value = value << 8 | Byte();
    return value % limit;
  }
  template <class T>
  T Raw() {
    T value{};
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = Byte();
    return value;
  }
  // A byte string of at most maxLength bytes: a length byte, then the bytes.
  std::string Bytes(std::size_t maxLength) {
    const std::size_t length = std::min<std::size_t>(Below(256), maxLength);
    std::string out(FData.substr(0, std::min(length, FData.size())));
    FData.remove_prefix(out.size());
    return out;
  }
  // Everything that is left.
  std::string_view Rest() {
    const std::string_view rest = FData;
    FData = {};
    return rest;
  }

 private:
  std::string_view FData;
};

}  // namespace arbel::fuzz
