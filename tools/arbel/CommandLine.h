// The tool's command line: `arbel FILE COMMAND [ARGUMENT...] [OPTION...]`, `arbel --help` or
// `arbel --version`.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace arbel::tool {

// Options a command may accept, as bits. A new option gets a bit here, a field in Invocation and
// a row in the option table of CommandLine.cpp.
enum OptionBits : unsigned {
  OptionAs = 1,         // --as TYPE (also --as=TYPE), or --type
  OptionAppend = 2,     // --append
  OptionValues = 4,     // --values
  OptionSubkeys = 8,    // --subkeys
  OptionRaw = 16,       // --raw
  OptionNul = 32,       // -z, or --null
  OptionDefault = 64,   // --default VALUE
  OptionSlot = 128,     // --slot N
  OptionAll = 256,      // --all
  OptionEscaped = 512,  // --escaped
  OptionJson = 1024,    // --json
  OptionDryRun = 2048,  // --dry-run
  OptionForce = 4096,   // --force
};

struct Invocation {
  std::string File;                    // empty for `arbel --help` and `arbel --version`
  std::string Command;                 // empty for `arbel --help` and `arbel --version`
  std::vector<std::string> Arguments;  // the words after the command that are no options
  std::optional<std::string> As;
  std::optional<std::string> Default;
  std::optional<std::string> Slot;
  bool Append = false;
  bool Values = false;
  bool Subkeys = false;
  bool Raw = false;
  bool Nul = false;
  bool All = false;
  bool Escaped = false;
  bool Json = false;
  bool DryRun = false;
  bool Force = false;
  bool Help = false;                    // --help or -h anywhere
  bool Version = false;                 // --version as the only word
  unsigned Given = 0;                   // the OptionBits given
  std::vector<std::string> GivenNames;  // the options' names as they were typed, in order

  // The name the option was given by (an alias stays an alias), or its own name.
  std::string NameGiven(OptionBits option) const;
};

// Splits the words after the program's name. Options may stand anywhere after the command;
// "--" makes every later word an argument, so that a value may begin with "--". A word that
// begins with a single "-" (a negative number, "-" for standard input) is an argument, except
// "-z" and "-h". Raises UsageError for an unknown or repeated option (naming the closest
// option there is), an option without its value, a first word that is an unknown option, and a
// missing FILE or COMMAND.
Invocation ParseCommandLine(std::span<const std::string_view> words);

// The option's own name as it is typed ("--as", "-z"); an alias of it is another name.
std::string_view OptionName(OptionBits option);

// The names of the options in the bits, aliases included.
std::vector<std::string_view> OptionNames(unsigned options);

// Of the candidates, the one a typing slip most likely made into word (at most two letters
// added, dropped, changed or swapped, and fewer than half of the word's), or none.
std::optional<std::string_view> Closest(std::string_view word,
                                        std::span<const std::string_view> candidates);

}  // namespace arbel::tool
