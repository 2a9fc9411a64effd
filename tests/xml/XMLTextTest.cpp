// Tests of the text routines: escaping, character references, tag names, attribute parsing.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "arbel/rtl/Exceptions.h"
#include "xml/XMLArena.h"
#include "xml/XMLDocument.h"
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
  return ReplaceAll(text, "&amp;", "&");
}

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
  for (const TextCase& c : escapes) {
    EXPECT_EQ(EscapeXML(c.Input), c.Expected) << Printable(c.Input);
    EXPECT_EQ(UnescapeXML(c.Expected), c.Input) << Printable(c.Expected);
  }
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
    const std::string text = RandomText(random, "&ltgqumopa;<>\"x", 16);
    ASSERT_EQ(UnescapeXML(text), UnescapeByPasses(text)) << Printable(text);
    ASSERT_EQ(UnescapeXML(EscapeXML(text)), text) << Printable(text);
  }
}

TEST(XMLTextTest, ExtractTagName) {
  const TextCase cases[] = {
      {"<ArbelDoc>", "ArbelDoc"},
      {"<k n=\"x y\">", "k"},
      {"<a/b>", "a"},
      {"<v/>", "v"},
      {"<v />", "v"},
      {"<a\tb>", "a\tb"},
      {"<a\nb c>", "a\nb"},
      {"<>", ""},
      {"</>", ""},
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
};

const std::vector<AttributeCase>& AttributeCases() {
  static const std::vector<AttributeCase> cases = {
      {"<k n=\"a b\" type=\"c\">", {"n=a b", "type=c"}},
      {"<v/>", {}},
      {"<k>", {}},
      {"<k n=\"x\"/>", {"n=x"}},
      {"<k n=\"&amp;lt;\">", {"n=&lt;"}},
      {"<k n=\"\">", {"n=\"\""}},
      {"<k n=\"a\">", {"n=a"}},
      {"<k n=ab>", {"n=ab"}},
      {"<k n=\"a\"b=\"c\">", {"n=a\"b=\"c"}},
      // Of two lines of one name the first takes both lookups; each line is unescaped once.
      {"<k n=\"1\" n=\"2\">", {"n=1", "n=\"2\""}},
      {"<k n=\"&amp;lt;\" N=\"x\">", {"n=&lt;", "N=\"x\""}},
      {"<k flag>", {"flag"}},
      // Character references of bytes up to 32 are decoded before the one level of unescaping.
      {"<k n=\"&#32;a&#32;&#32;b&#13;&#10;\">", {"n= a  b\r\n"}},
      {"<k n=\"&amp;#10;\" m=\"&#33;&#x9;\">", {"n=&#10;", "m=&#33;\t"}},
      // A line break inside a value splits the line.
      {"<k n=\"a\nb\">", {"n=\"a", "b\""}},
      // Malformed: an attribute with an empty value goes, and the next of its name takes over.
      {"<k x= y=\"b\">", {"y=b"}},
      {"<k a=\"1\" x= b=\"2\">", {"a=1", "b=2"}},
      {"<k x= x=\"b\">", {"x=b"}},
      {"<k x=>", {}},
      {"<k n=\"a\"", {}},
      {"<k> n=\"a\"", {}},
      // A ">" in a quoted value; a space before the close is the text's last byte, which is
      // never examined, so the line keeps it and its closing quote.
      {"<k n=\"a>b\">", {"n=a>b"}},
      {"<k n=\"a\" >", {"n=a\" "}},
      {"<k n=\"a\" />", {"n=a\" "}},
      {"<k n=\"a b\" c>", {"n=a b", "c"}},
  };
  return cases;
}

TEST(XMLTextTest, ParseAttributes) {
  for (const AttributeCase& c : AttributeCases()) {
    TXMLAttributes attributes;
    attributes.Add("stale=1");
    ParseAttributes(c.Tag, attributes);
    EXPECT_EQ(Lines(attributes), c.Lines) << Printable(c.Tag);
  }
}

// A short tag with readable bytes after it is parsed from masks of its bytes: the lines are those
// of the parsing byte by byte, for every case above and for tags of 62 to 66 bytes, whatever the
// bytes after the tag.
TEST(XMLTextTest, AttributeSpansAreTheSameWhenTheBytesAfterTheTagAreReadable) {
  std::vector<std::string> tags;
  for (const AttributeCase& c : AttributeCases()) tags.push_back(c.Tag);
  for (std::size_t size = 62; size <= 66; ++size) {
    const std::string head = "<k n=\"";
    tags.push_back(head + std::string(size - head.size() - 2, 'x') + "\">");
    tags.push_back(head + std::string(size - head.size() - 3, 'x') + "\"/>");
  }
  auto spans = [](const std::string& tag, std::size_t readable, char after) {
    std::string bytes = tag + std::string(80, after);
    std::vector<TAttributeSpan> lines;
    ParseAttributeSpans(bytes.data(), tag.size(), lines, true, readable ? bytes.size() : 0);
    std::vector<std::string> texts;
    for (const TAttributeSpan& line : lines) {
      if (!line.Deleted) texts.emplace_back(bytes.data() + line.Start, line.Size);
    }
    return texts;
  };
  for (const std::string& tag : tags) {
    for (const char after : {'\0', ' ', '>', '"', '\n'}) {
      EXPECT_EQ(spans(tag, 1, after), spans(tag, 0, after)) << Printable(tag);
    }
  }
}

TEST(XMLTextTest, AttributeNamesMatchIgnoringCase) {
  TXMLAttributes attributes;
  ParseAttributes("<k N=\"a\" \xC3\x84=\"b\">", attributes);
  EXPECT_EQ(attributes.Value("n"), "a");
  EXPECT_EQ(attributes.Value("\xC3\xA4"), "b");
}

TEST(XMLTextTest, DecodeCharRefs) {
  const TextCase cases[] = {
      {"&#0;", "\0"s},
      {"&#32;", " "},
      {"&#x20;", " "},
      {"&#x1F;&#x1f;", "\x1F\x1F"},
      {"&#0010;", "\n"},
      {"a&#9;b&#13;&#10;", "a\tb\r\n"},
      {"&&#10;", "&\n"},
      {"&#33;", "&#33;"},
      {"&#x21;", "&#x21;"},
      {"&#10", "&#10"},
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&#X20;", "&#X20;"},
      {"&#-1;", "&#-1;"},
      {"&amp;#10;", "&amp;#10;"},
      {"&#99999999999999999999;", "&#99999999999999999999;"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(DecodeCharRefs(c.Input), c.Expected) << Printable(c.Input);
  }
}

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
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(EscapeXMLForFile(c.Input), c.Expected) << Printable(c.Input);
  }
}

// What the writer puts in the file must hold no byte the reader changes, and give the text back.
TEST(XMLTextTest, EscapeXMLForFileSurvivesReading) {
  std::mt19937 random(11);
  const std::string alphabet = "  \t\r\n\x01\x1F&#;<>\"'a1x\x7F\xC3\xA9"s + '\0';
  for (int i = 0; i < 20000; ++i) {
    const std::string text = RandomText(random, alphabet, 12);
    const std::string written = EscapeXMLForFile(text);
    for (std::size_t j = 0; j < written.size(); ++j) {
      const auto c = static_cast<unsigned char>(written[j]);
      ASSERT_GE(c, 32) << Printable(text);
      if (c == ' ') {
        ASSERT_TRUE(j > 0 && j + 1 < written.size() && written[j + 1] != ' ') << Printable(text);
      }
    }
    ASSERT_EQ(UnescapeXML(DecodeCharRefs(written)), text) << Printable(text);
  }
}

// The one-pass decoding of read texts gives what the two decodings in a row give, on texts made
// of the pieces of references and entities.
TEST(XMLTextTest, DecodeXMLIsCharRefsThenUnescape) {
  const char* const pieces[] = {"&", "#", "x", "3", "2", "1", ";", "amp", "lt", "quot", "gt", "a"};
  std::mt19937 random(5);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int count = static_cast<int>(random() % 12);
    for (int j = 0; j < count; ++j) text += pieces[random() % std::size(pieces)];
    ASSERT_EQ(DecodeXML(text), UnescapeXML(DecodeCharRefs(text))) << Printable(text);
  }
}

}  // namespace
}  // namespace arbel
