// Parsing of the tool's command line into an Invocation.
#include "CommandLine.h"

#include "Errors.h"
#include "Messages.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

namespace {

bool IsHelp(std::string_view word) { return word == "--help" || word == "-h"; }

struct FlagOption {
  std::string_view Name;
  OptionBits Bit;
  // Pointer to the Invocation member the option sets, so that one loop in TakeOption serves every
  // row and a new flag needs no branch of its own.
  bool Invocation::*Field;
};

struct ValuedOption {
  std::string_view Name;
  OptionBits Bit;
  std::optional<std::string> Invocation::*Field;
};

constexpr FlagOption Flags[] = {
    {"--append", OptionAppend, &Invocation::Append},
    {"--values", OptionValues, &Invocation::Values},
    {"--subkeys", OptionSubkeys, &Invocation::Subkeys},
    {"--raw", OptionRaw, &Invocation::Raw},
    {"-z", OptionNul, &Invocation::Nul},
};

constexpr ValuedOption Valued[] = {
    {"--as", OptionAs, &Invocation::As},
    {"--default", OptionDefault, &Invocation::Default},
    {"--slot", OptionSlot, &Invocation::Slot},
};

bool IsOption(std::string_view word) { return word.starts_with("--") || word == "-z"; }

// Called before the field is written, so a repeat such as --as=a --as b throws while the first
// value still stands.
void Mark(Invocation& inv, OptionBits bit, std::string_view name) {
  if (inv.Given & bit) throw UsageError(Format(messages::OptionRepeated, {name}));
  inv.Given |= bit;
}

// Takes the option at words[i]; returns the index of the last word it used.
std::size_t TakeOption(Invocation& inv, std::span<const std::string_view> words, std::size_t i) {
  const std::string_view word = words[i];
  // Without '=' find gives npos, and substr then takes the whole word as the name. The first '='
  // splits, so --default=a=b has the name --default and the value a=b.
  const std::size_t equals = word.find('=');
  const std::string_view name = word.substr(0, equals);
  for (const ValuedOption& option : Valued) {
    if (name != option.Name) continue;
    Mark(inv, option.Bit, name);
    if (equals != std::string_view::npos) {
      inv.*option.Field = std::string(word.substr(equals + 1));
      return i;
    }
    // The next word is taken as the value whatever it looks like: --default --raw stores "--raw".
    // Returning i + 1 lets the caller's ++i step over it.
    if (i + 1 >= words.size()) throw UsageError(Format(messages::OptionNeedsValue, {name}));
    inv.*option.Field = std::string(words[i + 1]);
    return i + 1;
  }
  for (const FlagOption& flag : Flags) {
    if (name != flag.Name) continue;
    if (equals != std::string_view::npos) {
      throw UsageError(Format(messages::OptionTakesNoValue, {name}));
    }
    Mark(inv, flag.Bit, name);
    inv.*flag.Field = true;
    return i;
  }
  throw UsageError(Format(messages::UnknownOption, {word}));
}

}  // namespace

Invocation ParseCommandLine(std::span<const std::string_view> words) {
  Invocation inv;
  if (!words.empty() && IsHelp(words[0])) {
    inv.Help = true;
    return inv;
  }
  if (!words.empty() && words[0] == "--version") {
    if (words.size() > 1) throw UsageError(std::string(messages::TooManyArguments));
    inv.Version = true;
    return inv;
  }
  if (words.empty()) throw UsageError(std::string(messages::MissingFile));
  inv.File = std::string(words[0]);
  // The size test comes first, since words[1] exists only when there are two words or more.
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
    // After "--" even -h, -z and a second "--" are arguments.
    if (optionsEnded || (!IsOption(word) && !IsHelp(word))) {
      inv.Arguments.emplace_back(word);
    } else if (word == "--") {
      // The bare "--" also passes IsOption and is in neither table, so TakeOption would throw for
      // it if this branch came later.
      optionsEnded = true;
    } else if (IsHelp(word)) {
      // Parsing goes on, so an unknown or repeated option after --help still raises UsageError.
      inv.Help = true;
    } else {
      i = TakeOption(inv, words, i);
    }
  }
  return inv;
}

std::string_view OptionName(OptionBits option) {
  for (const ValuedOption& valued : Valued) {
    if (valued.Bit == option) return valued.Name;
  }
  for (const FlagOption& flag : Flags) {
    if (flag.Bit == option) return flag.Name;
  }
  return {};
}

}  // namespace arbel::tool
