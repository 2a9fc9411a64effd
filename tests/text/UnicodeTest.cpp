// Tests of the UTF-16 <-> UTF-8 conversion: exact bytes, surrogates, the decoder's leniency and
// its overflow errors.
#include "text/Unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "arbel/rtl/Exceptions.h"
#include "support/Bytes.h"

namespace arbel {
namespace {

using test::Hex;

TEST(UnicodeTest, EncodesEachCodeUnitAndDecodesItBack) {
  struct Case {
    char16_t unit;
    const char* hex;
  } cases[] = {
      {0x0041, "41"},       {0x007F, "7F"},       {0x0080, "C2 80"},    {0x00E9, "C3 A9"},
      {0x07FF, "DF BF"},    {0x0800, "E0 A0 80"}, {0x20AC, "E2 82 AC"}, {0xFFFF, "EF BF BF"},
      {0xD83D, "ED A0 BD"}, {0x0000, "00"},
  };
  for (const Case& c : cases) {
    const std::u16string text(1, c.unit);
    const std::string utf8 = WideStringToUTF8(text);
    EXPECT_EQ(Hex(utf8), c.hex);
    EXPECT_EQ(UTF8ToWideString(utf8), text) << c.hex;
  }
}

// A pair is one character of 4 bytes; a surrogate without its partner keeps the 3 bytes of its
// value; the decoder reads both forms of a pair, its two 3-byte sequences too.
TEST(UnicodeTest, SurrogatePairsAreWrittenAsTheirFourByteSequence) {
  struct Case {
    std::u16string units;
    const char* hex;
  } cases[] = {
      {u"\xD83D\xDE00", "F0 9F 98 80"},
      {u"\xD800\xDC00", "F0 90 80 80"},
      {u"\xDBFF\xDFFF", "F4 8F BF BF"},
      {u"a\xD83D\xDE00"
       u"b\xD83D\xDE01",
       "61 F0 9F 98 80 62 F0 9F 98 81"},
      {u"\xD83D", "ED A0 BD"},
      {u"\xDE00", "ED B8 80"},
      {u"\xDE00\xD83D", "ED B8 80 ED A0 BD"},
      {u"\xD83D\xD83D\xDE00", "ED A0 BD F0 9F 98 80"},
      {u"\xD83Dx", "ED A0 BD 78"},
  };
  for (const Case& c : cases) {
    const std::string utf8 = WideStringToUTF8(c.units);
    EXPECT_EQ(Hex(utf8), c.hex);
    EXPECT_EQ(UTF8ToWideString(utf8), c.units) << c.hex;
  }
  EXPECT_EQ(UTF8ToWideString("\xED\xA0\xBD\xED\xB8\x80"), u"\xD83D\xDE00");
}

// Names whose pairs are written as two 3-byte sequences are found by joining them; nothing else
// changes, lone surrogates and pairs the wrong way round included.
TEST(UnicodeTest, SplitSurrogatePairsAreJoined) {
  struct Case {
    std::string text;
    std::string joined;
  } cases[] = {
      {"Key\xED\xA0\xBD\xED\xB8\x80", "Key\xF0\x9F\x98\x80"},
      {"\xED\xA0\xBD\xED\xB8\x80\xED\xA0\xBD\xED\xB8\x81", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81"},
      {"\xED\xA0\xBD\xED\xA0\xBD\xED\xB8\x80", "\xED\xA0\xBD\xF0\x9F\x98\x80"},
      {"\xED\xB8\x80\xED\xA0\xBD", "\xED\xB8\x80\xED\xA0\xBD"},
      {"\xED\xA0\xBD", "\xED\xA0\xBD"},
      {"\xED\x9F\xBF\xED\xB8\x80", "\xED\x9F\xBF\xED\xB8\x80"},
      {"\xED\xA0\xBD\xED\xB8", "\xED\xA0\xBD\xED\xB8"},
      {"plain \xF0\x9F\x98\x80", "plain \xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(JoinSplitSurrogatePairs(c.text)), Hex(c.joined)) << Hex(c.text);
    EXPECT_EQ(HoldsSplitSurrogatePair(c.text), c.text != c.joined) << Hex(c.text);
    EXPECT_EQ(UTF8ToWideString(JoinSplitSurrogatePairs(c.text)), UTF8ToWideString(c.text));
  }
}

TEST(UnicodeTest, DecoderLeniency) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"\xF4\x90\x80\x80", u"\xFFFD"},                         // above U+10FFFF
      {"\x80", u"\x0080"},                                     // a lone continuation byte
      {std::string("\xC0\x80", 2), std::u16string(1, u'\0')},  // overlong form
      {"\xC3\x28", u"\x0068"},  // a bad continuation byte is not checked
      {"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(UTF8ToWideString(c.bytes), c.expected) << Hex(c.bytes);
}

TEST(UnicodeTest, DecoderOverflowsAreErrors) {
  for (const char* bytes : {"\xE0\x20\x20", "\xC1\x20"}) {
    EXPECT_THROW(UTF8ToWideString(bytes), EIntOverflow) << Hex(bytes);
  }
}

// A sequence cut short by the end of the input reads as if zero bytes completed it, and the
// bytes after the end are never read: each prefix is decoded from a buffer that goes on with
// continuation bytes, which would change the result if the decoder read them.
TEST(UnicodeTest, TruncatedSequencesNeverReadPastTheInput) {
  const std::string text = "a\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9";
  const auto decode = [](std::string_view bytes) -> std::optional<std::u16string> {
    try {
      return UTF8ToWideString(bytes);
    } catch (const EIntOverflow&) {
      return std::nullopt;  // the zeros make some sequences overflow: the same either way
    }
  };
  const auto sequenceLength = [](unsigned char lead) -> std::size_t {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  };
  std::size_t lastStart = 0;  // where the last sequence that begins in the prefix begins
  for (std::size_t n = 1; n <= text.size(); ++n) {
    const auto byte = static_cast<unsigned char>(text[n - 1]);
    if (byte < 0x80 || byte >= 0xC0) lastStart = n - 1;
    const std::size_t end = lastStart + sequenceLength(static_cast<unsigned char>(text[lastStart]));
    const std::string completed = text.substr(0, n) + std::string(end > n ? end - n : 0, '\0');
    const std::string buffer = text.substr(0, n) + "\xBF\xBF\xBF\xBF";
    const auto decoded = decode(std::string_view(buffer.data(), n));
    EXPECT_EQ(decoded, decode(completed)) << Hex(text.substr(0, n));
    if (decoded) {
      EXPECT_TRUE(decoded->starts_with(UTF8ToWideString(text.substr(0, lastStart))))
          << Hex(text.substr(0, n));
    }
  }
}

TEST(UnicodeTest, LongTextsHaveNoLengthLimit) {
  const std::u16string ascii(100000, u'x');
  EXPECT_EQ(WideStringToUTF8(ascii).size(), 100000u);
  const std::u16string euro(30000, u'\x20AC');
  EXPECT_EQ(UTF8ToWideString(WideStringToUTF8(euro)), euro);
}

TEST(UnicodeTest, EveryCodeUnitSequenceRoundTrips) {
  std::mt19937 random(7);
  // Half of the units are surrogates, so that pairs, lone ones and pairs the wrong way round mix.
  std::uniform_int_distribution<int> unit(0, 0xFFFF);
  std::uniform_int_distribution<int> surrogate(0xD800, 0xDFFF);
  for (int round = 0; round < 400; ++round) {
    std::u16string text(static_cast<std::size_t>(round % 37), u'\0');
    for (char16_t& c : text)
      c = static_cast<char16_t>(random() % 2 ? unit(random) : surrogate(random));
    EXPECT_EQ(UTF8ToWideString(WideStringToUTF8(text)), text);
  }
}

}  // namespace
}  // namespace arbel
