// Tests of the tokenizer: token kinds and their bytes, where tags end (quotes of XML, the
// constructs that end at their closers, and each of them without its end), text with a "<" that
// begins no markup, the end of the input, and the cost of searching for closers that never come.
#include "xml/XMLTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/XMLSyntax.h"
#include "xml/XMLTestSupport.h"

namespace arbel {
namespace {

using namespace std::string_literals;
using test::Printable;

struct Token {
  TXMLToken Kind;
  std::string Bytes;
  bool Closed = true;
  friend bool operator==(const Token&, const Token&) = default;
};

std::ostream& operator<<(std::ostream& out, const Token& token) {
  return out << int(token.Kind) << ":" << Printable(token.Bytes) << (token.Closed ? "" : " open");
}

std::vector<Token> Tokens(std::string_view input) {
  TXMLTokenizer tokenizer(input);
  std::vector<Token> tokens;
  for (TXMLToken kind = tokenizer.Token(); kind != toEOF; kind = tokenizer.NextToken()) {
    const bool closable =
        kind == toComment || kind == toProcessing || kind == toCData || kind == toDoctype;
    tokens.push_back({kind, std::string(tokenizer.TokenBytes()), !closable || tokenizer.Closed()});
  }
  EXPECT_EQ(tokenizer.NextToken(), toEOF) << "the end repeats";
  return tokens;
}

struct Case {
  std::string Input;
  std::vector<Token> Tokens;
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.Input), c.Tokens) << Printable(c.Input);
}

TEST(XMLTokenizerTest, KindsAndBytes) {
  Check({
      {"", {}},
      {" \t\r\n ", {}},
      {"<?xml version=\"1.0\"?><?xml-stylesheet href=\"a.xsl\"?>",
       {{toProcessing, "<?xml version=\"1.0\"?>"},
        {toProcessing, "<?xml-stylesheet href=\"a.xsl\"?>"}}},
      {"<!-- a > b -->", {{toComment, "<!-- a > b -->"}}},
      {"<![CDATA[x<y>]]><!DOCTYPE r><!ELEMENT x>",
       {{toCData, "<![CDATA[x<y>]]>"},
        {toDoctype, "<!DOCTYPE r>"},
        {toDeclaration, "<!ELEMENT x>"}}},
      {"<a/></a><b><c />",
       {{toEmptyTag, "<a/>"}, {toEndTag, "</a>"}, {toStartTag, "<b>"}, {toEmptyTag, "<c />"}}},
      // A text runs from its first byte above blank to its last; blanks inside are its own.
      {"<v>  hello   world \r\n </v>",
       {{toStartTag, "<v>"}, {toText, "hello   world"}, {toEndTag, "</v>"}}},
      {"line1\r\nline2", {{toText, "line1\r\nline2"}}},
      // A "<" that begins no markup belongs to the text.
      {"a < b <= c <1> </ x> <", {{toText, "a < b <= c <1> </ x>"}}},
      {"<></>", {{toText, "<></>"}}},
      {"x<y", {{toText, "x"}}},
  });
}

// A start tag ends at the first ">" outside the quotes of its values; a quote is one where a
// value may begin, and one that does not close before a "<" is none.
TEST(XMLTokenizerTest, WhereAStartTagEnds) {
  Check({
      {"<k n=\"a>b\">", {{toStartTag, "<k n=\"a>b\">"}}},
      {"<k n='a>b'>", {{toStartTag, "<k n='a>b'>"}}},
      {"<k n = \"a>b\"\t/>", {{toEmptyTag, "<k n = \"a>b\"\t/>"}}},
      {"<k\n n='\">' m=\"'>\">", {{toStartTag, "<k\n n='\">' m=\"'>\">"}}},
      {"<v t=\"x/>\">1</v>", {{toStartTag, "<v t=\"x/>\">"}, {toText, "1"}, {toEndTag, "</v>"}}},
      // Quotes where no value begins are none.
      {"<k\"a>b\" n>", {{toStartTag, "<k\"a>"}, {toText, "b\" n>"}}},
      {"<k n\"a>b\">", {{toStartTag, "<k n\"a>"}, {toText, "b\">"}}},
      // A quote that meets a "<", or the end, first.
      {"<k n=\"a>b<v>", {{toStartTag, "<k n=\"a>"}, {toText, "b"}, {toStartTag, "<v>"}}},
      {"<k n=\"a<b>\">", {{toStartTag, "<k n=\"a<b>"}, {toText, "\">"}}},
      {"<k n=\"a>b", {{toStartTag, "<k n=\"a>"}, {toText, "b"}}},
      // An end tag ends at its first ">".
      {"</k n=\">\">", {{toEndTag, "</k n=\">"}, {toText, "\">"}}},
  });
}

// Comments, instructions, CDATA sections and document type declarations end at their closers;
// each that the input gives no closer ends at its first ">", not closed.
TEST(XMLTokenizerTest, ConstructsThatEndAtTheirCloser) {
  Check({
      {"<!-- <k n=\"old\">1</k> --><k>",
       {{toComment, "<!-- <k n=\"old\">1</k> -->"}, {toStartTag, "<k>"}}},
      {"<!---->x", {{toComment, "<!---->"}, {toText, "x"}}},
      {"<!-->x-->y", {{toComment, "<!-->x-->"}, {toText, "y"}}},
      {"<!-- a > b", {{toComment, "<!-- a >", false}, {toText, "b"}}},
      {"<!-- a > b\0 -->"s, {{toComment, "<!-- a >", false}, {toText, "b"}}},
      {"<?app a > b?>c", {{toProcessing, "<?app a > b?>"}, {toText, "c"}}},
      {"<?>x?>", {{toProcessing, "<?>x?>"}}},
      {"<?app a > b", {{toProcessing, "<?app a >", false}, {toText, "b"}}},
      {"<![CDATA[a]>b]]>c", {{toCData, "<![CDATA[a]>b]]>"}, {toText, "c"}}},
      {"<![CDATA[a>b", {{toCData, "<![CDATA[a>", false}, {toText, "b"}}},
      {"<!DOCTYPE r SYSTEM \"a>b\" 'c>d'>", {{toDoctype, "<!DOCTYPE r SYSTEM \"a>b\" 'c>d'>"}}},
      {"<!doctype html>", {{toDoctype, "<!doctype html>"}}},
      {"<!DOCTYPE r [<!ENTITY x \"a]>\"><!-- ] > --><?p ]>?><!ELEMENT r ANY>]><r/>",
       {{toDoctype, "<!DOCTYPE r [<!ENTITY x \"a]>\"><!-- ] > --><?p ]>?><!ELEMENT r ANY>]>"},
        {toEmptyTag, "<r/>"}}},
      {"<!DOCTYPE r [<!ENTITY x 'y'><r/>",
       {{toDoctype, "<!DOCTYPE r [<!ENTITY x 'y'>", false}, {toEmptyTag, "<r/>"}}},
      {"<!DOCTYPE r \"a<b>\"><r/>",
       {{toDoctype, "<!DOCTYPE r \"a<b>", false}, {toText, "\">"}, {toEmptyTag, "<r/>"}}},
  });
}

TEST(XMLTokenizerTest, TheEndOfTheInput) {
  struct EndCase {
    std::string Input;
    std::size_t Tokens;
    bool ByteZero;
    bool InsideTag;
    bool InsideMarkup;
  };
  const EndCase cases[] = {
      {"<a/>", 1, false, false, false},     {"a\0<b>"s, 1, true, false, false},
      {"<a>\0<b>"s, 1, true, false, false}, {"\0"s, 0, true, false, false},
      {"<a n=\"1\0"s, 0, true, true, true}, {"<a>text<b n=\"1\"", 2, false, true, true},
      {"</a", 0, false, true, true},        {"<!-- c", 0, false, false, true},
      {"<?p", 0, false, false, true},
  };
  for (const EndCase& c : cases) {
    TXMLTokenizer tokenizer(c.Input);
    std::size_t tokens = 0;
    for (TXMLToken kind = tokenizer.Token(); kind != toEOF; kind = tokenizer.NextToken()) ++tokens;
    EXPECT_EQ(tokens, c.Tokens) << Printable(c.Input);
    EXPECT_EQ(tokenizer.EndedAtByteZero(), c.ByteZero) << Printable(c.Input);
    EXPECT_EQ(tokenizer.EndedInsideTag(), c.InsideTag) << Printable(c.Input);
    EXPECT_EQ(tokenizer.EndedInsideMarkup(), c.InsideMarkup) << Printable(c.Input);
  }
}

TEST(XMLTokenizerTest, AByteOrderMarkIsPassedOverAtTheStartOnly) {
  Check({
      {"\xEF\xBB\xBF<a/>", {{toEmptyTag, "<a/>"}}},
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB<a/>", {{toText, "\xEF\xBB"}, {toEmptyTag, "<a/>"}}},
      {"<a/>\xEF\xBB\xBF", {{toEmptyTag, "<a/>"}, {toText, "\xEF\xBB\xBF"}}},
  });
}

// A text reports where its first stray "<" stands, whether it may hold "&" or "]", and whether
// the format's normalisation would change it (only what stands before its last byte counts).
TEST(XMLTokenizerTest, WhatATextHolds) {
  struct TextCase {
    std::string Input;
    std::size_t Stray;  // NoOffset: none
    bool Ampersand, Bracket, Plain;
  };
  const TextCase cases[] = {
      {"abc  \r\n", NoOffset, false, false, true},
      {"a  b", NoOffset, false, false, false},
      {"a\r\nb", NoOffset, false, false, false},
      {"x &amp; ]", NoOffset, true, true, true},
      {"1 < 2", 2, false, false, true},
  };
  for (const TextCase& c : cases) {
    TXMLTokenizer tokenizer(c.Input);
    ASSERT_EQ(tokenizer.Token(), toText) << Printable(c.Input);
    EXPECT_EQ(tokenizer.HoldsStrayLessThan() ? tokenizer.StrayLessThan() : NoOffset, c.Stray);
    EXPECT_EQ(tokenizer.MayHoldAmpersand(), c.Ampersand) << Printable(c.Input);
    EXPECT_EQ(tokenizer.MayHoldBracket(), c.Bracket) << Printable(c.Input);
    EXPECT_EQ(tokenizer.Plain(), c.Plain) << Printable(c.Input);
  }
}

// Each unclosed comment, instruction, CDATA section or declaration would search the rest of the
// input for its end: after the first search has met the end of the input, none is made again.
TEST(XMLTokenizerTest, ManyUnclosedConstructsAreReadInLinearSteps) {
  constexpr int Count = 20000;
  for (const std::string_view unit : {"<!-- >", "<?p >", "<![CDATA[ >", "<!DOCTYPE [ >"}) {
    std::string input;
    for (int i = 0; i < Count; ++i) input += unit;
    TXMLTokenizer tokenizer(input);
    int tokens = 0;
    for (TXMLToken kind = tokenizer.Token(); kind != toEOF; kind = tokenizer.NextToken()) ++tokens;
    EXPECT_EQ(tokens, Count) << unit;
    EXPECT_LE(tokenizer.BytesSearched(), input.size() * 2) << unit;
  }
}

TEST(XMLTokenizerTest, NameBytes) {
  EXPECT_TRUE(IsXMLName("ArbelDoc"));
  EXPECT_TRUE(IsXMLName("a-b.c:d_1"));
  EXPECT_TRUE(IsXMLName("_x"));
  EXPECT_TRUE(IsXMLName("\xC3\xA9t\xC3\xA9"));
  for (const std::string_view name : {"", "1a", "-a", ".a", "a b", "a\"", "a=b", "a/"}) {
    EXPECT_FALSE(IsXMLName(name)) << name;
  }
}

}  // namespace
}  // namespace arbel
