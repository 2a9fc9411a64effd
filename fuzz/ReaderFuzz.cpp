// Fuzz target of the XML reader and writer: reads any input (which must never crash, hang or
// read out of bounds), writes the tree back, and reads the written text again. The round trip
// is a fixed point: the tree read back is the tree as the writer writes it (its copy without
// what the writer leaves out), the text written of it is the same text again, and the reading of
// the written text finds nothing that is not XML. Of every tree the reader builds, the writer
// leaves out nothing but the hyphens it parts in a comment that holds "--".
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "support/Trees.h"
#include "xml/XMLDocument.h"
#include "xml/XMLForms.h"
#include "xml/XMLSyntax.h"

namespace {

using namespace arbel;
using test::SameTree;

void Check(bool condition, const char* what) {
  if (!condition) fuzz::Fail("reader", what);
}

void Read(TXMLDocument& document, std::string_view bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(0);
  document.LoadFromStream(stream);
}

bool HoldsCommentWithHyphens(const TXMLItem& root) {
  std::vector<const TXMLItem*> work{&root};
  auto bad = [](const TXMLItem& item, TXMLNotePlace place) {
    for (const TXMLNote& note : item.Notes(place)) {
      if (note.Kind == TXMLNoteKind::Comment && !IsWellFormedComment(note.Bytes)) return true;
    }
    return false;
  };
  if (bad(root, TXMLNotePlace::After)) return true;
  while (!work.empty()) {
    const TXMLItem* item = work.back();
    work.pop_back();
    if (bad(*item, TXMLNotePlace::Before) || bad(*item, TXMLNotePlace::End)) return true;
    for (const TXMLItem* child : item->Children()) work.push_back(child);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  TXMLDocument first;
  try {
    Read(first, input);
  } catch (const EParserError&) {
    return 0;  // an encoding the format does not read
  }
  const AnsiString written = first.GetXMLText(true);
  TXMLDocument second;
  Read(second, written);
  const bool styleSheetLine = xmlforms::WritesStyleSheet(first.StyleSheet);
  const std::unique_ptr<TXMLItem> expected = xmlforms::WrittenTree(
      *first.Root(),
      styleSheetLine ? std::optional<std::string_view>(first.StyleSheet) : std::nullopt);
  Check(SameTree(*second.Root(), *expected), "the tree read back is not the tree written");
  if (!styleSheetLine && !HoldsCommentWithHyphens(*first.Root()) &&
      !first.Root()->TagName().empty()) {
    Check(SameTree(*expected, *first.Root()), "the writer left out what the reader built");
  }
  Check(second.Fault() == nullptr, "the written text is not XML");
  Check(second.GetXMLText(true) == written, "the text written of the tree read back differs");
  return 0;
}
