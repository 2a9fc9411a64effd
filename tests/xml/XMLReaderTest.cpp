// Tests of the reader: the trees built from what XML writes and from what it does not (read
// leniently, with the first such place recorded), the notes where comments and instructions
// stood, the held form of key names, encodings, the stylesheet instruction, exact round trips of
// hostile values through the writer, and trees far deeper than a recursive reader could take.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "arbel/rtl/Exceptions.h"
#include "xml/XMLDocument.h"
#include "xml/XMLForms.h"
#include "xml/XMLTestSupport.h"

namespace arbel {
namespace {

using namespace std::string_literals;
using test::Build;
using test::CRLFLines;
using test::Describe;
using test::FillStream;
using test::Node;
using test::Printable;
using test::ReadInto;
using test::SameTree;

// A reader or a destructor that made one call per level would need, at even 50 bytes of stack
// each, 50 MB for this depth, far more than a thread is usually given.
constexpr int DeepNesting = 1000000;
// The tree of this depth is also written and compared, steps that the test of DeepNesting leaves
// out.
constexpr int DeepRoundTrip = 10000;

// Reads through a whole document, not a bare item, and returns text because the document ends with
// the call. Two trees are then compared as strings, so a failure prints both in full.
std::string ReadAndDescribe(std::string_view text) {
  TXMLDocument document;
  TMemoryStream stream;
  FillStream(stream, text);
  document.LoadFromStream(stream);
  return Describe(*document.Root());
}

// The expected tree is put into a real item and described by the same function as the tree read. A
// change in the notation of Describe therefore changes both sides alike and breaks no case.
std::string DescribeNode(const Node& node) {
  TXMLItem item;
  Build(item, node);
  return Describe(item);
}

using test::NoteSpec;
constexpr TXMLNoteKind Comment = TXMLNoteKind::Comment;
constexpr TXMLNoteKind TextNote = TXMLNoteKind::Text;

// Input is a std::string, so that it can hold a byte 0, where a char pointer would end early. An
// expected Node gives, in order, the tag name, the attributes as name=value, the text, the
// children, the notes before the element and the notes before its end tag.
struct TreeCase {
  const char* What;
  std::string Input;
  Node Expected;
};

// Uses EXPECT, so one failing case does not hide those after it; What tells which one failed.
void CheckTrees(const std::vector<TreeCase>& cases) {
  for (const TreeCase& c : cases) {
    EXPECT_EQ(ReadAndDescribe(c.Input), DescribeNode(c.Expected)) << c.What;
  }
}

TEST(XMLReaderTest, BuildsTheTree) {
  // Blanks written as themselves are layout, and blanks written as references are content:
  // "&#32;a&#32;&#32;&amp;#10;&#x9;" keeps its outer space, both inner ones and the tab.
  // References are decoded once, so "&amp;#10;" is the five characters "&#10;" and no line feed.
  // Pieces of a key's text, or of a text before any child, are joined with CR LF. An end tag that
  // matches nothing open is passed over: in "<a><b></c></a>" the </c> does nothing, and </a>
  // closes both b and a.
  CheckTrees({
      {"the writer's layout",
       CRLFLines({"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", "  <ArbelDoc>",
                  "    <k n=\"a&amp;amp;b\">", "      <v>", "        x &lt; y", "      </v>",
                  "    </k>", "  </ArbelDoc>"}),
       {"ArbelDoc", {}, "", {{"k", {"n=a&amp;b"}, "", {{"v", {}, "x < y", {}}}}}}},
      {"blanks around and inside a text", "<v>  a  b  </v>", {"v", {}, "a b", {}}},
      {"character references",
       "<v>&#32;a&#32;&#32;&amp;#10;&#x9;</v>",
       {"v", {}, " a  &#10;\t", {}}},
      {"a key's pieces around a comment and a child, joined",
       "<k>abc<!-- x -->def<v/>ghi</k>",
       {"k", {}, "abc\r\ndef\r\nghi", {{"v", {}, "", {}, {{Comment, " x "}}}}}},
      {"a text of references is joined, not replaced",
       "<v>&#32;<!--c-->x</v>",
       {"v", {}, " \r\nx", {}, {}, {{Comment, "c"}}}},
      {"in another element, a text after a child stays after it",
       "<a>./logs<b/>/debug.log<!--c-->x</a>",
       {"a",
        {},
        "./logs",
        {{"b", {}, "", {}}},
        {},
        {{TextNote, "/debug.log"}, {Comment, "c"}, {TextNote, "x"}}}},
      {"an empty input", "", {}},
      {"blanks, comments and declarations only", " <?xml version=\"1.0\"?>\r\n<!-- c -->\r\n ", {}},
      // What is not XML is read leniently, and never fails.
      {"end tags close the nearest open element of their name",
       "<a><b></c></a>",
       {"a", {}, "", {{"b", {}, "", {}}}}},
      {"a stray end tag does not end the root",
       "<r><k n=\"a\"></k></k><k n=\"b\"/></v><k n=\"c\"/></r>",
       {"r", {}, "", {{"k", {"n=a"}, "", {}}, {"k", {"n=b"}, "", {}}, {"k", {"n=c"}, "", {}}}}},
      {"an element without its closing tag", "<a><b>t", {"a", {}, "", {{"b", {}, "t", {}}}}},
      {"a tag without its >", "<a><b n=\"1\"", {"a", {}, "", {}}},
      {"text before the first tag", "hello<a/>", {"a", {}, "hello", {}}},
      {"a \"<\" that begins no tag",
       "< x><b n=\"1\">1 < 2</b>",
       {"b", {"n=1"}, "< x>\r\n1 < 2", {}}},
      {"what follows the root is read into it",
       "<a/><b/>text</c><d>",
       {"a", {}, "", {{"b", {}, "", {}}, {"d", {}, "", {}, {{TextNote, "text"}}}}}},
      {"an attribute without a value", "<a x= y=\"2\" z/>", {"a", {"y=2"}, "", {}}},
      {"a byte 0", "<a>x\0<b/>"s, {"a", {}, "x", {}}},
      {"a CDATA section without its end ends at its first \">\"",
       "<a><![CDATA[x>y</a>",
       {"a", {}, "xy", {}}},
      {"a comment without its end ends at its first \">\"",
       "<a><!-- <k n=\"x\"/> <k n=\"y\"/></a>",
       {"a", {}, "", {{"k", {"n=y"}, "", {}, {{Comment, " <k n=\"x\"/"}}}}}},
  });
}

// The XML syntax as XML reads it, in every element, keys included.
TEST(XMLReaderTest, ReadsTheSyntaxOfXML) {
  // Text and CDATA are joined before blanks are normalised. In the mixed case the CR that ends "
  // 3" and the LF that opens the next section meet, count as one line break and vanish, giving
  // "34", while the double spaces fold to one. In a value "x\r\n  y\tz" the break goes, the two
  // spaces become one and the tab stays. The references left as text are a surrogate, 1114112 (one
  // past the last code point, 0x10FFFF) and U+FFFE.
  CheckTrees({
      {"a blank before \">\" and \"/>\"",
       "<k n=\"A\" ><Ref refid=\"Server\" /></k >",
       {"k", {"n=A"}, "", {{"Ref", {"refid=Server"}, "", {}}}}},
      {"blanks around \"=\"",
       "<a x= \"1\" y =\"2\" z = '3'/>",
       {"a", {"x=1", "y=2", "z=3"}, "", {}}},
      {"single quotes", "<a x='1 2' y='\"' z=\"'\"/>", {"a", {"x=1 2", "y=\"", "z='"}, "", {}}},
      {"tabs and line breaks between attributes",
       "<k\tn=\"Sint Eustatius and Saba\"\r\n     code=\"BQ\"\n/>",
       {"k", {"n=Sint Eustatius and Saba", "code=BQ"}, "", {}}},
      {"an empty value", "<a xmlns=\"\" x=''/>", {"a", {"xmlns=", "x="}, "", {}}},
      {"entities and character references",
       "<a t=\"&apos;&#65;&#xE9;&#x263A;&#x1F600;\">&apos;&#65;&#233;</a>",
       {"a", {"t='A\xC3\xA9\xE2\x98\xBA\xF0\x9F\x98\x80"}, "'A\xC3\xA9", {}}},
      {"a reference of no XML character stays",
       "<a>&#xD800;&#1114112;&#xFFFE;</a>",
       {"a", {}, "&#xD800;&#1114112;&#xFFFE;", {}}},
      {"an entity a declaration may declare stays",
       "<a t=\"&e;\">&e;</a>",
       {"a", {"t=&e;"}, "&e;", {}}},
      {"CDATA is text",
       "<r><a><![CDATA[x<y> &amp;]]></a><b/></r>",
       {"r", {}, "", {{"a", {}, "x<y> &amp;", {}}, {"b", {}, "", {}}}}},
      {"CDATA next to character data is one text, normalised as one",
       "<a>1 &amp; <![CDATA[ 2  &amp; ]]> 3\r<![CDATA[\n4]]></a>",
       {"a", {}, "1 & 2 &amp; 34", {}}},
      {"a value's line breaks and runs of spaces are the format's",
       "<a t=\"x\r\n  y\tz\"/>",
       {"a", {"t=x y\tz"}, "", {}}},
      {"names of any byte above ASCII",
       "<\xC3\xA9t\xC3\xA9 \xC3\xA0=\"1\"/>",
       {"\xC3\xA9t\xC3\xA9", {"\xC3\xA0=1"}, "", {}}},
  });
}

// A key's name is held escaped once, whatever the file holds, so that the name a listing shows
// opens the key again.
TEST(XMLReaderTest, KeyNamesAreHeldEscaped) {
  // The name is decoded as XML first and then brought to the escaped form, unless it already has
  // it. So "a&lt;b" decodes to "a<b" and is escaped again, while "a&amp;lt;b" decodes to "a&lt;b"
  // and stays; both open the same key. An entity that is not decoded has its ampersand escaped:
  // "&e;" is held as "&amp;e;". The case with N and n shows that the two are one name to the
  // lookup, and that the first in the tag wins.
  const std::pair<std::string, std::string> cases[] = {
      {"<k n=\"w>x\"/>", "w&gt;x"},
      {"<k n=\"Tom &amp; Jerry\"/>", "Tom &amp; Jerry"},
      {"<k n='say \"hi\"'/>", "say &quot;hi&quot;"},
      {"<k n=\"a&lt;b\"/>", "a&lt;b"},
      {"<k n=\"a&amp;amp;b\"/>", "a&amp;b"},
      {"<k n=\"a&amp;lt;b\"/>", "a&lt;b"},
      {"<k N=\"&amp;\" n=\"x\"/>", "&amp;"},
      {"<k n=\"&e;\"/>", "&amp;e;"},
  };
  for (const auto& [input, held] : cases) {
    TXMLItem root;
    ReadInto(root, input);
    EXPECT_EQ(root.Attributes().Value("n"), held) << input;
  }
  // Other elements' attributes, and other attributes of a key, are as XML reads them.
  TXMLItem root;
  ReadInto(root, "<r n=\"a&amp;b\"><k n=\"&amp;\" t=\"a&amp;b\"/></r>");
  EXPECT_EQ(root.Attributes().Value("n"), "a&b");
  EXPECT_EQ(root.Child(0)->Attributes().Value("t"), "a&b");
}

// Comments, instructions and the document type declaration are notes where they stood: before
// the element or the end tag that follows them, or after the root.
TEST(XMLReaderTest, NotesStandWhereTheyStood) {
  // Holds a note in each place one can stand: before the root, before a child, before the end tag
  // of an inner element and of the root, and after the root. The XML declaration at the start
  // makes no note.
  const std::string input =
      "<?xml version=\"1.0\"?>\r\n"
      "<!-- before the doctype -->\r\n"
      "<!DOCTYPE web-app PUBLIC \"-//x//DTD//EN\" \"http://x/web-app.dtd\">\r\n"
      "<?app first?>\r\n"
      "<web-app>\r\n"
      "  <!-- the servlet -->\r\n"
      "  <servlet/>\r\n"
      "  <k n=\"a\"><v>1</v><!-- inside a --></k>\r\n"
      "  <!-- at the end -->\r\n"
      "</web-app>\r\n"
      "<!-- after -->\r\n"
      "<?app last?>\r\n";
  TXMLDocument document;
  TMemoryStream stream;
  FillStream(stream, input);
  document.LoadFromStream(stream);
  const TXMLItem& root = *document.Root();
  // In the description "--" marks a comment, "!" the document type declaration and "?" an
  // instruction. A mark alone stands before the element that follows, one with "/" before an end
  // tag, and one with "+" after the root. Each level is indented by two spaces.
  EXPECT_EQ(Describe(root),
            "-- \" before the doctype \"\n"
            "! \" web-app PUBLIC \"-//x//DTD//EN\" \"http://x/web-app.dtd\"\"\n"
            "? \"app first\"\n"
            "<web-app> \"\"\n"
            "  -- \" the servlet \"\n"
            "  <servlet> \"\"\n"
            "  <k> [n=a] \"\"\n"
            "    <v> \"1\"\n"
            "    /-- \" inside a \"\n"
            "  /-- \" at the end \"\n"
            "+-- \" after \"\n"
            "+? \"app last\"\n");
  // Only servlet and k count as children: notes are kept apart from them, so code that walks the
  // children by index does not meet a comment.
  EXPECT_EQ(root.ChildCount(), 2);
  // A reading without a fault has a null record. Notes, and a well-formed document type
  // declaration, are no faults.
  EXPECT_EQ(document.Fault(), nullptr);
}

// The first place where the input is not XML, with what was read there.
TEST(XMLReaderTest, RecordsTheFirstPlaceThatIsNotXML) {
  // Lines and columns count from 1, and columns count characters, not bytes: in "<r>\xC3\xA9 1 <
  // 2</r>" the "<" is the ninth byte but stands in column 8. An element left open is reported
  // where something else closes it, together with the line it began on; at the end of the file
  // that is one past the last character, column 12 for "  <k n=\"a\">". The cases also show what
  // is no fault: "&#0;" is passed without a record, so column 8 names the reference after it, and
  // so is the instruction "<?xml-x?>" before "<?XML y?>".
  const std::pair<std::string, std::string> cases[] = {
      {"<r><k n=\"a\">\n<k n=\"b\"/>\n</r>",
       "line 3, column 1: the element <k n=\"a\"> of line 1 is not closed (the end tag </r> "
       "closes it)"},
      {"<r>\n  <k n=\"a\">",
       "line 2, column 12: the element <k n=\"a\"> of line 2 is not closed "
       "(the end of the file closes it)"},
      {"<r></k></r>",
       "line 1, column 4: the end tag </k> closes no open element (it is passed over)"},
      {"<r/>\n<k n=\"b\"/>",
       "line 2, column 1: \"<k n=\"b\"/>\" stands after the end of the root element (it is read "
       "into the root)"},
      {"text<r/>",
       "line 1, column 1: a text stands before the root element (it is read as the "
       "root's text)"},
      {"<r>\xC3\xA9 1 < 2</r>",
       "line 1, column 8: a \"<\" that begins no tag (it is read as text; "
       "write &lt;)"},
      {"<r>Tom & Jerry</r>",
       "line 1, column 8: a \"&\" that begins no reference (it is read as "
       "text; write &amp;)"},
      {"<r>&#0;&#xD800;</r>",
       "line 1, column 8: the reference &#xD800; is of no XML character (it "
       "is read as text)"},
      {"<r><!-- a > b</r>",
       "line 1, column 4: a comment without its \"-->\" (it ends at its first "
       "\">\")"},
      {"<r><?p a > b</r>",
       "line 1, column 4: an instruction without its \"?>\" (it ends at its "
       "first \">\")"},
      {"<!DOCTYPE r [ <!ENTITY a \"x\">\n<r/>",
       "line 1, column 1: a document type declaration without its end (it ends at its first \">\" "
       "and is left out)"},
      {"<r><a", "line 1, column 4: the file ends inside the tag \"<a\" (it is left out)"},
      {"<r a=1/>",
       "line 1, column 4: the attribute a=1 is not written name=\"value\" (it is read "
       "as well as it can be, or left out)"},
      {"<r a=\"1\" a=\"2\"/>",
       "line 1, column 10: the attribute a=\"2\" stands twice in its tag (the second is left out)"},
      {"<r></r x>", "line 1, column 4: the end tag </r x> holds more than a name"},
      {"<?xml encoding=\"UTF-8\"?><r/>",
       "line 1, column 1: the XML declaration is not well-formed (a write writes its own)"},
      {" <?xml version=\"1.0\"?><r/>",
       "line 1, column 2: an XML declaration after the start of the file (it is left out)"},
      {"<r/><!DOCTYPE r>",
       "line 1, column 5: a document type declaration after another one or "
       "inside the root (it is left out)"},
      {"<!DOCTYPE r junk><r/>",
       "line 1, column 1: a document type declaration that is not "
       "well-formed (it is left out)"},
      {"<r><!ELEMENT r ANY></r>",
       "line 1, column 4: \"<!ELEMENT r ANY>\" is no XML markup (it is left out)"},
      {"<r><!-- a -- b --></r>",
       "line 1, column 4: a comment holding \"--\" or ending with \"-\" (a write puts a space "
       "between the hyphens)"},
      {"<r><?xml-x?><?XML y?></r>",
       "line 1, column 13: \"<?XML y?>\" is an instruction whose target is no name or is reserved "
       "(it is left out)"},
      {"<r>\0</r>"s,
       "line 1, column 4: a byte 0 ends the reading (the rest of the file is not "
       "read, and a write loses it)"},
      {"<r>a]]>b</r>", "line 1, column 5: \"]]>\" in a text (write ]]&gt;)"},
  };
  for (const auto& [input, fault] : cases) {
    TXMLDocument document;
    TMemoryStream stream;
    FillStream(stream, input);
    document.LoadFromStream(stream);
    // Must be ASSERT, since the next line dereferences the record. Printable is used because one
    // input holds a byte 0.
    ASSERT_NE(document.Fault(), nullptr) << Printable(input);
    EXPECT_EQ(document.Fault()->Describe(), fault) << Printable(input);
  }
}

// The keys whose place the lenient reading decided.
TEST(XMLReaderTest, TellsWhichKeysTheLenientReadingPlaced) {
  // In the first case a has no end tag, so b and c, written after it, land inside it, and d is
  // listed because its parent c was placed that way; a itself is not listed. In the second, b and
  // d stand after the root's end and are read into it, and c comes with b. The last has a fault, a
  // stray end tag, but it moves no key, so the list is empty.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"<ArbelDoc><k n=\"a\"><v>1</v>\n<k n=\"b\"/><k n=\"c\"><k n=\"d\"/></k></ArbelDoc>",
       {"\\a\\b", "\\a\\c", "\\a\\c\\d"}},
      {"<ArbelDoc><k n=\"a\"/></ArbelDoc><k n=\"b\"><k n=\"c\"/></k><k n=\"d\"/>",
       {"\\b", "\\b\\c", "\\d"}},
      {"<ArbelDoc><k n=\"a\"/></k></ArbelDoc>", {}},
  };
  for (const auto& [input, keys] : cases) {
    TXMLDocument document;
    TMemoryStream stream;
    FillStream(stream, input);
    document.LoadFromStream(stream);
    ASSERT_NE(document.Fault(), nullptr) << input;
    EXPECT_EQ(
        std::vector<std::string>(document.Fault()->Keys.begin(), document.Fault()->Keys.end()),
        keys)
        << input;
    // The count is held beside the list, and for lists as short as these the two must agree.
    EXPECT_EQ(document.Fault()->KeyCount, keys.size()) << input;
  }
}

// A file reads the same whatever bytes stand before its texts: a value of several lines placed
// at every offset from 4000 to 4200 of a padded file comes back as it does alone.
TEST(XMLReaderTest, AValueReadsTheSameAtEveryOffset) {
  // Mixes LF, CR LF, empty lines and two spaces before a break, forms whose reading depends on
  // neighbouring bytes. A reader that looked at its input in pieces and forgot the last byte of
  // one would treat a CR LF split between two pieces as two breaks.
  const std::string value = "first\nsecond\r\n\nfourth  \n\r\n\n";
  const std::string element = "<k n=\"x\"><v>" + value + "</v></k>";
  TXMLItem alone;
  ReadInto(alone, "<ArbelDoc>" + element + "</ArbelDoc>");
  // The expectation comes from the reader itself, so this test fixes only that the offset makes no
  // difference, not which line breaks survive.
  const std::string expected(alone.Child(0)->Child(0)->Text());
  // The offset is where the element begins; its value starts 12 bytes further on, after the tags
  // of k and v.
  for (std::size_t offset = 4000; offset <= 4200; ++offset) {
    std::string padded = "<ArbelDoc>";
    while (padded.size() + 12 < offset) padded += "<p>yy</p>\r\n";
    // A padding element takes 11 bytes and the loop stops once fewer than 13 are missing, so 2 to
    // 12 spaces remain and the unsigned subtraction cannot wrap. For offset 4000 the loop stops at
    // 3992 and 8 spaces are added. They stand between elements, where blanks are layout and add no
    // text.
    padded.append(offset - padded.size(), ' ');
    padded += element + "</ArbelDoc>";
    TXMLItem read;
    ReadInto(read, padded);
    // Looks the key up by its name because hundreds of padding elements stand before it.
    const TXMLItem* key = read.FindChild("k", "n", "x");
    ASSERT_NE(key, nullptr) << offset;
    EXPECT_EQ(key->Child(0)->Text(), expected) << offset;
  }
}

// A file that declares ISO-8859-1 or US-ASCII is read as UTF-8; any other declared encoding is
// refused.
TEST(XMLReaderTest, DeclaredEncodings) {
  TXMLItem root;
  ReadInto(root, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r t=\"\xE9\">caf\xE9</r>");
  EXPECT_EQ(root.Text(), "caf\xC3\xA9");
  EXPECT_EQ(root.Attributes().Value("t"), "\xC3\xA9");
  // A byte above 0x7F in a file declared as US-ASCII is no error: it is taken as the code point of
  // the same number, as for ISO-8859-1, so 0xFF becomes U+00FF, in UTF-8 the bytes C3 BF.
  ReadInto(root, "<?xml version='1.0' encoding='us-ascii'?><r>\xFF</r>");
  EXPECT_EQ(root.Text(), "\xC3\xBF");
  ReadInto(root, "<?xml version=\"1.0\" encoding=\"utf-8\"?><r>\xC3\xA9</r>");
  EXPECT_EQ(root.Text(), "\xC3\xA9");
  EXPECT_THROW(root.LoadFromText("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r/>"),
               EParserError);
  EXPECT_EQ(root.Text(), "\xC3\xA9") << "a refused reading leaves the element as it was";
}

TEST(XMLReaderTest, StyleSheetInstruction) {
  struct Case {
    std::string Input;
    std::string StyleSheet;
  };
  // With an href the name is what stands between its quotes, and a ">" there does not end the
  // instruction. Without one it is what follows "xml" up to the first quote or the end of the
  // instruction: "<?xml-stylesheet abc\"d?>" gives "-stylesheet abc". The word is matched in
  // either case of letters.
  const Case cases[] = {
      {"<?xml-stylesheet type=\"text/xsl\" href=\"View.xsl\"?><a/>", "View.xsl"},
      {"<?XML-STYLESHEET HREF=\"a.xsl\"?>", "a.xsl"},
      {"<?xml version=\"1.0\"?><a/>", "old.xsl"},
      {"<a/>", "old.xsl"},
      {"<?xml-stylesheet abc\"d?>", "-stylesheet abc"},
      // Without its closing quote the href stops at the end of the instruction.
      {"<?xml-stylesheet href=\"a.xsl?>", "a.xsl"},
      {"<?XML-STYLESHEET ?>", "-STYLESHEET "},
      {"<?xml-stylesheet href=\"a>b.xsl\"?>", "a>b.xsl"},
      // Only an instruction whose target begins "xml" names the stylesheet.
      {"<?app xml-stylesheet href=\"x.xsl\"?>", "old.xsl"},
      {"<!DOCTYPE xml-stylesheet href=\"x.xsl\">", "old.xsl"},
      // The notes at the root's end are written after the elements read into it again after
      // its end: the last instruction in the tree's order names the stylesheet.
      {"<r><?xml-stylesheet href=\"1.xsl\"?></r><?xml-stylesheet href=\"2.xsl\"?><a/>", "1.xsl"},
      {"<r><?xml-stylesheet href=\"1.xsl\"?></r><a/><?xml-stylesheet href=\"2.xsl\"?>", "2.xsl"},
      {"<r><?xml-stylesheet href=\"1.xsl\"?></r><a/></r><?xml-stylesheet href=\"2.xsl\"?>",
       "2.xsl"},
  };
  for (const Case& c : cases) {
    TXMLDocument document;
    // Set before the reading, so that the cases expecting "old.xsl" show that a file naming no
    // stylesheet leaves the property as it was.
    document.StyleSheet = "old.xsl";
    TMemoryStream stream;
    FillStream(stream, c.Input);
    document.LoadFromStream(stream);
    EXPECT_EQ(document.StyleSheet, c.StyleSheet) << c.Input;
  }
}

// Found by fuzzing: a stylesheet instruction without a closing quote, written back, left "?> as
// text of the root; and where the root was read into again after its end, the file written with
// the instructions (the stylesheet read had a tab) was read with the other stylesheet, which the
// next write put in the stylesheet line for them, dropping them.
TEST(XMLReaderTest, AStyleSheetReadIsWrittenAsOneInstruction) {
  for (const char* input :
       {"<?XML-STYLESHEET ?>\r\n<a>\r\n8Q\x19</a>", "<?xml-stylesheet href=\"x.xsl?><a>t</a>",
        "<r><?xml-stylesheet href=\"a.xsl\"?></r><?xml-stylesheet href=\"a\tb.xsl\"?><a/>",
        "<r><?xml-stylesheet href=\"a\tb.xsl\"?></r><?xml-stylesheet href=\"a.xsl\"?><a/>"}) {
    // Reads, writes, reads and writes again: the second document must have the stylesheet of the
    // first, and the second text must equal the first byte for byte, so that repeated saving
    // changes nothing further.
    TXMLDocument first;
    TMemoryStream stream;
    FillStream(stream, input);
    first.LoadFromStream(stream);
    const AnsiString written = first.GetXMLText(true);
    FillStream(stream, written);
    TXMLDocument second;
    second.LoadFromStream(stream);
    EXPECT_EQ(second.StyleSheet, first.StyleSheet) << Printable(input);
    // Compared with the tree WrittenTree gives for the first root and its stylesheet, not with the
    // first tree itself, because a write may move or replace stylesheet instructions.
    EXPECT_EQ(Describe(*second.Root()),
              Describe(*xmlforms::WrittenTree(*first.Root(), std::string_view(first.StyleSheet))))
        << Printable(input);
    EXPECT_EQ(second.GetXMLText(true), written) << Printable(input);
  }
}

// Reading tells whether the input held more than blanks, comments and declarations, which the
// storage needs to tell an empty file from one that is no settings document.
TEST(XMLReaderTest, TellsWhetherTheInputHeldContent) {
  // A byte-order mark alone is no content, and neither is a declaration or comment cut off by the
  // end of the input. Anything else counts even if it builds no element: a stray "</a>", a lone
  // "<", or a byte 0 after a comment.
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {" \r\n<?xml version=\"1.0\"?><!-- <a/> --><!DOCTYPE a><?app?>\r\n", false},
      {"\xEF\xBB\xBF", false},
      {"<a/>", true},
      {"text", true},
      {"</a>", true},
      {"<!-- c -->\0"s, true},
      {"<a", true},
      {"<", true},
      {"<?xml version", false},
      {"<!-- c", false},
  };
  for (const auto& [input, content] : cases) {
    TXMLItem root;
    TMemoryStream stream;
    FillStream(stream, input);
    EXPECT_EQ(root.LoadFromStream(stream), content) << Printable(input);
  }
}

TEST(XMLReaderTest, ReadingReplacesTheWholeTree) {
  TXMLDocument document;
  // The old tree has a tag name, an attribute, a text and a child, so whichever of them outlived
  // the reading would show in the description.
  Build(*document.Root(), {"old", {"n=1"}, "text", {{"v", {}, "", {}}}});
  TMemoryStream stream;
  FillStream(stream, "<new/>");
  document.LoadFromStream(stream);
  EXPECT_EQ(Describe(*document.Root()), DescribeNode({"new", {}, "", {}}));
}

// Values that the reader's normalisation would change come back exactly, because the writer
// writes those bytes as references.
TEST(XMLReaderTest, HostileValuesRoundTrip) {
  // Written as they are, many of these would be changed: "in   side" would fold to one space, and
  // "&#10;" would come back as a line feed unless its ampersand were escaped. The suffix s keeps
  // the byte 0 in the string, and 0xFF checks that a byte that is not UTF-8 passes through
  // unchanged.
  const std::string values[] = {
      "  lead",
      "trail  ",
      "in   side",
      " ",
      "  ",
      "\t",
      "\r",
      "\n",
      "\r\n",
      "\n\r",
      "a\r\n\r\nb",
      "\0"s,
      "a\0b"s,
      "&",
      "<",
      ">",
      "\"",
      "'",
      "&#10;",
      "&amp;",
      "&#32;x&#x20;",
      "\xC3\xA9\xFF",
      "x < y & \"z\"",
      "<!-- c -->",
      "]]>",
      "<?xml x?>",
      "a\tb \t c",
  };
  TXMLDocument document;
  TXMLItem& root = *document.Root();
  root.SetTagName("ArbelDoc");
  for (const std::string& value : values) {
    TXMLItem* key = root.AddChild();
    key->SetTagName("k");
    // A key's name is held escaped, so it must be put in that way. A raw "<" would be read back as
    // "&lt;", and the trees would differ though nothing was lost.
    key->Attributes().Add("n=" + EscapeXML(value));
    // The value stands twice so that its end meets its own start: a single space becomes a run of
    // two, and "\n\r" holds a CR LF in its middle.
    key->Attributes().Add("type=" + value + value);
    TXMLItem* slot = key->AddChild();
    slot->SetTagName("v");
    slot->SetText(value);
    // The key has a text beside its child, so both places where a text can stand in a settings
    // tree are covered.
    key->SetText(value + "|" + value);
  }
  TMemoryStream stream;
  document.SaveToStream(stream, false);
  // Puts the stream back to its start after the write, so that the reading sees the whole text.
  stream.SetPosition(0);
  TXMLItem read;
  read.LoadFromStream(stream);
  EXPECT_TRUE(SameTree(read, root)) << Describe(read) << "\n" << Describe(root);
}

std::string RandomValue(std::mt19937& random) {
  // The space is listed three times, so runs of blanks come up often. The two bytes of the last
  // letter are drawn singly, which also gives broken UTF-8. The byte 0 is appended on its own, and
  // no value is empty, as the length starts at 1.
  static const std::string alphabet = "   \t\r\n&#;<>\"'=/!?-ax0\x7F\xC3\xA9"s + '\0';
  std::uniform_int_distribution<std::size_t> length(1, 10);
  // Both bounds of this distribution are included, hence the size less one.
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string value(length(random), ' ');
  for (char& c : value) c = alphabet[pick(random)];
  return value;
}

TEST(XMLReaderTest, RandomTreesRoundTrip) {
  // The fixed seed makes a failure come back on the next run. The standard fixes the generator's
  // numbers but not how the distributions use them, so another standard library may build other
  // trees.
  std::mt19937 random(17);
  std::uniform_int_distribution<int> children(0, 3);
  std::bernoulli_distribution hasText(0.6);
  for (int round = 0; round < 300; ++round) {
    TXMLItem root;
    root.SetTagName("r");
    // A list of work takes the place of recursion. It holds pointers to items whose siblings are
    // still being added, so adding a child must not move those already there.
    std::vector<std::pair<TXMLItem*, int>> work{{&root, 0}};
    while (!work.empty()) {
      // Copies the entry: a reference into the vector would dangle after pop_back.
      auto [item, depth] = work.back();
      work.pop_back();
      if (hasText(random)) item->SetText(RandomValue(random));
      // The root has depth 0 and items at depth 4 get no children, so a tree has at most 1 + 3 + 9
      // + 27 + 81 = 121 elements.
      for (int i = depth < 4 ? children(random) : 0; i > 0; --i) {
        TXMLItem* child = item->AddChild();
        child->SetTagName(i % 2 ? "k" : "v");
        // Both k and v get the escaped form. A k needs it to come back the same; on a v it is an
        // ordinary value that happens to hold references.
        child->Attributes().Add("n=" + EscapeXML(RandomValue(random)));
        if (i == 3) child->Attributes().Add("type=" + RandomValue(random));
        work.push_back({child, depth + 1});
      }
    }
    TXMLItem read;
    ReadInto(read, root.GetXMLText(2));
    ASSERT_TRUE(SameTree(read, root)) << Describe(root) << "\n" << Describe(read);
  }
}

// Counts the steps down the first children, so an element without children gives 0 and
// "<a><a>x</a></a>" gives 1. It is a loop because recursion here would exhaust the stack on the
// tree it measures.
std::size_t Depth(const TXMLItem& root) {
  std::size_t depth = 0;
  for (const TXMLItem* item = &root; item->ChildCount() > 0; item = item->Child(0)) ++depth;
  return depth;
}

// A compact file of a million nested elements, without a line feed, is read and its tree freed.
TEST(XMLReaderTest, MillionNestedElements) {
  std::string text;
  // A level takes 7 bytes, "<a>" and "</a>", so 8 for each leaves room for the "x" and the string
  // is not moved while it grows.
  text.reserve(DeepNesting * 8);
  for (int i = 0; i < DeepNesting; ++i) text += "<a>";
  text += "x";
  for (int i = 0; i < DeepNesting; ++i) text += "</a>";
  auto document = std::make_unique<TXMLDocument>();
  ReadInto(*document->Root(), text);
  EXPECT_EQ(Depth(*document->Root()), static_cast<std::size_t>(DeepNesting - 1));
  // Frees the tree here, as part of what is tested: a destructor that called itself for each child
  // would overflow the stack at this line.
  document.reset();
}

TEST(XMLReaderTest, DeepTreeRoundTrip) {
  TXMLDocument document;
  TXMLItem* item = document.Root();
  item->SetTagName("ArbelDoc");
  for (int i = 0; i < DeepRoundTrip; ++i) {
    item = item->AddChild();
    item->SetTagName("k");
    // Digits need no escaping, so the name is already in its held form.
    item->Attributes().Add("n=" + std::to_string(i));
    // Ten of the keys, number 0 and every thousandth after it, get a v before the next key is
    // added. There the deep branch is the second child, so the way down does not always lead
    // through the first.
    if (i % 1000 == 0) item->AddChild()->SetTagName("v");
  }
  item->SetText("deepest");
  TXMLItem read;
  ReadInto(read, document.GetXMLText(false));
  // Compares the trees directly. A description indents each level by two spaces and would hold
  // some 100 million blanks at this depth, which is also why the failure prints none.
  EXPECT_TRUE(SameTree(read, *document.Root()));
}

}  // namespace
}  // namespace arbel
