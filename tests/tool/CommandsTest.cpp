// The tool's commands as a person types them: values of every type stored and read back, the
// listing commands, deletion, missing keys, usage errors, special path segments and UTF-8.
#include <filesystem>
#include <string>

#include "ToolFixture.h"

namespace arbel::test {
namespace {

using CommandsTest = ToolTest;

// A value is written in the form its type prints, not as it was typed: "$1F" set as int is held as
// 31 (1 * 16 + 15), "true" comes back as "True" and the bytes "00ab7F" as "00AB7F". That is why a
// get without --as, which converts nothing, already shows the normal form.
TEST_F(CommandsTest, EveryTypeIsStoredAndReadBack) {
  // The steps share one settings file and run in order, so a get sees what the last set of that
  // key left. \Colour and \Lines are written twice; their reads must stay between the two writes.
  // The second set of \Lines also shows that a plain set replaces the whole list: three slots, one
  // of them empty, become the single line "only".
  const Step steps[] = {
      {{"set", "\\Int", "-42", "--as", "int"}, 0, ""},
      {{"get", "\\Int", "--as", "int"}, 0, "-42\n"},
      {{"get", "\\Int"}, 0, "-42\n"},
      {{"set", "\\Hex", "$1F", "--as=int"}, 0, ""},
      {{"get", "\\Hex"}, 0, "31\n"},
      {{"set", "\\Bool", "true", "--as", "bool"}, 0, ""},
      {{"get", "\\Bool"}, 0, "True\n"},
      {{"get", "\\Bool", "--as", "bool"}, 0, "True\n"},
      {{"set", "\\Big", "9223372036854775807", "--as", "int64"}, 0, ""},
      {{"get", "\\Big", "--as", "int64"}, 0, "9223372036854775807\n"},
      {{"set", "\\Zoom", "1.25", "--as", "float"}, 0, ""},
      {{"get", "\\Zoom", "--as", "float"}, 0, "1.25\n"},
      {{"set", "\\Far", "1E20", "--as", "float"}, 0, ""},
      {{"get", "\\Far", "--as", "float"}, 0, "1E20\n"},
      {{"set", "\\Price", "19.99", "--as", "currency"}, 0, ""},
      {{"get", "\\Price", "--as", "currency"}, 0, "19.99\n"},
      {{"set", "\\When", "2026-12-22 14:30:00", "--as", "datetime"}, 0, ""},
      {{"get", "\\When", "--as", "datetime"}, 0, "2026-12-22 14:30:00\n"},
      {{"set", "\\Text", "a&b <c>"}, 0, ""},
      {{"get", "\\Text"}, 0, "a&b <c>\n"},
      {{"get", "\\Text", "--as", "string"}, 0, "a&b <c>\n"},
      {{"get", "\\Text", "--raw"}, 0, "a&amp;b &lt;c&gt;\n"},  // as held
      {{"set", "\\Wide", "Zo\u00eb \U0001D11E", "--as", "wide"}, 0, ""},
      {{"get", "\\Wide", "--as", "wide"}, 0, "Zo\u00eb \U0001D11E\n"},
      {{"set", "\\Colour", "clSkyBlue", "--as", "color"}, 0, ""},
      {{"get", "\\Colour"}, 0, "clSkyBlue\n"},
      {{"set", "\\Colour", "$00FF8000", "--as", "color"}, 0, ""},
      {{"get", "\\Colour", "--as", "color"}, 0, "$00FF8000\n"},
      {{"set", "\\Point", "3,-4", "--as", "point"}, 0, ""},
      {{"get", "\\Point", "--as", "point"}, 0, "3,-4\n"},
      {{"set", "\\Rect", "1,2,3,4", "--as", "rect"}, 0, ""},
      {{"get", "\\Rect", "--as", "rect"}, 0, "1,2,3,4\n"},
      {{"set", "\\Bytes", "00ab7F", "--as", "hex"}, 0, ""},
      {{"get", "\\Bytes", "--as", "hex"}, 0, "00AB7F\n"},
      {{"get", "\\Bytes"}, 0, "00AB7F\n"},
      {{"set", "\\Lines", "--as", "strings", "x<y", "", "z"}, 0, ""},
      {{"get", "\\Lines", "--as", "strings"}, 0, "x<y\n\nz\n"},
      {{"values", "\\Lines"}, 0, "x<y\n\nz\n"},
      {{"values", "\\Lines", "--raw"}, 0, "x&lt;y\n\nz\n"},
      {{"set", "\\Lines", "--as", "strings", "only"}, 0, ""},
      {{"values", "\\Lines"}, 0, "only\n"},
  };
  RunSteps(steps);
}

// A key can hold several slots, counted from 1. The values command prints them all, while get
// prints the first, unless --as strings asks for the list. Without --append or --slot, a set would
// drop the slots stored so far.
TEST_F(CommandsTest, AppendAddsSlotsThatValuesWalks) {
  // With --as int, values converts slot by slot. 'a.txt' in the first slot fails the whole command
  // with no output, although the third slot, 3, is a valid int. \Sizes is stored as strings, so
  // "$20" stays text in the file and becomes 32 (2 * 16 + 0) when it is read.
  const Step steps[] = {
      {{"set", "\\Recent", "a.txt"}, 0, ""},
      {{"set", "\\Recent", "b.txt", "--append"}, 0, ""},
      {{"set", "\\Recent", "3", "--as", "int", "--append"}, 0, ""},
      {{"values", "\\Recent"}, 0, "a.txt\nb.txt\n3\n"},
      {{"values", "\\Recent", "--as", "int"},
       1,
       "",
       "the slot text 'a.txt' of '\\Recent' is not a valid int"},
      {{"set", "\\Sizes", "--as", "strings", "10", "$20"}, 0, ""},
      {{"values", "\\Sizes", "--as", "int"}, 0, "10\n32\n"},
      {{"get", "\\Recent"}, 0, "a.txt\n"},
      {{"set", "\\Recent", "first", "--slot", "1"}, 0, ""},  // replaces the first slot only
      {{"values", "\\Recent"}, 0, "first\nb.txt\n3\n"},
      {{"get", "\\Recent", "--as", "strings"}, 0, "first\nb.txt\n3\n"},
  };
  RunSteps(steps);
}

// Keys are created in the order Window, Recent, Empty, and Top before Left, so the sorted listings
// below can't come from the order of insertion. Setting \Empty\Deep\Er creates the two keys above
// it without values, which tree shows as bare names.
TEST_F(CommandsTest, ListingTreeAndDeletion) {
  // Tree indents by two blanks a level and repeats a key's name for each of its slots. Line breaks
  // and tabs inside a value are printed as escapes, so one slot stays one line. In the deletions,
  // --values keeps the sub-keys and --subkeys keeps the value; the set of "again" between them is
  // needed, or there would be no value left to survive the second rm. Removing "\\" empties the
  // root but leaves the root itself, so tree still prints one line.
  const Step steps[] = {
      {{"set", "\\Window", "main"}, 0, ""},
      {{"set", "\\Window\\Top", "20", "--as", "int"}, 0, ""},
      {{"set", "\\Window\\Left", "10", "--as", "int"}, 0, ""},
      {{"set", "\\Recent\\File", "a\r\nb\tc"}, 0, ""},
      {{"set", "\\Recent\\File", "d", "--append"}, 0, ""},
      {{"set", "\\Empty\\Deep\\Er", "x"}, 0, ""},
      {{"ls"}, 0, "Empty\nRecent\nWindow\n"},  // sorted by the flush of the first write
      {{"ls", "\\Window"}, 0, "Left\nTop\n"},
      {{"ls", "\\Window\\Left"}, 0, ""},
      {{"tree"},
       0,
       "\\\n"
       "  Empty\n"
       "    Deep\n"
       "      Er = x\n"
       "  Recent\n"
       "    File = a\\r\\nb\\tc\n"
       "    File = d\n"
       "  Window = main\n"
       "    Left = 10\n"
       "    Top = 20\n"},
      {{"tree", "\\Window"}, 0, "\\Window = main\n  Left = 10\n  Top = 20\n"},
      {{"values", "\\Recent\\File"}, 0, "a\\r\\nb\\tc\nd\n"},
      {{"values", "\\Empty"}, 0, ""},
      {{"rm", "\\Window", "--values"}, 0, ""},
      {{"tree", "\\Window"}, 0, "\\Window\n  Left = 10\n  Top = 20\n"},
      {{"set", "\\Window", "again"}, 0, ""},
      {{"rm", "\\Window", "--subkeys"}, 0, ""},
      {{"tree", "\\Window"}, 0, "\\Window = again\n"},
      {{"rm", "\\Empty"}, 0, ""},
      {{"ls"}, 0, "Recent\nWindow\n"},
      {{"rm", "\\"}, 0, ""},
      {{"tree"}, 0, "\\\n"},
  };
  RunSteps(steps);
}

// Status 1 means that the command line was well formed but the file had no usable answer: no file,
// no key, no value, or text that does not convert to the type asked for.
TEST_F(CommandsTest, MissingKeysAndValuesGiveStatusOneAndNoOutput) {
  // The first get must come before any set, while the file does not exist yet. Setting \Key\Sub
  // then creates \Key as a key without a value. This separates two cases for --as strings: on \Key
  // it succeeds and prints an empty list, on the missing \Nothing it gives status 1.
  const Step steps[] = {
      {{"get", "\\Nothing"}, 1, "", "there is no file"},  // on a missing file
      {{"set", "\\Key\\Sub", "1", "--as", "int"}, 0, ""},
      {{"set", "\\Words", "twelve"}, 0, ""},
      {{"get", "\\Nothing"}, 1, ""},
      {{"get", "\\Key"}, 1, ""},  // a key without a value
      {{"get", "\\Key", "--as", "int"}, 1, ""},
      {{"get", "\\Words", "--as", "int"}, 1, "", "the value of '\\Words' is not a valid int"},
      {{"get", "\\Words", "--as", "point"}, 1, "", "the value of '\\Words' is not a valid point"},
      {{"get", "\\Nothing", "--as", "strings"}, 1, ""},
      {{"get", "\\Key", "--as", "strings"}, 0, ""},  // an empty list
      {{"ls", "\\Nothing"}, 1, ""},
      {{"values", "\\Nothing"}, 1, ""},
      {{"tree", "\\Nothing"}, 1, ""},
      {{"export", "\\Nothing"}, 1, ""},
      {{"rm", "\\Nothing"}, 1, ""},
      {{"rm", "\\Nothing", "--values"}, 1, ""},
  };
  RunSteps(steps);
}

// Status 2 means that the command line itself is refused, before anything is written.
TEST_F(CommandsTest, UsageErrorsGiveStatusTwoAndAHint) {
  // The values are chosen just outside each type: 99999999999 is above the largest 32-bit int,
  // 2147483647; three numbers fit neither a point, which takes two, nor a rect, which takes four;
  // "ABC" has an odd number of digits and so makes no whole bytes. A set added here that succeeds
  // would create the file and break the last step.
  const Step steps[] = {
      {{"get"}, 2, "", "too few arguments"},
      {{"get", "\\A", "\\B"}, 2, "", "too many arguments"},
      {{"set", "\\A"}, 2, "", "too few arguments"},
      {{"set", "\\A", "1", "2", "--as", "int"}, 2, "", "several VALUEs are stored only with --all"},
      {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
      {{"get", "\\A", "--as", "colour"}, 2, "", "unknown type 'colour'"},
      {{"get", "\\A", "--as"}, 2, "", "option '--as' needs a value"},
      {{"get", "\\A", "--append"}, 2, "", "option '--append' does not apply to 'get'"},
      {{"get", "\\A", "--verbose"}, 2, "", "unknown option '--verbose'"},
      {{"set", "\\A", "1", "--append=yes"}, 2, "", "option '--append' takes no value"},
      {{"set", "\\A", "1", "--as", "int", "--as", "int"}, 2, "", "given twice"},
      {{"set", "\\A", "abc", "--as", "int"}, 2, "", "not a valid int: 'abc'"},
      {{"set", "\\A", "99999999999", "--as", "int"}, 2, "", "not a valid int"},
      {{"set", "\\A", "maybe", "--as", "bool"}, 2, "", "not a valid bool"},
      {{"set", "\\A", "1.5.2", "--as", "float"}, 2, "", "not a valid float"},
      {{"set", "\\A", "1,2,3", "--as", "point"}, 2, "", "not a valid point"},
      {{"set", "\\A", "1,2,3", "--as", "rect"}, 2, "", "not a valid rect"},
      {{"set", "\\A", "clPlaid", "--as", "color"}, 2, "", "not a valid color"},
      {{"set", "\\A", "ABC", "--as", "hex"}, 2, "", "not a valid hex"},
      {{"set", "\\A", "0G", "--as", "hex"}, 2, "", "not a valid hex"},
      {{"set", "\\A", "someday", "--as", "datetime"}, 2, "", "not a valid datetime"},
      {{"values", "\\A", "--as", "strings"}, 2, "", "cannot be used with this command"},
      {{"rm", "\\A", "--values", "--subkeys"}, 2, "", "exclude each other"},
      {{"get", "\\A"}, 1, "", "there is no file"},  // none of the above created the file
  };
  RunSteps(steps);
  // A second pass runs the refused steps again to look for the hint. They can be repeated because
  // none of them changes the file.
  for (const Step& step : steps) {
    // The last step fails with status 1, which is no usage error, so no hint is expected from it.
    if (step.Status != 2) continue;
    const ToolResult result = Tool(step.Args);
    EXPECT_NE(result.Err.find("Try 'arbel"), std::string::npos) << CommandLine(step.Args);
  }
}

// A slip of the keyboard is answered with what was meant, and a mistake of order with the order.
TEST_F(CommandsTest, MistakesNameTheClosestCommandOrOptionAndTheOrder) {
  // Words holds the whole line after the program's name, FILE included, because some cases
  // misplace FILE or leave it out. A Step starts at the command and could not express them.
  struct Case {
    std::vector<std::string> Words;  // after arbel
    std::string Err;                 // what standard error holds
    std::string NotErr = {};         // what it must not hold
  };
  // Slips such as "lst" for "ls" are close enough for a suggestion; "frobnicate" is not, and its
  // cases check that none is offered. For "--verison" the word COMMAND must be absent, so that the
  // mistyped option is reported and not a missing command. An alias is named as it was typed:
  // "--type", not "--as".
  const Case cases[] = {
      {{"--verison"}, "unknown option '--verison'; did you mean '--version'?", "COMMAND"},
      {{"--hlep"}, "did you mean '--help'?"},
      {{"-x", "get"}, "unknown option '-x' (a FILE whose name begins with '-' is written ./NAME)"},
      {{"get", file, "\\A"},
       "unknown command '" + file + "': FILE comes first, as in 'arbel " + file + " get ...'"},
      {{file, "lst"}, "unknown command 'lst'; did you mean 'ls'?"},
      {{file, "dupm"}, "did you mean 'dump'?"},
      {{file, "frobnicate"}, "unknown command 'frobnicate'", "did you mean"},
      {{file, "get", "\\A", "--rwa"}, "unknown option '--rwa'; did you mean '--raw'?"},
      {{file, "get", "\\A", "--defualt=1"}, "did you mean '--default'?"},
      {{file, "get", "\\A", "--frobnicate"}, "unknown option '--frobnicate'", "did you mean"},
      {{file, "get", "\\A", "--append"}, "option '--append' does not apply to 'get'"},
      {{file, "dump", "--type", "int"}, "option '--type' does not apply to 'dump'"},
  };
  for (const Case& c : cases) {
    const ToolResult result = RunTool(c.Words, "", dir.Path());
    const std::string line = CommandLine(c.Words);
    EXPECT_EQ(result.Status, 2) << line;
    EXPECT_NE(result.Err.find(c.Err), std::string::npos) << line << "\n" << result.Err;
    // An empty string is found in any text, so without this test the cases that leave NotErr out
    // would fail.
    if (!c.NotErr.empty()) {
      EXPECT_EQ(result.Err.find(c.NotErr), std::string::npos) << line << "\n" << result.Err;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

// "-5" is taken as a value as it stands, since it is not an option. "-z" is one, so "set \\C -z"
// is left with a path and no value, and needs "--" before it to store the text.
TEST_F(CommandsTest, AValueMayBeginWithDashes) {
  const Step steps[] = {
      {{"set", "\\A", "-5", "--as", "int"}, 0, ""},
      {{"get", "\\A"}, 0, "-5\n"},
      {{"set", "\\B", "--", "--verbose"}, 0, ""},
      {{"get", "\\B"}, 0, "--verbose\n"},
      {{"set", "\\C", "-z"}, 2, "", "too few arguments"},  // -z is an option of set
      {{"set", "\\C", "--", "-z"}, 0, ""},
      {{"get", "\\C"}, 0, "-z\n"},
  };
  RunSteps(steps);
}

TEST_F(CommandsTest, HelpOnTheToolAndOnEveryCommand) {
  const ToolResult tool = RunTool({"--help"}, "", dir.Path());
  EXPECT_EQ(tool.Status, 0);
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // output begins with the usage line.
  EXPECT_EQ(tool.Out.rfind("Usage: arbel FILE COMMAND", 0), 0u) << tool.Out;
  for (const char* name : {"get", "set", "ls", "values", "tree", "rm", "export", "import"}) {
    // The blanks around the name keep it from matching inside a longer word, as "set" would in
    // "settings".
    EXPECT_NE(tool.Out.find(std::string("  ") + name + " "), std::string::npos) << name;
    // The command's required arguments are left out here: --help must answer before they are
    // counted.
    const ToolResult command = Tool({name, "--help"});
    EXPECT_EQ(command.Status, 0) << name;
    EXPECT_EQ(command.Out.rfind(std::string("Usage: arbel FILE ") + name, 0), 0u) << command.Out;
    EXPECT_NE(command.Out.find("Exit status:"), std::string::npos) << name;
  }
  EXPECT_NE(Tool({"get", "--help"}).Out.find("strings "), std::string::npos);  // the types
  // With no words, with FILE alone and with an empty FILE name, the tool refuses the line instead
  // of printing help with status 0.
  EXPECT_EQ(RunTool({}, "", dir.Path()).Status, 2);
  EXPECT_EQ(RunTool({file}, "", dir.Path()).Status, 2);
  EXPECT_EQ(RunTool({"", "get", "\\A"}, "", dir.Path()).Status, 2);
}

// With B and C below \A, "&=>" leads to the first sub-key, "&<=" to the last, "&>>" to the next
// sibling and "&<<" to the previous one. Past the last sibling there is no key, so the get gives
// status 1.
TEST_F(CommandsTest, PathsWithSpecialSegments) {
  // Segments are followed from left to right: "\\A\\&=>\\..\\..\\D" goes to A, B, back to A, to
  // the root and then to D. A set follows them too, so "\\A\\&=>" overwrites B and creates no key
  // of that name. Where a segment leads nowhere, as above the root or below the childless D, the
  // set is refused; the final ls shows that no stray key was left.
  const Step steps[] = {
      {{"set", "\\A\\B", "b"}, 0, ""},
      {{"set", "\\A\\C", "c"}, 0, ""},
      {{"set", "\\D", "d"}, 0, ""},
      {{"get", "\\a\\b"}, 0, "b\n"},    // names match without regard to case
      {{"get", "A\\B"}, 0, "b\n"},      // relative to the root, the current key
      {{"get", "\\A\\B\\"}, 0, "b\n"},  // a trailing backslash changes nothing
      {{"get", "\\A\\B\\..\\C"}, 0, "c\n"},
      {{"get", "\\A\\.\\B"}, 0, "b\n"},
      {{"get", "\\A\\&=>"}, 0, "b\n"},
      {{"get", "\\A\\&<="}, 0, "c\n"},
      {{"get", "\\A\\B\\&>>"}, 0, "c\n"},
      {{"get", "\\A\\C\\&<<"}, 0, "b\n"},
      {{"get", "\\A\\C\\&>>"}, 1, ""},
      {{"ls", "\\A\\B\\.."}, 0, "B\nC\n"},
      {{"tree", "\\A\\&=>\\..\\..\\D"}, 0, "\\D = d\n"},
      {{"set", "\\A\\&=>", "first"}, 0, ""},
      {{"get", "\\A\\B"}, 0, "first\n"},
      {{"set", "\\..\\X", "1"}, 1, "", "the path '\\..\\X' leads to no key"},
      {{"set", "\\D\\&=>", "1"}, 1, "", "leads to no key"},
      {{"ls"}, 0, "A\nD\n"},
  };
  RunSteps(steps);
}

TEST_F(CommandsTest, Utf8NamesAndValues) {
  const Step steps[] = {
      {{"set", "\\Gr\u00f6\u00dfe\\\u00dcn\u00efc\u00f8d\u00e9", "v\u00e4rde \u2713"}, 0, ""},
      {{"set", "\\\u65e5\u672c", "\u2603", "--as", "wide"}, 0, ""},
      {{"set", "\\\u65e5\u672c\\Emoji", "\U0001F600", "--as", "wide"}, 0, ""},
      {{"ls"}, 0, "Gr\u00f6\u00dfe\n\u65e5\u672c\n"},
      {{"ls", "\\Gr\u00f6\u00dfe"}, 0, "\u00dcn\u00efc\u00f8d\u00e9\n"},
      {{"get", "\\GR\u00d6\u00dfE\\\u00fcN\u00cfC\u00d8D\u00c9"}, 0, "v\u00e4rde \u2713\n"},
      {{"get", "\\\u65e5\u672c", "--as", "wide"}, 0, "\u2603\n"},
      {{"get", "\\\u65e5\u672c\\emoji", "--as", "wide"}, 0, "\U0001F600\n"},
      {{"rm", "\\\u65e5\u672c", "--subkeys"}, 0, ""},
      {{"tree"},
       0,
       "\\\n  Gr\u00f6\u00dfe\n    \u00dcn\u00efc\u00f8d\u00e9 = v\u00e4rde \u2713\n"
       "  \u65e5\u672c = \u2603\n"},
  };
  RunSteps(steps);
}

}  // namespace
}  // namespace arbel::test
