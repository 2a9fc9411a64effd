// arbel FILE check: every place where the format reads otherwise than XML is reported at its
// line and column with what to write instead, in keys and values and in the attributes and
// texts of every element; a file that is not XML is reported with what the storage reads there;
// files the storage writes, the sample file and hand-edited files that read alike are passed in
// silence; files that cannot be read exit 3 and stay untouched.
#include <filesystem>
#include <string>
#include <vector>

#include "ToolFixture.h"
#include "support/Storage.h"
#include "text/Unicode.h"

namespace arbel::test {
namespace {

using CheckTest = ToolTest;
using namespace std::string_literals;

// A settings file whose third line is the given one, between two keys that read alike.
std::string WithThirdLine(const std::string& line) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ArbelDoc>\n" + line +
         "\n<k n=\"Last\"><v>9</v></k>\n</ArbelDoc>\n";
}

TEST_F(CheckTest, ReportsEachConstructAtItsLineAndColumn) {
  struct Case {
    const char* What;
    std::string Content;
    std::string Finding;  // the start of the report's first line
  };
  const Case cases[] = {
      {"attribute names that differ only in case", WithThirdLine("<k N=\"Left\"><v>1</v></k>"),
       "line 3, column 1: attribute names are matched without regard to case in this format"},
      {"a line break inside a value", WithThirdLine("<k n=\"A\"><v>one\r\ntwo</v></k>"),
       "line 3, column 10: a line break inside a value is dropped in this format; write "
       "&#13;&#10; where it breaks (the value reads as \"onetwo\" here, as \"one\\ntwo\" in "
       "XML)"},
      {"text pieces around a comment", WithThirdLine("<k n=\"A\"><v>one<!-- c -->two</v></k>"),
       "line 3, column 10: a comment, an instruction or an element inside a text splits it, and "
       "this format joins the pieces with a line break (the value reads as \"one\\r\\ntwo\" here, "
       "as \"onetwo\" in XML)"},
      {"a run of spaces", WithThirdLine("<k n=\"A\"><v>a  b</v></k>"),
       "line 3, column 10: runs of spaces are read as one space in this format"},
      {"an entity of the document type",
       "<!DOCTYPE ArbelDoc [<!ENTITY e \"x\">]>\n<ArbelDoc>\n<k n=\"A\"><v>&e;</v></k>\n"
       "</ArbelDoc>\n",
       "line 3, column 10: this format does not expand &e;, which the document type declares"},
      // In every element, not only in keys and values.
      {"a tab in another element's attribute", WithThirdLine("<x a=\"1\t2\"/>"),
       "line 3, column 8: in the value of x a, a tab or a line break is a space in XML and stays "
       "as it is in this format; write a space, or &#9; for a tab and &#10; for a line break"},
      {"a run of spaces in another element's text", WithThirdLine("<x>\n  a  b\n</x>"),
       "line 4, column 4: in the text of <x>, runs of spaces are read as one space in this "
       "format"},
      {"another element's text split by a comment", WithThirdLine("<x>a<!-- c -->b<y/></x>"),
       "line 3, column 15: in the text of <x>, a comment, an instruction or an element inside a "
       "text splits it"},
  };
  for (const Case& c : cases) {
    test::WriteFile(file, c.Content);
    const ToolResult result = Tool({"check"});
    EXPECT_EQ(result.Status, 1) << c.What << "\n" << result.Out << result.Err;
    EXPECT_TRUE(result.Out.starts_with(c.Finding)) << c.What << "\n" << result.Out;
    EXPECT_EQ(result.Out.find("line 5"), std::string::npos)
        << c.What << ": the key after it reads alike\n"
        << result.Out;
    EXPECT_EQ(result.Err, "") << c.What;
  }
}

// A file that is not XML: where, and what the storage reads there, with the keys its lenient
// reading places; a command that writes refuses it without --force, and leaves it untouched.
TEST_F(CheckTest, ABrokenFileIsReportedAndNotWrittenWithoutForce) {
  const std::string broken =
      "<ArbelDoc>\n  <k n=\"Window\"><v>1</v>\n  <k n=\"Left\"><v>10</v></k>\n</ArbelDoc>\n";
  test::WriteFile(file, broken);
  const ToolResult checked = Tool({"check"});
  EXPECT_EQ(checked.Status, 1);
  EXPECT_EQ(checked.Out,
            "line 4, column 3: the file is not well-formed XML (mismatched tag), so other programs "
            "cannot read it\n"
            "line 4, column 1: the storage reads the file leniently here, and a write (set, rm, "
            "import) refuses it unless given --force: the element <k n=\"Window\"> of line 2 is "
            "not closed (the end tag </ArbelDoc> closes it)\n"
            "line 4, column 1: the storage reads the keys \\Window\\Left where that reading puts "
            "them, and a write keeps them there\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", "\\A", "1"}, std::vector<std::string>{"rm", "\\Window"},
        std::vector<std::string>{"import"}}) {
    const ToolResult refused = Tool(args, "{}");
    EXPECT_EQ(refused.Status, 3) << CommandLine(args);
    EXPECT_NE(refused.Err.find("is not XML, and is not written: line 4, column 1: the element "
                               "<k n=\"Window\"> of line 2 is not closed"),
              std::string::npos)
        << refused.Err;
    EXPECT_NE(refused.Err.find("give --force"), std::string::npos) << refused.Err;
    EXPECT_EQ(ReadFile(file), broken) << CommandLine(args);
  }
  const Step forced[] = {
      {{"set", "\\A", "1", "--force"}, 0, ""},
      {{"check"}, 0, ""},
      {{"ls", "\\Window"}, 0, "Left\n"},
  };
  RunSteps(forced);
}

// What the storage writes reads alike as XML: names and values that need escaping or references,
// bytes below 32, empty values and keys, a deep path, binary data and wide text.
void WriteHostileStorage(const std::string& file) {
  IArbelPtr storage = OpenStorage(file);
  const std::string texts[] = {
      "",      " ",   "  lead",     "trail  ", "in   side", "\t",    "\r\n",        "a\r\n\r\nb",
      "&",     "<",   ">",          "\"",      "'",         "&#10;", "&amp;",       "&apos;",
      "&#65;", "]]>", "<!-- c -->", "<?x y?>", "\x01\x1F",  "a\0b"s, "caf\xC3\xA9", "\xE2\x82\xAC"};
  int i = 0;
  for (const std::string& text : texts) {
    const std::string name = "K" + std::to_string(i++) + text;
    storage->WriteString(UTF8ToWideString("\\Names\\" + name), text, false);
    storage->WriteString(u"\\Values", text, true);
  }
  storage->WriteString(u"\\A\\B\\C\\D\\E", "deep", false);
  storage->CreateKey(u"\\Empty\\Keys");
  const char bytes[] = {0, 1, 2, '\xFF'};
  storage->WriteBuffer(u"\\Binary", bytes, sizeof bytes, false);
  storage->WriteWideString(u"\\Wide\u00e9", u"\u20ac \u00e9 \u4e2d", false);
}

TEST_F(CheckTest, IsSilentWhereTheReadingsAgree) {
  const std::string sample = std::string(ARBEL_SOURCE_DIR) + "/examples/sample-settings.xml";
  struct Case {
    const char* What;
    std::string Content;
  };
  const Case cases[] = {
      {"the sample file", ReadFile(sample)},
      {"a file without keys", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n  <ArbelDoc/>\r\n"},
      // Hand-edited files that read alike: comments, instructions, a document type declaration,
      // a ">" in a quoted value, a byte-order mark, blanks and line breaks between the tags.
      {"hand-edited",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE ArbelDoc>\n<?app-hint keep?>\n"
       "<!-- <k n=\"old\"><v>0</v></k> -->\n<ArbelDoc>\n  <k n=\"a>b\">\n    <v>1<!-- x > y --></v>"
       "\n    <v t=\"x/>\">2</v>\n  </k>\n  <k n=\"c\"><?pi?><k n=\"d\"/></k>\n</ArbelDoc>\n"},
      // The syntax of XML, which the format reads as XML does.
      {"the syntax of XML",
       WithThirdLine("<k n='Left' type = \"dtString\"\t\r\n z=\"\" ><v>it&apos;s &#65;</v>"
                     "<v><![CDATA[a<b]]></v></k><k\tn=\"Tom &amp; Jerry\" /><x xmlns=\"\"/>")},
      // Values in the storage's layout hold their indentation around them, which is no run of
      // spaces inside them.
      {"references in the layout",
       WithThirdLine("<k n=\"A\">\n  <v>\n    it&apos;s &#65; &amp;amp;\n  </v>\n</k>")},
  };
  for (const Case& c : cases) {
    test::WriteFile(file, c.Content);
    const ToolResult result = Tool({"check"});
    EXPECT_EQ(result.Status, 0) << c.What << "\n" << result.Out << result.Err;
    EXPECT_EQ(result.Out, "") << c.What;
  }
  std::filesystem::remove(file);
  WriteHostileStorage(file);
  const ToolResult written = Tool({"check"});
  EXPECT_EQ(written.Status, 0) << written.Out << written.Err;
  EXPECT_EQ(written.Out, "");
  // And what the tool itself writes.
  std::filesystem::remove(file);
  const Step steps[] = {
      {{"set", "\\Window\\Left", "10", "--as", "int"}, 0, ""},
      {{"set", "\\Title", " a  <b> & \"c\" "}, 0, ""},
      {{"check"}, 0, ""},
  };
  RunSteps(steps);
}

TEST_F(CheckTest, FilesThatAreNoSettingsDocumentsExit3AndStayUntouched) {
  const ToolResult missing = Tool({"check"});
  EXPECT_EQ(missing.Status, 3);
  EXPECT_FALSE(std::filesystem::exists(file));
  for (const std::string& content : {"{\"json\": 1}"s, "\xFF\xFE<\0A\0/\0>\0"s}) {
    test::WriteFile(file, content);
    const test::TFileState before = test::FileStateOf(file);
    // Neither the check nor a command that would write the file touches it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check"}, std::vector<std::string>{"set", "\\A", "1"}}) {
      const ToolResult result = Tool(args);
      EXPECT_EQ(result.Status, 3) << CommandLine(args) << "\n" << result.Out;
      EXPECT_NE(result.Err.find("Not a settings file"), std::string::npos) << result.Err;
      EXPECT_EQ(test::FileStateOf(file), before) << CommandLine(args);
    }
  }
}

}  // namespace
}  // namespace arbel::test
