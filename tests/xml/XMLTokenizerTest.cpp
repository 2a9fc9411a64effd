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
      {"<!-- a > b -->", {{toComment, "<!-- a >"}, {toText, "b -->"}}},
      {"<![CDATA[x]]><!DOCTYPE r></a/><a/></a><b>",
       {{toStartTag, "<![CDATA[x]]>"},
        {toStartTag, "<!DOCTYPE r>"},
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
