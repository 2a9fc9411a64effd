// Differential fuzz target of the reading and writing against an XML parser (expat). For an input
// the parser accepts, the storage's tree must be the parser's under the format's own rules
// (support/ExpatTree.h), the reading must find nothing that is not XML, and the flushed text must
// be accepted by the parser with the same tree. For any input, the flushed text must be XML that
// the parser reads as the storage's tree: what the storage read is what it writes.
//
// The inputs are kept to what both readings can agree on at all: bytes that are no XML text
// (control bytes, UTF-8 that XML refuses) become "?", and every character above ASCII becomes
// "\xC3\xA9" (e acute), because the format takes every byte above ASCII for a name character
// while the parser knows XML's tables of them; in an input that may declare an encoding, where
// the bytes may be Latin-1's, every byte above ASCII becomes "a". A document type declaration that
// declares entities is compared only for being well-formed after the write: the parser expands its
// entities in attribute values, and the storage expands none.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "support/ExpatTree.h"
#include "xml/XMLDocument.h"

namespace {

using namespace arbel;

void Check(bool condition, const char* what) {
  if (!condition) fuzz::Fail("xmldiff", what);
}

// The input kept to what both readings can agree on (see the top of this file).
std::string Agreeable(std::string_view input) {
  std::string out;
  // The declaration ends at its "?>", however long its version is.
  const bool declared =
      input.substr(0, input.find("?>")).find("encoding") != std::string_view::npos;
  for (std::size_t i = 0; i < input.size();) {
    const auto c = static_cast<unsigned char>(input[i]);
    if (c < 0x80) {
      out += c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 0 ? '?' : static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t length = 1;
    while (length < 4 && i + length < input.size() &&
           (static_cast<unsigned char>(input[i + length]) & 0xC0) == 0x80) {
      ++length;
    }
    out += declared ? "a" : test::IsXMLText(input.substr(i, length)) ? "\xC3\xA9" : "?";
    i += length;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = Agreeable(std::string_view(reinterpret_cast<const char*>(data), size));
  TXMLDocument document;
  TMemoryStream stream;
  stream.WriteBuffer(input.data(), static_cast<std::int64_t>(input.size()));
  stream.SetPosition(0);
  try {
    document.LoadFromStream(stream);
  } catch (const EParserError&) {
    return 0;  // an encoding the format does not read
  }
  const bool entities = input.find("<!ENTITY") != std::string::npos;
  const test::TExpatReading parsed = test::ReadWithExpat(input);
  const std::string canon = test::CanonOf(*document.Root());
  if (parsed.WellFormed && !entities) {
    Check(document.Fault() == nullptr, "a fault in XML");
    Check(canon == parsed.Canon, "the storage reads XML otherwise than the parser");
  }
  if (document.Root()->TagName().empty()) return 0;  // no element: nothing to write
  const std::string written = document.GetXMLText(false);
  const test::TExpatReading reread = test::ReadWithExpat(written, true);
  Check(reread.WellFormed, "the written text is not XML");
  if (!entities) Check(reread.Canon == canon, "the written text reads otherwise than the tree");
  return 0;
}
