// The tool's commands as scripts use them, each with the exit status, output and message it
// gives: strings printed as stored and --raw as held, --default, dump and -z, values read from
// standard input, one slot removed, values that are no value of their type on get and set,
// JSON that names one key twice, paths with an empty segment, and a folder given as FILE.
#include <filesystem>
#include <string>
#include <vector>

#include "ToolFixture.h"

namespace arbel::test {
namespace {

using namespace std::string_literals;

class ExitStatusTest : public ToolTest {
 protected:
  // Gives the tests a common set of awkward values: \R\F has two slots, one with characters that
  // XML escapes and one with a line feed and a final backslash. \Bare has a subkey but no slot of
  // its own, and \Text holds a string that is no int. Tests about a missing file, or that build
  // their own keys, do not call it.
  void Fill() {
    const Step steps[] = {
        {{"set", "\\R\\F", "a & b <c>"}, 0, ""},
        {{"set", "\\R\\F", "two\nlines\\", "--append"}, 0, ""},
        {{"set", "\\N", "12", "--as", "int"}, 0, ""},
        {{"set", "\\Bare\\Sub", "x"}, 0, ""},
        {{"set", "\\Text", "twelve"}, 0, ""},
    };
    RunSteps(steps);
  }
};

// Two kinds of escaping are kept apart here. --raw decides whether & and < appear as &amp; and
// &lt;, while the line-based listings write a line feed as \n and double a backslash with or
// without --raw. get prints the first slot alone, values prints them all.
TEST_F(ExitStatusTest, StringsAreShownAsStoredAndRawAsHeld) {
  Fill();
  // The expected texts with NUL bytes need the s suffix. Without it the string would be built from
  // a char pointer and end at the first NUL, so the check would compare only the beginning.
  const Step steps[] = {
      {{"get", "\\R\\F"}, 0, "a & b <c>\n"},
      {{"get", "\\R\\F", "--raw"}, 0, "a &amp; b &lt;c&gt;\n"},
      {{"values", "\\R\\F"}, 0, "a & b <c>\ntwo\\nlines\\\\\n"},
      {{"values", "\\R\\F", "--raw"}, 0, "a &amp; b &lt;c&gt;\ntwo\\nlines\\\\\n"},
      {{"values", "\\R\\F", "-z"}, 0, "a & b <c>\0two\nlines\\\0"s},
      {{"tree", "\\R"}, 0, "\\R\n  F = a & b <c>\n  F = two\\nlines\\\\\n"},
      {{"tree", "\\R", "--raw"}, 0, "\\R\n  F = a &amp; b &lt;c&gt;\n  F = two\\nlines\\\\\n"},
      {{"export", "\\R"},
       0,
       "{\n  \"F\": {\n    \".\": [\"a & b <c>\", \"two\\nlines\\\\\"]\n  }\n}\n"},
      {{"get", "\\R\\F", "--raw", "--as", "int"}, 2, "", "options --raw and --as exclude"},
  };
  RunSteps(steps);
}

// A key appears once per slot, so \R\F gives two lines, and keys without slots, \R and \Bare, give
// none. Paths stay absolute even when the dump starts at \R. With -z, path and value each end in a
// NUL instead of being joined by =, which makes four NULs for the two slots, and the line feed is
// written as it is.
TEST_F(ExitStatusTest, DumpPrintsOnePathAndValuePerSlot) {
  Fill();
  const Step steps[] = {
      {{"dump"},
       0,
       "\\Bare\\Sub=x\n\\N=12\n\\R\\F=a & b <c>\n\\R\\F=two\\nlines\\\\\n\\Text=twelve\n"},
      {{"dump", "\\R"}, 0, "\\R\\F=a & b <c>\n\\R\\F=two\\nlines\\\\\n"},
      {{"dump", "\\R", "--raw"}, 0, "\\R\\F=a &amp; b &lt;c&gt;\n\\R\\F=two\\nlines\\\\\n"},
      {{"dump", "\\R", "-z"}, 0, "\\R\\F\0a & b <c>\0\\R\\F\0two\nlines\\\0"s},
      {{"dump", "\\Bare"}, 0, "\\Bare\\Sub=x\n"},
      {{"dump", "\\Missing"}, 1, ""},
      {{"dump", "\\R", "--as", "int"}, 2, "", "option '--as' does not apply to 'dump'"},
  };
  RunSteps(steps);
}

// The default is used when the key is missing or has no slot, but a stored value of the wrong type
// is still an error. The status tells whose mistake it is: 1 for the stored "twelve", 2 for a
// default of "seven" that is itself no int.
TEST_F(ExitStatusTest, DefaultStandsInForAMissingKeyOrValueOnly) {
  Fill();
  const Step steps[] = {
      {{"get", "\\Missing", "--default", "fallback"}, 0, "fallback\n"},
      {{"get", "\\Bare", "--default", "fallback"}, 0, "fallback\n"},  // a key without slots
      {{"get", "\\N", "--default", "7", "--as", "int"}, 0, "12\n"},
      {{"get", "\\Missing", "--default=7", "--as", "int"}, 0, "7\n"},
      {{"get", "\\Missing", "--default", "seven", "--as", "int"}, 2, "", "not a valid int"},
      {{"get", "\\Text", "--default", "7", "--as", "int"}, 1, "", "is not a valid int"},
      {{"get", "\\Missing", "--default"}, 2, "", "option '--default' needs a value"},
      {{"values", "\\R", "--default", "x"}, 2, "", "option '--default' does not apply to 'values'"},
  };
  RunSteps(steps);
}

TEST_F(ExitStatusTest, SetReadsAValueFromStandardInputForADash) {
  // The last text of a step is what the tool reads from standard input. Just one final line feed
  // is dropped, so "two\nlines\n\n" is stored as "two\nlines\n". Empty input with --append still
  // adds a slot, an empty one, which is why the -z listing ends in two NULs. With --as strings
  // each line becomes a slot, the blank one included. After -- the dash is an ordinary VALUE, so a
  // second one makes too many.
  const Step steps[] = {
      {{"set", "\\In", "-"}, 0, "", "", "from a pipe\n"},
      {{"get", "\\In"}, 0, "from a pipe\n"},
      {{"set", "\\In", "-"}, 0, "", "", "two\nlines\n\n"},  // only the last line feed goes
      {{"values", "\\In"}, 0, "two\\nlines\\n\n"},
      {{"set", "\\In", "-", "--append"}, 0, "", "", ""},
      {{"values", "\\In", "-z"}, 0, "two\nlines\n\0\0"s},
      {{"set", "\\List", "-", "--as", "strings"}, 0, "", "", "a\nb\n\nc\n"},
      {{"values", "\\List"}, 0, "a\nb\n\nc\n"},
      {{"set", "\\Num", "-", "--as", "int"}, 0, "", "", "42\n"},
      {{"get", "\\Num", "--as", "int"}, 0, "42\n"},
      {{"set", "\\Num", "-", "--as", "int"}, 2, "", "not a valid int: 'x'", "x\n"},
      {{"set", "\\Dash", "--", "-", "x"}, 2, "", "several VALUEs"},
  };
  RunSteps(steps);
}

TEST_F(ExitStatusTest, RemoveOneSlotByItsNumber) {
  // The order of the steps matters, because the slots behind a removed one move down: without b, c
  // becomes slot 2, and once a is gone it is slot 1. A number past the end gives 1, like a missing
  // key, while text that is no number from 1 up gives 2. Removing the last slot leaves the key
  // itself, as the final ls shows.
  const Step steps[] = {
      {{"set", "\\L", "--as", "strings", "a", "b", "c"}, 0, ""},
      {{"rm", "\\L", "--slot", "2"}, 0, ""},
      {{"values", "\\L"}, 0, "a\nc\n"},
      {{"rm", "\\L", "--slot=1"}, 0, ""},
      {{"values", "\\L"}, 0, "c\n"},
      {{"rm", "\\L", "--slot", "2"}, 1, ""},  // there is no second slot
      {{"rm", "\\Missing", "--slot", "1"}, 1, ""},
      {{"rm", "\\L", "--slot", "0"}, 2, "", "not a slot number (1 for the first): '0'"},
      {{"rm", "\\L", "--slot", "-1"}, 2, "", "not a slot number"},
      {{"rm", "\\L", "--slot", "one"}, 2, "", "not a slot number"},
      {{"rm", "\\L", "--slot", "1", "--values"}, 2, "", "options --values and --slot exclude"},
      {{"rm", "\\L", "--slot", "1"}, 0, ""},
      {{"rm", "\\L", "--slot", "1"}, 1, ""},  // the key has no slot left
      {{"ls"}, 0, "L\n"},
  };
  RunSteps(steps);
}

// The same bad text gives 1 when it was already stored and 2 when it is given to set, so a script
// can tell damaged data from its own mistake.
TEST_F(ExitStatusTest, AValueOfTheWrongTypeIsMissingOnGetAndAUsageErrorOnSet) {
  Fill();
  // Currency takes at most four decimals, and 1.00000 is refused for its fifth although that is a
  // zero. The -7 must be read as a VALUE, not as an option. A datetime without seconds gets :00,
  // and a time alone falls on 1899-12-30, day zero of the Delphi date type.
  const Step steps[] = {
      {{"set", "\\Hex", "0G1Z"}, 0, ""},
      {{"set", "\\Odd", "ABC"}, 0, ""},
      {{"set", "\\Half", "1,"}, 0, ""},
      {{"get", "\\Hex", "--as", "hex"}, 1, "", "the value of '\\Hex' is not a valid hex"},
      {{"get", "\\Odd", "--as", "hex"}, 1, "", "not a valid hex"},
      {{"get", "\\Half", "--as", "point"}, 1, "", "not a valid point"},
      {{"get", "\\Half", "--as", "rect"}, 1, "", "not a valid rect"},
      {{"get", "\\Text", "--as", "bool"}, 1, "", "not a valid bool"},
      {{"get", "\\Text", "--as", "datetime"}, 1, "", "not a valid datetime"},
      {{"get", "\\Text", "--as", "color"}, 1, "", "not a valid color"},
      {{"values", "\\Text", "--as", "float"}, 1, "", "is not a valid float"},
      {{"set", "\\C", "1.23456", "--as", "currency"}, 2, "", "not a valid currency: '1.23456'"},
      {{"set", "\\C", "1.00000", "--as", "currency"}, 2, "", "not a valid currency"},
      {{"set", "\\C", "1.2345", "--as", "currency"}, 0, ""},
      {{"get", "\\C", "--as", "currency"}, 0, "1.2345\n"},
      {{"set", "\\C", "-7", "--as", "currency"}, 0, ""},
      {{"get", "\\C", "--as", "currency"}, 0, "-7\n"},
      {{"set", "\\D", "2026-12-01 09:30", "--as", "datetime"}, 0, ""},
      {{"get", "\\D"}, 0, "2026-12-01 09:30:00\n"},
      {{"set", "\\D", "09:30", "--as", "datetime"}, 0, ""},
      {{"get", "\\D", "--as", "datetime"}, 0, "1899-12-30 09:30:00\n"},
      {{"set", "\\D", "2026-12-01 09:30:05", "--as", "datetime"}, 0, ""},
      {{"get", "\\D"}, 0, "2026-12-01 09:30:05\n"},
      {{"set", "\\D", "2026-12-01 09", "--as", "datetime"}, 2, "", "not a valid datetime"},
      {{"set", "\\D", "2026-12-01 25:30", "--as", "datetime"}, 2, "", "not a valid datetime"},
      {{"ls"}, 0, "Bare\nC\nD\nHalf\nHex\nN\nOdd\nR\nText\n"},
  };
  RunSteps(steps);
}

TEST_F(ExitStatusTest, JsonNamesThatDifferOnlyInCaseAreRefusedWithThePair) {
  // Size and SIZE have Left between them, so comparing neighbours would not find the pair; the
  // column is that of the second name. The Ä and ä pair needs case folding beyond ASCII. Names
  // clash only within one object, which is why Size under A and size under B are accepted.
  const Step steps[] = {
      {{"import"},
       2,
       "",
       "cannot import this JSON at line 1, column 37 (the key '\\Window'): 'Size' and 'SIZE' name "
       "the same key",
       R"({"Window": {"Size": {}, "Left": {}, "SIZE": {}}})"},
      {{"import"},
       2,
       "",
       "'\xC3\x84pfel' and '\xC3\xA4pfel' name the same key",
       "{\"\xC3\x84pfel\": {}, \"\xC3\xA4pfel\": {}}"},
      {{"import"}, 2, "", "'.' and '.' name the same key", R"({".": ["a"], ".": ["b"]})"},
      {{"ls"}, 1, "", "there is no file"},  // nothing was stored, no file made
      {{"import"}, 0, "", "", R"({"A": {"Size": {}}, "B": {"size": {}}})"},  // different keys
      {{"ls"}, 0, "A\nB\n"},
  };
  RunSteps(steps);
}

TEST_F(ExitStatusTest, EveryCommandRefusesAPathWithAnEmptySegment) {
  Fill();
  const std::string before = ReadFile(file);
  // The empty string after set holds the place of the path, so that the command keeps its VALUE x
  // once the loop has filled the path in.
  const std::vector<std::vector<std::string>> commands = {
      {"get"},  {"set", "", "x"}, {"ls"},     {"values"}, {"tree"},
      {"dump"}, {"rm"},           {"export"}, {"import"},
  };
  // The doubled backslash stands in the middle, at the start, at the end and alone.
  for (const char* path : {"\\R\\\\F", "\\\\R", "R\\\\", "\\\\"}) {
    // The arguments are copied for each run, since the path is inserted into them; a reference
    // would pile up the paths of earlier rounds.
    for (std::vector<std::string> args : commands) {
      args.insert(args.begin() + 1, path);
      if (args[0] == "set") args.erase(args.begin() + 2);
      // The empty object is valid input for import, so the path is the only thing left to refuse.
      const ToolResult result = Tool(args, "{}");
      EXPECT_EQ(result.Status, 2) << CommandLine(args);
      EXPECT_EQ(result.Out, "") << CommandLine(args);
      EXPECT_NE(result.Err.find("a path has no empty segment"), std::string::npos) << result.Err;
    }
  }
  // set, rm and import could all have changed the file, so its whole content is compared, not just
  // the statuses.
  EXPECT_EQ(ReadFile(file), before);
  // One backslash at the end is no segment, as completion leaves a path.
  const Step steps[] = {{{"ls", "\\Bare\\"}, 0, "Sub\n"}, {{"get", "\\R\\F\\"}, 0, "a & b <c>\n"}};
  RunSteps(steps);
}

// A file that cannot be read is not the same as a missing one: get fails with 3 even when it has a
// --default.
TEST_F(ExitStatusTest, AFolderAsFileFailsEveryCommandWithTheReadMessage) {
  const std::string folder = dir.File("folder.xml");
  std::filesystem::create_directory(folder);
  const std::vector<std::vector<std::string>> commands = {
      {"get", "\\A"},
      {"get", "\\A", "--default", "d"},
      {"set", "\\A", "1"},
      {"ls"},
      {"values", "\\A"},
      {"tree"},
      {"dump"},
      {"rm", "\\A"},
      {"rm", "\\A", "--slot", "1"},
      {"export"},
      {"import"},
  };
  for (std::vector<std::string> args : commands) {
    args.insert(args.begin(), folder);
    const ToolResult result = RunTool(args, "{}", dir.Path());
    EXPECT_EQ(result.Status, 3) << CommandLine(args);
    EXPECT_EQ(result.Out, "") << CommandLine(args);
    // The tool's own line names the command, the key and the file; the library's follows.
    const std::string first = "arbel: " + args[1] + " '" + (args.size() > 2 ? args[2] : "\\") +
                              "'" + (args[1] == "set" ? " to '1'" : "") + " in '" + folder +
                              "' failed:\narbel: Occur an error while read xml file:";
    // rfind from position 0 can match only at the very start, so this checks a prefix and leaves
    // the library's remaining text open.
    EXPECT_EQ(result.Err.rfind(first, 0), 0u) << result.Err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A mistyped FILE is not taken for an empty one by the commands that read; those that write
// create it.
TEST_F(ExitStatusTest, AMissingFileIsAnErrorForTheCommandsThatRead) {
  const std::string noFile = "there is no file '" + file + "'";
  const Step steps[] = {
      {{"get", "\\A"}, 1, "", noFile},
      {{"get", "\\A", "--as", "strings"}, 1, "", noFile},
      {{"ls"}, 1, "", noFile},
      {{"ls", "\\A"}, 1, "", noFile},
      {{"values", "\\A"}, 1, "", noFile},
      {{"tree"}, 1, "", noFile},
      {{"dump"}, 1, "", noFile},
      {{"dump", "-z"}, 1, "", noFile},
      {{"export"}, 1, "", noFile},
      {{"check"}, 3, "", "cannot open file"},        // check reads the file itself: it cannot
      {{"get", "\\A", "--default", "d"}, 0, "d\n"},  // a default stands in for a missing file
      {{"rm", "\\A"}, 1, ""},                        // nothing to delete, nothing written
  };
  RunSteps(steps);
  // The steps above share one path, so a command that created the file would also change the
  // result of those after it. This check covers the last ones.
  EXPECT_FALSE(std::filesystem::exists(file));
  const Step writes[] = {
      {{"import"}, 0, "", "", R"({"A": {}})"},
      {{"ls"}, 0, "A\n"},
  };
  RunSteps(writes);
  // The import has made the file, so it goes again to let set start from nothing as well. The dump
  // then shows \B alone.
  std::filesystem::remove(file);
  const Step set[] = {{{"set", "\\B", "b"}, 0, ""}, {{"dump"}, 0, "\\B=b\n"}};
  RunSteps(set);
}

TEST_F(ExitStatusTest, VersionIsTheProjectsVersion) {
  const ToolResult version = RunTool({"--version"}, "", dir.Path());
  EXPECT_EQ(version.Status, 0);
  // ARBEL_VERSION has to be a string literal, because the compiler joins it with the literals on
  // both sides.
  EXPECT_EQ(version.Out, "arbel " ARBEL_VERSION "\n");
  EXPECT_EQ(RunTool({"--version", "x"}, "", dir.Path()).Status, 2);
}

}  // namespace
}  // namespace arbel::test
