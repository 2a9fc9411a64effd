// The command table and the checks every invocation passes before its command runs. Each
// command checks what it can before it opens the file (types, values, standard input), so that
// a usage error never touches the file.
#include "Commands.h"

#include <limits>
#include <string>

#include "Check.h"
#include "CommandRuns.h"
#include "Errors.h"
#include "Messages.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

namespace {

constexpr std::size_t Unlimited = std::numeric_limits<std::size_t>::max();

// The rows are in the order the help lists them; a new command adds its row here.
constexpr Command Table[] = {
    {"get", "PATH [--as TYPE | --raw] [--default VALUE]", "print the value of a key",
     "Prints the value of the key at PATH, the text of its first value slot: a string as it\n"
     "was stored (a&b), or with --as TYPE the value read as that type (--as strings: every\n"
     "slot, one line each, escaped as by values). --raw prints the text as held, in which\n"
     "string values are escaped once (a&b is held as a&amp;b).\n"
     "--default VALUE prints VALUE, with exit status 0, when the key or its value is missing.\n"
     "Exit status 1, with nothing printed, when the key has no value and no --default is\n"
     "given, or when its text is not a value of TYPE.",
     Access::Read, OptionAs | OptionRaw | OptionDefault, 1, 1, RunGet},
    {"set", "PATH VALUE... [--as TYPE] [--append]", "store a value",
     "Stores VALUE at PATH, creating the missing keys. Without --as it is stored as a string;\n"
     "with --as TYPE it must be a value of TYPE (--as strings takes one or more VALUEs, one\n"
     "slot each, replacing all the key's slots). The value replaces the key's first slot, or\n"
     "is added after its last slot with --append. A VALUE of - reads the value from standard\n"
     "input, without one line feed at its end (--as strings: one slot per line). A VALUE that\n"
     "begins with --, or is -h or -z, goes after --.",
     Access::Write, OptionAs | OptionAppend, 2, Unlimited, RunSet},
    {"ls", "[PATH]", "list the sub-keys of a key",
     "Prints the names of the sub-keys of the key at PATH (the root without PATH), one per\n"
     "line, in their order. Exit status 1 when there is no such key.",
     Access::Read, 0, 0, 1, RunList},
    {"values", "PATH [--as TYPE | --raw] [-z]", "print all value slots of a key",
     "Prints all value slots of the key at PATH, one per line: strings as stored, or read as\n"
     "TYPE, or with --raw the texts as held. A backslash is shown as \\\\, line breaks and tabs\n"
     "as \\r, \\n, \\t, other control characters as \\xNN; with -z each value is printed as it\n"
     "is and ended by a NUL byte instead. Exit status 1, with nothing printed, when there is\n"
     "no such key or a slot is no value of TYPE (a key without slots prints nothing).",
     Access::Read, OptionAs | OptionRaw | OptionNul, 1, 1, RunValues},
    {"tree", "[PATH] [--raw]", "print a key and the keys below it",
     "Prints the key at PATH (the root without PATH) and every key below it, indented by two\n"
     "spaces per level, one line 'NAME = VALUE' per value slot (strings as stored, with --raw\n"
     "as held; escaped as by values) or 'NAME' for a key without slots. The first line is the\n"
     "key's full path.",
     Access::Read, OptionRaw, 0, 1, RunTree},
    {"dump", "[PATH] [--raw] [-z]", "print every value below a key as PATH=VALUE",
     "Prints one record 'PATH=VALUE' for every value slot of the key at PATH (the root without\n"
     "PATH) and of every key below it, in tree order, for scripts: PATH is the full path of\n"
     "the slot's key, VALUE the string as stored (with --raw as held). Records are lines,\n"
     "escaped as by values; with -z they are printed as they are and ended by a NUL byte.",
     Access::Read, OptionRaw | OptionNul, 0, 1, RunDump},
    {"rm", "PATH [--values | --subkeys | --slot N]", "delete a key, its values or its sub-keys",
     "Deletes the key at PATH with everything below it (the root: all its sub-keys); with\n"
     "--values only its value slots, with --subkeys only its sub-keys, with --slot N only its\n"
     "N-th value slot (1 for the first). Exit status 1, with the file unchanged, when there\n"
     "is no such key or slot.",
     Access::Write, OptionValues | OptionSubkeys | OptionSlot, 1, 1, RunRemove},
    {"export", "[PATH]", "print a key and the keys below it as JSON",
     "Prints the key at PATH (the root without PATH) as a JSON object: its sub-keys are its\n"
     "members, its value slots an array of strings under the member \".\" (a name no key can\n"
     "have). Strings are the values as stored.",
     Access::Read, 0, 0, 1, RunExport},
    {"import", "[PATH]", "store JSON from standard input",
     "Reads a JSON object in the form export writes from standard input and stores it at PATH\n"
     "(the root without PATH): keys are created when missing, and each \".\" array replaces\n"
     "the value slots of its key; everything else stays. Exit status 2, with the file\n"
     "unchanged, when the input is not such JSON or names one key twice (names that differ\n"
     "only in case name the same key).",
     Access::Write, 0, 0, 1, RunImport},
    {"check", "", "compare the file as read here and as XML",
     "Reads the file as the storage reads it and with an XML parser, and prints one line per\n"
     "place where the two give other keys or values, with its line number and what to write\n"
     "instead (see 'Editing a settings file by hand' in docs/file-format.md). Exit status 0, with\n"
     "nothing printed, when they agree; 1 when they differ; 3 when the file cannot be read.",
     Access::Read, 0, 0, 0, RunCheck},
};

// The library ends a path at an empty segment; the tool refuses it rather than act on the
// shorter path. One backslash at the end (\Window\, as shell completion leaves it) is no
// segment and is accepted.
void CheckPath(std::string_view path) {
  if (path.find("\\\\") != std::string_view::npos) {
    throw UsageError(Format(messages::EmptySegment, {path}));
  }
}

}  // namespace

std::span<const Command> Commands() { return Table; }

const Command* LookUpCommand(std::string_view name) {
  for (const Command& command : Table) {
    if (command.Name == name) return &command;
  }
  return nullptr;
}

const Command& FindCommand(std::string_view name) {
  const Command* command = LookUpCommand(name);
  if (!command) throw UsageError(Format(messages::UnknownCommand, {name}));
  return *command;
}

void CheckInvocation(const Command& command, const Invocation& call) {
  const unsigned refused = call.Given & ~command.Options;
  for (unsigned bit = 1; refused >= bit && bit != 0; bit <<= 1) {
    if (refused & bit) {
      throw UsageError(Format(messages::UnknownOption, {OptionName(OptionBits(bit))}));
    }
  }
  if (call.Arguments.size() < command.MinArguments) {
    throw UsageError(std::string(messages::TooFewArguments));
  }
  if (call.Arguments.size() > command.MaxArguments) {
    throw UsageError(std::string(messages::TooManyArguments));
  }
  if (!call.Arguments.empty()) CheckPath(call.Arguments.front());
}

}  // namespace arbel::tool
