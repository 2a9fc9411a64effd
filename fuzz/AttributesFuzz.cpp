// Fuzz target of the tag text routines, ExtractTagName and ParseAttributes. The input is taken
// twice: as a tag text of any bytes (neither routine may crash or read out of bounds, the name
// is the run of name bytes after the "<", parsing empties the list first, and every line has
// an XML name and "="), and as a program that builds an element name and attribute list the
// writer can express: written as an open tag, tokenized and parsed again, it must give back the
// same name and the same lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "FuzzInput.h"
#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLDocument.h"
#include "xml/XMLSyntax.h"
#include "xml/XMLTokenizer.h"

namespace {

using namespace arbel;
using fuzz::TFuzzInput;

void Check(bool condition, const char* what) {
  if (!condition) fuzz::Fail("attributes", what);
}

// The element name of a tag text: the name bytes after the "<".
std::string_view ExpectedTagName(std::string_view tag) {
  std::size_t end = 1;
  while (end < tag.size() && IsXMLNameByte(static_cast<unsigned char>(tag[end]), end == 1)) ++end;
  return tag.size() < 2 ? std::string_view() : tag.substr(1, end - 1);
}

void CheckAnyTag(std::string_view tag) {
  Check(ExtractTagName(tag) == ExpectedTagName(tag), "ExtractTagName");

  TXMLAttributes fresh;
  ParseAttributes(tag, fresh);
  TXMLAttributes reused;
  reused.Add("stale=line");
  ParseAttributes(tag, reused);
  Check(fresh == reused, "ParseAttributes does not start from an empty list");
  for (std::int32_t i = 0; i < fresh.Count(); ++i) {
    const std::string_view name = fresh.Name(i);
    Check(IsXMLName(name), "a line whose name is no XML name");
    for (std::int32_t j = 0; j < i; ++j) Check(fresh.Name(j) != name, "a name twice");
    (void)fresh.Value(name);
  }
}

// A name the writer writes as it is and the parser takes back: an XML name.
bool WritableName(std::string_view name) { return IsXMLName(name); }

// Builds an element from the input: a tag name, then attributes of distinct names and values
// of any bytes.
void BuildElement(TFuzzInput& in, TXMLItem& item) {
  static constexpr std::string_view TagNames[] = {"k", "v", "ArbelDoc", "a-b.c", "LINE"};
  item.SetTagName(TagNames[in.Below(std::size(TagNames))]);
  std::unordered_set<AnsiString> names;
  const std::uint32_t count = in.Below(12);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string name = in.Bytes(8);
    std::string value = in.Bytes(48);
    if (!WritableName(name) || !names.insert(name).second) continue;
    item.Attributes().Add(value.insert(0, name + "="));
  }
}

void CheckRoundTrip(TFuzzInput& in) {
  TXMLItem item;
  BuildElement(in, item);
  const AnsiString tag = "<" + item.GetOpenTagText() + (in.Flag() ? "/>" : ">");

  Check(ExtractTagName(tag) == item.TagName(), "the written tag name does not come back");
  TXMLAttributes parsed;
  ParseAttributes(tag, parsed);
  Check(parsed == item.Attributes(), "the written attributes do not come back");

  // The tokenizer takes the written tag whole, and the parsing finds nothing that is not XML.
  TXMLTokenizer tokenizer(tag);
  Check(tokenizer.Token() == (tag.ends_with("/>") ? toEmptyTag : toStartTag), "token kind");
  Check(tokenizer.TokenBytes() == tag, "the tokenizer splits a written tag");
  std::string bytes = tag + std::string(16, '\0');
  std::vector<TAttributeSpan> lines;
  TTagFaults faults;
  ParseTagInPlace(bytes.data(), tag.size(), lines, &faults);
  Check(faults.First() == NoOffset, "a written tag is not XML");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckAnyTag(input);
  TFuzzInput in(input);
  CheckRoundTrip(in);
  return 0;
}
