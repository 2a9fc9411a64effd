// Tests of TStringCollection: token splitting as paths and lists use it, and the helpers below it.
#include "text/StrCon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arbel {
namespace {

std::vector<std::string> AllTokens(std::string_view separator, std::string_view text) {
  std::vector<std::string> tokens;
  while (!text.empty()) tokens.emplace_back(StringCollection.FetchToken(separator, text));
  return tokens;
}

// One separator at the front is consumed before each token. For "a,,b" the first fetch leaves
// ",,b", the second skips one comma and yields an empty token, and the third turns ",b" into "b".
TEST(StrConTest, FetchTokenSplitsAtEachSeparatorAndTrimsNothing) {
  struct Case {
    const char* separator;
    const char* text;
    std::vector<std::string> tokens;
  } cases[] = {
      {",", "a,b,c", {"a", "b", "c"}},
      {",", "a, b", {"a", " b"}},  // tokens are never trimmed
      {",", "a,,b", {"a", "", "b"}},
      {",", "  ,b", {"b"}},  // spaces before the first separator do not count
      {"\\", "Software\\Demo", {"Software", "Demo"}},
      {"\\", "\\\\A", {"", "A"}},
      {"\\", "A \\B", {"A ", "B"}},
      {",", "no separator", {"no separator"}},
      {",", "a,", {"a", ""}},  // a separator at the end leaves an empty token
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AllTokens(c.separator, c.text), c.tokens) << c.text;
  }
}

TEST(StrConTest, FetchTokenLeavesTheRestBeginningWithTheSeparator) {
  std::string_view text = "Software\\Demo";
  EXPECT_EQ(StringCollection.FetchToken("\\", text), "Software");
  EXPECT_EQ(text, "\\Demo");
  EXPECT_EQ(StringCollection.FetchToken("\\", text), "Demo");
  EXPECT_EQ(text, "");
  EXPECT_EQ(StringCollection.FetchToken("\\", text), "");
  EXPECT_EQ(text, "");
}

// Runs of the character count once, and not at the ends.
TEST(StrConTest, StartsWith) {
  EXPECT_TRUE(StringCollection.StartsWith("a-b", "--a---b-", '-'));
  EXPECT_TRUE(StringCollection.StartsWith("-a--b--", "a-b", '-'));
  EXPECT_FALSE(StringCollection.StartsWith("a-b", "--ab-", '-'));
  EXPECT_TRUE(StringCollection.StartsWith("", "", ' '));
  EXPECT_TRUE(StringCollection.StartsWith("a b", "  a   b c", ' '));
  EXPECT_FALSE(StringCollection.StartsWith("a  b", "a", ' '));
  EXPECT_FALSE(StringCollection.StartsWith(" a", "  b", ' '));
  EXPECT_TRUE(StringCollection.StartsWith("ab", "abc", '\0'));
  EXPECT_FALSE(StringCollection.StartsWith(" ab", "ab", '\0'));
}

TEST(StrConTest, SmallHelpers) {
  EXPECT_EQ(StringCollection.FirstChar(""), '\0');
  EXPECT_EQ(StringCollection.FirstChar("\\a"), '\\');
  TCharSet brackets;
  brackets.set('[');
  brackets.set(']');
  EXPECT_EQ(StringCollection.RemoveChars("[a, b]", brackets), "a, b");
}

TEST(StrConTest, SplittingALongPathIsLinear) {
  // A path of 200000 segments: quadratic splitting would take minutes here.
  std::string path;
  for (int i = 0; i < 200000; ++i) path += "\\a";
  // A view can drop its front without moving the rest. Copying the remainder at each fetch, on
  // average 200000 of the 400000 characters, would move about 40 billion over the 200000 fetches.
  std::string_view rest = path;
  int segments = 0;
  while (!rest.empty()) {
    EXPECT_EQ(StringCollection.FetchToken("\\", rest), "a");
    ++segments;
  }
  EXPECT_EQ(segments, 200000);
}

}  // namespace
}  // namespace arbel
