// Tests of the writer: the exact bytes of the layout (indentation, CR LF, one-line elements, text
// lines, open tags), the escaping of texts and attribute values, the header lines, and how
// SaveToStream writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "xml/XMLDocument.h"
#include "xml/XMLForms.h"
#include "xml/XMLTestSupport.h"

namespace arbel {
namespace {

using namespace std::string_literals;
using test::Build;
using test::CRLFLines;
using test::Declaration;
using test::Describe;
using test::Node;
using test::Printable;

// Each call builds the tree in a new document, so no state carries over between cases. The
// defaults give the plain form: with an empty style sheet and a false flag, only the declaration
// stands before the root.
std::string Written(const Node& root, const std::string& styleSheet = "", bool flag = false) {
  TXMLDocument document;
  Build(*document.Root(), root);
  document.StyleSheet = styleSheet;
  return document.GetXMLText(flag);
}

TEST(XMLWriterTest, Layout) {
  struct Case {
    const char* What;
    Node Root;
    std::string Expected;
  };
  const Case cases[] = {
      {"keys with value slots",
       {"ArbelDoc",
        {},
        "",
        {{"k",
          {"n=Window"},
          "",
          {{"v", {}, "1", {}},
           {"k", {"n=Left"}, "", {{"v", {}, "10", {}}}},
           {"k", {"n=Top"}, "", {{"v", {}, "20", {}}}}}}}},
       CRLFLines({Declaration, "  <ArbelDoc>", "    <k n=\"Window\">", "      <v>", "        1",
                  "      </v>", "      <k n=\"Left\">", "        <v>", "          10",
                  "        </v>", "      </k>", "      <k n=\"Top\">", "        <v>",
                  "          20", "        </v>", "      </k>", "    </k>", "  </ArbelDoc>"})},
      {"markup in a name and a text",
       {"ArbelDoc", {}, "", {{"k", {"n=a&b"}, "", {{"v", {}, "x < y", {}}}}}},
       CRLFLines({Declaration, "  <ArbelDoc>", "    <k n=\"a&amp;b\">", "      <v>",
                  "        x &lt; y", "      </v>", "    </k>", "  </ArbelDoc>"})},
      {"an empty root", {"ArbelDoc", {}, "", {}}, CRLFLines({Declaration, "  <ArbelDoc/>"})},
      {"a nameless root", {"", {}, "", {}}, CRLFLines({Declaration, "  <ArbelDoc/>"})},
      {"an element with attributes only",
       {"r", {}, "", {{"k", {"n=a", "type=b"}, "", {}}}},
       CRLFLines({Declaration, "  <r>", "    <k n=\"a\" type=\"b\"/>", "  </r>"})},
      {"a text comes before the children",
       {"k", {}, "abc\r\ndef", {{"v", {}, "", {}}}},
       CRLFLines({Declaration, "  <k>", "    abc&#13;&#10;def", "    <v/>", "  </k>"})},
      {"a text of spaces is written, as references",
       {"r", {}, "", {{"v", {}, "  ", {}}, {"v", {}, "  a  b  ", {}}}},
       CRLFLines({Declaration, "  <r>", "    <v>", "      &#32;&#32;", "    </v>", "    <v>",
                  "      &#32;&#32;a&#32;&#32;b&#32;&#32;", "    </v>", "  </r>"})},
      {"control bytes and spaces in an attribute value",
       {"k", {"n= a\tb\0"s}, "", {}},
       CRLFLines({Declaration, "  <k n=\"&#32;a&#9;b&#0;\"/>"})},
  };
  for (const Case& c : cases) {
    const std::string written = Written(c.Root);
    EXPECT_EQ(written, c.Expected) << c.What << "\n" << Printable(written);
  }
}

// Two spaces per level for the first 64 levels, as for any file of ordinary depth; deeper
// levels stay at the indentation of the 64th, their texts two spaces further in.
TEST(XMLWriterTest, IndentationStopsGrowingBelowSixtyFourLevels) {
  constexpr int Depth = 70;
  TXMLDocument document;
  TXMLItem* element = document.Root();
  element->SetTagName("ArbelDoc");
  for (int level = 2; level <= Depth; ++level) {
    element = element->AddChild();
    element->SetTagName("k");
  }
  element->SetText("t");
  auto indent = [](int level) {
    return std::string(static_cast<std::size_t>(2 * std::min(level, 64)), ' ');
  };
  std::string expected = std::string(Declaration) + "\r\n";
  for (int level = 1; level <= Depth; ++level) {
    expected += indent(level) + (level == 1 ? "<ArbelDoc>\r\n" : "<k>\r\n");
  }
  expected += indent(Depth) + "  t\r\n";
  for (int level = Depth; level >= 1; --level) {
    expected += indent(level) + (level == 1 ? "</ArbelDoc>\r\n" : "</k>\r\n");
  }
  EXPECT_EQ(document.GetXMLText(false), expected);
}

// What XML cannot hold, which only changes made through the tree bring, is left out: the lines
// without "=" or without a name of name characters and the later lines of a name, and the
// elements whose names are none, with their subtrees; a root whose name is none is written as
// "ArbelDoc". Reading the text gives the tree the writer says it writes.
TEST(XMLWriterTest, WhatXMLCannotHoldIsLeftOut) {
  struct Case {
    const char* What;
    Node Root;
    std::string Expected;
  };
  const Case cases[] = {
      {"lines XML cannot hold, and an empty value",
       {"r", {}, "", {{"k", {"n=a", "flag", "N=b", "n=c", "1x=d", "\"=\"", "e="}, "", {}}}},
       CRLFLines({Declaration, "  <r>", "    <k n=\"a\" N=\"b\" e=\"\"/>", "  </r>"})},
      {"elements whose names are none, with what they hold",
       {"r",
        {},
        "",
        {{"?xml", {}, "", {{"k", {"n=a"}, "", {}}}},
         {"w/", {}, "", {}},
         {"a\r\nb", {}, "", {}},
         {"", {}, "", {{"k", {"n=b"}, "", {}}}},
         {"k", {"n=c"}, "", {{"?x", {}, "", {}}}}}},
       CRLFLines({Declaration, "  <r>", "    <k n=\"c\"/>", "  </r>"})},
      {"a root whose name cannot be written",
       {"?xml", {"n=1"}, "", {{"v", {}, "1", {}}}},
       CRLFLines({Declaration, "  <ArbelDoc n=\"1\">", "    <v>", "      1", "    </v>",
                  "  </ArbelDoc>"})},
  };
  for (const Case& c : cases) {
    TXMLDocument document;
    Build(*document.Root(), c.Root);
    const std::string written = document.GetXMLText(false);
    EXPECT_EQ(written, c.Expected) << c.What << "\n" << Printable(written);
    TXMLItem read;
    test::ReadInto(read, written);
    EXPECT_EQ(Describe(read), Describe(*xmlforms::WrittenTree(*document.Root()))) << c.What;
  }
}

// Notes stand on lines of their own where they stood: before their element, or before the end
// tag at a child's indentation (an element with such a note is no longer one line), the
// document's before and after the root. A comment holding "--" gets spaces between the hyphens;
// an instruction that is none, and a document type declaration anywhere but before the root,
// are left out.
TEST(XMLWriterTest, NotesAreWrittenWhereTheyStood) {
  using test::NoteSpec;
  const TXMLNoteKind comment = TXMLNoteKind::Comment;
  TXMLDocument document;
  Build(
      *document.Root(),
      {"web-app",
       {},
       "./logs",
       {{"servlet", {}, "", {}, {{comment, " the servlet "}, {TXMLNoteKind::Instruction, "app x"}}},
        {"k",
         {"n=a"},
         "",
         {},
         {{TXMLNoteKind::Text, "/debug.log"}, {comment, "a--b-"}},
         {{comment, "inside"},
          {TXMLNoteKind::Doctype, " r"},
          {TXMLNoteKind::Instruction, "xml x"}}}},
       {{TXMLNoteKind::Doctype, " web-app"}, {comment, "top"}}});
  document.Root()->AddNote(TXMLNotePlace::After, comment, "after");
  const std::string written = document.GetXMLText(false);
  EXPECT_EQ(written,
            CRLFLines({Declaration, "  <!DOCTYPE web-app>", "  <!--top-->", "  <web-app>",
                       "    ./logs", "    <!-- the servlet -->", "    <?app x?>", "    <servlet/>",
                       "    /debug.log", "    <!--a- -b- -->", "    <k n=\"a\">",
                       "      <!--inside-->", "    </k>", "  </web-app>", "  <!--after-->"}))
      << Printable(written);
  TXMLDocument read;
  TMemoryStream stream;
  test::FillStream(stream, written);
  read.LoadFromStream(stream);
  EXPECT_EQ(Describe(*read.Root()), Describe(*xmlforms::WrittenTree(*document.Root())));
  EXPECT_EQ(read.Fault(), nullptr);
}

// A file named .xsl begins with the stylesheet line, and does not repeat the stylesheet
// instruction it was read with; any other file keeps that instruction where it stood.
TEST(XMLWriterTest, AStyleSheetInstructionIsWrittenOnce) {
  const std::string input = "<?xml-stylesheet type=\"text/xsl\" href=\"v.xsl\"?><?app?><r/>";
  TXMLDocument document;
  TMemoryStream stream;
  test::FillStream(stream, input);
  document.LoadFromStream(stream);
  EXPECT_EQ(document.GetXMLText(true),
            CRLFLines({Declaration, "<?xml-stylesheet type=\"text/xsl\" href=\"v.xsl\"?>",
                       "  <?app?>", "  <r/>"}));
  EXPECT_EQ(document.GetXMLText(false),
            CRLFLines({Declaration, "  <?xml-stylesheet type=\"text/xsl\" href=\"v.xsl\"?>",
                       "  <?app?>", "  <r/>"}));
}

// Of several stylesheet instructions, the line stands for the last whose href it can hold;
// when none can, they stay where they stood.
TEST(XMLWriterTest, SeveralStyleSheetInstructions) {
  struct Case {
    std::string Input;
    std::string Expected;
  };
  const Case cases[] = {
      {"<?xml-stylesheet href=\"v.xsl\"?><r><?xml-stylesheet href=\"w\t.xsl\"?></r>",
       CRLFLines({Declaration, "<?xml-stylesheet type=\"text/xsl\" href=\"v.xsl\"?>", "  <r/>"})},
      {"<?xml-stylesheet href=\"v\t.xsl\"?><r><?xml-stylesheet href=\"\"?></r>",
       CRLFLines({Declaration, "  <?xml-stylesheet href=\"v\t.xsl\"?>", "  <r>",
                  "    <?xml-stylesheet href=\"\"?>", "  </r>"})},
  };
  for (const Case& c : cases) {
    TXMLDocument document;
    TMemoryStream stream;
    test::FillStream(stream, c.Input);
    document.LoadFromStream(stream);
    EXPECT_EQ(document.GetXMLText(true), c.Expected) << Printable(c.Input);
  }
}

TEST(XMLWriterTest, StyleSheetLine) {
  struct Case {
    std::string StyleSheet;
    bool Flag;
    bool Written;
  };
  // The line needs all three: a true flag, a name that is not blank, and no "?>" in it, which
  // would end the instruction early. A space within the name does no harm.
  const Case cases[] = {{"View.xsl", true, true}, {"View.xsl", false, false},
                        {" \t", true, false},     {"", true, false},
                        {"a b.xsl", true, true},  {"a?>b.xsl", true, false}};
  const Node root{"ArbelDoc", {}, "", {}};
  for (const Case& c : cases) {
    const std::string expected =
        c.Written ? CRLFLines({Declaration,
                               "<?xml-stylesheet type=\"text/xsl\" href=\"" + c.StyleSheet + "\"?>",
                               "  <ArbelDoc/>"})
                  : CRLFLines({Declaration, "  <ArbelDoc/>"});
    EXPECT_EQ(Written(root, c.StyleSheet, c.Flag), expected) << Printable(c.StyleSheet) << c.Flag;
  }
  // The href is written as held, without escaping.
  EXPECT_NE(Written(root, "a&b.xsl", true).find("href=\"a&b.xsl\"?>"), std::string::npos);
}

// Each line is written name="value"; what XML cannot hold is left out.
TEST(XMLWriterTest, OpenTagText) {
  struct Case {
    Node Element;
    std::string Expected;
  };
  const Case cases[] = {
      {{"k", {}, "", {}}, "k"},
      {{"k", {"n=a b", "type=\"q\"<>"}, "", {}}, "k n=\"a b\" type=\"&quot;q&quot;&lt;&gt;\""},
      {{"k", {"n=1", "N=2", "n=3"}, "", {}}, "k n=\"1\" N=\"2\""},
      {{"k", {"flag", "n=&#10;", "x="}, "", {}}, "k n=\"&amp;#10;\" x=\"\""},
      {{"", {"n=x"}, "", {}}, "ArbelDoc n=\"x\""},
  };
  for (const Case& c : cases) {
    TXMLItem item;
    Build(item, c.Element);
    EXPECT_EQ(item.GetOpenTagText(), c.Expected);
  }
}

// An item outside any document can be written too; it gets no declaration and starts at the given
// column.
TEST(XMLWriterTest, ElementTextAtAnIndentation) {
  TXMLItem item;
  Build(item, {"k", {"n=a"}, "t", {{"v", {}, "", {}}}});
  const std::string expected = CRLFLines({"<k n=\"a\">", "  t", "  <v/>", "</k>"});
  EXPECT_EQ(item.GetXMLText(0), expected);
  // The text already in the string shows that AppendXMLText adds to it and does not replace it.
  AnsiString out = "before";
  item.AppendXMLText(out, 0);
  EXPECT_EQ(out, "before" + expected);
}

// A stream that records the size of every write.
class TRecordingStream : public TMemoryStream {
 public:
  // The size is recorded as requested, before the base class stores the bytes, so the content can
  // still be checked through View.
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    Writes.push_back(count);
    return TMemoryStream::Write(buffer, count);
  }
  std::vector<std::int64_t> Writes;
};

TEST(XMLWriterTest, SaveToStreamWritesTheHeaderThenTheRoot) {
  TXMLDocument document;
  Build(*document.Root(), {"ArbelDoc", {}, "", {{"v", {}, "1", {}}}});
  document.StyleSheet = "a.xsl";
  // The flag changes the header only, so the second write must have the same size in both rounds.
  // The stream is new each time, and its record starts empty.
  for (bool flag : {false, true}) {
    TRecordingStream stream;
    document.SaveToStream(stream, flag);
    const std::string expected = document.GetXMLText(flag);
    EXPECT_EQ(stream.View(), expected);
    // The argument is 2 because the root stands two spaces in within a document; another
    // indentation would give another size.
    const std::int64_t rootSize = static_cast<std::int64_t>(document.Root()->GetXMLText(2).size());
    // Comparing the whole vector fixes the number of writes, their order and their sizes. The
    // first must cover everything before the root, including the style sheet line when the flag is
    // true.
    EXPECT_EQ(stream.Writes, (std::vector<std::int64_t>{
                                 static_cast<std::int64_t>(expected.size()) - rootSize, rootSize}));
  }
}

}  // namespace
}  // namespace arbel
