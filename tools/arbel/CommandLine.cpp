// Parsing of the tool's command line into an Invocation.
#include "CommandLine.h"

#include <algorithm>

#include "Errors.h"
#include "Messages.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

namespace {

// Only the exact spellings count as a request for help. "-h" needs this test of its own, because
// IsOption accepts "-z" but no other word with a single dash.
bool IsHelp(std::string_view word) { return word == "--help" || word == "-h"; }

// One way to write an option. A flag sets its bool field; an option with a value sets its text.
// The first row of a bit gives the option's own name, later rows of the same bit are aliases.
struct OptionRow {
  std::string_view Name;
  OptionBits Bit;
  // Exactly one of Flag and Text is non-null in a row. TakeOption tests Flag and otherwise writes
  // through Text without a further test, so a row with neither would make it use a null member
  // pointer.
  bool Invocation::*Flag;
  std::optional<std::string> Invocation::*Text;
};

constexpr OptionRow Table[] = {
    {"--as", OptionAs, nullptr, &Invocation::As},
    {"--type", OptionAs, nullptr, &Invocation::As},
    {"--default", OptionDefault, nullptr, &Invocation::Default},
    {"--slot", OptionSlot, nullptr, &Invocation::Slot},
    {"--append", OptionAppend, &Invocation::Append, nullptr},
    {"--all", OptionAll, &Invocation::All, nullptr},
    {"--values", OptionValues, &Invocation::Values, nullptr},
    {"--subkeys", OptionSubkeys, &Invocation::Subkeys, nullptr},
    {"--raw", OptionRaw, &Invocation::Raw, nullptr},
    {"--escaped", OptionEscaped, &Invocation::Escaped, nullptr},
    {"--json", OptionJson, &Invocation::Json, nullptr},
    {"--dry-run", OptionDryRun, &Invocation::DryRun, nullptr},
    {"--force", OptionForce, &Invocation::Force, nullptr},
    {"-z", OptionNul, &Invocation::Nul, nullptr},
    {"--null", OptionNul, &Invocation::Nul, nullptr},
};

constexpr std::string_view ToolOptions[] = {"--help", "--version"};

// "--" itself also passes this test, so ParseCommandLine has to single it out before it hands a
// word to TakeOption. "-5" and "-" do not pass and become arguments.
bool IsOption(std::string_view word) { return word.starts_with("--") || word == "-z"; }

// Expects the bare name without "=VALUE" and compares it exactly; returns null when no row has it.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : Table) {
    if (row.Name == name) return &row;
  }
  return nullptr;
}

[[noreturn]] void UnknownOption(std::string_view word, std::span<const std::string_view> known) {
  std::string message = Format(messages::UnknownOption, {word});
  // Only the part before "=" is compared, so that a long value does not push the distance up:
  // "--slto=2" is compared as "--slto". Without "=", find gives npos and substr keeps the whole
  // word.
  if (const auto closest = Closest(word.substr(0, word.find('=')), known)) {
    message += Format(messages::DidYouMean, {*closest});
  }
  throw UsageError(message);
}

// Aliases share a bit, so "--as" followed by "--type" counts as a repetition and is refused under
// the second name. The name is kept as typed for NameGiven.
void Mark(Invocation& inv, OptionBits bit, std::string_view name) {
  if (inv.Given & bit) throw UsageError(Format(messages::OptionRepeated, {name}));
  inv.Given |= bit;
  inv.GivenNames.emplace_back(name);
}

// Takes the option at words[i]; returns the index of the last word it used.
std::size_t TakeOption(Invocation& inv, std::span<const std::string_view> words, std::size_t i) {
  const std::string_view word = words[i];
  const std::size_t equals = word.find('=');
  const std::string_view name = word.substr(0, equals);
  const OptionRow* row = FindOption(name);
  if (!row) {
    // "--help" has no row in the table, so it is added by hand to be offered as a suggestion.
    std::vector<std::string_view> known = OptionNames(~0u);
    known.emplace_back("--help");
    UnknownOption(word, known);
  }
  if (row->Flag) {
    if (equals != std::string_view::npos) {
      throw UsageError(Format(messages::OptionTakesNoValue, {name}));
    }
    Mark(inv, row->Bit, name);
    inv.*row->Flag = true;
    return i;
  }
  Mark(inv, row->Bit, name);
  if (equals != std::string_view::npos) {
    // "--default=" stores an empty text, which still differs from an option that was not given
    // (nullopt). Only the first "=" splits the word, so later ones belong to the value.
    inv.*row->Text = std::string(word.substr(equals + 1));
    return i;
  }
  // The next word is taken as the value whatever it looks like: after "--default", even "--raw" or
  // "--" is the value and is not read as an option.
  if (i + 1 >= words.size()) throw UsageError(Format(messages::OptionNeedsValue, {name}));
  inv.*row->Text = std::string(words[i + 1]);
  return i + 1;
}

// The first word alone: --help, --version, or FILE. A word that begins with "-" is taken for a
// mistyped option, not for a FILE (which is written ./-name then).
bool TakeToolOption(Invocation& inv, std::span<const std::string_view> words) {
  if (words.empty()) throw UsageError(std::string(messages::MissingFile));
  const std::string_view first = words[0];
  if (IsHelp(first)) {
    inv.Help = true;
    return true;
  }
  if (first == "--version") {
    if (words.size() > 1) throw UsageError(std::string(messages::TooManyArguments));
    inv.Version = true;
    return true;
  }
  // A lone "-" passes the size test and is accepted as FILE.
  if (first.size() > 1 && first.starts_with('-')) {
    std::string message = Format(messages::UnknownOption, {first});
    if (const auto closest = Closest(first, ToolOptions)) {
      message += Format(messages::DidYouMean, {*closest});
    }
    throw UsageError(message + std::string(messages::FileBeginsWithDash));
  }
  return false;
}

// Optimal string alignment distance: insertions, deletions, substitutions and swaps of two
// neighbours, one each.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b; row 0 and
  // column 0 are the distances to an empty text.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap of neighbours costs 1 where two substitutions would cost 2: "--slto" is at distance
      // 1 from "--slot". The tests on i and j also keep the unsigned indexes i - 2 and j - 2 from
      // wrapping.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

// Mark lets each bit in once, so at most one typed name can match. For an option that was not
// given, the result is the name of its first row.
std::string Invocation::NameGiven(OptionBits option) const {
  for (const std::string& name : GivenNames) {
    const OptionRow* row = FindOption(name);
    if (row && row->Bit == option) return name;
  }
  return std::string(OptionName(option));
}

Invocation ParseCommandLine(std::span<const std::string_view> words) {
  Invocation inv;
  if (TakeToolOption(inv, words)) return inv;
  inv.File = std::string(words[0]);
  // "FILE --help" returns with File set and Command empty, so a caller has to look at Help before
  // it uses Command.
  if (words.size() < 2 || IsHelp(words[1])) {
    if (words.size() >= 2) {
      inv.Help = true;
      return inv;
    }
    throw UsageError(std::string(messages::MissingCommand));
  }
  inv.Command = std::string(words[1]);
  bool optionsEnded = false;
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string_view word = words[i];
    // Once "--" has been seen, each later word lands here, including "--help" and a second "--".
    if (optionsEnded || (!IsOption(word) && !IsHelp(word))) {
      inv.Arguments.emplace_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (IsHelp(word)) {
      // Parsing goes on after a help word, so a wrong option later in the line still raises
      // UsageError.
      inv.Help = true;
    } else {
      // TakeOption returns the index of the last word it used, and the loop steps past it. In "f
      // set P --slot 2 v", i is 3, the call returns 4, and the loop goes on with "v" at 5.
      i = TakeOption(inv, words, i);
    }
  }
  return inv;
}

std::string_view OptionName(OptionBits option) {
  for (const OptionRow& row : Table) {
    if (row.Bit == option) return row.Name;
  }
  return {};
}

// The views point at the literals in the table, so they stay valid after the call; ~0u selects
// every row.
std::vector<std::string_view> OptionNames(unsigned options) {
  std::vector<std::string_view> names;
  for (const OptionRow& row : Table) {
    if (row.Bit & options) names.push_back(row.Name);
  }
  return names;
}

std::optional<std::string_view> Closest(std::string_view word,
                                        std::span<const std::string_view> candidates) {
  std::optional<std::string_view> best;
  std::size_t bestDistance = 3;
  for (const std::string_view candidate : candidates) {
    const std::size_t distance = EditDistance(word, candidate);
    // Starting bestDistance at 3 admits distances up to 2, and the strict comparison keeps the
    // earlier candidate on a tie. The length test drops guesses for short words: "gte" is 1 away
    // from "get" and passes (2 < 3), while a two-letter word at distance 1 fails (2 < 2).
    if (distance < bestDistance && 2 * distance < word.size()) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace arbel::tool
