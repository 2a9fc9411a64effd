// The tool in scripts: every path that ls, tree and dump print goes back into get, set and rm as
// the key it was printed for, whatever its names hold; dump -z gives PATH NUL VALUE NUL; a key
// of several slots is changed only where the command says; several values of a type become
// slots; a dry run shows the slots a set would leave; the aliases and Boolean words.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ToolFixture.h"

namespace arbel::test {
namespace {

using namespace std::string_literals;

class ScriptsTest : public ToolTest {
 protected:
  // The lines of a command's output.
  std::vector<std::string> Lines(const std::vector<std::string>& args) {
    const ToolResult result = Tool(args);
    EXPECT_EQ(result.Status, 0) << CommandLine(args) << "\n" << result.Err;
    std::vector<std::string> lines;
    std::istringstream in(result.Out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// Names that break a line, a PATH=VALUE split or a path when printed as they are, each under a
// parent of its own and beside a sibling it could be confused with.
struct AwkwardName {
  std::string Name;
  std::string Printed;  // as ls prints it
};

const AwkwardName AwkwardNames[] = {
    {"a\nb", "a\\\\nb"},            // the same bytes as "a" then "nb" if printed \n
    {"\nb", "\\\\nb"},              // an escape right after the separator: three backslashes
    {"x=y", "x\\\\x3Dy"},           // the first "=" of a dump line ends its path
    {"tab\there", "tab\\\\there"},  // a tab
    {"cr\r", "cr\\\\r"},            // an escape at the end of the name
    {"bell\x07", "bell\\\\x07"},    // another control character
    {"del\x7F", "del\\\\x7F"},
    {"a b & <c>", "a b & <c>"},    // blanks and markup stand for themselves
    {"Zo\xC3\xAB", "Zo\xC3\xAB"},  // so does UTF-8
    {"100%", "100%"},
};

TEST_F(ScriptsTest, EveryPrintedPathNamesTheKeyItWasPrintedFor) {
  std::map<std::string, std::string> stored;  // full path as the library has it -> value
  for (std::size_t i = 0; i < std::size(AwkwardNames); ++i) {
    const AwkwardName& awkward = AwkwardNames[i];
    const std::string parent = "\\P" + std::to_string(i);
    const std::string path = parent + "\\" + awkward.Name;
    // The sibling "a" with a child "nb" is what "a\nb" would print as, unescaped.
    for (const std::string& key : {path, parent + "\\a\\nb", path + "\\child"}) {
      const std::string value = "value of " + key;
      ASSERT_EQ(Tool({"set", key, value}).Status, 0) << key;
      stored[key] = value;
    }
    std::vector<std::string> listed = Lines({"ls", parent});
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected{"a", awkward.Printed};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected) << awkward.Printed;
  }
  // dump: each line splits at its first "=" into a path that gives the value back (every key
  // holds one slot, which get --as strings prints escaped as dump does).
  std::size_t records = 0;
  for (const std::string& line : Lines({"dump"})) {
    const std::size_t equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << line;
    const std::string path = line.substr(0, equals);
    EXPECT_EQ(Tool({"get", path, "--as", "strings"}).Out, line.substr(equals + 1) + "\n") << line;
    ++records;
  }
  EXPECT_EQ(records, stored.size());
  // ls, walked down from the root with the printed names, finds every key with its value.
  std::vector<std::string> pending{"\\"};
  std::size_t found = 0;
  while (!pending.empty()) {
    const std::string key = pending.back();
    pending.pop_back();
    for (const std::string& name : Lines({"ls", key})) {
      const std::string child = (key == "\\" ? key : key + "\\") + name;
      const ToolResult value = Tool({"get", child});
      if (value.Status == 0) {
        EXPECT_EQ(value.Out.substr(0, 9), "value of ") << child;
        ++found;
      }
      pending.push_back(child);
    }
  }
  EXPECT_EQ(found, stored.size());
  // rm through a printed path deletes that key, and not the one its bytes would name unescaped.
  const Step steps[] = {
      {{"rm", "\\P0\\a\\\\nb"}, 0, ""},
      {{"ls", "\\P0"}, 0, "a\n"},
      {{"get", "\\P0\\a\\nb"}, 0, "value of \\P0\\a\\nb\n"},
      {{"set", "\\P2\\x\\\\x3Dy", "changed"}, 0, ""},
      {{"get", "\\P2\\x=y"}, 0, "changed\n"},  // the name typed as it is names the same key
  };
  RunSteps(steps);
}

TEST_F(ScriptsTest, TreeAndDumpEscapeNamesAsLsDoes) {
  const Step steps[] = {
      {{"set", "\\A\nB", "two\nlines"}, 0, ""},
      {{"set", "\\A\\nB", "x=y"}, 0, ""},
      {{"tree"}, 0, "\\\n  A\n    nB = x=y\n  A\\\\nB = two\\nlines\n"},
      {{"dump"}, 0, "\\A\\nB=x=y\n\\A\\\\nB=two\\nlines\n"},
      {{"dump", "\\A\\\\nB"}, 0, "\\A\\\\nB=two\\nlines\n"},  // the first line's path too
      {{"tree", "\\A\\\\nB"}, 0, "\\A\\\\nB = two\\nlines\n"},
      {{"dump", "-z"}, 0, "\\A\\nB\0x=y\0\\A\nB\0two\nlines\0"s},
      {{"ls", "--null"}, 0, "A\0A\nB\0"s},
  };
  RunSteps(steps);
}

TEST_F(ScriptsTest, PathsAreReadWithTheEscapesAndRefusedWhereTheyMeanNone) {
  ASSERT_EQ(Tool({"set", "\\K", "k"}).Status, 0);
  const std::string before = ReadFile(file);
  struct Case {
    std::string Path;
    int Status;
    std::string Out;
    std::string Err;
  };
  const Case cases[] = {
      {"\\\\x4B", 0, "k\n", ""},  // any byte by its hexadecimal value
      {"\\\\x4b", 0, "k\n", ""},
      {"K", 0, "k\n", ""},
      {"\\K\\", 0, "k\n", ""},  // one backslash at the end, as completion leaves it
      {"\\K\\\\", 2, "", "begin no escape"},
      {"\\\\K", 2, "", "begin no escape"},
      {"\\\\x4", 2, "", "begin no escape"},
      {"\\\\xZZ", 2, "", "begin no escape"},
      {"\\K\\\\\\\\n", 2, "", "begin no escape"},  // four backslashes in a row
      // Three backslashes: a separator, then an escape that begins the next name.
      {"\\K\\\\\\?", 2, "", "no path reaches"},
      {"\\K\\\\\\x5Cname", 2, "", "no path reaches"},
      {"\\K\\\\\\x2E.", 2, "", "no path reaches"},  // an escaped ".." is no move to the parent
      {"\\K\\\\\\?x", 2, "", "begin no escape"},
      {"\\K\\\\x2E.", 1, "", ""},  // two: the escape goes on the name K, giving "K.."
      {"\\K\\\\x5Cname", 2, "", "no path reaches"},
  };
  for (const Case& c : cases) {
    const ToolResult result = Tool({"get", c.Path});
    EXPECT_EQ(result.Status, c.Status) << c.Path << "\n" << result.Err;
    EXPECT_EQ(result.Out, c.Out) << c.Path;
    if (!c.Err.empty()) {
      EXPECT_NE(result.Err.find(c.Err), std::string::npos) << result.Err;
    }
    EXPECT_EQ(Tool({"rm", c.Path, "--values"}).Status == 0, c.Status == 0) << c.Path;
    if (c.Status == 0) {
      ASSERT_EQ(Tool({"set", "\\K", "k"}).Status, 0);
    }
  }
  EXPECT_EQ(ReadFile(file), before);
}

// Names a path cannot make, from a file written by hand: printed so that the path is refused
// rather than taken for another key.
TEST_F(ScriptsTest, NamesThatNoPathReachesArePrintedAndRefused) {
  WriteFile(file,
            "<ArbelDoc>"
            "<k n=\"a\\b\"><v>hand</v></k>"
            "<k n=\"..\"><v>dots</v></k>"
            "<k n=\"a\"><k n=\"b\"><v>real</v></k></k>"
            "</ArbelDoc>");
  const std::string before = ReadFile(file);
  const Step steps[] = {
      {{"ls"}, 0, "a\\\\x5Cb\n\\\\x2E.\na\n"},
      {{"dump"}, 0, "\\a\\\\x5Cb=hand\n\\\\\\x2E.=dots\n\\a\\b=real\n"},
      {{"get", "\\a\\\\x5Cb"}, 2, "", "no path reaches"},
      {{"rm", "\\a\\\\x5Cb"}, 2, "", "no path reaches"},
      {{"set", "\\\\x2E.", "x"}, 2, "", "no path reaches"},
      {{"get", "\\a\\b"}, 0, "real\n"},
  };
  RunSteps(steps);
  EXPECT_EQ(ReadFile(file), before);
}

TEST_F(ScriptsTest, SetOnAKeyOfSeveralSlotsChangesOnlyWhatItIsTold) {
  const Step steps[] = {
      {{"set", "\\R", "a"}, 0, ""},
      {{"set", "\\R", "b"}, 0, ""},  // one slot: replaced
      {{"set", "\\R", "c", "--append"}, 0, ""},
      {{"set", "\\R", "d", "--append"}, 0, ""},
      {{"set", "\\R", "x"},
       2,
       "",
       "'\\R' holds 3 value slots; give --slot N to replace one, --all to replace them all"},
      {{"set", "\\R", "7", "--as", "int"}, 2, "", "holds 3 value slots"},
      {{"values", "\\R"}, 0, "b\nc\nd\n"},
      {{"set", "\\R", "C", "--slot", "2"}, 0, ""},
      {{"set", "\\R", "D", "--slot=3"}, 0, ""},
      {{"values", "\\R"}, 0, "b\nC\nD\n"},
      {{"set", "\\R", "E", "--slot", "4"}, 1, "", "'\\R' has no value slot 4"},
      {{"set", "\\Missing", "E", "--slot", "1"}, 1, "", "has no value slot 1"},
      {{"set", "\\R", "E", "--slot", "0"}, 2, "", "not a slot number"},
      {{"set", "\\R", "E", "--slot", "1", "--all"}, 2, "", "exclude each other"},
      {{"set", "\\R", "E", "--slot", "1", "--append"}, 2, "", "exclude each other"},
      {{"set", "\\R", "E", "F", "--as", "strings", "--slot", "1"}, 2, "", "exclude each other"},
      {{"values", "\\R"}, 0, "b\nC\nD\n"},
      {{"set", "\\R", "12", "--as", "int", "--all"}, 0, ""},
      {{"values", "\\R"}, 0, "12\n"},
      {{"set", "\\New", "n", "--all"}, 0, ""},  // --all on a missing key makes its one slot
      {{"values", "\\New"}, 0, "n\n"},
      {{"set", "\\New", "1", "2", "--as", "strings"}, 0, ""},  // a list replaces every slot
      {{"set", "\\New", "3", "4", "--as", "strings", "--all"}, 0, ""},
      {{"values", "\\New"}, 0, "3\n4\n"},
  };
  RunSteps(steps);
}

TEST_F(ScriptsTest, SeveralValuesOfATypeBecomeSlotsOnlyWithAllOrAppend) {
  const Step steps[] = {
      {{"set", "\\R", "x"}, 0, ""},
      {{"set", "\\R", "1", "$10", "0x20", "--as", "int", "--all"}, 0, ""},
      {{"values", "\\R"}, 0, "1\n16\n32\n"},
      {{"set", "\\R", "yes", "off", "--as", "bool", "--append"}, 0, ""},
      {{"values", "\\R"}, 0, "1\n16\n32\nTrue\nFalse\n"},
      // One VALUE that is not of the type refuses them all, before anything is stored.
      {{"set", "\\R", "5", "x", "--as", "int", "--all"}, 2, "", "not a valid int: 'x'"},
      {{"set", "\\R", "a", "b"}, 2, "", "several VALUEs are stored only with --all"},
      {{"set", "\\R", "a", "b", "--slot", "1"}, 2, "", "several VALUEs"},
      {{"values", "\\R"}, 0, "1\n16\n32\nTrue\nFalse\n"},
      {{"set", "\\New", "a\\nb", "\\x2D", "--all", "--escaped"}, 0, ""},
      {{"values", "\\New", "-z"}, 0, "a\nb\0-\0"s},
      // An empty list from standard input makes the key, without slots.
      {{"set", "\\Empty", "-", "--as", "strings", "--all"}, 0, "", "", ""},
      {{"values", "\\Empty"}, 0, ""},
  };
  RunSteps(steps);
}

// A dry run prints what values would print after the command and leaves the file as it was,
// also where the command would have created it; its refusals are those of set.
TEST_F(ScriptsTest, DryRunPrintsTheSlotsTheKeyWouldHoldAndWritesNothing) {
  const std::string missing = dir.File("missing.xml");
  const ToolResult created =
      RunTool({missing, "set", "\\A", "1", "--as", "int", "--dry-run"}, "", dir.Path());
  EXPECT_EQ(created.Status, 0) << created.Err;
  EXPECT_EQ(created.Out, "1\n");
  EXPECT_FALSE(std::filesystem::exists(missing));

  ASSERT_EQ(Tool({"set", "\\R", "a", "b", "--all"}).Status, 0);
  const TFileState before = FileStateOf(file);
  const Step steps[] = {
      {{"set", "\\R", "on", "--as", "bool", "--all", "--dry-run"}, 0, "True\n"},
      {{"set", "\\R", "two\nlines", "--append", "--dry-run"}, 0, "a\nb\ntwo\\nlines\n"},
      {{"set", "\\R", "two\nlines", "--slot", "2", "--dry-run", "-z"}, 0, "a\0two\nlines\0"s},
      {{"set", "\\R", "a", "b", "--all", "--dry-run"}, 0, "a\nb\n"},  // as it is: no change
      {{"set", "\\R\\Sub", "s", "--dry-run", "--null"}, 0, "s\0"s},
      {{"set", "\\R", "x", "--dry-run"}, 2, "", "holds 2 value slots"},
      {{"set", "\\R", "x", "--slot", "3", "--dry-run"}, 1, "", "has no value slot 3"},
      {{"set", "\\R", "x", "-z"}, 2, "", "option '-z' applies only with '--dry-run'"},
  };
  RunSteps(steps);
  EXPECT_EQ(FileStateOf(file), before);
}

TEST_F(ScriptsTest, EscapedValuesGoBackAsTheyWerePrinted) {
  const std::string awkward = "back\\slash\ttab\r\nline\x01 end";
  ASSERT_EQ(Tool({"set", "\\V", awkward}).Status, 0);
  const std::string printed = Tool({"values", "\\V"}).Out;
  ASSERT_EQ(printed, "back\\\\slash\\ttab\\r\\nline\\x01 end\n");
  const Step steps[] = {
      {{"set", "\\Copy", printed.substr(0, printed.size() - 1), "--escaped"}, 0, ""},
      {{"values", "\\Copy", "-z"}, 0, awkward + '\0'},
      {{"set", "\\Copy", "\\q", "--escaped"}, 2, "", "begins no escape"},
      {{"set", "\\Copy", "\\x4", "--escaped"}, 2, "", "begins no escape"},
      {{"set", "\\Copy", "ends\\", "--escaped"}, 2, "", "begins no escape"},
      {{"set", "\\Copy", "-", "--escaped"}, 0, "", "", "a\\nb\n"},  // standard input too
      {{"values", "\\Copy", "-z"}, 0, "a\nb\0"s},
  };
  RunSteps(steps);
}

TEST_F(ScriptsTest, AliasesAndBooleanWords) {
  struct Case {
    std::string Text;
    std::string Stored;  // empty: refused
  };
  const Case cases[] = {
      {"yes", "True"}, {"no", "False"},  {"on", "True"},   {"off", "False"},
      {"YES", "True"}, {"Off", "False"}, {"true", "True"}, {"0", "False"},
      {"7", "True"},   {"maybe", ""},    {"", ""},         {"yess", ""},
  };
  for (const Case& c : cases) {
    const ToolResult result = Tool({"set", "\\B", c.Text, "--type", "bool"});
    EXPECT_EQ(result.Status, c.Stored.empty() ? 2 : 0) << c.Text << "\n" << result.Err;
    if (!c.Stored.empty()) {
      EXPECT_EQ(Tool({"get", "\\B", "--raw"}).Out, c.Stored + "\n");
    }
  }
  const Step steps[] = {
      {{"get", "\\Unset", "--type=bool", "--default", "on"}, 0, "on\n"},
      {{"get", "\\Unset", "--as", "bool", "--default", "perhaps"}, 2, "", "not a valid bool"},
      {{"get", "\\B", "--as", "int", "--type", "bool"}, 2, "", "option '--type' given twice"},
      {{"set", "\\L", "x", "--append"}, 0, ""},
      {{"set", "\\L", "y", "--append"}, 0, ""},
      {{"values", "\\L", "--null"}, 0, "x\0y\0"s},
      {{"values", "\\L", "--null", "-z"}, 2, "", "option '-z' given twice"},
      {{"values", "\\L", "--null=1"}, 2, "", "option '--null' takes no value"},
  };
  RunSteps(steps);
}

}  // namespace
}  // namespace arbel::test
