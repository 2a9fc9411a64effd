// The command table and the checks every invocation passes before its command runs. Each
// command checks what it can before it opens the file (types, values, standard input), so that
// a usage error never touches the file.
#include "Commands.h"

#include <limits>
#include <string>
#include <vector>

#include "Check.h"
#include "CommandRuns.h"
#include "Errors.h"
#include "Messages.h"
#include "PathText.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

namespace {

// Stands as MaxArguments for a command that takes any number of values. No size_t exceeds it, so
// the upper check in CheckInvocation can never refuse such a command.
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
    {"set",
     "PATH VALUE... [--as TYPE] [--append | --slot N | --all] [--escaped] [--dry-run [-z]] "
     "[--force]",
     "store a value",
     "Stores VALUE at PATH, creating the missing keys. Without --as it is stored as a string;\n"
     "with --as TYPE it must be a value of TYPE (--as strings takes one or more VALUEs, one\n"
     "slot each, replacing all the key's slots). The value replaces the key's only slot, or\n"
     "is added after its last slot with --append. On a key of several slots, --slot N\n"
     "replaces its N-th slot (1 for the first) and --all replaces them all with the one\n"
     "value; without either, set changes nothing and exits 2. Several VALUEs of any type are\n"
     "taken with --all, which makes them the key's slots, one each, and with --append, which\n"
     "adds them after its last slot. A VALUE of - reads the value from standard input,\n"
     "without one line feed at its end (--as strings: one slot per line). --escaped takes\n"
     "each VALUE in the escaping of values and dump (\\\\, \\n, \\r, \\t, \\xNN). A VALUE\n"
     "that begins with --, or is -h or -z, goes after --. --dry-run writes nothing and prints\n"
     "the slots the key would hold after the command, as values prints them (with -z each\n"
     "as it is, ended by a NUL byte). A file that is not XML (see check) is written only with\n"
     "--force, else exit status 3.",
     Access::Write,
     OptionAs | OptionAppend | OptionSlot | OptionAll | OptionEscaped | OptionDryRun | OptionNul |
         OptionForce,
     2, Unlimited, RunSet},
    {"ls", "[PATH] [-z]", "list the sub-keys of a key",
     "Prints the names of the sub-keys of the key at PATH (the root without PATH), one per\n"
     "line, in their order, each escaped as a path segment (a line feed as \\\\n, an = as\n"
     "\\\\x3D; see arbel --help), so that PATH\\NAME names the sub-key; with -z each name is\n"
     "printed as it is and ended by a NUL byte. Exit status 1 when there is no such key.",
     Access::Read, OptionNul, 0, 1, RunList},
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
     "key's full path. Names and paths are escaped as by ls.",
     Access::Read, OptionRaw, 0, 1, RunTree},
    {"dump", "[PATH] [--raw] [-z]", "print every value below a key as PATH=VALUE",
     "Prints one record 'PATH=VALUE' for every value slot of the key at PATH (the root without\n"
     "PATH) and of every key below it, in tree order, for scripts: PATH is the full path of\n"
     "the slot's key, escaped as by ls (so the first = ends it), VALUE the string as stored\n"
     "(with --raw as held), escaped as by values. With -z each record is PATH, a NUL byte,\n"
     "VALUE and a NUL byte, both printed as they are.",
     Access::Read, OptionRaw | OptionNul, 0, 1, RunDump},
    {"rm", "PATH [--values | --subkeys | --slot N] [--force]",
     "delete a key, its values or its sub-keys",
     "Deletes the key at PATH with everything below it (the root: all its sub-keys); with\n"
     "--values only its value slots, with --subkeys only its sub-keys, with --slot N only its\n"
     "N-th value slot (1 for the first). Exit status 1, with the file unchanged, when there\n"
     "is no such key or slot. A file that is not XML (see check) is written only with\n"
     "--force, else exit status 3.",
     Access::Write, OptionValues | OptionSubkeys | OptionSlot | OptionForce, 1, 1, RunRemove},
    {"export", "[PATH]", "print a key and the keys below it as JSON",
     "Prints the key at PATH (the root without PATH) as a JSON object: its sub-keys are its\n"
     "members, its value slots an array of strings under the member \".\" (a name no key can\n"
     "have). Strings are the values as stored.",
     Access::Read, 0, 0, 1, RunExport},
    {"import", "[PATH] [--force]", "store JSON from standard input",
     "Reads a JSON object in the form export writes from standard input and stores it at PATH\n"
     "(the root without PATH): keys are created when missing, and each \".\" array replaces\n"
     "the value slots of its key; everything else stays. Exit status 2, with the file\n"
     "unchanged, when the input is not such JSON or names one key twice (names that differ\n"
     "only in case name the same key). A file that is not XML (see check) is written only\n"
     "with --force, else exit status 3.",
     Access::Write, OptionForce, 0, 1, RunImport},
    {"watch", "[PATH] [-z | --json]", "print the changes other programs make, as they land",
     "Prints the changes of the key at PATH (the root without PATH) and of the keys below it\n"
     "as other programs flush them, until interrupted (Ctrl-C, or the signals INT, TERM and\n"
     "HUP end it with exit status 0). One line per value slot of a key that appeared,\n"
     "'+PATH=VALUE', or changed, '~PATH=VALUE' (a key without slots: '+PATH', '~PATH'), and\n"
     "'-PATH' for a key that went; PATH escaped as by ls, VALUE as by values. A burst of\n"
     "changes that lands at once is printed as its end state. With -z each record is the\n"
     "sign and PATH, a NUL byte, VALUE (empty for a key without slots) and a NUL byte; with\n"
     "--json each change is one line {\"kind\": \"appeared\" | \"changed\" | \"gone\",\n"
     "\"path\": PATH, \"values\": [VALUE...]}. Each line is written out at once. The file\n"
     "need not exist yet. Exit status 3 when the file's folder goes away.",
     Access::Watch, OptionNul | OptionJson, 0, 1, RunWatch},
    {"check", "", "compare the file as read here and as XML",
     "Reads the file as the storage reads it and with an XML parser, and prints one line per\n"
     "place where the two give other keys or values, with its line number and what to write\n"
     "instead (see 'Editing a settings file by hand' in docs/file-format.md). Exit status 0, with\n"
     "nothing printed, when they agree; 1 when they differ; 3 when the file cannot be read\n"
     "(also when there is no FILE).",
     Access::Read, 0, 0, 0, RunCheck},
};

}  // namespace

// The span covers the static table itself, so it and the rows it gives stay valid for the whole
// run.
std::span<const Command> Commands() { return Table; }

// Compares the name exactly, case included, and returns null when no row matches. Both FindCommand
// and its test for swapped words depend on null meaning "not a command". The pointer is to a row
// of the static table, so the caller does not own it.
const Command* LookUpCommand(std::string_view name) {
  for (const Command& command : Table) {
    if (command.Name == name) return &command;
  }
  return nullptr;
}

// Returns a row of the static table or raises UsageError; it never returns without a command. An
// invocation that holds only Help or Version has an empty Command and would end as an unknown
// command here, so those cases have to be dealt with before this call. The tests run from the most
// certain reading to the least: a known command, then swapped words, then a spelling suggestion.
const Command& FindCommand(const Invocation& call) {
  const Command* command = LookUpCommand(call.Command);
  // A known command is accepted before File is looked at, so a settings file that happens to be
  // called "get" still works: "arbel get ls" lists the keys of the file "get".
  if (command) return *command;
  // arbel get FILE PATH: the file and the command changed places.
  if (LookUpCommand(call.File)) {
    // For "arbel get app.xml PATH", File holds "get" and Command holds "app.xml". Command
    // therefore supplies the file name in this message, and File the command.
    throw UsageError(Format(messages::FileComesFirst, {call.Command, call.Command, call.File}));
  }
  std::string message = Format(messages::UnknownCommand, {call.Command});
  std::vector<std::string_view> names;
  for (const Command& known : Table) names.push_back(known.Name);
  // Closest works under its usual limits, so "chek" brings up "check" (distance 1), while a word
  // unlike all the names gets the plain message without a suggestion.
  if (const auto closest = Closest(call.Command, names)) {
    message += Format(messages::DidYouMean, {*closest});
  }
  throw UsageError(message);
}

// Tests an invocation against the limits in its command's row and returns normally only when the
// options and the argument count both fit. Options come first, so "get --force" without a PATH is
// refused for the option and not for the missing argument. Values of options and combinations of
// accepted ones, such as --as with --raw, pass through to the command's function as they were
// given.
void CheckInvocation(const Command& command, const Invocation& call) {
  // Keeps the bits that were given but are not in the command's row. For get the row holds 1 + 16
  // + 64 = 81; with "--as TYPE --force" Given is 1 + 4096 = 4097, and 4096 is left.
  const unsigned refused = call.Given & ~command.Options;
  // When nothing is refused, the loop does not run. Otherwise it stops at the lowest refused bit,
  // which need not be the option typed first: "get PATH --force --all" is refused for --all (256)
  // before --force (4096).
  for (unsigned bit = 1; refused >= bit && bit != 0; bit <<= 1) {
    if (refused & bit) {
      // NameGiven makes the message show the spelling the person typed, so a refused "--null" is
      // not reported as "-z".
      throw UsageError(
          Format(messages::OptionNotHere, {call.NameGiven(OptionBits(bit)), command.Name}));
    }
  }
  // Arguments holds neither FILE nor the command nor any options with their values. The minimum of
  // 2 for set thus means PATH and at least one VALUE; commands whose PATH may be left out have a
  // minimum of 0.
  if (call.Arguments.size() < command.MinArguments) {
    throw UsageError(std::string(messages::TooFewArguments));
  }
  // With a maximum of 1, a second path is refused and not silently ignored; check has a maximum of
  // 0 and refuses any argument.
  if (call.Arguments.size() > command.MaxArguments) {
    throw UsageError(std::string(messages::TooManyArguments));
  }
}

// Gives the key path a command works on, and the result always begins with a backslash. Only the
// first argument is read, so the VALUEs of set are left alone. Call it after CheckInvocation: for
// a command that requires a PATH, a missing one has been refused by then and cannot turn into the
// root here.
std::string PathOf(const Invocation& call) {
  // No argument means the root key, written as a single backslash. This is the case of ls, tree,
  // dump, export, import and watch without a PATH.
  if (call.Arguments.empty()) return "\\";
  // The test for a leading backslash below looks at the text ReadPath returns, not at the word as
  // typed. A result of A\B becomes \A\B, one that already begins with a backslash is kept, and an
  // empty one becomes the root.
  std::string path = ReadPath(call.Arguments.front());
  // Commands start at the root, where a relative path names what it names from the root;
  // written from the root, it keeps naming that key after a command has moved the current key.
  if (!path.starts_with('\\')) path.insert(0, 1, '\\');
  return path;
}

}  // namespace arbel::tool
