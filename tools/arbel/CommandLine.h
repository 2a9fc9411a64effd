// The tool's command line: `arbel FILE COMMAND [ARGUMENT...] [OPTION...]`, `arbel --help` or
// `arbel --version`.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace arbel::tool {

// Options a command may accept, as bits.
enum OptionBits : unsigned {
  OptionAs = 1,        // --as TYPE (also --as=TYPE)
  OptionAppend = 2,    // --append
  OptionValues = 4,    // --values
  OptionSubkeys = 8,   // --subkeys
  OptionRaw = 16,      // --raw
  OptionNul = 32,      // -z
  OptionDefault = 64,  // --default VALUE
  OptionSlot = 128,    // --slot N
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
  bool Help = false;     // --help or -h anywhere
  bool Version = false;  // --version as the only word
  unsigned Given = 0;    // the OptionBits given
};

// Splits the words after the program's name. Options may stand anywhere after the command;
// "--" makes every later word an argument, so that a value may begin with "--". A word that
// begins with a single "-" (a negative number, "-" for standard input) is an argument, except
// "-z" and "-h". Raises UsageError for an unknown or repeated option, an option without its
// value, and a missing FILE or COMMAND.
Invocation ParseCommandLine(std::span<const std::string_view> words);

// The option's name as it is typed ("--as", "-z").
std::string_view OptionName(OptionBits option);

}  // namespace arbel::tool
