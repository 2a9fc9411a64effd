// Tests of the reader: the trees built from well-formed and malformed texts, the stylesheet
// instruction, text pieces joined by CR LF, exact round trips of hostile values through the
// writer, and trees far deeper than a recursive reader could take.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "arbel/rtl/Exceptions.h"
#include "xml/XMLDocument.h"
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

// Feeds texts through a memory stream to the reader and compares the resulting trees. For the
// tables, ReadAndDescribe turns an input into a description and DescribeNode does the same for the
// expected tree, so both sides meet as strings. The round trips start from a tree instead: it is
// written out, read into a fresh element and compared with SameTree. A stream that was just
// written or read must be set back to position 0 before the next reading. LoadFromStream limits
// the length of a line and LoadFromLargeStream takes longer ones, so several tests run both.
constexpr int DeepNesting = 1000000;
constexpr int DeepRoundTrip = 10000;

// Uses a new document for each text, so nothing carries over between cases. An exception from the
// reader is not caught, so malformed input that raised one would fail the test.
std::string ReadAndDescribe(std::string_view text) {
  TXMLDocument document;
  TMemoryStream stream;
  FillStream(stream, text);
  document.LoadFromStream(stream);
  return Describe(*document.Root());
}

// Builds real elements and describes them with the same function as the read tree, so the tables
// do not depend on how a description is laid out.
std::string DescribeNode(const Node& node) {
  TXMLItem item;
  Build(item, node);
  return Describe(item);
}

// Literal blanks in a text are trimmed at its ends and collapse inside, so "  a  b  " reads as "a
// b", while blanks written as references survive. References are decoded once: "&amp;#10;" gives
// the five characters "&#10;", not a line feed. Pieces of one text parted by a comment or a child
// are joined by CR LF, and so are the two halves of the long text of 3000 and 2000 letters.
TEST(XMLReaderTest, BuildsTheTree) {
  struct Case {
    const char* What;
    std::string Input;
    Node Expected;
  };
  // The name in an end tag is not compared: in "<a><b></c></a>" the "</c>" closes b. Once the root
  // is closed, whatever follows is ignored. A start tag cut off before its ">" adds no element,
  // and an attribute without a value is dropped while the next one is kept. An entity that a
  // document type declares is not expanded, so "&e;" stays as it is.
  const Case cases[] = {
      {"the writer's layout",
       CRLFLines({"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", "  <ArbelDoc>",
                  "    <k n=\"a&amp;b\">", "      <v>", "        x &lt; y", "      </v>",
                  "    </k>", "  </ArbelDoc>"}),
       {"ArbelDoc", {}, "", {{"k", {"n=a&b"}, "", {{"v", {}, "x < y", {}}}}}}},
      {"blanks around and inside a text", "<v>  a  b  </v>", {"v", {}, "a b", {}}},
      {"end tags close whatever is open", "<a><b></c></a>", {"a", {}, "", {{"b", {}, "", {}}}}},
      {"pieces around a comment", "<v>abc<!-- x -->def</v>", {"v", {}, "abc\r\ndef", {}}},
      {"pieces around a child", "<k>abc<v/>def</k>", {"k", {}, "abc\r\ndef", {{"v", {}, "", {}}}}},
      {"text before the first tag", "hello<a/>", {"a", {}, "hello", {}}},
      {"a start tag without a name", "< x><b n=\"1\"/>", {"b", {"n=1"}, "", {}}},
      {"a nameless child is named by the next tag",
       "<a>< x><b/></a>",
       {"a", {}, "", {{"b", {}, "", {}}}}},
      {"character references",
       "<v>&#32;a&#32;&#32;&amp;#10;&#x9;</v>",
       {"v", {}, " a  &#10;\t", {}}},
      {"a text of references is joined, not replaced",
       "<v>&#32;<!--c-->x</v>",
       {"v", {}, " \r\nx", {}}},
      {"a text split at a refill",
       "<v>" + std::string(3000, 'x') + "\n" + std::string(2000, 'z') + "</v>",
       {"v", {}, std::string(3000, 'x') + "\r\n" + std::string(2000, 'z'), {}}},
      {"an empty input", "", {}},
      {"blanks, comments and declarations only", " <?xml version=\"1.0\"?>\r\n<!-- c -->\r\n ", {}},
      // Malformed input builds what the tokens give and never fails.
      {"an element without its closing tag", "<a><b>t", {"a", {}, "", {{"b", {}, "t", {}}}}},
      {"a tag without its >", "<a><b n=\"1\"", {"a", {}, "", {}}},
      {"tokens after the root", "<a/><b/>text</c><d>", {"a", {}, "", {}}},
      {"an end tag too many", "<a></a></a><b/>", {"a", {}, "", {}}},
      {"an attribute without a value", "<a x= y=\"2\"/>", {"a", {"y=2"}, "", {}}},
      {"a byte 0", "<a>x\0<b/>"s, {"a", {}, "x", {}}},
      // What people write by hand: comments, instructions and declarations are passed over
      // whatever they hold, and a ">" in a quoted value belongs to the value.
      {"an instruction among keys",
       "<ArbelDoc><?app-hint?><k n=\"a\"><v>1</v></k></ArbelDoc>",
       {"ArbelDoc", {}, "", {{"k", {"n=a"}, "", {{"v", {}, "1", {}}}}}}},
      {"a commented-out key",
       "<k n=\"w\"><!-- <k n=\"old\">1</k> --><k n=\"a\"/></k>",
       {"k", {"n=w"}, "", {{"k", {"n=a"}, "", {}}}}},
      {"a comment with \">\" in a value", "<v>1<!-- x > y --></v>", {"v", {}, "1", {}}},
      {"a document type declaration",
       "<!DOCTYPE r [<!ENTITY e \"<x/>\">]><r>&e;</r>",
       {"r", {}, "&e;", {}}},
      {"\">\" in quoted values",
       "<k n=\"a>b\" type=\"x/>\"><v t=\">\"/></k>",
       {"k", {"n=a>b", "type=x/>"}, "", {{"v", {"t=>"}, "", {}}}}},
      {"a byte-order mark", "\xEF\xBB\xBF<a>t</a>", {"a", {}, "t", {}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAndDescribe(c.Input), DescribeNode(c.Expected)) << c.What;
  }
}

TEST(XMLReaderTest, StyleSheetInstruction) {
  struct Case {
    std::string Input;
    std::string StyleSheet;
  };
  // Target and href match in either case. An instruction without href still sets the stylesheet,
  // to what follows "xml" up to the first quote or the end: "<?xml-stylesheet abc\"d?>" gives
  // "-stylesheet abc". The plain XML declaration leaves it alone.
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
  };
  for (const Case& c : cases) {
    TXMLDocument document;
    // A value set beforehand tells an instruction that was passed over, which keeps "old.xsl",
    // from one that sets something.
    document.StyleSheet = "old.xsl";
    TMemoryStream stream;
    FillStream(stream, c.Input);
    document.LoadFromStream(stream);
    EXPECT_EQ(document.StyleSheet, c.StyleSheet) << c.Input;
  }
}

// Found by fuzzing: a stylesheet instruction without a closing quote, written back, left "?> as
// text of the root.
TEST(XMLReaderTest, AStyleSheetReadIsWrittenAsOneInstruction) {
  for (const char* input :
       {"<?XML-STYLESHEET ?>\r\n<a>\r\n8Q\x19</a>", "<?xml-stylesheet href=\"x.xsl?><a>t</a>"}) {
    TXMLDocument first;
    TMemoryStream stream;
    FillStream(stream, input);
    first.LoadFromStream(stream);
    // The same stream takes the output, so the input must be cleared out first; otherwise remains
    // of it could be read back as part of the written document.
    stream.Clear();
    first.SaveToStream(stream, true);
    stream.SetPosition(0);
    TXMLDocument second;
    second.LoadFromStream(stream);
    // The second reading is held against the first, not against a literal, so the test asks only
    // that writing loses nothing of what the reader made of the odd input.
    EXPECT_EQ(second.StyleSheet, first.StyleSheet) << Printable(input);
    EXPECT_EQ(Describe(*second.Root()), Describe(*first.Root())) << Printable(input);
  }
}

// Reading tells whether the input held more than blanks, comments and declarations, which the
// storage needs to tell an empty file from one that is no settings document.
TEST(XMLReaderTest, TellsWhetherTheInputHeldContent) {
  // Content is not the same as a tree: "</a>", "<a" and a lone "<" count although they complete no
  // element. A cut-off instruction or comment does not count, nor does a byte-order mark. A byte 0
  // does, and its string needs the s suffix, without which the literal would end before it.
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
    // The first reading used up the stream. Without going back, the second would find no input and
    // answer false for every case.
    stream.SetPosition(0);
    EXPECT_EQ(root.LoadFromLargeStream(stream), content) << Printable(input);
  }
}

TEST(XMLReaderTest, ReadingReplacesTheWholeTree) {
  TXMLDocument document;
  // The old root has a name, an attribute, a text and a child, and the new one only a name, so a
  // leftover of any of the four shows in the description.
  Build(*document.Root(), {"old", {"n=1"}, "text", {{"v", {}, "", {}}}});
  TMemoryStream stream;
  FillStream(stream, "<new/>");
  document.LoadFromStream(stream);
  EXPECT_EQ(Describe(*document.Root()), DescribeNode({"new", {}, "", {}}));
}

TEST(XMLReaderTest, LineTooLongForTheNormalReader) {
  // The limit is on the line, not on the whole text: the case of 3000 and 2000 letters in
  // BuildsTheTree is longer than this in total, but its line feed splits it, and the normal reader
  // takes it.
  const std::string text = "<a>\n" + std::string(5000, 'x') + "\n</a>\n";
  TXMLDocument document;
  TMemoryStream stream;
  FillStream(stream, text);
  EXPECT_THROW(document.LoadFromStream(stream), EParserError);
  // The failed reading may have stopped anywhere in the stream. Whatever it left in the tree does
  // not matter, as the next reading replaces it.
  stream.SetPosition(0);
  document.Root()->LoadFromLargeStream(stream);
  EXPECT_EQ(document.Root()->Text(), std::string(5000, 'x'));
}

// Values that the reader's normalisation would change come back exactly, because the writer
// writes those bytes as references.
TEST(XMLReaderTest, HostileValuesRoundTrip) {
  // Among them are values that look like references or markup: "&#10;" must come back as five
  // characters and not as a line feed. The byte FF is not valid UTF-8 and must survive too.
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
    key->Attributes().Add("n=" + value);
    // Doubling puts the value's ends next to each other, which makes new neighbours: "\n\r"
    // becomes "\n\r\n\r", with a CR LF in the middle.
    key->Attributes().Add("type=" + value + value);
    TXMLItem* slot = key->AddChild();
    slot->SetTagName("v");
    slot->SetText(value);
    // The key has a text as well as a child, so the writer must keep the two apart without adding
    // blanks to the text.
    key->SetText(value + "|" + value);
  }
  for (bool large : {false, true}) {
    TMemoryStream stream;
    document.SaveToStream(stream, false);
    stream.SetPosition(0);
    TXMLItem read;
    large ? read.LoadFromLargeStream(stream) : read.LoadFromStream(stream);
    EXPECT_TRUE(SameTree(read, root)) << Describe(read) << "\n" << Describe(root);
  }
}

std::string RandomValue(std::mt19937& random) {
  // The three spaces in front make a blank likelier: 6 of the 25 characters are blanks. The two
  // bytes of the accented letter are picked singly, so broken UTF-8 comes up as well, and so does
  // a byte 0.
  static const std::string alphabet = "   \t\r\n&#;<>\"'=/!?-ax0\x7F\xC3\xA9"s + '\0';
  std::uniform_int_distribution<std::size_t> length(1, 10);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string value(length(random), ' ');
  for (char& c : value) c = alphabet[pick(random)];
  return value;
}

TEST(XMLReaderTest, RandomTreesRoundTrip) {
  // The fixed seed makes a failing round come up again on the next run.
  std::mt19937 random(17);
  std::uniform_int_distribution<int> children(0, 3);
  std::bernoulli_distribution hasText(0.6);
  for (int round = 0; round < 300; ++round) {
    TXMLItem root;
    root.SetTagName("r");
    std::vector<std::pair<TXMLItem*, int>> work{{&root, 0}};
    while (!work.empty()) {
      // The pair is copied before it is popped, since popping destroys the entry and the pushes
      // below may move the rest.
      auto [item, depth] = work.back();
      work.pop_back();
      if (hasText(random)) item->SetText(RandomValue(random));
      // The root has depth 0 and elements at depth 4 get no children, so a tree has at most 1 + 3
      // + 9 + 27 + 81 = 121 elements. Counting down from 3 names the children k, v, k, and only
      // the first of three gets a type.
      for (int i = depth < 4 ? children(random) : 0; i > 0; --i) {
        TXMLItem* child = item->AddChild();
        child->SetTagName(i % 2 ? "k" : "v");
        child->Attributes().Add("n=" + RandomValue(random));
        if (i == 3) child->Attributes().Add("type=" + RandomValue(random));
        work.push_back({child, depth + 1});
      }
    }
    TXMLItem read;
    ReadInto(read, root.GetXMLText(2));
    ASSERT_TRUE(SameTree(read, root)) << Describe(root) << "\n" << Describe(read);
  }
}

// Counts the steps down the first children, so a lone root gives 0. This is the full depth only
// where the first child leads to the deepest element, as in a chain.
std::size_t Depth(const TXMLItem& root) {
  std::size_t depth = 0;
  for (const TXMLItem* item = &root; item->ChildCount() > 0; item = item->Child(0)) ++depth;
  return depth;
}

// A compact file of a million nested elements is read (it has no line feed, so only by the
// large tokenizer) and its tree freed.
TEST(XMLReaderTest, MillionNestedElements) {
  std::string text;
  // An element takes 7 bytes, 3 to open and 4 to close, so 8 for each leaves room for the "x" too.
  text.reserve(DeepNesting * 8);
  for (int i = 0; i < DeepNesting; ++i) text += "<a>";
  text += "x";
  for (int i = 0; i < DeepNesting; ++i) text += "</a>";
  auto document = std::make_unique<TXMLDocument>();
  ReadInto(*document->Root(), text);
  // The outermost "<a>" is the root itself, so a million elements lie 999999 steps deep.
  EXPECT_EQ(Depth(*document->Root()), static_cast<std::size_t>(DeepNesting - 1));
  document.reset();
}

TEST(XMLReaderTest, DeepTreeRoundTrip) {
  TXMLDocument document;
  TXMLItem* item = document.Root();
  item->SetTagName("ArbelDoc");
  for (int i = 0; i < DeepRoundTrip; ++i) {
    item = item->AddChild();
    item->SetTagName("k");
    item->Attributes().Add("n=" + std::to_string(i));
    // The slot is added before the next key, so the chain goes on in the second child here and the
    // reader has to return from a closed sibling before going deeper.
    if (i % 1000 == 0) item->AddChild()->SetTagName("v");
  }
  // Only the innermost element has a text, so a reading that attached it at another level would
  // differ.
  item->SetText("deepest");
  TXMLItem read;
  ReadInto(read, document.GetXMLText(false));
  EXPECT_TRUE(SameTree(read, *document.Root()));
}

}  // namespace
}  // namespace arbel
