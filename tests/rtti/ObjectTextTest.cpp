// Tests of the object text's reading and escaping: values escaped and unescaped, the tree of an
// object's element with nesting counted, texts whose values are not escaped, malformed
// texts, and the attributes of an opening tag.
#include "rtti/ObjectText.h"

#include <gtest/gtest.h>

#include <string>

#include "support/Bytes.h"

namespace arbel {
namespace {

TEST(ObjectTextTest, EscapingRoundTripsAndDecodesOnlyItsOwnEntities) {
  struct Case {
    const char* Text;
    const char* Escaped;           // as an element's text
    const char* EscapedAttribute;  // as an attribute value
  };
  const Case cases[] = {
      {"a<b> & \"c\"", "a&lt;b&gt; &amp; \"c\"", "a&lt;b&gt; &amp; &quot;c&quot;"},
      {"&amp;", "&amp;amp;", "&amp;amp;"},
      {"</X>", "&lt;/X&gt;", "&lt;/X&gt;"},
      {"", "", ""},
      {"plain 'text'\r\n", "plain 'text'\r\n", "plain 'text'\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    AnsiString text;
    AppendEscapedObjectText(text, c.Text);
    AnsiString attribute;
    AppendEscapedObjectText(attribute, c.Text, true);
    EXPECT_EQ(text, c.Escaped);
    EXPECT_EQ(attribute, c.EscapedAttribute);
    EXPECT_EQ(UnescapeObjectText(text), c.Text);
    EXPECT_EQ(UnescapeObjectText(attribute), c.Text);
  }
  // Every other "&" stays: other entities, character references, a lone "&", a cut entity.
  EXPECT_EQ(UnescapeObjectText("&apos; &#60; & &am &amp &lt;&gt;&quot;"),
            "&apos; &#60; & &am &amp <>\"");
}

// The tree as text: an object's element as NAME{children}, a text's element as NAME'content'.
std::string Tree(const TObjectText& text, std::int32_t index) {
  const TObjectText::TElement& e = text.Element(index);
  std::string out(e.Name);
  if (!e.HoldsObject) return out + "'" + std::string(e.Content) + "'";
  out += "{";
  for (std::int32_t child = e.FirstChild; child != TObjectText::None;
       child = text.Element(child).NextSibling) {
    out += (child == e.FirstChild ? "" : " ") + Tree(text, child);
  }
  return out + "}";
}

TEST(ObjectTextTest, ElementsAreFoundWithTheirNestingCounted) {
  struct Case {
    const char* Text;
    const char* Root;
    const char* Expected;  // "" when the root is not found
  };
  const Case cases[] = {
      {"<A TYPE=\"x\">\r\n <N>1</N>\r\n<B TYPE=\"y\">\r\n <N>2</N>\r\n</B>\r\n</A>\r\n", "A",
       "A{N'1' B{N'2'}}"},
      // An inner element of the same name does not end the outer one.
      {"<A TYPE=\"x\"><I TYPE=\"y\"><I TYPE=\"z\"><N>1</N></I><N>2</N></I><N>3</N></A>", "A",
       "A{I{I{N'1'} N'2'} N'3'}"},
      {"<I TYPE=\"x\"><I TYPE=\"x\"><I TYPE=\"x\"></I></I><N>1</N></I>", "I", "I{I{I{}} N'1'}"},
      // Values not escaped: whatever stands before the closing tag of their name.
      {"<A TYPE=\"x\"><T>a<b> & \"c\"</T><N>1</N></A>", "A", "A{T'a<b> & \"c\"' N'1'}"},
      {"<A TYPE=\"x\"><T>x</A>y<B TYPE=\"q\"></T><N>1</N></A>", "A",
       "A{T'x</A>y<B TYPE=\"q\">' N'1'}"},
      {"<A TYPE=\"x\"><T>a < b > c</T></A>", "A", "A{T'a < b > c'}"},
      {"<A TYPE=\"x\"><LINE INDEX=\"0\">1</LINE><LINE INDEX=\"1\"><x></LINE></A>", "A",
       "A{LINE'1' LINE'<x>'}"},
      // A value is cut at its own closing tag; a stray closing tag is passed over.
      {"<A TYPE=\"x\"><T>x</T>y</T><N>1</N></A>", "A", "A{T'x' N'1'}"},
      // A value without its closing tag is text.
      {"<A TYPE=\"x\"><T>v<N>1</N></A>", "A", "A{N'1'}"},
      // A tag holds no "<": what would be one is text.
      {"<A TYPE=\"x\"><B TYPE=\"a<b\"><N>1</N></B></A>", "A", "A{N'1'}"},
      {"<A TYPE=\"x\"><B TYPE=\"y\" <N>1</N></A>", "A", "A{N'1'}"},
      // Empty elements.
      {"<A TYPE=\"x\"><E/><F TYPE=\"y\"/><G></G></A>", "A", "A{E'' F{} G''}"},
      // The root: the first "<" name followed by a blank or ">", anywhere, even without TYPE, a
      // name with blanks; its attributes may hold "<" and ">" inside quotes.
      {"junk<AB TYPE=\"x\"><N>0</N></AB><A><N>1</N></A>", "A", "A{N'1'}"},
      {"<My Panel TYPE=\"x\"><N>1</N></My Panel>", "My Panel", "My Panel{N'1'}"},
      {"<A N=\"a<b>c\"><N>1</N></A>", "A", "A{N'1'}"},
      {"< TYPE=\"x\"><N>1</N></>", "", "{N'1'}"},
      // Not found: no such element, or it is never closed (an element inside it is not).
      {"<B TYPE=\"x\"><N>1</N></B>", "A", ""},
      {"", "A", ""},
      {"<A TYPE=\"x\"><N>1</N>", "A", ""},
      {"<A TYPE=\"x\"><B TYPE=\"y\"><N>1</N></A>", "A", ""},
      {"<A TYPE=\"x", "A", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Printable(c.Text));
    const TObjectText text(c.Text, c.Root);
    EXPECT_EQ(text.Root() == TObjectText::None ? "" : Tree(text, text.Root()), c.Expected);
  }
}

TEST(ObjectTextTest, ManyValuesWithoutClosingTagsAreText) {
  std::string text = "<A TYPE=\"x\">";
  for (int i = 0; i < 20000; ++i) text += "<V" + std::to_string(i % 5000) + ">";
  text += "<N>1</N></A>";
  const TObjectText read(text, "A");
  ASSERT_NE(read.Root(), TObjectText::None);
  EXPECT_EQ(Tree(read, read.Root()), "A{N'1'}");
}

TEST(ObjectTextTest, AttributesAreReadByNameAndUnescaped) {
  struct Case {
    const char* Tag;
    const char* Name;
    const char* Expected;  // null: none
  };
  const Case cases[] = {
      {"<A TYPE=\"T1\" ID=\"7\">", "type", "T1"},
      {"<A TYPE=\"T1\" ID=\"7\">", "ID", "7"},
      {"<A N=\"a&lt;&quot;&gt;&amp;b\">", "N", "a<\">&b"},
      {"<A N=\"a>b\">", "N", "a>b"},
      {"<A N=\"\">", "N", ""},
      // The name must stand whole: not at the end of a longer one, nor inside a value.
      {"<A XN=\"1\">", "N", nullptr},
      {"<A X=\"N=&quot;2&quot;\">", "N", nullptr},
      {"<A XN=\"1\" N=\"2\">", "N", "2"},
      // Unquoted, or without its closing quote.
      {"<A N=1>", "N", nullptr},
      {"<A N=\"1 ", "N", nullptr},
      {"<A>", "N", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Tag) + " / " + c.Name);
    const std::string text = std::string(c.Tag) + "</A>";
    const TObjectText read(text, "A");
    if (read.Root() == TObjectText::None) {
      EXPECT_EQ(c.Expected, nullptr);
      continue;
    }
    const std::optional<AnsiString> value =
        TObjectText::Attribute(read.Element(read.Root()), c.Name);
    ASSERT_EQ(value.has_value(), c.Expected != nullptr);
    if (value) {
      EXPECT_EQ(*value, c.Expected);
    }
  }
}

}  // namespace
}  // namespace arbel
