// Fuzz target of the XML reader and writer: reads any input with both tokenizers (which must never
// crash, hang or read out of bounds), writes the tree back, and reads the written text again. The
// round trip is a fixed point: the tree read back is the tree as the writer writes it (its copy
// without what the writer leaves out), the text written of it is the same text again, and of a
// tree whose every element the layout can express nothing is left out. The normal tokenizer must
// read the written text like the large one unless a line is too long for it.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "support/Trees.h"
#include "xml/XMLDocument.h"
#include "xml/XMLForms.h"

namespace {

using namespace arbel;
using test::SameTree;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "reader fuzz check failed: %s\n", what);
  std::abort();
}

void Fill(TMemoryStream& stream, std::string_view bytes) {
  stream.Clear();
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(0);
}

// Whether the attribute name, written before its quoted value, reads back as one name: its double
// quotes pair up and every space in it stands inside them.
bool QuotedSpacesOnly(std::string_view name) {
  bool quoted = false;
  for (char c : name) {
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) return false;
  }
  return !quoted;
}

// Whether the layout expresses the element's name and attributes without any choice of form: a
// "/" in a tag name would end the name or the tag; an attribute line needs "=" and a name of its
// own (lookups find the first line of a name) that reads back as one; a nameless element with
// attributes and content would be closed by "</>", which reads as an empty-element tag.
bool Expressible(const TXMLItem& item) {
  if (item.TagName().find('/') != AnsiString::npos) return false;
  // Written after its "<", a name that begins "?", "!--" or "!DOCTYPE" (in any case) makes an
  // instruction, a comment or a declaration; the reader names such an element only when a line
  // break follows its "<".
  AnsiString start(item.TagName().substr(0, 8));
  for (char& c : start) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (start.starts_with('?') || start.starts_with("!--") || start == "!DOCTYPE") return false;
  // A name is written as it is, and reading deletes a CR LF or LF CR pair in it.
  const std::string_view name = item.TagName();
  if (name.find("\r\n") != name.npos || name.find("\n\r") != name.npos) return false;
  const bool hasContent = item.ChildCount() > 0 || !item.Text().empty();
  if (item.TagName().empty() && hasContent && !item.Attributes().Empty()) return false;
  std::unordered_set<AnsiString> names;
  for (std::int32_t i = 0; i < item.Attributes().Count(); ++i) {
    const std::string_view line = item.Attributes().Line(i);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = line.substr(0, equals);
    // A ">" in a name (kept by a quote of an earlier value) would end the written tag.
    if (!QuotedSpacesOnly(name) || name.find('>') != std::string_view::npos) return false;
    if (!names.insert(AnsiFoldCase(name)).second) return false;
  }
  return true;
}

bool ExpressibleTree(const TXMLItem& root) {
  std::vector<const TXMLItem*> work{&root};
  while (!work.empty()) {
    const TXMLItem* item = work.back();
    work.pop_back();
    if (!Expressible(*item)) return false;
    for (std::int32_t i = 0; i < item->ChildCount(); ++i) work.push_back(item->Child(i));
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  TMemoryStream stream;
  Fill(stream, input);

  TXMLDocument normal;
  try {
    normal.LoadFromStream(stream);
  } catch (const EParserError&) {
    // A line too long for the normal tokenizer's buffer; the large one reads it below.
  }
  stream.SetPosition(0);
  TXMLDocument first;
  first.Root()->LoadFromLargeStream(stream);

  const AnsiString written = first.GetXMLText(true);
  Fill(stream, written);
  TXMLDocument second;
  second.Root()->LoadFromLargeStream(stream);
  const std::unique_ptr<TXMLItem> expected = xmlforms::WrittenTree(*first.Root());
  Check(SameTree(*second.Root(), *expected), "the tree read back is not the tree written");
  if (ExpressibleTree(*first.Root())) {
    Check(SameTree(*expected, *first.Root()), "the writer left out what the layout expresses");
  }
  Check(second.StyleSheet == (xmlforms::WritesStyleSheet(first.StyleSheet) ? first.StyleSheet : ""),
        "the stylesheet read back is not the one written");
  Check(second.GetXMLText(true) == written, "the text written of the tree read back differs");

  stream.SetPosition(0);
  TXMLDocument again;
  try {
    again.LoadFromStream(stream);
    Check(SameTree(*again.Root(), *second.Root()),
          "the two tokenizers read the writer's text apart");
  } catch (const EParserError&) {
    // Only a line of more than the buffer can hold fails the normal tokenizer.
  }
  return 0;
}
