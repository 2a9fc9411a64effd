// Tests of the attribute list: lines, names and values looked up without regard to case, its
// text, and copies, free-standing and an element's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arbel/rtl/Exceptions.h"
#include "xml/XMLDocument.h"
#include "xml/XMLTestSupport.h"

namespace arbel {
namespace {

using test::Lines;
using test::Printable;

TEST(XMLAttributesTest, AttributeListLinesAndValues) {
  TXMLAttributes attributes;
  EXPECT_TRUE(attributes.Empty());
  for (const char* line : {"a=1", "flag", "B=2", "a=3", "=e"}) attributes.Add(line);
  EXPECT_EQ(attributes.Name(1), "");
  EXPECT_EQ(attributes.Name(3), "a");
  EXPECT_EQ(attributes.Value("A"), "1");
  EXPECT_EQ(attributes.Value("b"), "2");
  EXPECT_EQ(attributes.Value("flag"), "");
  EXPECT_EQ(attributes.Value(""), "e");

  attributes.SetValue("A", "x");
  attributes.SetValue("c", "4");
  attributes.SetValue("b", "");
  attributes.SetValue("zz", "");
  EXPECT_EQ(Lines(attributes), (std::vector<std::string>{"A=x", "flag", "a=3", "=e", "c=4"}));
  EXPECT_EQ(attributes.GetText(), "A=x\r\nflag\r\na=3\r\n=e\r\nc=4\r\n");

  try {
    attributes.Line(9);
    ADD_FAILURE() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message, "List index out of bounds (9)");
  }
  EXPECT_THROW(attributes.Delete(-1), EListError);
  EXPECT_THROW(attributes.Name(5), EListError);
}

TEST(XMLAttributesTest, AttributeListFromText) {
  struct Case {
    std::string Text;
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {"a=1\r\nb=2\r\n", {"a=1", "b=2"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\n\r", {"a", ""}},
      {"a\r", {"a"}},
      {"\r\n", {""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    TXMLAttributes attributes;
    attributes.Add("old");
    attributes.SetText(c.Text);
    EXPECT_EQ(Lines(attributes), c.Lines) << Printable(c.Text);
  }
}

// A copy holds its own lines, whichever list it comes from; an element's list assigned from
// another keeps its key findable by the new name (among enough siblings for the document's index
// to be used).
TEST(XMLAttributesTest, CopiesHoldTheirOwnLines) {
  TXMLDocument document;
  for (int i = 0; i < 12; ++i) {
    TXMLItem* sibling = document.Root()->AddChild();
    sibling->SetTagName("k");
    sibling->Attributes().SetValue("n", "s" + std::to_string(i));
  }
  TXMLItem* key = document.Root()->AddChild();
  key->SetTagName("k");
  key->Attributes().Add("n=Old");
  key->Attributes().Add("x=1");
  ASSERT_EQ(document.Root()->FindChild("k", "n", "OLD"), key);
  TXMLAttributes copy(key->Attributes());
  key->Attributes().SetValue("x", "2");
  EXPECT_EQ(Lines(copy), (std::vector<std::string>{"n=Old", "x=1"}));

  TXMLAttributes renamed;
  renamed.Add("n=New");
  key->Attributes() = renamed;
  renamed.SetValue("n", "Other");
  EXPECT_EQ(Lines(key->Attributes()), std::vector<std::string>{"n=New"});
  EXPECT_EQ(document.Root()->FindChild("k", "n", "new"), key);
  EXPECT_EQ(document.Root()->FindChild("k", "n", "old"), nullptr);
}

}  // namespace
}  // namespace arbel
