// Documents numbered by generation: see Generation.h.
#include "Generation.h"

#include <string_view>

#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLSaveOrder.h"

namespace arbel::test {

namespace {

// Both the upper bound of KeyCount and the range WriteGeneration sweeps, so no generation leaves
// keys beyond it.
constexpr std::uint64_t MaxKeys = 200;

// A pure function of x with wrapping unsigned arithmetic, so a generation's content can be rebuilt
// from its number alone.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::uint64_t KeyCount(std::uint64_t g) { return 100 + Mix(g) % (MaxKeys - 100 + 1); }

// A slot text of 800 to 1700 bytes: mostly letters, with the bytes the writer must escape or
// write as references (markup characters, blanks, line breaks, a byte 0) and UTF-8 among them.
std::string SlotText(std::uint64_t g, std::uint64_t key, std::uint64_t slot) {
  static constexpr char Letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789  &<>\"'\r\n\t\0\xC3\xA9";
  // The explicit length keeps the byte 0 inside Letters and drops only the terminator.
  static constexpr std::string_view Alphabet(Letters, sizeof Letters - 1);
  // Key and slot take separate low bits: g 1, key 2, slot 1 seeds with 16777216 + 32 + 1.
  std::uint64_t state = Mix(g << 24 ^ key << 4 ^ slot);
  std::string text(800 + state % 900, ' ');
  for (char& c : text) {
    state = Mix(state);
    c = Alphabet[state % Alphabet.size()];
  }
  return text;
}

WideString KeyPath(std::uint64_t key) {
  return AnsiToWide(Format("\\Data\\K%d", {static_cast<std::int64_t>(1000 + key)}));
}

}  // namespace

// Works on a storage that already holds another generation: whatever g lacks is deleted, not just
// left unwritten.
void WriteGeneration(IArbel& storage, std::uint64_t g) {
  storage.WriteInt64(u"\\Generation", static_cast<std::int64_t>(g), false);
  storage.WriteFloat(u"\\Meta\\Ratio", static_cast<double>(g) / 7.0, false);
  storage.WriteWideString(u"\\Meta\\Name",
                          u"gen\u00e9ration " + AnsiToWide(IntToStr(static_cast<std::int64_t>(g))),
                          false);
  const std::uint64_t count = KeyCount(g);
  // Runs past count to remove keys a larger generation left.
  for (std::uint64_t key = 0; key < MaxKeys; ++key) {
    const WideString path = KeyPath(key);
    if (key >= count) {
      storage.DeleteKey(path, true);
      continue;
    }
    // Only every third key gets a second slot below, so an older one could otherwise remain.
    storage.DeleteValue(path, true);
    storage.WriteString(path, SlotText(g, key, 0), false);
    if ((g + key) % 3 == 0) storage.WriteString(path, SlotText(g, key, 1), true);
    // For g 4 these are keys 6, 16, 26 and so on.
    if ((g + key) % 10 == 0) {
      storage.WriteInteger(path + u"\\Sub", static_cast<std::int32_t>(g % 100000), false);
    } else {
      storage.DeleteKey(path + u"\\Sub", true);
    }
  }
}

// Gives 0 when the value is absent, the same as for generation 0.
std::uint64_t GenerationOf(IArbel& storage) {
  return static_cast<std::uint64_t>(storage.ReadInt64(u"\\Generation", 0));
}

// Builds the expected text through the same WriteGeneration and TreeText, on a fresh storage.
std::string GenerationText(std::uint64_t g) {
  IArbel* storage = new TXMLArbel("");
  storage->AddRef();
  IArbelPtr held = IArbelPtr::Adopt(storage);
  WriteGeneration(*storage, g);
  return TreeText(static_cast<TXMLArbel*>(storage)->Core());
}

std::string TreeText(TStorageCore& storage) {
  PrepareForSave(storage.Document()->Root());
  return storage.Document()->GetXMLText(false);
}

}  // namespace arbel::test
