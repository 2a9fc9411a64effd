// The tool's command line: `arbel FILE COMMAND [ARGUMENT...] [OPTION...]` or `arbel --help`.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace arbel::tool {

// Options a command may accept, as bits.
enum OptionBits : unsigned {
  OptionAs = 1,       // --as TYPE (also --as=TYPE)
  OptionAppend = 2,   // --append
  OptionValues = 4,   // --values
  OptionSubkeys = 8,  // --subkeys
};

struct Invocation {
  std::string File;                    // empty for `arbel --help`
  std::string Command;                 // empty for `arbel --help`
  std::vector<std::string> Arguments;  // the words after the command that are no options
  std::optional<std::string> As;
  bool Append = false;
  bool Values = false;
  bool Subkeys = false;
  bool Help = false;   // --help or -h anywhere
  unsigned Given = 0;  // the OptionBits given
};

// Splits the words after the program's name. Options may stand anywhere after the command;
// "--" makes every later word an argument, so that a value may begin with "--". A word that
// begins with a single "-" (a negative number) is an argument. Raises UsageError for an unknown
// or repeated option, --as without its type, and a missing FILE or COMMAND.
Invocation ParseCommandLine(std::span<const std::string_view> words);

}  // namespace arbel::tool
