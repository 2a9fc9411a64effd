// Fuzz target of the hexadecimal text of binary values. HexDecode of any text into a block of
// any capacity must store only inside the block, store exactly the pairs of two hexadecimal
// digits taken from the start of the text two characters at a time, and leave the rest of the
// block alone. HexEncode of any bytes must give capital digits in lines of 40 joined by CR LF,
// which decode back to the same bytes, with the line breaks and without them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ArbelImp/Binary.h"
#include "FuzzInput.h"

namespace {

using namespace arbel;
using fuzz::TFuzzInput;

constexpr std::uint8_t Untouched = 0xA5;
constexpr std::size_t DigitsPerLine = 40;

void Check(bool condition, const char* what) {
  if (!condition) fuzz::Fail("hex", what);
}

int DigitValue(char c) {
  const std::string_view digits = "0123456789abcdef";
  const std::size_t lower = digits.find(c);
  if (lower != std::string_view::npos) return static_cast<int>(lower);
  const std::size_t upper = std::string_view("ABCDEF").find(c);
  return upper == std::string_view::npos ? -1 : static_cast<int>(upper) + 10;
}

// What decoding the text into a block of the capacity stores.
std::vector<std::uint8_t> ExpectedBytes(std::string_view text, std::size_t capacity) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < text.size() && bytes.size() < capacity; i += 2) {
    const int high = DigitValue(text[i]);
    const int low = DigitValue(text[i + 1]);
    if (high >= 0 && low >= 0) bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

// Decodes into a block of exactly the capacity (so a store outside it is caught) filled with a
// mark, checks the stored bytes and the untouched rest, and returns the stored bytes.
std::vector<std::uint8_t> DecodeChecked(std::string_view text, std::size_t capacity) {
  auto block = std::make_unique<std::uint8_t[]>(capacity);
  std::fill(block.get(), block.get() + capacity, Untouched);
  const std::int32_t stored = HexDecode(text, block.get(), static_cast<std::int64_t>(capacity));
  Check(stored >= 0 && static_cast<std::size_t>(stored) <= capacity, "count outside the block");
  std::vector<std::uint8_t> result(block.get(), block.get() + stored);
  Check(result == ExpectedBytes(text, capacity), "wrong bytes stored");
  for (std::size_t i = static_cast<std::size_t>(stored); i < capacity; ++i) {
    Check(block[i] == Untouched, "a byte after the stored ones changed");
  }
  return result;
}

void CheckLayout(std::string_view text, std::size_t count) {
  const std::size_t lines = count == 0 ? 0 : (count + 19) / 20;
  Check(text.size() == (count == 0 ? 0 : 2 * count + 2 * (lines - 1)), "text length");
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t column = i % (DigitsPerLine + 2);
    if (column == DigitsPerLine) {
      Check(text[i] == '\r', "CR expected");
    } else if (column == DigitsPerLine + 1) {
      Check(text[i] == '\n', "LF expected");
    } else {
      Check(std::string_view("0123456789ABCDEF").find(text[i]) != std::string_view::npos,
            "not a capital hexadecimal digit");
    }
  }
}

void CheckRoundTrip(std::string_view bytes) {
  const AnsiString text = HexEncode(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  CheckLayout(text, bytes.size());
  const std::vector<std::uint8_t> original(bytes.begin(), bytes.end());
  Check(DecodeChecked(text, bytes.size()) == original, "the encoded bytes do not come back");

  AnsiString joined;
  for (char c : text) {
    if (c != '\r' && c != '\n') joined += c;
  }
  Check(DecodeChecked(joined, bytes.size() + 1) == original, "the joined lines do not decode");
  const std::size_t half = bytes.size() / 2;
  Check(DecodeChecked(text, half) ==
            std::vector<std::uint8_t>(original.begin(),
                                      original.begin() + static_cast<std::ptrdiff_t>(half)),
        "a smaller block does not take the first bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  TFuzzInput in(input);
  const std::size_t capacity = in.Below(1024);
  DecodeChecked(in.Rest(), capacity);
  CheckRoundTrip(input);
  Check(HexEncode(data, 0).empty() && HexEncode(data, -1).empty(), "no bytes give a text");
  return 0;
}
