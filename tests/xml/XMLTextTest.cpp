// Tests of the text routines: escaping, the format's normalisation, the decoding of references,
// tag names, attribute parsing, and the checks of comments, instructions and declarations.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "arbel/rtl/Exceptions.h"
#include "xml/XMLDocument.h"
#include "xml/XMLSyntax.h"
#include "xml/XMLTestSupport.h"

namespace arbel {
namespace {

using namespace std::string_literals;
using test::Lines;
using test::Printable;

// The reference definition: replace-all passes, each left to right without rescanning.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // A match copies the replacement to out and steps i past the whole of from, so replaced text
    // is never looked at again in the same pass. An empty from would match everywhere without
    // moving i, and the loop would not end.
    if (std::string_view(text).substr(i).starts_with(from)) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string UnescapeByPasses(std::string text) {
  text = ReplaceAll(text, "&lt;", "<");
  text = ReplaceAll(text, "&gt;", ">");
  text = ReplaceAll(text, "&quot;", "\"");
  // The ampersand pass has to come last. "&amp;lt;" holds no "&lt;" for the first pass to find,
  // and this one makes it "&lt;", which must stay; run first, it would feed the "&lt;" pass and
  // give "<".
  return ReplaceAll(text, "&amp;", "&");
}

// The length is drawn from 0 to maxLength, both included, so empty texts occur too. The alphabet
// must not be empty, since its size less one would wrap around. A character listed twice is drawn
// twice as often.
std::string RandomText(std::mt19937& random, std::string_view alphabet, std::size_t maxLength) {
  std::uniform_int_distribution<std::size_t> length(0, maxLength);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(length(random), ' ');
  for (char& c : text) c = alphabet[pick(random)];
  return text;
}

struct TextCase {
  std::string Input;
  std::string Expected;
};

TEST(XMLTextTest, EscapeAndUnescape) {
  const TextCase escapes[] = {
      {"a<b & \"c\">", "a&lt;b &amp; &quot;c&quot;&gt;"},
      {"&amp;", "&amp;amp;"},
      {"'\r\n\t\x01\xC3\xA9", "'\r\n\t\x01\xC3\xA9"},
      {"", ""},
  };
  // Each pair is checked in both directions, so Expected must unescape to exactly Input. Only the
  // four characters & < > and the double quote change; apostrophes, control characters and bytes
  // above 127 pass through.
  for (const TextCase& c : escapes) {
    EXPECT_EQ(EscapeXML(c.Input), c.Expected) << Printable(c.Input);
    EXPECT_EQ(UnescapeXML(c.Expected), c.Input) << Printable(c.Expected);
  }
  // These pairs hold in one direction only. They pin down that names match by case, that the
  // semicolon is required, that "&apos;" and numeric references are left alone, and that decoded
  // output is not decoded again.
  const TextCase unescapes[] = {
      {"&amp;lt;", "&lt;"}, {"&AMP;", "&AMP;"}, {"&apos;", "&apos;"},   {"&#10;", "&#10;"},
      {"&lt", "&lt"},       {"&&lt;;", "&<;"},  {"&amp;amp;", "&amp;"}, {"&quot&quot;", "&quot\""},
  };
  for (const TextCase& c : unescapes) {
    EXPECT_EQ(UnescapeXML(c.Input), c.Expected) << Printable(c.Input);
  }
}

TEST(XMLTextTest, UnescapeEqualsFourReplacePasses) {
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    // The alphabet holds the letters of the four references besides "&" and ";", so whole
    // references and near misses turn up among the random texts. Sixteen characters leave room for
    // nested forms such as "&amp;lt;", which takes eight.
    const std::string text = RandomText(random, "&ltgqumopa;<>\"x", 16);
    ASSERT_EQ(UnescapeXML(text), UnescapeByPasses(text)) << Printable(text);
    ASSERT_EQ(UnescapeXML(EscapeXML(text)), text) << Printable(text);
  }
}

// The name runs from after the "<" to the first blank, "/" or ">", so "<a/b>" gives "a". Input
// without a name, the empty string included, gives an empty result.
TEST(XMLTextTest, ExtractTagName) {
  const TextCase cases[] = {
      {"<ArbelDoc>", "ArbelDoc"},
      {"<k n=\"x y\">", "k"},
      {"<a/b>", "a"},
      {"<v/>", "v"},
      {"<v />", "v"},
      {"<a\tb>", "a"},
      {"<a\nb c>", "a"},
      {"<>", ""},
      {"<", ""},
      {"", ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(ExtractTagName(c.Input), c.Expected) << Printable(c.Input);
  }
}

struct AttributeCase {
  std::string Tag;
  std::vector<std::string> Lines;
  // True where the tag is read leniently and a fault must be recorded; Lines then holds what is
  // still kept.
  bool Faulty = false;
};

TEST(XMLTextTest, ParseAttributes) {
  const AttributeCase cases[] = {
      {"<k n=\"a b\" type=\"c\">", {"n=a b", "type=c"}},
      {"<v/>", {}},
      {"<k>", {}},
      {"<k n=\"x\"/>", {"n=x"}},
      {"<k n=\"x\" />", {"n=x"}},
      {"<k n=\"a\" >", {"n=a"}},
      {"<k\tn = 'a'\r\n  t=\"'\"\n>", {"n=a", "t='"}},
      {"<k n=\"&amp;lt;\">", {"n=&lt;"}},
      {"<k n=\"\" m=''>", {"n=", "m="}},
      {"<k N=\"x\" n=\"y\">", {"N=x", "n=y"}},
      {"<k n=\"a>b\">", {"n=a>b"}},
      // Values are normalised as they stand, then decoded.
      {"<k n=\"&#32;a&#32;&#32;b  c&#13;&#10;\r\nd\">", {"n= a  b c\r\nd"}},
      {"<k n=\"&amp;#10;\" m=\"&#33;&#x9;&apos;\">", {"n=&#10;", "m=!\t'"}},
      // Read leniently, and noted: what has no "=" or no name goes, a value without quotes runs
      // to the next blank, a quote that does not close to the end of the tag, and of two lines
      // of one name the second goes.
      {"<k flag n=\"a\">", {"n=a"}, true},
      {"<k n=ab c=d>", {"n=ab", "c=d"}, true},
      {"<k n=\"ab>", {"n=ab"}, true},
      {"<k n=\"1\" n=\"2\">", {"n=1"}, true},
      {"<k n=\"a\"b=\"c\">", {"n=a", "b=c"}, true},
      {"<k x= y=\"b\">", {"y=b"}, true},
      {"<k x=>", {}, true},
      {"<k 1x=\"a\" =\"b\">", {"x=a"}, true},
      {"<k n=\"a<b\">", {"n=a<b"}, true},
      {"<k n=\"a & b\">", {"n=a & b"}, true},
      {"<k n=\"a\"/ >", {"n=a"}, true},
  };
  for (const AttributeCase& c : cases) {
    TXMLAttributes attributes;
    // A line left from before shows that ParseAttributes replaces the list's contents: for "<v/>"
    // the list must end up empty.
    attributes.Add("stale=1");
    ParseAttributes(c.Tag, attributes);
    EXPECT_EQ(Lines(attributes), c.Lines) << Printable(c.Tag);
    // ParseTagInPlace gets a writable copy, so c.Tag stays intact for the failure message. Sixteen
    // zero bytes follow the tag, but the size passed on leaves them out.
    std::string bytes = c.Tag + std::string(16, '\0');
    std::vector<TAttributeSpan> lines;
    TTagFaults faults;
    ParseTagInPlace(bytes.data(), c.Tag.size(), lines, &faults);
    // Only the presence of a fault is compared, not its offset; NoOffset means that none was
    // recorded.
    EXPECT_EQ(faults.First() != NoOffset, c.Faulty) << Printable(c.Tag);
  }
}

TEST(XMLTextTest, AttributeNamesMatchIgnoringCase) {
  TXMLAttributes attributes;
  // The second name is a capital A with diaeresis in UTF-8 and is looked up below by its small
  // form, so case folding has to reach beyond ASCII.
  ParseAttributes("<k N=\"a\" \xC3\x84=\"b\">", attributes);
  EXPECT_EQ(attributes.Value("n"), "a");
  EXPECT_EQ(attributes.Value("\xC3\xA4"), "b");
}

// Unlike UnescapeXML, this also decodes "&apos;" and numeric references, writing code points as
// UTF-8: 233 becomes the bytes C3 A9. Control characters decode too, zero included, which is why
// that expected value needs the s suffix: a plain literal would end at the zero byte. A number too
// large for any character leaves its text unchanged.
TEST(XMLTextTest, DecodeXML) {
  const TextCase cases[] = {
      {"&#0;", "\0"s},
      {"&#32;", " "},
      {"&#x20;", " "},
      {"&#x1F;&#x1f;", "\x1F\x1F"},
      {"&#0010;", "\n"},
      {"a&#9;b&#13;&#10;", "a\tb\r\n"},
      {"&&#10;", "&\n"},
      {"&#33;&#x41;&#233;&#x263A;&#x10FFFF;", "!A\xC3\xA9\xE2\x98\xBA\xF4\x8F\xBF\xBF"},
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&amp;lt;", "&lt;"},
      // What is no reference of an XML character stays as it is.
      {"&#10", "&#10"},
      {"&#;&#x;&#X20;&#-1;", "&#;&#x;&#X20;&#-1;"},
      {"&#xD800;&#xFFFE;&#x110000;", "&#xD800;&#xFFFE;&#x110000;"},
      {"&#99999999999999999999;", "&#99999999999999999999;"},
      {"&e;&AMP;&lt", "&e;&AMP;&lt"},
      {"& a", "& a"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(DecodeXML(c.Input), c.Expected) << Printable(c.Input);
  }
}

TEST(XMLTextTest, FindReferenceFaults) {
  struct Case {
    std::string Raw;
    // Offset of the first "&" that begins no reference. "&#x;" counts here, as it has no digits.
    std::size_t Stray;
    // Offset of the first well-shaped reference to something that is no character. In "&#xD800; &"
    // it is 0, and the stray "&" stands at 9, after eight bytes of reference and a space. An
    // unknown name such as "&e;" is neither fault.
    std::size_t Bad;
  };
  const Case cases[] = {
      {"a &amp; &#1; &e; b", NoOffset, NoOffset},
      {"a & b", 2, NoOffset},
      {"&#xD800; &", 9, 0},
      {"&#x;", 0, NoOffset},
  };
  for (const Case& c : cases) {
    const TReferenceFaults faults = FindReferenceFaults(c.Raw);
    EXPECT_EQ(faults.StrayAmpersand, c.Stray) << c.Raw;
    EXPECT_EQ(faults.BadReference, c.Bad) << c.Raw;
  }
}

// The reference definition of the format's normalisation: delete every CR LF pair, then every
// LF CR pair, then replace every pair of spaces by one until no two spaces stand in a row.
std::string NormaliseByPasses(std::string text) {
  // Each line break pass runs once, so a pair formed by a deletion survives: "a\r\r\n\nb" loses
  // its inner pair and keeps "a\r\nb". The space pass repeats instead: three spaces become two,
  // then one.
  text = ReplaceAll(text, "\r\n", "");
  text = ReplaceAll(text, "\n\r", "");
  while (text.find("  ") != std::string::npos) text = ReplaceAll(text, "  ", " ");
  return text;
}

std::string Normalised(std::string text) {
  // NormaliseInPlace rewrites the buffer of this by-value copy and returns the new length; resize
  // then cuts off the leftover tail.
  text.resize(NormaliseInPlace(text.data(), text.size()));
  return text;
}

TEST(XMLTextTest, NormaliseEqualsThePasses) {
  std::mt19937 random(3);
  for (int i = 0; i < 20000; ++i) {
    // The space is listed twice to make runs of spaces more frequent. The tab and the letter are
    // bytes that normalisation keeps, and they separate the others.
    const std::string text = RandomText(random, "  \r\n\ta", 14);
    ASSERT_EQ(Normalised(text), NormaliseByPasses(text)) << Printable(text);
  }
}

// A space becomes "&#32;" at either end of the text or beside another space, where reading could
// drop it; a single inner space stays. In "a \tb" the space stays plain because the tab after it
// is written as "&#9;".
TEST(XMLTextTest, EscapeXMLForFile) {
  const TextCase cases[] = {
      {"a b", "a b"},
      {"x < y", "x &lt; y"},
      {" a", "&#32;a"},
      {"a ", "a&#32;"},
      {" ", "&#32;"},
      {"a  b", "a&#32;&#32;b"},
      {"a   b", "a&#32;&#32;&#32;b"},
      {"a \tb", "a &#9;b"},
      {"\t\r\n\0"s, "&#9;&#13;&#10;&#0;"},
      {"a\x1F", "a&#31;"},
      {"&#10;", "&amp;#10;"},
      {"\xC3\xA9 \x7F", "\xC3\xA9 \x7F"},
      {"", ""},
      // Escaping looks at 16 bytes at a time: spaces on either side of the edge of a block, and
      // at the end of a text that has needed nothing before it.
      {"a b c d e f g h i j k", "a b c d e f g h i j k"},
      {"abcdefghijklmno p", "abcdefghijklmno p"},
      {"abcdefghijklmno  p", "abcdefghijklmno&#32;&#32;p"},
      {"abcdefghijklmnop ", "abcdefghijklmnop&#32;"},
      {"abcdefghijklmnopqrstuvwxyz<", "abcdefghijklmnopqrstuvwxyz&lt;"},
      {"<bcdefghijklmnopqrstuvwxyz ", "&lt;bcdefghijklmnopqrstuvwxyz&#32;"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(EscapeXMLForFile(c.Input), c.Expected) << Printable(c.Input);
  }
}

// What the writer puts in the file must hold no byte the reader changes, and give the text back:
// short texts of many bytes that need a reference, and longer ones of a few among plain bytes.
TEST(XMLTextTest, EscapeXMLForFileSurvivesReading) {
  std::mt19937 random(11);
  // Bytes are drawn one by one, so the two halves of the UTF-8 character also occur apart, and
  // malformed sequences must survive as well. The zero byte is appended separately as a character.
  const std::string dense = "  \t\r\n\x01\x1F&#;<>\"'a1x\x7F\xC3\xA9"s + '\0';
  const std::string sparse = "abcdefghijklmnopqrstuvwxyz  \t&";
  for (int i = 0; i < 40000; ++i) {
    // Odd rounds use the sparse alphabet with up to 48 characters, enough to span several 16-byte
    // blocks; even rounds use the dense one.
    const std::string text = i % 2 ? RandomText(random, sparse, 48) : RandomText(random, dense, 12);
    const std::string written = EscapeXMLForFile(text);
    for (std::size_t j = 0; j < written.size(); ++j) {
      // Without the cast, bytes above 127 would be negative where char is signed and would fail
      // the comparison with 32.
      const auto c = static_cast<unsigned char>(written[j]);
      ASSERT_GE(c, 32) << Printable(text);
      if (c == ' ') {
        // Looking only at the following byte is enough, since a space before this one was checked
        // in its own turn.
        ASSERT_TRUE(j > 0 && j + 1 < written.size() && written[j + 1] != ' ') << Printable(text);
      }
    }
    // These two checks follow the reader's order: normalisation of the raw bytes must change
    // nothing, and decoding must then restore the text.
    ASSERT_EQ(Normalised(written), written) << Printable(text);
    ASSERT_EQ(DecodeXML(written), text) << Printable(text);
  }
}

// The functions take the text between the delimiters. A comment body may not end in "-", because
// that would run into the closing "-->". InstructionTarget answers with an empty string when no
// blank or end follows the name, and IsInstructionTarget refuses "xml" in any mix of case.
TEST(XMLTextTest, CommentsInstructionsAndDeclarations) {
  EXPECT_TRUE(IsWellFormedComment(" a - b "));
  EXPECT_FALSE(IsWellFormedComment(" a -- b "));
  EXPECT_FALSE(IsWellFormedComment(" a -"));
  EXPECT_EQ(InstructionTarget("xml-stylesheet href=\"a\""), "xml-stylesheet");
  EXPECT_EQ(InstructionTarget("app"), "app");
  EXPECT_EQ(InstructionTarget("app\"x"), "");
  EXPECT_EQ(InstructionTarget(" app"), "");
  EXPECT_TRUE(IsInstructionTarget("xml-stylesheet"));
  EXPECT_FALSE(IsInstructionTarget("XmL"));
  EXPECT_FALSE(IsInstructionTarget(""));
  for (const char* declaration :
       {"xml version=\"1.0\"", "xml version='1.1' encoding='UTF-8' standalone='no' ",
        "xml version=\"1.0\" standalone=\"yes\""}) {
    EXPECT_TRUE(IsWellFormedDeclaration(declaration)) << declaration;
  }
  // In turn these fail for lack of a version (twice), a blank inside the version, no blank between
  // two attributes, standalone ahead of encoding, and an unknown attribute.
  for (const char* declaration :
       {"xml", "xml encoding=\"UTF-8\"", "xml version=\"1 0\"", "xml version=\"1.0\"encoding=\"a\"",
        "xml version=\"1.0\" standalone=\"yes\" encoding=\"a\"", "xml version=\"1.0\" x=\"y\""}) {
    EXPECT_FALSE(IsWellFormedDeclaration(declaration)) << declaration;
  }
  // The declaration counts only at the very start, after an optional byte order mark; a leading
  // space yields an empty result, and an encoding attribute on an element is ignored.
  EXPECT_EQ(DeclaredEncoding("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>"), "ISO-8859-1");
  EXPECT_EQ(DeclaredEncoding("\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' ?>"), "utf-8");
  EXPECT_EQ(DeclaredEncoding("<?xml version=\"1.0\"?><r encoding=\"x\"/>"), "");
  EXPECT_EQ(DeclaredEncoding(" <?xml version=\"1.0\" encoding=\"x\"?>"), "");
}

TEST(XMLTextTest, DocumentTypeDeclarations) {
  // Each text is what follows "<!DOCTYPE" up to the final ">", so it has to begin with a blank.
  for (const char* doctype : {
           " web-app",
           " web-app PUBLIC \"-//Sun Microsystems, Inc.//DTD Web Application 2.3//EN\" "
           "\"http://java.sun.com/dtd/web-app_2_3.dtd\"",
           " r SYSTEM 'r.dtd' [ ]",
           " r[<!ELEMENT r (a|b)*><!ELEMENT a EMPTY><!ELEMENT b (#PCDATA|a)*>]",
           " r [\n  <!ATTLIST r id ID #IMPLIED x CDATA \"&lt;\" t (a|b) 'a' f CDATA #FIXED 'v'>\n"
           "  <!ENTITY e \"<x/>&#65;&e2;\">\n  <!ENTITY % p SYSTEM \"p.dtd\">\n  %p;\n"
           "  <!ENTITY img SYSTEM \"i.png\" NDATA png>\n  <!NOTATION png PUBLIC \"png\">\n"
           "  <!-- ] > --><?pi ]>?>\n  <!ELEMENT s ((a,b)?,c+)>\n]",
       }) {
    EXPECT_TRUE(IsWellFormedDoctype(doctype)) << doctype;
  }
  // Several of these differ from an accepted form by one detail: mixed content with an element
  // name needs the closing "*", one group may not mix "," and "|", and a parameter entity takes no
  // NDATA.
  for (const char* doctype : {
           "",
           "r",
           " r junk",
           " r SYSTEM",
           " r PUBLIC \"a\"",
           " r [",
           " r [<!ELEMENT r>]",
           " r [<!ELEMENT r (a|)>]",
           " r [<!ELEMENT r (a,b|c)>]",
           " r [<!ATTLIST r x CDATA>]",
           " r [<!ATTLIST r x CDATA \"&e;\">]",
           " r [<!ENTITY e \"%p;\">]",
           " r [<!-- a -- b -->]",
           " r [junk]",
           " r [<!ELEMENT r (#PCDATA|a)>]",
           " r [<!ENTITY % p \"x\" NDATA n>]",
           " r\x01",
       }) {
    EXPECT_FALSE(IsWellFormedDoctype(doctype)) << doctype;
  }
  // Nesting deeper than the bound counts as not well-formed, and costs no deep recursion.
  EXPECT_FALSE(IsWellFormedDoctype(" r [<!ELEMENT r " + std::string(100000, '(') + "a" +
                                   std::string(100000, ')') + ">]"));
}

}  // namespace
}  // namespace arbel
