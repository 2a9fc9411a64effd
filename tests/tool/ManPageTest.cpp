// The manual page arbel(1) against the tool's own help: the same commands with the same
// synopses, an entry for every option the synopses name, the same types with the same
// descriptions, the same exit statuses, and the project's version. So the page cannot fall
// behind a change of the tool. When groff is there, the page also renders without a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRunner.h"
#include "support/TempDir.h"

namespace arbel::test {
namespace {

// One .TP entry of a section: its tag line and the lines of its paragraph, as plain text.
struct Entry {
  std::string Tag;
  std::string Body;
};

// The page's text with the roff escapes it uses turned into what they print.
std::string Plain(std::string line) {
  static const std::pair<std::string, std::string> Escapes[] = {
      {"\\fB", ""}, {"\\fI", ""}, {"\\fR", ""}, {"\\fP", ""}, {"\\-", "-"}, {"\\e", "\\"}};
  for (const auto& [escape, text] : Escapes) {
    for (std::size_t at = line.find(escape); at != std::string::npos;
         at = line.find(escape, at + text.size())) {
      line.replace(at, escape.size(), text);
    }
  }
  if (line.starts_with(".B ")) line = line.substr(3);
  return line;
}

// The sections of the page by name: the plain lines of each, and its .TP entries.
struct ManPage {
  std::map<std::string, std::vector<std::string>> Lines;
  std::map<std::string, std::vector<Entry>> Entries;
  std::string Title;  // the .TH line
};

ManPage ReadManPage(const std::string& path) {
  ManPage page;
  std::istringstream in(ReadFile(path));
  std::string section;
  std::string line;
  bool tagNext = false;
  while (std::getline(in, line)) {
    if (line.starts_with(".\\\"")) continue;
    if (line.starts_with(".TH ")) page.Title = line;
    if (line.starts_with(".SH ")) {
      section = line.substr(4);
      continue;
    }
    if (line.starts_with(".TP")) {
      tagNext = true;
      continue;
    }
    if (line.starts_with(".PP") || line == ".nf" || line == ".fi") {
      tagNext = false;
      if (line.starts_with(".PP")) page.Entries[section].push_back({});  // ends the entry
      continue;
    }
    const std::string text = Plain(line);
    page.Lines[section].push_back(text);
    std::vector<Entry>& entries = page.Entries[section];
    if (tagNext) {
      entries.push_back({text, {}});
      tagNext = false;
    } else if (!entries.empty()) {
      entries.back().Body += (entries.back().Body.empty() ? "" : " ") + text;
    }
  }
  return page;
}

// The lines of one part of the tool's help: after the line that names it, up to a blank line.
std::vector<std::string> HelpPart(const std::string& help, const std::string& heading) {
  std::vector<std::string> lines;
  std::istringstream in(help);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line == heading) {
      inside = true;
    } else if (inside && line.empty()) {
      break;
    } else if (inside) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::string Squeezed(const std::string& text) {
  return std::regex_replace(text, std::regex(" +"), " ");
}

class ManPageTest : public testing::Test {
 protected:
  std::string Help(const std::vector<std::string>& words) {
    const ToolResult result = RunTool(words, "", dir.Path());
    EXPECT_EQ(result.Status, 0) << CommandLine(words);
    return result.Out;
  }

  TempDir dir;
  ManPage page = ReadManPage(ARBEL_MAN_PAGE);
  std::string help = Help({"--help"});
};

TEST_F(ManPageTest, NamesTheCommandsWithTheSynopsesOfTheirHelp) {
  std::set<std::string> synopses;  // "get PATH [--as TYPE | --raw] [--default VALUE]"
  for (const std::string& line : HelpPart(help, "Commands:")) {
    if (!line.starts_with("  ") || line[2] == ' ') continue;  // a summary on a line of its own
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    const std::string usage = Help({"settings.xml", name, "--help"});
    const std::string prefix = "Usage: arbel FILE ";
    ASSERT_EQ(usage.rfind(prefix, 0), 0u) << usage;
    synopses.insert(usage.substr(prefix.size(), usage.find('\n') - prefix.size()));
  }
  ASSERT_FALSE(synopses.empty());

  std::set<std::string> inSynopsis;
  for (const std::string& line : page.Lines["SYNOPSIS"]) {
    if (line.starts_with("arbel FILE ") && !line.starts_with("arbel FILE COMMAND")) {
      inSynopsis.insert(line.substr(11));
    }
  }
  std::set<std::string> described;
  for (const Entry& entry : page.Entries["COMMANDS"]) described.insert(entry.Tag);
  EXPECT_EQ(inSynopsis, synopses);
  EXPECT_EQ(described, synopses);
}

TEST_F(ManPageTest, DescribesEveryOptionOfTheSynopses) {
  std::set<std::string> named;
  const std::regex option("(^|[ [|])(--?[a-z]+(-[a-z]+)*)");
  for (const std::string& line : page.Lines["SYNOPSIS"]) {
    for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it) {
      named.insert((*it)[2]);
    }
  }
  std::set<std::string> described;
  for (const Entry& entry : page.Entries["OPTIONS"]) {
    for (std::sregex_iterator it(entry.Tag.begin(), entry.Tag.end(), option), end; it != end;
         ++it) {
      described.insert((*it)[2]);
    }
  }
  for (const std::string& name : named) EXPECT_TRUE(described.contains(name)) << name;
  EXPECT_TRUE(described.contains("-h"));
  EXPECT_TRUE(std::ranges::any_of(page.Entries["OPTIONS"],
                                  [](const Entry& entry) { return entry.Tag == "--"; }));
}

TEST_F(ManPageTest, ListsTheTypesAndExitStatusesOfTheHelp) {
  std::map<std::string, std::string> types;
  for (const std::string& line : HelpPart(help, "Types (--as TYPE):")) {
    const std::size_t end = line.find(' ', 2);
    types[line.substr(2, end - 2)] = line.substr(line.find_first_not_of(' ', end));
  }
  std::map<std::string, std::string> described;
  for (const Entry& entry : page.Entries["TYPES"]) {
    if (!entry.Tag.empty()) described[entry.Tag] = entry.Body;
  }
  EXPECT_EQ(described, types);

  std::map<std::string, std::string> statuses;
  std::string last;
  for (const std::string& line : HelpPart(help, "Exit status:")) {
    if (line[2] != ' ') {
      last = line.substr(2, 1);
      statuses[last] = line.substr(5);
    } else {
      statuses[last] += " " + line.substr(line.find_first_not_of(' '));
    }
  }
  std::map<std::string, std::string> inPage;
  for (const Entry& entry : page.Entries["EXIT STATUS"]) inPage[entry.Tag] = entry.Body;
  EXPECT_EQ(inPage, statuses);
  EXPECT_EQ(Squeezed(inPage["2"]), inPage["2"]);
}

TEST_F(ManPageTest, CarriesTheVersionAndRendersWithoutWarnings) {
  EXPECT_NE(page.Title.find("\"ArbelDoc " ARBEL_VERSION "\""), std::string::npos) << page.Title;
  const ToolResult version = RunTool({"--version"}, "", dir.Path());
  EXPECT_EQ(version.Out, "arbel " ARBEL_VERSION "\n");
  if (system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is not installed";
  const std::string err = dir.File("groff.err");
  const std::string command =
      "groff -man -Tutf8 -ww -z '" + std::string(ARBEL_MAN_PAGE) + "' 2>'" + err + "'";
  EXPECT_EQ(system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(err), "");
}

}  // namespace
}  // namespace arbel::test
