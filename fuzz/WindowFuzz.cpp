// Fuzz target of the reading of a whole file: what the bytes of a file read as does not depend on
// where they stand in it. The first two bytes of the input, when it has more than two, put that
// many bytes of blank lines before the rest (after a third byte, which the seeds keep for the
// kind of filler). LoadFromFile of the padded file must give the tree, the stylesheet and the
// refusal that reading the rest alone gives, and the first fault with its place moved by the
// filler. A rest that begins with what only counts at the start of a file (a declaration, a
// byte-order mark, the marks and zero bytes of UTF-16) is read alone only.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "arbel/rtl/Exceptions.h"
#include "support/Trees.h"
#include "xml/XMLDocument.h"

namespace {

using namespace arbel;

void Check(bool condition, const char* what) {
  if (!condition) fuzz::Fail("window", what);
}

const std::string& FilePath() {
  static const std::string path = "/tmp/arbel-window-fuzz-" + std::to_string(getpid()) + ".xml";
  return path;
}

// Writes the bytes to the file and reads it with LoadFromFile; the message of the EParserError
// it refuses the file with, if it does.
std::optional<std::string> ReadFile(std::string_view bytes, TXMLDocument& document) {
  std::FILE* out = std::fopen(FilePath().c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + FilePath());
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  try {
    document.LoadFromFile(FilePath());
  } catch (const EParserError& error) {
    return error.Message;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view rest = input.size() > 2 ? input.substr(3) : input;
  TXMLDocument alone;
  const std::optional<std::string> refusal = ReadFile(rest, alone);
  if (input.size() <= 2 || rest.starts_with("<?") || rest.starts_with("\xEF\xBB\xBF") ||
      rest.starts_with("\xFF\xFE") || rest.starts_with("\xFE\xFF") ||
      (rest.size() >= 2 && (rest[0] == 0 || rest[1] == 0)) ||
      (rest.size() >= 4 && (rest[2] == 0 || rest[3] == 0))) {
    unlink(FilePath().c_str());
    return 0;
  }
  const auto length = static_cast<std::size_t>(
      (static_cast<std::uint8_t>(input[0]) << 8 | static_cast<std::uint8_t>(input[1])) % 9000);
  std::string filler;
  while (filler.size() < length) filler += filler.size() % 7 == 6 ? '\n' : ' ';
  TXMLDocument padded;
  const std::optional<std::string> paddedRefusal = ReadFile(filler + std::string(rest), padded);
  unlink(FilePath().c_str());
  Check(refusal == paddedRefusal, "the refusals differ");
  Check(test::SameTree(*alone.Root(), *padded.Root()), "the trees differ");
  Check(alone.StyleSheet == padded.StyleSheet, "the stylesheets differ");
  Check((alone.Fault() == nullptr) == (padded.Fault() == nullptr), "the faults differ");
  if (alone.Fault()) {
    Check(alone.Fault()->Kind == padded.Fault()->Kind, "the faults differ");
    Check(alone.Fault()->Offset + filler.size() == padded.Fault()->Offset,
          "a fault moved by other than the filler");
  }
  return 0;
}
