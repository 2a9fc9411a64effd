// Tests of the scanning helpers of the object XML text: the plain substring rules the reader
// relies on, and their ends on malformed text (no closing tag, closing before opening, an
// opening tag that never ends).
#include "rtti/XMLScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arbel {
namespace {

std::vector<std::string> ItemsOf(const TStrings& list) {
  std::vector<std::string> items;
  for (std::int32_t i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
  return items;
}

TEST(XMLScanTest, ReplaceFirstReplacesOneOccurrence) {
  struct Case {
    const char* S;
    const char* F;
    const char* R;
    const char* Expected;
  };
  const Case cases[] = {
      {"a,b,c", ",", "\r\n", "a\r\nb,c"},
      {"a,b,c", "", "x", "a,b,c"},
      {"a,b,c", ";", "x", "a,b,c"},
      {"<X>1</X><X>1</X>", "<X>1</X>", "", "<X>1</X>"},
      {"abc", "abc", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceFirst(c.S, c.F, c.R), c.Expected) << c.S << " / " << c.F;
  }
  AnsiString s = "a,b,c,d";
  for (int i = 0; i < 3; ++i) s = ReplaceFirst(s, ",", " ");
  EXPECT_EQ(s, "a b c d");
}

TEST(XMLScanTest, ExtractElementNeedsTheBlankAfterTheOpeningName) {
  struct Case {
    const char* S;
    const char* Tag;
    const char* Expected;
  };
  const Case cases[] = {
      {"x<A TYPE=\"t\">1</A>y", "A", "<A TYPE=\"t\">1</A>"},
      // LINE does not open at LINES, whose name is not followed by a blank.
      {"<LINES T=\"s\"><LINE I=\"0\">a</LINE></LINES>", "LINE", "<LINE I=\"0\">a</LINE>"},
      {"<LINES T=\"s\"><LINE I=\"0\">a</LINE></LINES>", "LINES",
       "<LINES T=\"s\"><LINE I=\"0\">a</LINE></LINES>"},
      // No opening text: from the start to one character past the closing tag.
      {"<A>1</A>rest", "A", "<A>1</A>r"},
      {"<A>1</A>", "A", "<A>1</A>"},
      // The first closing tag ends it, nested or inside a value.
      {"<A x><A y>1</A>2</A>", "A", "<A x><A y>1</A>"},
      {"<A x>a</A>b</A>", "A", "<A x>a</A>"},
      // Malformed.
      {"<A x>1", "A", ""},
      {"</A><A x>1", "A", ""},
      {"", "A", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractElement(c.S, c.Tag), c.Expected) << c.S << " / " << c.Tag;
  }
}

TEST(XMLScanTest, ExtractElementsYieldsEveryElementInOrder) {
  struct Case {
    const char* S;
    const char* Tag;
    bool RequireBlank;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {"<L a>1</L>\r\n<L b>2</L>", "L", false, {"<L a>1</L>", "<L b>2</L>"}},
      {"<L>1</L><L>2</L>", "L", false, {"<L>1</L>", "<L>2</L>"}},
      // Without the blank the opening of LINES counts as a LINE.
      {"<LINES T=\"s\"><LINE I=\"0\">a</LINE></LINES>",
       "LINE",
       false,
       {"<LINES T=\"s\"><LINE I=\"0\">a</LINE>"}},
      {"<LINES T=\"s\"><LINE I=\"0\">a</LINE><LINE I=\"1\">b</LINE></LINES>",
       "LINE",
       true,
       {"<LINE I=\"0\">a</LINE>", "<LINE I=\"1\">b</LINE>"}},
      // An inner element of the same name ends the outer one.
      {"<L a><L b>1</L>2</L>", "L", false, {"<L a><L b>1</L>"}},
      // Malformed: the scan ends where no closing tag follows an opening one.
      {"<L a>1</L><L b>2", "L", false, {"<L a>1</L>"}},
      {"</L><L a>1</L>", "L", false, {"<L a>1</L>"}},
      {"</L><L", "L", false, {}},
      {"<L<L<L", "L", false, {}},
      {"", "L", false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemsOf(*ExtractElements(c.S, c.Tag, c.RequireBlank)), c.Expected) << c.S;
  }
}

TEST(XMLScanTest, FindOpenTagEndPassesOverQuotedGreaterThan) {
  struct Case {
    const char* S;
    const char* Tag;
    std::size_t Expected;
  };
  const Case cases[] = {
      {"<A B=\">\">x", "A", 9}, {"x<A>", "A", 4},
      {"ab>c<A>", "Z", 3},   // no such tag: from the start
      {"<A B=\"x", "A", 7},  // never ends: the text's length
      {"<A B=\"x>", "A", 8},    {"", "A", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindOpenTagEnd(c.S, c.Tag), c.Expected) << c.S;
}

TEST(XMLScanTest, GetTagAttributeReadsTheOpeningTagIgnoringNameCase) {
  struct Case {
    const char* S;
    const char* Tag;
    const char* Name;
    const char* Expected;
  };
  const Case cases[] = {
      {"<A TYPE=\"T1\" ID=\"7\">x</A>", "A", "type", "T1"},
      {"<A TYPE=\"T1\" ID=\"7\">x</A>", "A", "ID", "7"},
      {"<A TYPE=\"T1\">x</A>", "A", "ID", ""},
      {"<A N=\"a>b\">", "A", "N", "a>b"},
      // Only the opening tag counts, and the name matches at the end of a longer one.
      {"<A B=\"1\"><C N=\"2\">", "A", "N", ""},
      {"<A XN=\"1\" N=\"2\">", "A", "N", "1"},
      // A value is cut at a double quote; without a closing quote it is empty.
      {"<A N=\"a\"b\" >", "A", "N", "a"},
      {"<A N=\"abc>", "A", "N", ""},
      {"<A N=", "A", "N", ""},
      {"", "A", "N", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetTagAttribute(c.S, c.Tag, c.Name), c.Expected) << c.S << " / " << c.Name;
  }
}

TEST(XMLScanTest, GetElementTextTakesEverythingAfterTheFirstGreaterThan) {
  struct Case {
    const char* S;
    const char* Tag;
    const char* Expected;
  };
  const Case cases[] = {
      {" <X>v</X>\r\n", "X", "v"},
      {"<X> a <b> & \"c\" </X>", "X", " a <b> & \"c\" "},
      {"<X></X>", "X", ""},
      // A ">" in an attribute value of the opening tag cuts the text short.
      {"<X A=\">\">v</X>", "X", "\">v"},
      // "<" + LINE also opens at LINES.
      {"<LINES>a</LINES><LINE>b</LINE>", "LINE", "a</LINES><LINE>b"},
      // A value holding the closing tag ends there.
      {"<X>a</X>b</X>", "X", "a"},
      // Malformed: no closing tag, a closing tag before any opening one, no opening tag.
      {"<X>v", "X", ""},
      {"</X><X>v</X>", "X", "v"},
      {"</X>v", "X", ""},
      {"v</X>", "X", ""},
      {"<Xv</X>", "X", "<Xv"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetElementText(c.S, c.Tag), c.Expected) << c.S;
}

}  // namespace
}  // namespace arbel
