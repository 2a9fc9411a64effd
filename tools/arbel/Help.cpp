// The help texts, built from the command table and the list of value types so that they always
// name what the tool accepts.
#include "Help.h"

#include <iomanip>

#include "ValueText.h"

namespace arbel::tool {

namespace {

// In these literals every backslash is doubled, so '\\Window' prints as '\Window' and "\\\\n"
// prints as the two-backslash escape \\n that the paragraph describes. The text ends with a
// newline, which the "\nCommands:" after it turns into one blank line.
constexpr std::string_view Overview =
    "Usage: arbel FILE COMMAND [ARGUMENTS] [OPTIONS]\n"
    "       arbel --help | arbel FILE COMMAND --help | arbel --version\n"
    "\n"
    "Reads and changes an ArbelDoc settings file: a tree of keys, each holding a list of value\n"
    "slots. PATH names a key by backslash-separated names, from the root when it starts with a\n"
    "backslash ('\\Window\\Left'; quote it in the shell); names match without regard to case.\n"
    "Special segments: '.' the key itself, '..' its parent, '&<<' and '&>>' its previous and next\n"
    "sibling, '&<=' and '&=>' its last and first sub-key. Paths and values are UTF-8.\n"
    "\n"
    "Names are printed (by ls, tree and dump) escaped as path segments, and every PATH is read\n"
    "with the same escapes, which begin with two backslashes: \\\\n, \\\\r and \\\\t a line\n"
    "feed, carriage return and tab, \\\\xHH the byte HH (\\\\x3D for '=', \\\\x5C for a backslash\n"
    "in a name, and other control characters), \\\\? the empty name; a special segment as a\n"
    "name has its first character escaped. A path has no empty segment.\n"
    "\n"
    "A missing FILE is an error for the commands that read (exit status 1); the first command\n"
    "that changes it creates it. Only commands that change the settings write the file.\n"
    "--type is another name for --as, and --null for -z.\n";

// Written by hand to match the ExitStatus enum in Errors.h, so a status changed there has to be
// changed here as well. Both kinds of help end with it.
constexpr std::string_view ExitStatuses =
    "Exit status:\n"
    "  0  done\n"
    "  1  the key or value asked for is missing (nothing is printed on standard output), a\n"
    "     stored text is not a value of the --as type, or the FILE of a command that reads\n"
    "     does not exist\n"
    "  2  a usage error: unknown command, option or type, a value that is not of its type, a\n"
    "     path with an empty segment or an unknown escape, set on a key of several slots\n"
    "     without --slot or --all, or standard input that is not the JSON import reads\n"
    "  3  the library reported an error (its message is printed on standard error), for\n"
    "     example a file that cannot be read or written\n";

// setw holds for the next output only and is set again for each name, while std::left stays on the
// stream. A name of ten or more characters would run straight into its description.
void PrintTypes(std::ostream& out) {
  out << "Types (--as TYPE):\n";
  for (const TypeRow& type : TypeNames()) {
    out << "  " << std::left << std::setw(10) << type.Name << type.Description << '\n';
  }
}

}  // namespace

namespace {

// The command's name and its synopsis, when it takes anything.
std::string Call(const Command& command) {
  // A command that takes nothing yields its bare name, with no space left at the end.
  std::string call(command.Name);
  if (!command.Synopsis.empty()) call.append(" ").append(command.Synopsis);
  return call;
}

}  // namespace

void PrintToolHelp(std::ostream& out) {
  out << Overview << "\nCommands:\n";
  // With the indent of two, summaries start after 40 characters, which is why the continuation
  // line has Column + 2 spaces. A call of 37 characters still has one space after it; one of 38
  // fills the field with no gap, hence >= in the test below.
  constexpr std::size_t Column = 38;
  for (const Command& command : Commands()) {
    const std::string call = Call(command);
    out << "  " << std::left << std::setw(Column) << call;
    // A call too long for its column gets the summary on a line of its own.
    if (call.size() >= Column) out << '\n' << std::string(Column + 2, ' ');
    out << command.Summary << '\n';
  }
  out << '\n';
  PrintTypes(out);
  out << '\n' << ExitStatuses;
}

void PrintCommandHelp(const Command& command, std::ostream& out) {
  out << "Usage: arbel FILE " << Call(command) << "\n\n" << command.Details << '\n';
  // Options is a set of bits, so the types are listed just for commands whose set includes
  // OptionAs.
  if (command.Options & OptionAs) {
    out << '\n';
    PrintTypes(out);
  }
  out << '\n' << ExitStatuses;
}

}  // namespace arbel::tool
