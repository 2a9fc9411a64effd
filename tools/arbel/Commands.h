// The tool's commands: one function each, listed in one table with what the help prints and
// what the command line may give them.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "CommandLine.h"
#include "Session.h"

namespace arbel::tool {

struct CommandContext {
  Session& Settings;
  const Invocation& Call;
  std::string Path;  // the first argument read as a path (PathText.h); the root without one
  std::istream& In;
  std::ostream& Out;
  std::ostream& Err;
};

struct Command {
  std::string_view Name;
  std::string_view Synopsis;  // the arguments and options after the command's name
  std::string_view Summary;   // one line for the tool's help
  std::string_view Details;   // the command's own help, after its synopsis
  Access Mode;                // whether the command may change the file
  unsigned Options;           // the OptionBits it accepts
  std::size_t MinArguments;   // the first argument, when there is one, is a PATH
  std::size_t MaxArguments;
  // Runs the command; returns the exit status. Raises UsageError for a mistake it finds before it
  // opens the file, and lets the library's exceptions through (CommandRuns.h).
  int (*Run)(CommandContext& context);
};

std::span<const Command> Commands();
// The command of that name, or none.
const Command* LookUpCommand(std::string_view name);
// The invocation's command; UsageError when there is none of that name, naming the closest one
// or, when FILE is a command's name, saying that FILE comes first.
const Command& FindCommand(const Invocation& call);
// UsageError when the invocation gives the command an option it does not take or a number of
// arguments outside its range.
void CheckInvocation(const Command& command, const Invocation& call);
// The invocation's first argument read as a path, or the root without one; UsageError when it
// is no path (PathText.h).
std::string PathOf(const Invocation& call);

}  // namespace arbel::tool
