// Tests of the one-pass scanner against the reference reading (the tokenizer's token loop): on
// every path the machine has, the same tree, notes, marks and fault record, also where what it
// reads crosses the blocks it looks at (16 or 32 bytes) and the window of a tag: each form below
// is read with a run of 0 to 70 bytes grown inside it, so that its parts fall at every place of a
// block. The reading's own rules are the reader's tests, which CTest runs on every path too
// (ctest -L scan).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/Trees.h"
#include "xml/XMLDocument.h"
#include "xml/XMLScanner.h"
#include "xml/XMLTestSupport.h"

namespace arbel {
namespace {

using test::Printable;

// Restores the process's path when a test ends.
class TScanPathScope {
 public:
  TScanPathScope() : FBefore(XMLScanPath()) {}
  TScanPathScope(const TScanPathScope&) = delete;
  TScanPathScope& operator=(const TScanPathScope&) = delete;
  ~TScanPathScope() { SetXMLScanPath(FBefore); }

 private:
  TXMLScanPath FBefore;
};

void Read(TXMLDocument& document, std::string_view text, TXMLScanPath path) {
  SetXMLScanPath(path);
  TMemoryStream stream;
  test::FillStream(stream, text);
  document.LoadFromStream(stream);
}

// The paths other than the reference that this machine can take.
std::vector<TXMLScanPath> ScannerPaths() {
  std::vector<TXMLScanPath> paths;
  for (const TXMLScanPath path : {TXMLScanPath::Scalar, TXMLScanPath::SSE2, TXMLScanPath::AVX2}) {
    if (CanScan(path)) paths.push_back(path);
  }
  return paths;
}

void ExpectSameReadings(const std::string& text) {
  TXMLDocument reference;
  Read(reference, text, TXMLScanPath::Reference);
  for (const TXMLScanPath path : ScannerPaths()) {
    TXMLDocument scanned;
    Read(scanned, text, path);
    EXPECT_TRUE(test::SameReading(reference, scanned))
        << ScanPathName(path) << ": " << Printable(text) << "\nreference:\n"
        << test::Describe(*reference.Root()) << "scanned:\n"
        << test::Describe(*scanned.Root());
  }
}

struct Form {
  const char* What;
  // The input with a run of n bytes grown inside it.
  std::function<std::string(const std::string& run, std::size_t n)> Text;
};

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(XMLScannerTest, ReadsAsTheReferenceWhereverBlocksEnd) {
  const TScanPathScope scope;
  const std::vector<Form> forms = {
      {"blanks before a tag",
       [](const std::string& run, std::size_t) { return "<r>" + run + "<k n=\"a\"/></r>"; }},
      {"a text and its blanks",
       [](const std::string& run, std::size_t) {
         return "<r><v>\r\n  x" + run + "y  \r\n</v></r>";
       }},
      {"a text ending in two spaces and a line break",
       [](const std::string&, std::size_t n) {
         return "<r><v>" + Repeat('x', n) + "  y\r\nz</v></r>";
       }},
      {"spaces in a text",
       [](const std::string& run, std::size_t) { return "<r><v>" + run + " " + run + "</v></r>"; }},
      {"references in a text",
       [](const std::string& run, std::size_t n) {
         return "<r><v>" + Repeat('x', n) + "&amp;&#32;" + run + "</v></r>";
       }},
      {"a text holding ]]>",
       [](const std::string& run, std::size_t n) {
         return "<r><v>" + Repeat('x', n) + "]]>" + run + "</v></r>";
       }},
      {"a value and what follows it",
       [](const std::string& run, std::size_t n) {
         return "<r a=\"" + Repeat('x', n) + "\" b='" + run + "  y' c=\"&lt;" + run + "\"/>";
       }},
      {"a value holding a line break",
       [](const std::string&, std::size_t n) {
         return "<r a=\"" + Repeat('x', n) + "\r\ny\" b=\"1\"/>";
       }},
      {"blanks between attributes",
       [](const std::string& run, std::size_t) {
         return "<r a=\"1\"" + run + " b=\"2\"" + run + "/>";
       }},
      {"a long attribute name",
       [](const std::string&, std::size_t n) {
         return "<r " + Repeat('a', n + 1) + "=\"1\" b=\"2\"/>";
       }},
      {"an end tag of a long name",
       [](const std::string&, std::size_t n) {
         const std::string name = "n" + Repeat('a', n);
         return "<" + name + "><" + name + "x></" + name + "x ></" + name + "></" + name + "b>";
       }},
      {"an end tag cut by the end",
       [](const std::string&, std::size_t n) {
         const std::string name = "n" + Repeat('a', n);
         return "<" + name + "></" + name.substr(0, name.size() / 2);
       }},
      {"a quote left open",
       [](const std::string& run, std::size_t) { return "<r><a b=\"" + run + "></a><c/></r>"; }},
      {"a byte 0",
       [](const std::string&, std::size_t n) {
         return "<r a=\"" + Repeat('x', n) + std::string(1, '\0') + "\"/>";
       }},
      {"keys in and out of order",
       [](const std::string&, std::size_t n) {
         return "<r><k n=\"" + Repeat('b', n) + "\"/><k n=\"" + Repeat('a', n) + "\"/><v>1</v></r>";
       }},
      {"a key's name holding markup",
       [](const std::string& run, std::size_t) {
         return "<r><k n=\"a&amp;lt;" + run + "&quot;\"/></r>";
       }},
      {"texts and CDATA", [](const std::string& run,
                             std::size_t) { return "<r><v>a" + run + "<![CDATA[b]]>c</v></r>"; }},
      {"comments between elements",
       [](const std::string& run, std::size_t) {
         return "<r><!--" + run + "--><a/>t<!--x--><b/></r>";
       }},
  };
  for (const Form& form : forms) {
    for (std::size_t n = 0; n <= 70; ++n) {
      SCOPED_TRACE(std::string(form.What) + ", run of " + std::to_string(n));
      ExpectSameReadings(form.Text(Repeat(' ', n), n));
      ExpectSameReadings(form.Text(Repeat('q', n), n));
    }
  }
}

// A tag of more attributes than the scanner takes itself, and names given twice at either side
// of that number, read as the reference reads them.
TEST(XMLScannerTest, TagsOfManyAttributes) {
  const TScanPathScope scope;
  for (std::size_t count = 1; count <= 20; ++count) {
    std::string tag = "<r";
    for (std::size_t i = 0; i < count; ++i) tag += " a" + std::to_string(i % 17) + "=\"1\"";
    ExpectSameReadings(tag + "/>");
  }
}

TEST(XMLScannerTest, PathsOfThisMachine) {
  EXPECT_TRUE(CanScan(TXMLScanPath::Reference));
  EXPECT_TRUE(CanScan(TXMLScanPath::Scalar));
  EXPECT_TRUE(CanScan(WidestScanPath()));
  EXPECT_NE(WidestScanPath(), TXMLScanPath::Reference);
  for (const TXMLScanPath path :
       {TXMLScanPath::Reference, TXMLScanPath::Scalar, TXMLScanPath::SSE2, TXMLScanPath::AVX2}) {
    EXPECT_EQ(ScanPathNamed(ScanPathName(path)), path);
  }
  EXPECT_EQ(ScanPathNamed("avx512"), std::nullopt);
}

}  // namespace
}  // namespace arbel
