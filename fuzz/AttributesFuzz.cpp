// Fuzz target of the tag text routines, ExtractTagName and ParseAttributes. The input is taken
// twice: as a tag text of any bytes (neither routine may crash or read out of bounds, the name
// is what the definition gives, and parsing empties the list first), and as a program that
// builds an element name and attribute list the writer can express: written as an open tag,
// tokenized and parsed again, it must give back the same name and the same lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "FuzzInput.h"
#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLDocument.h"
#include "xml/XMLTokenizer.h"

namespace {

using namespace arbel;
using fuzz::TFuzzInput;

void Check(bool condition, const char* what) {
  if (!condition) fuzz::Fail("attributes", what);
}

// The element name of a tag text: after the "<", up to the first blank, else up to the first
// "/", else all but the last byte.
std::string_view ExpectedTagName(std::string_view tag) {
  if (tag.empty()) return {};
  const std::string_view rest = tag.substr(1);
  std::size_t end = rest.find(' ');
  if (end == std::string_view::npos) end = rest.find('/');
  if (end != std::string_view::npos) return rest.substr(0, end);
  return rest.substr(0, rest.empty() ? 0 : rest.size() - 1);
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
    Check(name.find_first_of("\r\n") == std::string_view::npos, "a line break in a name");
    (void)fresh.Value(name);
  }
}

// A name the writer writes as it is and the parser takes back: bytes above the blank, and no
// "=", double quote or ">" (which would end the name, the value or the tag).
bool WritableName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '=' || c == '"' || c == '>') return false;
  }
  return true;
}

// Builds an element from the input: a tag name, then attributes of distinct names (ignoring
// case, as lookups do) and non-empty values of any bytes, which an attribute always holds.
void BuildElement(TFuzzInput& in, TXMLItem& item) {
  static constexpr std::string_view TagNames[] = {"k", "v", "ArbelDoc", "a-b.c", "LINE"};
  item.SetTagName(TagNames[in.Below(std::size(TagNames))]);
  std::unordered_set<AnsiString> names;
  const std::uint32_t count = in.Below(12);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string name = in.Bytes(8);
    std::string value = in.Bytes(48);
    if (!WritableName(name) || !names.insert(AnsiFoldCase(name)).second) continue;
    if (value.empty()) value = "x";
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

  // The tokenizer's normalisation (CR LF pairs, runs of spaces) leaves a written tag alone.
  TMemoryStream stream;
  stream.WriteBuffer(tag.data(), static_cast<std::int64_t>(tag.size()));
  stream.SetPosition(0);
  TXMLTokenizer tokenizer(stream);
  Check(tokenizer.Token() == toStartTag || tokenizer.Token() == toEmptyTag, "token kind");
  Check(tokenizer.TokenString() == tag, "the tokenizer changes a written tag");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckAnyTag(input);
  TFuzzInput in(input);
  CheckRoundTrip(in);
  return 0;
}
