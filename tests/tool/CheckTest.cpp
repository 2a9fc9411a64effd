// arbel FILE check: every construct the format reads otherwise than XML is reported at its line
// with what to write instead; files the storage writes, the sample file and hand-edited files
// that read alike are passed in silence; files that cannot be read exit 3 and stay untouched.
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

TEST_F(CheckTest, ReportsEachConstructAtItsLine) {
  struct Case {
    const char* What;
    std::string Content;
    std::string Finding;  // the start of the report's first line
    bool Alone = true;    // the key on the next line reads alike
  };
  const Case cases[] = {
      {"single quotes", WithThirdLine("<k n='Left'><v>1</v></k>"),
       "line 3: single quotes are not quotes in this format; write n=\"Left\" (the key's name "
       "reads as \"'Left'\" here, as \"Left\" in XML)"},
      {"spaces around =", WithThirdLine("<k n = \"Left\"><v>1</v></k>"),
       "line 3: spaces around \"=\" are not allowed in this format; write n=\"Left\""},
      {"a tab between attributes", WithThirdLine("<k n=\"Left\"\ttype=\"dtString\"/>"),
       "line 3: attributes are separated by single spaces in this format"},
      {"a line break between attributes", WithThirdLine("<k n=\"Left\"\r\ntype=\"dtString\"/>"),
       "line 3: attributes are separated by single spaces in this format"},
      {"a tab after the element's name", WithThirdLine("<k\tn=\"Left\"><v>1</v></k>"),
       "line 3: a tab or a line break after \"<k\" makes it part of the element's name in this "
       "format; write <k n=\"Left\"> (this format does not read the key \"Left\" here)"},
      {"a blank before />", WithThirdLine("<k n=\"Left\" />"),
       "line 3: a blank before \"/>\" is read as part of the name in this format; write "
       "<k n=\"Left\"/>"},
      {"an empty value", WithThirdLine("<k n=\"\"><v>1</v></k>"),
       "line 3: an empty value \"\" is read as two double quotes in this format"},
      {"attribute names that differ only in case", WithThirdLine("<k N=\"Left\"><v>1</v></k>"),
       "line 3: attribute names are matched without regard to case in this format"},
      {"&apos;", WithThirdLine("<k n=\"A\"><v>it&apos;s</v></k>"),
       "line 3: this format knows only &amp; &lt; &gt; &quot; and references to the bytes 0 to "
       "32, so &apos; stays as it is written; write the character itself (the value reads as "
       "\"it&apos;s\" here, as \"it's\" in XML)"},
      {"&apos; in a name", WithThirdLine("<k n=\"it&apos;s\"><v>1</v></k>"),
       "line 3: this format knows only &amp; &lt; &gt; &quot; and references to the bytes 0 to "
       "32, so &apos; stays as it is written; write the character itself (the key's name reads "
       "as \"it&apos;s\" here, as \"it's\" in XML)"},
      {"a numeric reference above 32", WithThirdLine("<k n=\"A\"><v>&#65;</v></k>"),
       "line 3: this format knows only &amp; &lt; &gt; &quot; and references to the bytes 0 to "
       "32, so &#65; stays"},
      {"a CDATA section", WithThirdLine("<k n=\"A\"><v><![CDATA[a<b]]></v></k>"),
       "line 3: a CDATA section is no text in this format", false},
      {"a line break inside a value", WithThirdLine("<k n=\"A\"><v>one\r\ntwo</v></k>"),
       "line 3: a line break inside a value is dropped in this format; write &#13;&#10; where "
       "it breaks (the value reads as \"onetwo\" here, as \"one\\ntwo\" in XML)"},
      {"text pieces around a comment", WithThirdLine("<k n=\"A\"><v>one<!-- c -->two</v></k>"),
       "line 3: a comment, an instruction or an element inside a value splits it, and this "
       "format joins the pieces with a line break (the value reads as \"one\\r\\ntwo\" here, as "
       "\"onetwo\" in XML)"},
      {"a run of spaces", WithThirdLine("<k n=\"A\"><v>a  b</v></k>"),
       "line 3: runs of spaces are read as one space in this format"},
      {"an entity of the document type",
       "<!DOCTYPE ArbelDoc [<!ENTITY e \"x\">]>\n<ArbelDoc>\n<k n=\"A\"><v>&e;</v></k>\n"
       "</ArbelDoc>\n",
       "line 3: this format does not expand &e;, which the document type declares"},
      {"markup that is not well-formed", WithThirdLine("<k n=\"A\"><v>1</k>"),
       "line 3: the file is not well-formed XML (mismatched tag)"},
  };
  for (const Case& c : cases) {
    test::WriteFile(file, c.Content);
    const ToolResult result = Tool({"check"});
    EXPECT_EQ(result.Status, 1) << c.What << "\n" << result.Out << result.Err;
    EXPECT_TRUE(result.Out.starts_with(c.Finding)) << c.What << "\n" << result.Out;
    if (c.Alone) {
      EXPECT_EQ(result.Out.find("line 4:"), std::string::npos)
          << c.What << ": the key after it reads alike\n"
          << result.Out;
    }
    EXPECT_EQ(result.Err, "") << c.What;
  }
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
