// The escaping of values on their lines (values, tree, dump) and its reverse, which set
// --escaped reads, in process: the escapes of each kind, every byte printed on one line and read
// back, and the refusal of a backslash that begins no escape.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Output.h"
#include "UsageErrors.h"

namespace arbel::test {
namespace {

using tool::EscapedText;
using tool::UnescapedText;

TEST(OutputTest, EscapesWhatWouldBreakALine) {
  EXPECT_EQ(EscapedText("plain & <text>"), "plain & <text>");
  EXPECT_EQ(EscapedText("a\\b\r\n\t"), R"(a\\b\r\n\t)");
  EXPECT_EQ(EscapedText(std::string_view("\0\x1B\x7F\x80", 4)), "\\x00\\x1B\\x7F\x80");
}

TEST(OutputTest, EveryByteReadsBackFromItsLine) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  const std::string shown = EscapedText(everyByte);
  EXPECT_EQ(shown.find_first_of(std::string_view("\0\n\r", 3)), std::string::npos);
  EXPECT_EQ(UnescapedText(shown), everyByte);
  EXPECT_EQ(UnescapedText(R"(\x4a\x4B)"), "JK");  // hexadecimal digits of either case
}

TEST(OutputTest, RefusesABackslashThatBeginsNoEscape) {
  for (const std::string_view escaped :
       {R"(a\)", R"(\q)", R"(\x4)", R"(\xG0)", R"(\X41)", R"(\0)"}) {
    EXPECT_EQ(UsageErrorOf([&] { UnescapedText(escaped); }),
              "the value '" + std::string(escaped) +
                  R"(' has a backslash that begins no escape (\\, \n, \r, \t or \xHH))")
        << escaped;
  }
}

}  // namespace
}  // namespace arbel::test
