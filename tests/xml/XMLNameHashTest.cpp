// Tests of the tables keyed by names that come from a file: the attribute lines of a tag, the
// tag names of a document and the writer's forms of attribute lines cost a number of name
// comparisons linear in the number of names, also for names whose standard library hash
// collides, for one name written in many spellings, and for a million names on one element.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/HostileNames.h"
#include "support/Sanitizers.h"
#include "xml/XMLArena.h"
#include "xml/XMLDocument.h"
#include "xml/XMLNameHash.h"
#include "xml/XMLTestSupport.h"

namespace arbel {
namespace {

constexpr std::size_t Scale = ARBEL_SANITIZED ? 10 : 1;

// Counts the work of the tables while it lives.
class TCountedWork {
 public:
  TCountedWork() { CountXMLIndexWork(true); }
  ~TCountedWork() { CountXMLIndexWork(false); }
  TCountedWork(const TCountedWork&) = delete;
  TCountedWork& operator=(const TCountedWork&) = delete;
  std::uint64_t Comparisons() const { return XMLIndexWork().Comparisons; }
};

std::vector<std::string> OfOneStandardHash(std::size_t count) {
  std::vector<std::string> names = test::NamesOfOneStandardHash(count);
  const std::hash<std::string_view> standard;
  for (const std::string& name : names) EXPECT_EQ(standard(name), standard(names[0])) << name;
  return names;
}

std::vector<std::string> Numbered(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back("a" + std::to_string(i));
  return names;
}

struct TNameCase {
  const char* Label;
  std::vector<std::string> Names;
  bool Distinct;  // else one name in many spellings
};

std::vector<TNameCase> NameCases() {
  std::vector<TNameCase> cases;
  cases.push_back({"names of one standard hash", OfOneStandardHash(100000 / Scale), true});
  cases.push_back(
      {"one name in many spellings", test::NamesEqualButForCase(100000 / Scale), false});
  cases.push_back({"a million names", Numbered(1000000 / Scale), true});
  return cases;
}

// A tag of the names, each with a value that holds an entity.
std::string TagOf(const std::vector<std::string>& names) {
  std::string tag = "<k";
  for (std::size_t i = 0; i < names.size(); ++i) {
    tag += " " + names[i] + "=\"" + std::to_string(i) + "&amp;\"";
  }
  return tag + ">";
}

// Reading the attributes of the tag decodes each line once (names that differ in case are
// distinct names in XML), and writing the element again keeps every line.
TEST(XMLNameHashTest, AttributeLinesOfATagCostLinearWork) {
  for (const TNameCase& c : NameCases()) {
    SCOPED_TRACE(c.Label);
    const std::uint64_t n = c.Names.size();
    TXMLItem element;
    element.SetTagName("k");
    {
      const TCountedWork work;
      ParseAttributes(TagOf(c.Names), element.Attributes());
      EXPECT_LE(work.Comparisons(), 2 * n);
    }
    ASSERT_EQ(static_cast<std::uint64_t>(element.Attributes().Count()), n);
    EXPECT_EQ(element.Attributes().Line(0), c.Names[0] + "=0&");
    EXPECT_EQ(element.Attributes().Line(static_cast<std::int32_t>(n - 1)),
              c.Names.back() + "=" + std::to_string(n - 1) + "&");

    const TCountedWork work;
    const AnsiString text = element.GetXMLText(0);
    EXPECT_LE(work.Comparisons(), 8 * n);
    EXPECT_NE(text.find(c.Names[0] + "=\"0&amp;\""), AnsiString::npos);
  }
}

// Among more lines than a few, as among a few, a name keeps its first line with a value; names
// that differ in case are distinct.
TEST(XMLNameHashTest, ManyLinesOfATagKeepTheRulesOfNames) {
  TXMLAttributes attributes;
  ParseAttributes(
      "<k a=\"1\" b= c=\"&amp;\" B=\"4\" d=\"\" e=\"5\" b=\"6\" f=\"7\" A=\"8\" b=\"9\" g=\"10\">",
      attributes);
  EXPECT_EQ(test::Lines(attributes), (std::vector<std::string>{"a=1", "c=&", "B=4", "d=", "e=5",
                                                               "b=6", "f=7", "A=8", "g=10"}));
}

// The tag names of a document are numbered by one table, which reading, renaming and the
// lookups by tag share.
TEST(XMLNameHashTest, TagNamesCostLinearWork) {
  const std::vector<std::string> names = OfOneStandardHash(100000 / Scale);
  const std::uint64_t n = names.size();
  TXMLDocument document;
  TXMLItem& root = *document.Root();
  root.SetTagName("r");
  std::string text = "<r>";
  for (const std::string& name : names) text += "<" + name + "/>\r\n";
  text += "</r>";
  const TXMLArena& arena = document.Arena();
  {
    const TCountedWork work;
    for (const std::string& name : names) root.AddChild()->SetTagName(name);
    for (const std::string& name : names) ASSERT_EQ(arena.TagName(arena.FindTagId(name)), name);
    EXPECT_LE(work.Comparisons(), 4 * n);
  }
  TMemoryStream stream;
  test::FillStream(stream, text);
  const TCountedWork work;
  document.LoadFromStream(stream);
  EXPECT_LE(work.Comparisons(), 2 * n);
  ASSERT_EQ(static_cast<std::uint64_t>(root.ChildCount()), n);
  EXPECT_EQ(root.Child(static_cast<std::int32_t>(n - 1))->TagName(), names.back());
}

// The hash of a text read in whole words past its end is the hash of the text alone, whatever
// the bytes after it: every length around the size of a word, cases, bytes above ASCII.
TEST(XMLNameHashTest, APaddedTextHashesAsItself) {
  const std::string texts[] = {
      "",
      "a",
      "Abc",
      "ABCDEFG",
      "AbCdEfGh",
      "abcdefghi",
      "ABCDEFGHIJKLMNO",
      "abcdefghijklmnop",
      "Ab\xC3\x9C",
      "abcdefg\xC3\x9C",
      "\xED\xA0\xBD\xED\xB8\x80x",
      "@[`{Z",
  };
  const std::string followers[] = {"\\ZZZZZZZZ", std::string(8, '\0'),
                                   "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"};
  for (const std::string& text : texts) {
    for (const std::string& after : followers) {
      const std::string padded = text + after;
      const std::string_view view(padded.data(), text.size());
      EXPECT_EQ(PaddedFoldedKeyedHash(view), FoldedKeyedHash(text)) << text;
    }
  }
}

}  // namespace
}  // namespace arbel
