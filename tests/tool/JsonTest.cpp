// The tool's JSON reader and string writer, called in process: the events of valid texts with
// their escapes decoded (surrogate pairs, lone surrogates), the reason, line and column of every
// kind of mistake, nesting far deeper than the call stack, and strings written and read back.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Json.h"
#include "UsageErrors.h"

namespace arbel::test {
namespace {

using tool::JsonEvent;
using tool::ReadJson;

// The events as one line: { } [ ] for containers, m:NAME, s:TEXT, n:NUMBER, l:LITERAL.
std::string Summary(const std::vector<JsonEvent>& events) {
  // By JsonEvent::Kind; the containers' events have no text.
  constexpr std::string_view Marks[] = {"{", "}", "[", "]", "m:", "s:", "n:", "l:"};
  std::string line;
  for (const JsonEvent& e : events) {
    if (!line.empty()) line += ' ';
    line.append(Marks[e.Type]).append(e.Text);
  }
  return line;
}

TEST(JsonReaderTest, ReadsValuesAndDecodesEscapes) {
  struct Case {
    std::string_view Text;
    std::string_view Events;
  };
  const Case cases[] = {
      {"{}", "{ }"},
      {" \t\r\n[ ] \n", "[ ]"},
      {"[[],{},[{}]]", "[ [ ] { } [ { } ] ]"},
      {R"({"a" : [1, -0, -0.5e+3, 2E-7, true, false, null], "b": {"c": "d"}})",
       "{ m:a [ n:1 n:-0 n:-0.5e+3 n:2E-7 l:true l:false l:null ] m:b { m:c s:d } }"},
      {R"("only a string")", "s:only a string"},
      {R"(["\"\\\/\b\f\n\r\t"])", "[ s:\"\\/\b\f\n\r\t ]"},
      {R"(["\u0041\u00e9\u20AC"])", "[ s:A\xC3\xA9\xE2\x82\xAC ]"},
      // A pair of surrogates is one character of four bytes.
      {R"(["\ud83d\ude00"])", "[ s:\xF0\x9F\x98\x80 ]"},
      // A lone surrogate gives its own three bytes, and what follows it is read as it stands.
      {R"(["\ud800x", "\udc00", "\ud800\u0041", "\ud800\ud800"])",
       "[ s:\xED\xA0\x80x s:\xED\xB0\x80 s:\xED\xA0\x80"
       "A s:\xED\xA0\x80\xED\xA0\x80 ]"},
      {R"(["\u0000"])", std::string_view("[ s:\0 ]", 7)},
      // Bytes above ASCII pass through as they are, valid UTF-8 or not.
      {"[\"gr\xC3\xBC\xC3\x9F\xFF\"]", "[ s:gr\xC3\xBC\xC3\x9F\xFF ]"},
      {R"({"": {"": ""}})", "{ m: { m: s: } }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Summary(ReadJson(c.Text)), c.Events) << c.Text;
  }
}

TEST(JsonReaderTest, EventsKnowWhereTheyBegin) {
  const std::string_view text = "{\n  \"k\": [\"v\", 12]\n}";
  const std::vector<JsonEvent> events = ReadJson(text);
  std::vector<std::size_t> offsets;
  for (const JsonEvent& e : events) offsets.push_back(e.Offset);
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 4, 9, 10, 15, 17, 19}));
}

TEST(JsonReaderTest, RefusesTextThatIsNoJsonWithItsLineAndColumn) {
  struct Case {
    std::string_view Text;
    std::string_view Message;  // after "standard input is no valid JSON: "
  };
  const Case cases[] = {
      {"", "unexpected end of input at line 1, column 1"},
      {"  \n ", "unexpected end of input at line 2, column 2"},
      {"{", "unexpected end of input at line 1, column 2"},
      {R"({"a":1)", "unexpected end of input at line 1, column 7"},
      {R"("abc)", "unexpected end of input at line 1, column 5"},
      {R"({"a":1,})", "unexpected character at line 1, column 8"},
      {"[1,]", "unexpected character at line 1, column 4"},
      {"[1 2]", "unexpected character at line 1, column 4"},
      {R"({"a" 1})", "unexpected character at line 1, column 6"},
      {"{a:1}", "unexpected character at line 1, column 2"},
      {"[1}", "unexpected character at line 1, column 3"},
      {"{\"a\":1]", "unexpected character at line 1, column 7"},
      {"tru", "unexpected character at line 1, column 1"},
      {"+1", "unexpected character at line 1, column 1"},
      {"'a'", "unexpected character at line 1, column 1"},
      {"-", "unexpected end of input at line 1, column 2"},
      {"-a", "unexpected character at line 1, column 2"},
      {"1.", "unexpected end of input at line 1, column 3"},
      {"[1.e5]", "unexpected character at line 1, column 4"},
      {"[1e]", "unexpected character at line 1, column 4"},
      {"01", "unexpected text after the value at line 1, column 2"},
      {"nulls", "unexpected text after the value at line 1, column 5"},
      {"{}\n {}", "unexpected text after the value at line 2, column 2"},
      {"\"a\x01\"", "control character in a string at line 1, column 3"},
      {"[\"\n\"]", "control character in a string at line 1, column 3"},
      {R"(["\x"])", "bad escape sequence at line 1, column 3"},
      {R"(["\u12G4"])", "bad escape sequence at line 1, column 3"},
      {R"(["\ud800\uZZZZ"])", "bad escape sequence at line 1, column 9"},
      {R"(["\u12)", "unexpected end of input at line 1, column 7"},
      // Columns count characters, not bytes.
      {"[\"\xC3\xA9\", x]", "unexpected character at line 1, column 7"},
      {"[\"\xE2\x82\xAC\xF0\x9F\x98\x80\"\r\n, x]", "unexpected character at line 2, column 3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UsageErrorOf([&] { ReadJson(c.Text); }),
              "standard input is no valid JSON: " + std::string(c.Message))
        << c.Text;
  }
}

// Nesting is held on the heap: a depth that would exhaust the call stack of a recursive reader
// is read, and reported where it ends too early.
TEST(JsonReaderTest, ReadsNestingDeeperThanTheCallStack) {
  constexpr std::size_t Depth = 200000;
  std::string text;
  for (std::size_t i = 0; i < Depth; ++i) text += "{\"k\":[";
  text += "0";
  EXPECT_EQ(UsageErrorOf([&] { ReadJson(text); }),
            "standard input is no valid JSON: unexpected end of input at line 1, column " +
                std::to_string(text.size() + 1));
  for (std::size_t i = 0; i < Depth; ++i) text += "]}";
  EXPECT_EQ(ReadJson(text).size(), 5 * Depth + 1);
}

TEST(JsonPositionTest, CountsLinesAndCharacters) {
  struct Case {
    std::string_view Text;
    std::size_t Offset;
    std::size_t Line;
    std::size_t Column;
  };
  const Case cases[] = {
      {"abc", 0, 1, 1},
      {"abc", 3, 1, 4},
      {"ab\ncd", 3, 2, 1},
      {"ab\r\ncd", 5, 2, 2},
      {"\xC3\xA9\xC3\xA9x", 4, 1, 3},
      {"\n\n", 2, 3, 1},
      {"ab", 99, 1, 3},  // an offset past the end stands at the end
  };
  for (const Case& c : cases) {
    const tool::JsonPosition at = tool::PositionOf(c.Text, c.Offset);
    EXPECT_EQ(at.Line, c.Line) << c.Text << " at " << c.Offset;
    EXPECT_EQ(at.Column, c.Column) << c.Text << " at " << c.Offset;
  }
}

std::string Written(std::string_view text) {
  std::ostringstream out;
  tool::WriteJsonString(out, text);
  return out.str();
}

TEST(JsonWriterTest, EscapesWhatJsonMustAndReadsBackEveryByte) {
  EXPECT_EQ(Written("a\"b\\c/"), R"("a\"b\\c/")");
  EXPECT_EQ(Written("\b\f\n\r\t"), R"("\b\f\n\r\t")");
  EXPECT_EQ(Written(std::string_view("\0\x1F\x7F", 3)), "\"\\u0000\\u001f\x7F\"");

  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  const std::vector<JsonEvent> events = ReadJson(Written(everyByte));
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].Type, JsonEvent::String);
  EXPECT_EQ(events[0].Text, everyByte);
}

}  // namespace
}  // namespace arbel::test
