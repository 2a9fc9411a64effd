// JSON export and import through the tool: the exported form, the round trip export, import
// into an empty file, export again, and the inputs import refuses.
#include <filesystem>
#include <string>

#include "ToolFixture.h"

namespace arbel::test {
namespace {

using ExchangeTest = ToolTest;

// Four rules of the exported form are pinned as exact text. Members come sorted, so Recent
// precedes Window although it was set later. A slot written as int is still a JSON string, "10". A
// key left with neither slots nor subkeys, as Empty is once Leaf is removed, stays as {}.
// Exporting a single path makes that key the outer object, so its own name does not appear.
TEST_F(ExchangeTest, ExportWritesKeysAsObjectsAndSlotsUnderTheDotMember) {
  const Step steps[] = {
      {{"set", "\\", "root value"}, 0, ""},
      {{"set", "\\Window\\Left", "10", "--as", "int"}, 0, ""},
      {{"set", "\\Window\\Empty\\Leaf", "x"}, 0, ""},
      {{"rm", "\\Window\\Empty\\Leaf"}, 0, ""},
      {{"set", "\\Recent\\File", "notes & plans.txt"}, 0, ""},
      {{"set", "\\Recent\\File", "say \"hi\"\\\t", "--append"}, 0, ""},
      {{"export"},
       0,
       "{\n"
       "  \".\": [\"root value\"],\n"
       "  \"Recent\": {\n"
       "    \"File\": {\n"
       "      \".\": [\"notes & plans.txt\", \"say \\\"hi\\\"\\\\\\t\"]\n"
       "    }\n"
       "  },\n"
       "  \"Window\": {\n"
       "    \"Empty\": {},\n"
       "    \"Left\": {\n"
       "      \".\": [\"10\"]\n"
       "    }\n"
       "  }\n"
       "}\n"},
      {{"export", "\\Window\\Left"}, 0, "{\n  \".\": [\"10\"]\n}\n"},
  };
  RunSteps(steps);
}

// Values and names that the file, the JSON escapes or the paths could get wrong.
constexpr std::string_view Tricky =
    "{\n"
    "  \".\": [\"\", \" two  spaces \", \"line\\r\\nbreak\", \"tab\\there\", \"nul\\u0000byte\"],\n"
    "  \"@values\": {\n"
    "    \".\": [\"not the slots\"]\n"
    "  },\n"
    "  \"A&B <C> \\\"D\\\"\": {\n"
    "    \".\": [\"a&amp;b\", \"&#10;\", \"back\\\\slash\"]\n"
    "  },\n"
    "  \"Deep\": {\n"
    "    \"Er\": {\n"
    "      \"Est\": {}\n"
    "    }\n"
    "  },\n"
    "  \"Gr\u00f6\u00dfe\": {\n"
    "    \".\": [\"v\u00e4rde \u2713\", \"\\u0001\\u001f\"]\n"
    "  },\n"
    "  \"Many\": {\n"
    "    \".\": [\"1\", \"2\", \"3\", \"4\", \"5\"]\n"
    "  }\n"
    "}\n";

// Tricky has to be written exactly as export writes it, in order, indentation and choice of
// escapes, because the comparison is on the text and not on parsed JSON. The NUL appears in it
// only as the six characters of its escape, so the string_view made from the literal is not cut
// short there.
TEST_F(ExchangeTest, ImportIntoAnEmptyFileThenExportGivesTheSameJson) {
  const ToolResult imported = Tool({"import"}, Tricky);
  ASSERT_EQ(imported.Status, 0) << imported.Err;
  const ToolResult exported = Tool({"export"});
  EXPECT_EQ(exported.Status, 0) << exported.Err;
  EXPECT_EQ(exported.Out, Tricky);

  // The exported JSON of a second file, filled from the first one's export, is the same again.
  const std::string second = dir.File("second.xml");
  // RunTool gets the file as its first argument here, so the second round starts from a file the
  // first import never touched.
  EXPECT_EQ(RunTool({second, "import"}, exported.Out, dir.Path()).Status, 0);
  EXPECT_EQ(RunTool({second, "export"}, "", dir.Path()).Out, Tricky);
}

// The input is built on one line, while export indents, so the test compares one export with the
// next instead of with the input.
TEST_F(ExchangeTest, ADeepTreeRoundTrips) {
  std::string json;
  constexpr int Depth = 300;
  // Each pass opens one object under the name k. With a depth of 2 the finished text would be
  // {"k": {"k": {".": ["bottom"]}}}, the innermost object being added after the loop.
  for (int i = 0; i < Depth; ++i) json += "{\"k\": ";
  json += "{\".\": [\"bottom\"]}";
  for (int i = 0; i < Depth; ++i) json += "}";
  ASSERT_EQ(Tool({"import"}, json).Status, 0);
  std::string path;
  // The path needs as many segments as the JSON has k members, or get would stop above the key
  // that holds the slot.
  for (int i = 0; i < Depth; ++i) path += "\\k";
  const Step steps[] = {{{"get", path}, 0, "bottom\n"}};
  RunSteps(steps);
  const ToolResult exported = Tool({"export"});
  ASSERT_EQ(exported.Status, 0);
  // This import goes into the file that already holds the tree. The "." array replaces the slot
  // instead of adding to it, so the export after it stays the same.
  EXPECT_EQ(Tool({"import"}, exported.Out).Status, 0);
  EXPECT_EQ(Tool({"export"}).Out, exported.Out);
}

// Old starts with two slots, so that replacing them can be told from appending or from overwriting
// just the first.
TEST_F(ExchangeTest, ImportReadsEscapesAndMergesBelowAPath) {
  const Step steps[] = {
      {{"set", "\\Keep\\Me", "kept"}, 0, ""},
      {{"set", "\\Into\\Old", "old", "--append"}, 0, ""},
      {{"set", "\\Into\\Old", "older", "--append"}, 0, ""},
  };
  RunSteps(steps);
  // The path argument makes \Into the key that the outer JSON object stands for. The surrogate
  // pair d834 dd1e must come out as the one character U+1D11E, and the escaped slash as a plain
  // slash.
  const ToolResult imported = Tool(
      {"import", "\\Into"},
      " { \"Old\" : { \".\" : [ \"new\\u00e9\\ud834\\udd1e\\/\" ] } , \"New\": {\"Sub\": {}} } \n");
  ASSERT_EQ(imported.Status, 0) << imported.Err;
  const Step after[] = {
      {{"values", "\\Into\\Old"}, 0, "new\u00e9\U0001D11E/\n"},  // the array replaced both slots
      {{"ls", "\\Into"}, 0, "New\nOld\n"},
      {{"ls", "\\Into\\New"}, 0, "Sub\n"},
      {{"get", "\\Keep\\Me"}, 0, "kept\n"},
  };
  RunSteps(after);
}

TEST_F(ExchangeTest, ImportRefusesWhatIsNotItsJson) {
  struct Case {
    std::string_view Input;
    // A part of the expected message, searched for and not compared whole, so a case can leave out
    // the place when only the kind of mistake matters.
    std::string_view Reason;
  };
  // For a bad or repeated name, the message gives the key that contains it: '..' inside Bad is
  // reported at \Bad, column 30, where its opening quote stands. For a value of the wrong shape it
  // gives the key itself, as \Window\Size for the 12.
  const Case cases[] = {
      {"", "unexpected end of input at line 1, column 1"},
      {"{\"A\": {}", "unexpected end of input"},
      {"{\"A\": {}} x", "unexpected text after the value at line 1, column 11"},
      {"{\"A\" {}}", "unexpected character at line 1, column 6"},
      {"{\n  \"A\": {},\n  \"B\" {}}", "unexpected character at line 3, column 7"},
      {"{\"Zo\xC3\xAB\" {}}", "at line 1, column 8"},  // columns count characters
      {"{\"A\": {},}", "unexpected character"},
      {"{\"A\\q\": {}}", "bad escape sequence"},
      {"{\"A\\u12G4\": {}}", "bad escape sequence"},
      {"{\"A\tB\": {}}", "control character in a string"},
      {"[]", "a key must be a JSON object"},
      {"{\"A\": 1}", "a key must be a JSON object"},
      {"{\"A\": [\"x\"]}", "a key must be a JSON object"},
      {"{\".\": \"x\"}", "the member \".\" must be an array of strings"},
      {"{\".\": [1]}", "the member \".\" must be an array of strings"},
      {"{\".\": [[\"x\"]]}", "the member \".\" must be an array of strings"},
      {"{\"..\": {}}", "'..' cannot be a key name"},
      {"{\"&=>\": {}}", "'&=>' cannot be a key name"},
      {"{\"\": {}}", "'' cannot be a key name"},
      {"{\"A\\\\B\": {}}", "'A\\B' cannot be a key name"},
      // Mistakes of shape name their line, column and key.
      {"{\"Ok\": {\".\": [\"x\"]}, \"Bad\": {\"..\": {}}}",
       "at line 1, column 30 (the key '\\Bad'): '..' cannot be a key name"},
      {"{\n  \"Window\": {\n    \"Size\": 12\n  }\n}",
       "at line 3, column 13 (the key '\\Window\\Size'): a key must be a JSON object"},
      {"{\"A\": {\"B\": {\".\": [\"x\", 2]}}}",
       "at line 1, column 25 (the key '\\A\\B'): the member \".\" must be an array of strings"},
      {"{\"A\": {\"x\": {}, \"X\": {}}}",
       "at line 1, column 17 (the key '\\A'): 'x' and 'X' name the same key"},
  };
  for (const Case& c : cases) {
    const ToolResult result = Tool({"import"}, c.Input);
    EXPECT_EQ(result.Status, 2) << c.Input;
    EXPECT_EQ(result.Out, "") << c.Input;
    EXPECT_NE(result.Err.find(c.Reason), std::string::npos) << c.Input << "\n" << result.Err;
  }
  // One refused input begins with a valid Ok member. Finding no such key shows that import rejects
  // the whole text before it stores anything.
  EXPECT_EQ(Tool({"get", "\\Ok"}).Status, 1);  // nothing was imported, no file was made
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace arbel::test
