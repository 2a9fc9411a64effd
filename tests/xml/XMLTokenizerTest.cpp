// Tests of the tokenizer: token kinds and texts, the normalisation of token texts (checked against
// the multi-pass definition), the reading buffer's refills, long lines, the end of the input and
// where the stream is left.
#include "xml/XMLTokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "arbel/rtl/Exceptions.h"
#include "xml/XMLTestSupport.h"

namespace arbel {
namespace {

using namespace std::string_literals;
using test::FillStream;
using test::Printable;

struct Token {
  TXMLToken Kind;
  std::string Text;
  friend bool operator==(const Token&, const Token&) = default;
};

std::ostream& operator<<(std::ostream& out, const Token& token) {
  return out << int(token.Kind) << ":" << Printable(token.Text);
}

template <class Tokenizer>
std::vector<Token> Tokens(std::string_view input) {
  TMemoryStream stream;
  FillStream(stream, input);
  Tokenizer tokenizer(stream);
  std::vector<Token> tokens;
  for (TXMLToken kind = tokenizer.Token(); kind != toEOF; kind = tokenizer.NextToken()) {
    tokens.push_back({kind, tokenizer.TokenString()});
  }
  EXPECT_EQ(tokenizer.NextToken(), toEOF) << "the end repeats";
  return tokens;
}

// The reference definition of a token's text: delete every CR LF pair, then every LF CR pair,
// then replace every pair of spaces by one until no two spaces stand in a row.
std::string NormaliseByPasses(std::string text) {
  auto replaceAll = [](const std::string& in, std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
      if (std::string_view(in).substr(i).starts_with(from)) {
        out += to;
        i += from.size();
      } else {
        out += in[i++];
      }
    }
    return out;
  };
  text = replaceAll(text, "\r\n", "");
  text = replaceAll(text, "\n\r", "");
  while (text.find("  ") != std::string::npos) text = replaceAll(text, "  ", " ");
  return text;
}

TEST(XMLTokenizerTest, KindsAndTexts) {
  struct Case {
    std::string Input;
    std::vector<Token> Tokens;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\r\n ", {}},
      {"<?XML version=\"1.0\"?><?xml-stylesheet type=\"text/xsl\" href=\"a.xsl\"?>",
       {{toProcessing, "<?XML version=\"1.0\"?>"},
        {toProcessing, "<?xml-stylesheet type=\"text/xsl\" href=\"a.xsl\"?>"}}},
      {"<!-- a > b -->", {{toComment, "<!-- a > b -->"}}},
      {"<![CDATA[x]]><!DOCTYPE r></a/><a/></a><b>",
       {{toStartTag, "<![CDATA[x]]>"},
        {toProcessing, "<!DOCTYPE r>"},
        {toEmptyTag, "</a/>"},
        {toEmptyTag, "<a/>"},
        {toEndTag, "</a>"},
        {toStartTag, "<b>"}}},
      {"<></>", {{toStartTag, "<>"}, {toEmptyTag, "</>"}}},
      {"<v>  hello   world  </v>",
       {{toStartTag, "<v>"}, {toText, "hello world"}, {toEndTag, "</v>"}}},
      {"line1\r\nline2", {{toText, "line1line2"}}},
      {"line1\nline2 \r\n", {{toText, "line1\nline2"}}},
      {"<A\r\nB  \t C>", {{toStartTag, "<AB \t C>"}}},
      {"<a\r\r\n\nb>", {{toStartTag, "<a\r\nb>"}}},
      {"<a\n\rb\r \r\n c>", {{toStartTag, "<ab\r c>"}}},
      // A byte 0 ends the input, inside text, between tokens or inside a tag.
      {"a\0<b>"s, {{toText, "a"}}},
      {"<a>\0<b>"s, {{toStartTag, "<a>"}}},
      {"<a\0b>"s, {}},
      // A tag the input ends inside ends the input.
      {"<a>text<b n=\"1\"", {{toStartTag, "<a>"}, {toText, "text"}}},
      {"<", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tokens<TXMLTokenizer>(c.Input), c.Tokens) << Printable(c.Input);
    EXPECT_EQ(Tokens<TXMLLargeTokenizer>(c.Input), c.Tokens) << Printable(c.Input);
  }
}

// Comments, instructions, document type declarations and tags with a ">" in a double-quoted
// value end where XML ends them; each that the input gives no such end ends at its first ">".
TEST(XMLTokenizerTest, TagsThatEndAfterTheirFirstClose) {
  struct Case {
    std::string Input;
    std::vector<Token> Tokens;
  };
  const Case cases[] = {
      // Comments end at "-->", never at the "--" of their "<!--".
      {"<!-- <k n=\"old\">1</k> --><k>",
       {{toComment, "<!-- <k n=\"old\">1</k> -->"}, {toStartTag, "<k>"}}},
      {"<!---->x", {{toComment, "<!---->"}, {toText, "x"}}},
      {"<!-->x-->y", {{toComment, "<!-->x-->"}, {toText, "y"}}},
      {"<!--->-->", {{toComment, "<!--->-->"}}},
      {"<!-- a > b", {{toComment, "<!-- a >"}, {toText, "b"}}},
      {"<!-- a > b\0 -->"s, {{toComment, "<!-- a >"}, {toText, "b"}}},
      // Every instruction is a processing token, and ends at "?>".
      {"<?app-hint?><a/>", {{toProcessing, "<?app-hint?>"}, {toEmptyTag, "<a/>"}}},
      {"<?app a > b?>c", {{toProcessing, "<?app a > b?>"}, {toText, "c"}}},
      {"<?>x?>", {{toProcessing, "<?>x?>"}}},
      {"<?app a > b", {{toProcessing, "<?app a >"}, {toText, "b"}}},
      {"<?app/>", {{toProcessing, "<?app/>"}}},
      // A document type declaration ends after its internal subset, outside quotes.
      {"<!DOCTYPE ArbelDoc><a/>", {{toProcessing, "<!DOCTYPE ArbelDoc>"}, {toEmptyTag, "<a/>"}}},
      {"<!doctype html>", {{toProcessing, "<!doctype html>"}}},
      {"<!DOCTYPE r SYSTEM \"a>b\" 'c>d'>", {{toProcessing, "<!DOCTYPE r SYSTEM \"a>b\" 'c>d'>"}}},
      {"<!DOCTYPE r [<!ENTITY x \"a]>\"><!-- ] > --><?p ]>?><!ELEMENT r ANY>]><r/>",
       {{toProcessing, "<!DOCTYPE r [<!ENTITY x \"a]>\"><!-- ] > --><?p ]>?><!ELEMENT r ANY>]>"},
        {toEmptyTag, "<r/>"}}},
      {"<!DOCTYPE r [<!ENTITY x 'y'><r/>",
       {{toProcessing, "<!DOCTYPE r [<!ENTITY x 'y'>"}, {toEmptyTag, "<r/>"}}},
      {"<!DOCTYPE r \"a<b>\"><r/>",
       {{toProcessing, "<!DOCTYPE r \"a<b>"}, {toText, "\">"}, {toEmptyTag, "<r/>"}}},
      // A ">" inside double quotes, when the quote closes before the next "<".
      {"<k n=\"a>b\">", {{toStartTag, "<k n=\"a>b\">"}}},
      {"<k\" n=\"a>b\">", {{toStartTag, "<k\" n=\"a>b\">"}}},
      {"<k\"a>b\" n>", {{toStartTag, "<k\"a>"}, {toText, "b\" n>"}}},
      {"<k\tn=\"a>b\">", {{toStartTag, "<k\tn=\"a>"}, {toText, "b\">"}}},
      {"<v t=\"x/>\">1</v>", {{toStartTag, "<v t=\"x/>\">"}, {toText, "1"}, {toEndTag, "</v>"}}},
      {"<k n=\"a>b\" t=\">\"/>", {{toEmptyTag, "<k n=\"a>b\" t=\">\"/>"}}},
      {"<k n=\"a>b<v>", {{toStartTag, "<k n=\"a>"}, {toText, "b"}, {toStartTag, "<v>"}}},
      {"<k n=\"a>b\" <v>", {{toStartTag, "<k n=\"a>"}, {toText, "b\""}, {toStartTag, "<v>"}}},
      {"<k n=\"a<b>\">", {{toStartTag, "<k n=\"a<b>"}, {toText, "\">"}}},
      {"<k n=\"a>b", {{toStartTag, "<k n=\"a>"}, {toText, "b"}}},
      // Single quotes are no quotes, and CDATA and other "<!" tags end at their first ">".
      {"<k n='a>b'>", {{toStartTag, "<k n='a>"}, {toText, "b'>"}}},
      {"<![CDATA[a\"b>c\"]]>", {{toStartTag, "<![CDATA[a\"b>"}, {toText, "c\"]]>"}}},
      // A UTF-8 byte-order mark is passed over at the start of the input only.
      {"\xEF\xBB\xBF<a/>", {{toEmptyTag, "<a/>"}}},
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB<a/>", {{toText, "\xEF\xBB"}, {toEmptyTag, "<a/>"}}},
      {"<a/>\xEF\xBB\xBF", {{toEmptyTag, "<a/>"}, {toText, "\xEF\xBB\xBF"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tokens<TXMLTokenizer>(c.Input), c.Tokens) << Printable(c.Input);
    EXPECT_EQ(Tokens<TXMLLargeTokenizer>(c.Input), c.Tokens) << Printable(c.Input);
  }
}

// The normal tokenizer finds the same ends when they lie beyond a refill of its buffer.
TEST(XMLTokenizerTest, TagsThatEndAfterARefill) {
  const std::string before = "<a>\n" + std::string(3000, 'y') + "\n";
  const std::string lines = "\n" + std::string(900, 'z') + "\n" + std::string(900, 'z');
  const std::string tags[] = {
      "<!-- a >" + lines + " -->",
      "<?app a >" + lines + "?>",
      "<k n=\"a>" + lines + "\">",
      "<!DOCTYPE r [<!ENTITY x \">" + lines + "\">]>",
  };
  for (const std::string& tag : tags) {
    const std::vector<Token> tokens = Tokens<TXMLTokenizer>(before + tag + "</a>");
    ASSERT_EQ(tokens.size(), 4u) << tag.substr(0, 12);
    EXPECT_EQ(tokens[2].Text, NormaliseByPasses(tag)) << tag.substr(0, 12);
  }
  // An end the buffer cannot hold up to makes the tag too long for the normal tokenizer.
  const std::string longComment = "<!-- a >" + std::string(5000, 'c') + "\n-->\n";
  EXPECT_THROW(Tokens<TXMLTokenizer>(longComment), EParserError);
  EXPECT_EQ(Tokens<TXMLLargeTokenizer>(longComment).size(), 1u);
}

// A tag without a later end leaves the buffer as it was: the rest is read with the refills it
// always had, here a text of several lines split at the refill point, exactly as after a tag of
// the same length that ends at its first ">".
TEST(XMLTokenizerTest, TagsWithoutALaterEndKeepTheReadingOfTheRest) {
  const std::string before = "<a>" + std::string(2000, 'w') + "\n";
  const std::string text = std::string(1500, 'x') + "\n" + std::string(1500, 'y') + "\n" +
                           std::string(1500, 'z') + "</a>";
  const std::pair<std::string, std::string> tags[] = {
      {"<!-- x >", "<b-- x >"},
      {"<?app x >", "<bapp x >"},
      {"<k n=\"x >", "<k n=x x >"},
      {"<!DOCTYPE [ >", "<bDOCTYPE  >"},
  };
  for (const auto& [unclosed, plain] : tags) {
    std::vector<Token> expected = Tokens<TXMLTokenizer>(before + plain + text);
    ASSERT_GE(expected.size(), 5u) << plain << ": the text is split";
    expected[2].Kind = Tokens<TXMLTokenizer>(unclosed)[0].Kind;
    expected[2].Text = unclosed;
    EXPECT_EQ(Tokens<TXMLTokenizer>(before + unclosed + text), expected) << unclosed;
  }
}

// Each unclosed comment, instruction or declaration would search the rest of the input for its
// end: after the first search has met the end of the input, none is made again.
TEST(XMLTokenizerTest, ManyUnclosedTagsAreReadInLinearSteps) {
  constexpr int Count = 20000;
  for (const std::string_view unit : {"<!-- >", "<?p >", "<!DOCTYPE [ >"}) {
    std::string input;
    for (int i = 0; i < Count; ++i) input += unit;
    TMemoryStream stream;
    FillStream(stream, input);
    TXMLLargeTokenizer tokenizer(stream);
    int tokens = 0;
    for (TXMLToken kind = tokenizer.Token(); kind != toEOF; kind = tokenizer.NextToken()) ++tokens;
    EXPECT_EQ(tokens, Count) << unit;
    EXPECT_LE(tokenizer.BytesWalked(), static_cast<std::int64_t>(input.size()) * 2) << unit;
  }
}

TEST(XMLTokenizerTest, TellsWhetherAByteZeroEndedTheInput) {
  const std::pair<std::string, bool> cases[] = {
      {"<a/>", false},
      {"<a/>\0<b/>"s, true},
      {"\0"s, true},
      {"", false},
      {"<a n=\"1\0"s, true},
      {"<a n=\"1", false},
      {"<!-- > x\0 -->"s, true},
  };
  for (const auto& [input, zero] : cases) {
    TMemoryStream stream;
    FillStream(stream, input);
    TXMLTokenizer tokenizer(stream);
    while (tokenizer.NextToken() != toEOF) {
    }
    EXPECT_EQ(tokenizer.EndedAtByteZero(), zero) << Printable(input);
  }
}

TEST(XMLTokenizerTest, TokenStringEqualsMultiPassDefinition) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> length(0, 14);
  const std::string alphabet = "  \r\n\ta";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  AnsiString reused = "left over";
  for (int i = 0; i < 50000; ++i) {
    std::string tag = "<";
    for (int n = length(random); n > 0; --n) tag += alphabet[pick(random)];
    tag += ">";
    TMemoryStream stream;
    FillStream(stream, tag);
    TXMLTokenizer tokenizer(stream);
    tokenizer.TokenString(reused);
    ASSERT_EQ(reused, NormaliseByPasses(tag)) << Printable(tag);
  }
}

// The view the reader takes (TokenText) is the normalised text of every token, also of tags and
// texts that cross a refill of the 4096-byte buffer.
TEST(XMLTokenizerTest, TokenTextEqualsTokenString) {
  std::mt19937 random(9);
  const std::string alphabet = "  \r\n\ta<>/";
  for (int round = 0; round < 200; ++round) {
    std::string input;
    const std::size_t size = round % 10 == 0 ? 12000 : 300;
    while (input.size() < size) input += alphabet[random() % alphabet.size()];
    TMemoryStream stream;
    FillStream(stream, input);
    TXMLTokenizer tokenizer(stream);
    AnsiString scratch;
    for (TXMLToken kind = tokenizer.Token(); kind != toEOF; kind = tokenizer.NextToken()) {
      ASSERT_EQ(tokenizer.TokenText(scratch), tokenizer.TokenString()) << "round " << round;
    }
  }
}

TEST(XMLTokenizerTest, TextReachingTheRefillPointComesInTwoPieces) {
  const std::string input = "<v>" + std::string(3000, 'x') + "\n" + std::string(2000, 'z') + "</v>";
  const std::vector<Token> expected = {{toStartTag, "<v>"},
                                       {toText, std::string(3000, 'x')},
                                       {toText, std::string(2000, 'z')},
                                       {toEndTag, "</v>"}};
  EXPECT_EQ(Tokens<TXMLTokenizer>(input), expected);
}

TEST(XMLTokenizerTest, TagCrossingTheRefillPointIsReadWhole) {
  const std::string tag = "<b n=\"1\n" + std::string(2000, '2') + "\">";
  const std::string input = "<a>\n" + std::string(3000, 'y') + "\n" + tag + "</a>";
  const std::vector<Token> expected = {
      {toStartTag, "<a>"}, {toText, std::string(3000, 'y')}, {toStartTag, tag}, {toEndTag, "</a>"}};
  EXPECT_EQ(Tokens<TXMLTokenizer>(input), expected);
}

// The normal tokenizer refuses what its buffer cannot hold up to a line feed; the large one
// holds the whole stream and reads all of it.
TEST(XMLTokenizerTest, LongLines) {
  struct Case {
    const char* What;
    std::string Input;
    std::string Message;
    std::size_t LargeTokens;
  };
  const std::string x5000(5000, 'x');
  const Case cases[] = {
      {"a 5000-byte line before more lines", "\n\n" + x5000 + "\n<b/>\n<c/>\n",
       "Line too long on line 3", 3},
      {"more than 4096 bytes without a line feed", "<a>" + x5000 + "</a>",
       "Line too long on line 1", 3},
      {"a tag longer than the buffer, holding a line feed",
       "<a n=\"" + std::string(3000, 'x') + "\n" + std::string(3000, 'y') + "\">\n",
       "Line too long on line 1", 1},
  };
  for (const Case& c : cases) {
    try {
      Tokens<TXMLTokenizer>(c.Input);
      ADD_FAILURE() << c.What << ": no error";
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message, c.Message) << c.What;
    }
    EXPECT_EQ(Tokens<TXMLLargeTokenizer>(c.Input).size(), c.LargeTokens) << c.What;
  }
}

TEST(XMLTokenizerTest, CountsLinesBetweenTokens) {
  TMemoryStream stream;
  FillStream(stream, "\n\n<a>\r\n<b\n>\n</a>");
  TXMLTokenizer tokenizer(stream);
  EXPECT_EQ(tokenizer.SourceLine(), 3);
  tokenizer.NextToken();
  EXPECT_EQ(tokenizer.SourceLine(), 4);
  tokenizer.NextToken();
  EXPECT_EQ(tokenizer.SourceLine(), 5) << "a line feed inside a tag is not counted";
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Destroying the tokenizer leaves the stream at the start of its current token.
TEST(XMLTokenizerTest, LeavesTheStreamAtTheCurrentToken) {
  struct Case {
    std::string Input;
    std::int64_t Start;
    int Advance;
    std::int64_t Position;
  };
  const Case cases[] = {
      {"<a> <b>rest", 0, 1, 4},
      {"<a> <b>rest", 0, 0, 0},
      {"xx<a/>  ", 2, 5, 8},
      {"<a>\0<b>"s, 0, 1, 3},
      {"<a>" + Repeat(std::string(100, ' ') + "\n", 60) + "<b>", 0, 1, 6063},
  };
  for (const Case& c : cases) {
    for (bool large : {false, true}) {
      TMemoryStream stream;
      FillStream(stream, c.Input);
      stream.SetPosition(c.Start);
      {
        std::unique_ptr<TXMLTokenizer> tokenizer =
            large ? std::make_unique<TXMLLargeTokenizer>(stream)
                  : std::make_unique<TXMLTokenizer>(stream);
        for (int i = 0; i < c.Advance; ++i) tokenizer->NextToken();
      }
      EXPECT_EQ(stream.Position(), c.Position) << Printable(c.Input) << " large " << large;
    }
  }
}

}  // namespace
}  // namespace arbel
