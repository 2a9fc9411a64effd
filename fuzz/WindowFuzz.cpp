// Differential fuzz target of the reading of a whole file in place: the tokenizer over memory must
// give the stream tokenizer's tokens (kinds, texts, lines, the line-too-long failure at the same
// token), with the normal 4096-byte window and with the large one, and LoadFromFile must build the
// tree, the stylesheet and the refusal that reading the same bytes through the stream's buffer
// gives. The first two bytes of the input, when it has more than two, put that many bytes of
// filler before the rest (blank lines, a long text, or lines of text, by the third byte), so that
// what follows falls on every place around the window's refills.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "support/Readings.h"
#include "support/Trees.h"

namespace {

using namespace arbel;

void Check(bool condition, const char* what) {
  if (!condition) fuzz::Fail("window", what);
}

std::string Filler(std::size_t size, std::uint8_t kind) {
  std::string filler;
  filler.reserve(size);
  switch (kind % 4) {
    case 0:  // blank lines
      while (filler.size() < size) filler += filler.size() % 7 == 6 ? '\n' : ' ';
      break;
    case 1:  // one text of lines, ended by a line feed
      filler = "<r>";
      while (filler.size() < size) filler += filler.size() % 61 == 60 ? '\n' : 'x';
      break;
    case 2:  // elements, one a line
      while (filler.size() < size) filler += "<k n=\"a b\">t</k>\r\n";
      break;
    default:  // a text without line feeds
      filler.assign(size, 'y');
  }
  filler.resize(size);
  return filler;
}

std::string Input(std::string_view data) {
  if (data.size() <= 2) return std::string(data);
  const std::size_t size =
      (static_cast<std::uint8_t>(data[0]) << 8 | static_cast<std::uint8_t>(data[1])) % 9000;
  return Filler(size, static_cast<std::uint8_t>(data[2])) + std::string(data.substr(3));
}

const std::string& FilePath() {
  static const std::string path = "/tmp/arbel-window-fuzz-" + std::to_string(getpid()) + ".xml";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = Input(std::string_view(reinterpret_cast<const char*>(data), size));
  Check(!test::FirstTokenDifference(input, false), "the normal window's tokens differ");
  Check(!test::FirstTokenDifference(input, true), "the large window's tokens differ");

  TXMLDocument buffered;
  const bool content = test::ReadBuffered(input, buffered);
  TXMLDocument whole;
  const auto refusal = test::ReadWhole(input, FilePath(), whole);
  if (refusal) {
    // Refused: UTF-16, or more than blanks, comments and declarations but no element.
    const bool utf16 = input.starts_with("\xFF\xFE") || input.starts_with("\xFE\xFF") ||
                       (input.size() >= 4 && (input[1] == 0 || input[0] == 0));
    Check(utf16 || (content && buffered.Root()->TagName().empty()), "a refusal without cause");
    Check(whole.Root()->ChildCount() == 0 && whole.Root()->TagName().empty(),
          "a refused file leaves a tree");
  } else {
    Check(!(content && buffered.Root()->TagName().empty()), "no refusal of a file without element");
    Check(test::SameTree(*buffered.Root(), *whole.Root()), "the trees differ");
    Check(buffered.StyleSheet == whole.StyleSheet, "the stylesheets differ");
  }
  unlink(FilePath().c_str());
  return 0;
}
