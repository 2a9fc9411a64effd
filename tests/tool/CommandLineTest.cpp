// The tool's command line, parsed in process: where FILE, COMMAND, arguments and options go,
// option values in both spellings, aliases, "--", words that begin with one "-", --help and
// --version, every refusal with its message, and the suggestion of the closest name.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "UsageErrors.h"

namespace arbel::test {
namespace {

using tool::Invocation;
using tool::ParseCommandLine;

Invocation Parse(const std::vector<std::string_view>& words) { return ParseCommandLine(words); }

// The invocation as one line: FILE COMMAND, the arguments in brackets, then what the options
// set, in the order of Invocation's fields.
std::string Summary(const Invocation& inv) {
  std::string line = inv.File + " " + inv.Command + " [";
  for (std::size_t i = 0; i < inv.Arguments.size(); ++i) {
    line += (i > 0 ? "|" : "") + inv.Arguments[i];
  }
  line += "]";
  const std::pair<const char*, const std::optional<std::string>*> texts[] = {
      {"as", &inv.As}, {"default", &inv.Default}, {"slot", &inv.Slot}};
  for (const auto& [name, text] : texts) {
    if (*text) line += std::string(" ") + name + "=" + **text;
  }
  const std::pair<const char*, bool> flags[] = {
      {"append", inv.Append}, {"values", inv.Values},  {"subkeys", inv.Subkeys}, {"raw", inv.Raw},
      {"nul", inv.Nul},       {"all", inv.All},        {"escaped", inv.Escaped}, {"json", inv.Json},
      {"help", inv.Help},     {"version", inv.Version}};
  for (const auto& [name, set] : flags) {
    if (set) line += std::string(" ") + name;
  }
  return line;
}

TEST(CommandLineTest, SplitsFileCommandArgumentsAndOptions) {
  struct Case {
    std::vector<std::string_view> Words;
    std::string_view Parsed;
  };
  const Case cases[] = {
      {{"f.xml", "get", "\\A"}, "f.xml get [\\A]"},
      {{"f.xml", "ls"}, "f.xml ls []"},
      // Options stand anywhere after the command, values after a blank or an "=".
      {{"f", "set", "--as", "int", "\\A", "5", "--append"}, "f set [\\A|5] as=int append"},
      {{"f", "set", "\\A", "--as=int", "5"}, "f set [\\A|5] as=int"},
      {{"f", "get", "\\A", "--default="}, "f get [\\A] default="},
      {{"f", "get", "\\A", "--default", "--raw"}, "f get [\\A] default=--raw"},
      {{"f", "get", "\\A", "--as=a=b"}, "f get [\\A] as=a=b"},
      {{"f", "set", "\\A", "x", "--slot", "2"}, "f set [\\A|x] slot=2"},
      {{"f", "rm", "\\A", "--values"}, "f rm [\\A] values"},
      {{"f", "rm", "\\A", "--subkeys"}, "f rm [\\A] subkeys"},
      {{"f", "set", "\\A", "x", "--all", "--escaped"}, "f set [\\A|x] all escaped"},
      {{"f", "watch", "--json"}, "f watch [] json"},
      {{"f", "values", "\\A", "--raw", "-z"}, "f values [\\A] raw nul"},
      // Aliases set what their option sets.
      {{"f", "get", "\\A", "--type", "bool"}, "f get [\\A] as=bool"},
      {{"f", "ls", "--null"}, "f ls [] nul"},
      // "--" ends the options; a word with a single "-" is an argument, but for -z and -h.
      {{"f", "set", "\\A", "--", "--append", "-z"}, "f set [\\A|--append|-z]"},
      {{"f", "set", "\\A", "-5", "-"}, "f set [\\A|-5|-]"},
      {{"f", "set", "\\A", "--", "--"}, "f set [\\A|--]"},
      // --help: alone, after FILE, or anywhere after the command.
      {{"--help"}, "  [] help"},
      {{"-h", "whatever", "--bad"}, "  [] help"},
      {{"f", "--help"}, "f  [] help"},
      {{"f", "-h", "get"}, "f  [] help"},
      {{"f", "get", "\\A", "-h"}, "f get [\\A] help"},
      {{"f", "get", "--", "-h"}, "f get [-h]"},
      {{"--version"}, "  [] version"},
      // A FILE may be named like an option's value or a command.
      {{"get", "f"}, "get f []"},
      {{"-", "ls"}, "- ls []"},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string_view word : c.Words) words.append(word).append(" ");
    EXPECT_EQ(Summary(Parse(c.Words)), c.Parsed) << words;
  }
}

TEST(CommandLineTest, AnAliasIsNamedAsItWasTyped) {
  const Invocation typed = Parse({"f", "get", "\\A", "--type=int", "--null"});
  EXPECT_EQ(typed.NameGiven(tool::OptionAs), "--type");
  EXPECT_EQ(typed.NameGiven(tool::OptionNul), "--null");
  EXPECT_EQ(typed.NameGiven(tool::OptionRaw), "--raw");  // not given: its own name
  EXPECT_EQ(typed.GivenNames, (std::vector<std::string>{"--type", "--null"}));
  EXPECT_EQ(typed.Given, unsigned{tool::OptionAs | tool::OptionNul});
}

TEST(CommandLineTest, RefusesWhatIsNoCommandLine) {
  struct Case {
    std::vector<std::string_view> Words;
    std::string_view Message;
  };
  const Case cases[] = {
      {{}, "missing FILE and COMMAND"},
      {{"f"}, "missing COMMAND after FILE"},
      {{"--version", "f"}, "too many arguments"},
      {{"f", "get", "\\A", "--apend"}, "unknown option '--apend'; did you mean '--append'?"},
      {{"f", "get", "\\A", "--raww=1"}, "unknown option '--raww=1'; did you mean '--raw'?"},
      {{"f", "get", "\\A", "--nothing-like-it"}, "unknown option '--nothing-like-it'"},
      {{"f", "get", "\\A", "--hlep"}, "unknown option '--hlep'; did you mean '--help'?"},
      {{"f", "get", "\\A", "--as"}, "option '--as' needs a value"},
      {{"f", "get", "\\A", "--slot"}, "option '--slot' needs a value"},
      {{"f", "get", "\\A", "--raw=yes"}, "option '--raw' takes no value"},
      {{"f", "get", "\\A", "--raw", "--raw"}, "option '--raw' given twice"},
      {{"f", "get", "\\A", "--as", "int", "--type", "bool"}, "option '--type' given twice"},
      {{"f", "ls", "-z", "--null"}, "option '--null' given twice"},
      // A first word that begins with "-" is a mistyped option, not a FILE.
      {{"--verison"},
       "unknown option '--verison'; did you mean '--version'? (a FILE whose name begins with '-' "
       "is written ./NAME)"},
      {{"-x", "get"}, "unknown option '-x' (a FILE whose name begins with '-' is written ./NAME)"},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string_view word : c.Words) words.append(word).append(" ");
    EXPECT_EQ(UsageErrorOf([&] { Parse(c.Words); }), c.Message) << words;
  }
}

TEST(CommandLineTest, ClosestAllowsTwoSlipsAndFewerThanHalfTheWord) {
  const std::vector<std::string_view> names = {"get", "set", "values", "export", "import"};
  struct Case {
    std::string_view Word;
    std::optional<std::string_view> Closest;
  };
  const Case cases[] = {
      {"vlaues", "values"},                            // two neighbours swapped: one slip
      {"valuse", "values"},                            //
      {"exprot", "export"},                            //
      {"imprt", "import"},                             // one dropped
      {"importt", "import"},                           // one added
      {"vales", "values"},                             //
      {"vxlxes", "values"},                            // two changed
      {"vxxxes", std::nullopt}, {"gt", std::nullopt},  // one slip in two letters is half the word
      {"gte", "get"},                                  //
      {"aet", "get"},  // of two names at the same distance, the first
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool::Closest(c.Word, names), c.Closest) << c.Word;
  }
}

}  // namespace
}  // namespace arbel::test
