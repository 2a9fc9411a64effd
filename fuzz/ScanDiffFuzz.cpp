// Differential fuzz target of the one-pass scanner against the reference reading (the tokenizer's
// token loop, byte by byte): the input is opened as a file on the reference path and on every
// path of the scanner this machine can take (scalar, SSE2, AVX2), and each opening must give
// what the reference gives: the same refusal (its exception and message), or the same tree (names,
// attribute lines, texts, notes, children), the same marks of the save-time order and of notes on
// every element, the same stylesheet, and the same record of the first place that is not XML
// (kind, offset, line, column, subject, closer, where the element not closed was opened, the keys
// it names). The input is also read as a stream, without the file's refusals, and compared the
// same way.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzInput.h"
#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "support/Trees.h"
#include "xml/XMLDocument.h"
#include "xml/XMLScanner.h"

namespace {

using namespace arbel;
using test::SameTree;

void Check(bool condition, const char* what) {
  if (!condition) fuzz::Fail("scandiff", what);
}

// The marks every element carries beside what SameTree compares.
bool SameMarks(const TXMLItem& a, const TXMLItem& b) {
  std::vector<std::pair<const TXMLItem*, const TXMLItem*>> work{{&a, &b}};
  while (!work.empty()) {
    const auto [x, y] = work.back();
    work.pop_back();
    if (x->OrderMarked() != y->OrderMarked() || x->SubtreeMarked() != y->SubtreeMarked() ||
        x->HasNotes() != y->HasNotes() || x->ChildCount() != y->ChildCount()) {
      return false;
    }
    const TXMLItem* p = x->FirstChild();
    const TXMLItem* q = y->FirstChild();
    for (; p && q; p = p->NextSibling(), q = q->NextSibling()) work.push_back({p, q});
  }
  return true;
}

bool SameFault(const TXMLFault* a, const TXMLFault* b) {
  if (!a || !b) return a == b;
  return a->Kind == b->Kind && a->Offset == b->Offset && a->Line == b->Line &&
         a->Column == b->Column && a->Subject == b->Subject && a->Closer == b->Closer &&
         a->OpenedAt == b->OpenedAt && a->OpenedLine == b->OpenedLine && a->Keys == b->Keys &&
         a->KeyCount == b->KeyCount && a->Describe() == b->Describe();
}

void CheckSame(const TXMLDocument& reference, const TXMLDocument& scanned) {
  Check(SameTree(*reference.Root(), *scanned.Root()), "the trees differ");
  Check(SameMarks(*reference.Root(), *scanned.Root()), "the marks of the elements differ");
  Check(reference.StyleSheet == scanned.StyleSheet, "the stylesheets differ");
  Check(SameFault(reference.Fault(), scanned.Fault()), "the records of the first fault differ");
}

// The bytes as a file the file system has read: what the storage's opening does with them.
// Returns the refusal's message, empty when the file was read.
std::string OpenAsFile(TXMLDocument& document, std::string_view bytes) {
  try {
    document.LoadFromFile([bytes](TReadBuffer& buffer) {
      char* data = buffer.Grow(bytes.size(), 0);
      if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
      buffer.Grow(bytes.size(), bytes.size());
      TFileRead read;
      read.Exists = true;
      read.Size = bytes.size();
      return read;
    });
  } catch (const EParserError& error) {
    return "refused: " + error.Message;
  }
  return {};
}

std::string ReadAsStream(TXMLDocument& document, std::string_view bytes) {
  TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.SetPosition(0);
  try {
    document.LoadFromStream(stream);
  } catch (const EParserError& error) {
    return "refused: " + error.Message;
  }
  return {};
}

template <typename TLoad>
void CompareOnEveryPath(std::string_view input, TLoad load) {
  SetXMLScanPath(TXMLScanPath::Reference);
  TXMLDocument reference;
  const std::string refused = load(reference, input);
  for (const TXMLScanPath path : {TXMLScanPath::Scalar, TXMLScanPath::SSE2, TXMLScanPath::AVX2}) {
    if (!SetXMLScanPath(path)) continue;
    TXMLDocument scanned;
    Check(load(scanned, input) == refused, "the refusals differ");
    if (refused.empty()) CheckSame(reference, scanned);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const TXMLScanPath before = XMLScanPath();
  CompareOnEveryPath(input, OpenAsFile);
  CompareOnEveryPath(input, ReadAsStream);
  SetXMLScanPath(before);
  return 0;
}
