// Paths as the tool reads them and names as it prints them, in process: every escape read, every
// malformed run of backslashes refused, and every byte and hostile name printed as a segment that
// reads back as the name, or refused when no path can reach it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "PathText.h"
#include "UsageErrors.h"

namespace arbel::test {
namespace {

using tool::EscapedName;
using tool::ReadPath;

std::string BadEscape(std::string_view typed) {
  return "the path '" + std::string(typed) +
         R"(' has two backslashes in a row that begin no escape (\\n, \\r, \\t, \\xHH or \\?); )"
         "a path has no empty segment";
}

std::string Unreachable(std::string_view typed, std::string_view shown) {
  return "the path '" + std::string(typed) + "' names a key '" + std::string(shown) +
         "' that no path reaches (a name that is empty, holds a backslash or is a special "
         "segment)";
}

TEST(PathTextTest, ReadsSeparatorsAndEscapes) {
  struct Case {
    std::string_view Typed;
    std::string_view Path;
  };
  const Case cases[] = {
      {"A", "A"},
      {"\\", "\\"},
      {R"(\A\B)", R"(\A\B)"},
      {R"(\A\)", R"(\A)"},  // one backslash at the end ends the path
      {R"(A\..\&<<\.)", R"(A\..\&<<\.)"},
      {R"(a\\nb)", "a\nb"},
      {R"(\\r\\t)", "\r\t"},
      {R"(\\x3D\\x7e)", "=~"},
      {R"(\\x00)", std::string_view("\0", 1)},
      {R"(\A\\\n)", "\\A\\\n"},  // three backslashes: a separator, then an escape
      {R"(\\x26<<x)", "&<<x"},   // an escape in a name that only begins like a special one
      {R"(\\x2E.x)", "..x"},
      {R"(\X\\x2E.)", "\\X.."},  // two backslashes after a name: an escape, not a separator
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadPath(c.Typed), c.Path) << c.Typed;
  }
}

TEST(PathTextTest, RefusesRunsOfBackslashesAndNamesNoPathReaches) {
  struct Case {
    std::string_view Typed;
    std::string Message;
  };
  const Case cases[] = {
      {R"(A\\\\B)", BadEscape(R"(A\\\\B)")},  // four backslashes
      {R"(A\\q)", BadEscape(R"(A\\q)")},
      {R"(A\\)", BadEscape(R"(A\\)")},
      {R"(A\\x4)", BadEscape(R"(A\\x4)")},
      {R"(A\\xZZ)", BadEscape(R"(A\\xZZ)")},
      {R"(A\\?)", BadEscape(R"(A\\?)")},  // the empty name, after a name
      {R"(\\?)", Unreachable(R"(\\?)", R"(\\?)")},
      {R"(\A\\x5C)", Unreachable(R"(\A\\x5C)", R"(A\\x5C)")},
      {R"(\\x2E)", Unreachable(R"(\\x2E)", R"(\\x2E)")},
      {R"(\X\\\x2E.)", Unreachable(R"(\X\\\x2E.)", R"(\\x2E.)")},
      {R"(\\x26>>)", Unreachable(R"(\\x26>>)", R"(\\x26>>)")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UsageErrorOf([&] { ReadPath(c.Typed); }), c.Message) << c.Typed;
  }
}

bool Reachable(std::string_view name) {
  return !name.empty() && name.find('\\') == std::string_view::npos &&
         !tool::IsSpecialSegment(name);
}

// What ls prints, a path reads back: every one-byte name, and names built of what escapes.
TEST(PathTextTest, EveryNamePrintedReadsBackOrIsRefused) {
  std::vector<std::string> names = {
      "",    ".",    "..",   "&<<",    "&>>",  "&<=", "&=>", "...",      ".a",
      "a=b", "\\\\", "a\\b", "\n\r\t", "\x7F", "\\?", "?",   "\xC3\xA9", "\\\\x41"};
  for (int b = 0; b < 256; ++b) names.emplace_back(1, static_cast<char>(b));
  for (const std::string& name : names) {
    const std::string shown = EscapedName(name);
    EXPECT_EQ(shown.find_first_of("\n\r\t="), std::string::npos) << shown;
    const std::string typed = "\\Key\\" + shown;
    if (Reachable(name)) {
      EXPECT_EQ(ReadPath(typed), "\\Key\\" + name) << shown;
    } else {
      EXPECT_EQ(UsageErrorOf([&] { ReadPath(typed); }), Unreachable(typed, shown)) << shown;
    }
  }
}

TEST(PathTextTest, PrintsAPathNameByName) {
  EXPECT_EQ(tool::EscapedPath("\\"), "\\");
  EXPECT_EQ(tool::EscapedPath("\\A\\..\\b=c"), R"(\A\\\x2E.\b\\x3Dc)");
  EXPECT_EQ(tool::EscapedPath("A\n"), R"(A\\n)");
}

}  // namespace
}  // namespace arbel::test
