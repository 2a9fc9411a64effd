// Names chosen against the name index. The unkeyed hash mixes each 8-byte word w into the state h
// as g(h ^ w), g a bijection, so two words a, b collide with every other pair c, d whose
// g(16 ^ a) ^ b equals g(16 ^ c) ^ d: for each first word the second is fixed, and it is kept
// when all its bytes are allowed (about one first word in 2600).
//
// The standard library's hash of a 16-byte string mixes each word w into the state h as
// (h ^ f(w)) * m, f a bijection, so a first word fixes the second one that brings the state to
// any chosen value: names with it hash alike whatever else the hash does after.
#include "support/HostileNames.h"

#include <array>
#include <cstring>

#include "arbel/rtl/Strings.h"

namespace arbel::test {

namespace {

constexpr std::uint64_t HighBits = 0x8080808080808080;
constexpr std::uint64_t Ones = 0x0101010101010101;
constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15;

std::uint64_t AsciiLowerWord(std::uint64_t word) {
  const std::uint64_t upper = (word + 0x3F * Ones) & ~(word + 0x25 * Ones) & HighBits;
  return word | upper >> 2;
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * Multiplier;
  return h ^ h >> 29;
}

std::uint64_t Finish(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCD;
  h ^= h >> 33;
  return h;
}

const std::array<bool, 256>& AllowedBytes() {
  static const std::array<bool, 256> allowed = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 1; c < 0x80; ++c) table[c] = true;
    for (unsigned c = 'A'; c <= 'Z'; ++c) table[c] = false;
    for (const char c : {' ', '\\', '&', '<', '>', '"'})
      table[static_cast<unsigned char>(c)] = false;
    return table;
  }();
  return allowed;
}

bool Allowed(std::uint64_t word) {
  if (word & HighBits) return false;
  const auto& allowed = AllowedBytes();
  for (int i = 0; i < 8; ++i) {
    if (!allowed[(word >> (8 * i)) & 0xFF]) return false;
  }
  return true;
}

// The first words, one for each number: six bits of it per byte, through an alphabet of 64
// allowed bytes.
constexpr std::string_view Alphabet =
    "abcdefghijklmnopqrstuvwxyz0123456789!#$%'()*+,-./:;=?@[]^_`{|}~\x01";

std::uint64_t FirstWord(std::uint64_t number) {
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i) {
    word |= static_cast<std::uint64_t>(Alphabet[(number >> (6 * i)) & 63]) << (8 * i);
  }
  return word;
}

std::string NameOf(std::uint64_t first, std::uint64_t second) {
  std::string name(16, '\0');
  std::memcpy(name.data(), &first, 8);
  std::memcpy(name.data() + 8, &second, 8);
  return name;
}

// --- The standard library's hash of strings ---------------------------------------------------

constexpr std::uint64_t StandardSeed = 0xc70f6907;
constexpr std::uint64_t StandardMultiplier = 0xc6a4a7935bd1e995;

std::uint64_t ShiftMix(std::uint64_t v) { return v ^ v >> 47; }

// The inverse of an odd number modulo 2^64, by Newton's iteration (each step doubles the bits).
std::uint64_t Inverse(std::uint64_t odd) {
  std::uint64_t inverse = odd;
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}

// f and its inverse (ShiftMix is its own inverse).
std::uint64_t WordMix(std::uint64_t word) {
  return ShiftMix(word * StandardMultiplier) * StandardMultiplier;
}
std::uint64_t WordUnmix(std::uint64_t mixed) {
  const std::uint64_t inverse = Inverse(StandardMultiplier);
  return ShiftMix(mixed * inverse) * inverse;
}

// The state after the first word of a 16-byte string.
std::uint64_t StateAfter(std::uint64_t first) {
  return (StandardSeed ^ 16 * StandardMultiplier ^ WordMix(first)) * StandardMultiplier;
}

// The bytes of XML names but upper case letters: lower case letters, digits, "-", ".", "_", ":"
// and every byte above ASCII.
bool AllowedInTag(std::uint64_t word) {
  static const std::array<bool, 256> allowed = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 'a'; c <= 'z'; ++c) table[c] = true;
    for (unsigned c = '0'; c <= '9'; ++c) table[c] = true;
    for (unsigned c = 0x80; c < 0x100; ++c) table[c] = true;
    for (const char c : {'-', '.', '_', ':'}) table[static_cast<unsigned char>(c)] = true;
    return table;
  }();
  for (int i = 0; i < 8; ++i) {
    if (!allowed[(word >> (8 * i)) & 0xFF]) return false;
  }
  return true;
}

// The first words: lower case letters and digits, by number.
std::uint64_t LowerFirstWord(std::uint64_t number) {
  static constexpr std::string_view Digits = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i, number /= Digits.size()) {
    word |= static_cast<std::uint64_t>(Digits[number % Digits.size()]) << (8 * i);
  }
  return word;
}

}  // namespace

std::vector<std::string> NamesOfOneStandardHash(std::size_t count) {
  // The value every name brings the state to before its second word is mixed in.
  const std::uint64_t target = StateAfter(LowerFirstWord(0)) ^ WordMix(LowerFirstWord(1));
  std::vector<std::string> names;
  names.reserve(count);
  for (std::uint64_t number = 0; names.size() < count; ++number) {
    const std::uint64_t first = LowerFirstWord(number);
    // A name begins with a letter.
    if ((first & 0xFF) < 'a') continue;
    const std::uint64_t second = WordUnmix(StateAfter(first) ^ target);
    if (!AllowedInTag(second)) continue;
    std::string name = NameOf(first, second);
    if (AnsiFoldCase(name) == name) names.push_back(std::move(name));
  }
  return names;
}

std::uint64_t UnkeyedHash(std::string_view name) {
  std::uint64_t h = name.size();
  for (std::size_t i = 0; i < name.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + i, std::min<std::size_t>(name.size() - i, 8));
    h = Mix(h, AsciiLowerWord(word));
  }
  return Finish(h);
}

std::vector<std::string> CollidingNames(std::size_t count) {
  // The state before the second word that every name shares, taken from a first pair.
  const std::uint64_t target = Mix(16, FirstWord(0)) ^ FirstWord(1);
  std::vector<std::string> names;
  names.reserve(count);
  // The first byte of the first word changes fastest; the other seven once every 64 numbers.
  for (std::uint64_t high = 0; names.size() < count; ++high) {
    const std::uint64_t upper = FirstWord(high << 6) & ~std::uint64_t{0xFF};
    for (const char low : Alphabet) {
      const std::uint64_t first = upper | static_cast<unsigned char>(low);
      const std::uint64_t second = Mix(16, first) ^ target;
      if (Allowed(second) && names.size() < count) names.push_back(NameOf(first, second));
    }
  }
  return names;
}

std::vector<std::string> NamesEqualButForCase(std::size_t count) {
  static constexpr std::string_view Base = "settingsofthewindowat";
  std::vector<std::string> names;
  names.reserve(count);
  for (std::uint64_t mask = 0; names.size() < count; ++mask) {
    std::string name(Base);
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (mask >> i & 1) name[i] = static_cast<char>(name[i] - 'a' + 'A');
    }
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace arbel::test
