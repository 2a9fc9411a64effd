// Tests of the document's file operations: the text it makes for a file (the stylesheet line by
// the file's name), and the reading of a file's bytes, which the file system puts into the
// document's buffer, once, whatever lines it holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "arbel/rtl/Exceptions.h"
#include "support/TempDir.h"
#include "xml/XMLDocument.h"
#include "xml/XMLTestSupport.h"

namespace arbel {
namespace {

using test::Describe;
using test::TempDir;
using test::WriteFile;

void FillDocument(TXMLDocument& document, int slots = 3) {
  document.Root()->SetTagName("ArbelDoc");
  for (int i = 0; i < slots; ++i) {
    TXMLItem* key = document.Root()->AddChild();
    key->SetTagName("k");
    key->Attributes().Add("n=key" + std::to_string(i));
    TXMLItem* slot = key->AddChild();
    slot->SetTagName("v");
    slot->SetText("value " + std::to_string(i));
  }
  document.StyleSheet = "View.xsl";
}

TEST(XMLDocumentTest, TheFileTextHasTheStyleSheetLineForXslNamesOnly) {
  struct Case {
    const char* Name;
    bool StyleSheet;
  };
  const Case cases[] = {{"Data.xsl", true},    {"DATA.XSL", true},  {"data.XsL", true},
                        {"/a/b/v.xsl", true},  {"Data.xml", false}, {"a.xsl.xml", false},
                        {"x.xsl/data", false}, {"noext", false}};
  TXMLDocument document;
  FillDocument(document);
  ASSERT_NE(document.GetXMLText(true), document.GetXMLText(false));
  for (const Case& c : cases) {
    EXPECT_EQ(document.FileText(c.Name), document.GetXMLText(c.StyleSheet)) << c.Name;
  }
}

TEST(XMLDocumentTest, LoadFromFile) {
  TempDir folder;
  TXMLDocument written;
  FillDocument(written);
  written.Root()->Child(0)->Child(0)->SetText(std::string(5000, 'x'));
  WriteFile(folder.File("store.xml"), written.GetXMLText(false));

  // A line of 5000 bytes reads like any other.
  TXMLDocument read;
  read.LoadFromFile(folder.File("store.xml"));
  EXPECT_EQ(Describe(*read.Root()), Describe(*written.Root()));

  EXPECT_THROW(read.LoadFromFile(folder.File("missing.xml")), EFOpenError);
}

// The bytes come from the reading the document is given, which is asked once; what it returns is
// returned. A reading that found nothing leaves the root empty and unnamed.
TEST(XMLDocumentTest, ReadsTheBytesItsReadingPutsIntoItsBuffer) {
  TXMLDocument written;
  FillDocument(written);
  for (const std::size_t line : {std::size_t{10}, std::size_t{5000}}) {
    written.Root()->Child(0)->Child(0)->SetText(std::string(line, 'x'));
    const std::string text = written.GetXMLText(false);
    int calls = 0;
    TXMLDocument read;
    const TFileRead result = read.LoadFromFile([&](TReadBuffer& buffer) {
      ++calls;
      std::memcpy(buffer.Grow(text.size(), 0), text.data(), text.size());
      buffer.Grow(text.size(), text.size());
      return TFileRead{true, TFileVersion{true, 1, 2, static_cast<std::int64_t>(text.size())},
                       text.size()};
    });
    EXPECT_EQ(Describe(*read.Root()), Describe(*written.Root())) << line;
    EXPECT_EQ(calls, 1) << line;  // once, however long its lines
    EXPECT_EQ(result.Version.Inode, 2u);
  }
  TXMLDocument nothing;
  nothing.Root()->SetTagName("ArbelDoc");
  EXPECT_FALSE(nothing.LoadFromFile([](TReadBuffer&) { return TFileRead{}; }).Exists);
  EXPECT_EQ(Describe(*nothing.Root()), "<> \"\"\n");
}

TEST(XMLDocumentTest, ClearKeepsTheStyleSheet) {
  TXMLDocument document;
  FillDocument(document);
  document.Root()->Attributes().Add("a=1");
  document.Clear();
  EXPECT_EQ(document.StyleSheet, "View.xsl");
  EXPECT_EQ(Describe(*document.Root()), "<> \"\"\n");
  EXPECT_EQ(document.Root()->Document(), &document);
}

}  // namespace
}  // namespace arbel
