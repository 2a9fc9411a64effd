// The commands and their table. Each command checks what it can before it opens the file
// (types, values, the JSON on standard input), so that a usage error never touches the file.
#include "Commands.h"

#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

#include "Check.h"
#include "Errors.h"
#include "Exchange.h"
#include "Messages.h"
#include "TreeWalk.h"
#include "ValueText.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

namespace {

constexpr std::string_view RootPath = "\\";

std::string_view PathArgument(const CommandContext& c, std::string_view fallback = RootPath) {
  return c.Call.Arguments.empty() ? fallback : std::string_view(c.Call.Arguments[0]);
}

void PrintLines(std::ostream& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out << line << '\n';
}

int Get(CommandContext& c) {
  const std::string_view path = PathArgument(c);
  const ValueType type = ParseType(c.Call.As);
  Settings& settings = c.Settings.Storage();
  if (!IsPresent(settings, path, type)) return ExitMissing;
  const auto lines = LoadValue(settings, path, type);
  if (!lines) {
    c.Err << messages::Prefix << Format(messages::NotOfType, {path, NameOf(type)}) << '\n';
    return ExitMissing;
  }
  PrintLines(c.Out, *lines);
  return ExitOk;
}

int Set(CommandContext& c) {
  const std::string_view path = c.Call.Arguments[0];
  const ValueType type = ParseType(c.Call.As);
  const std::span<const std::string> texts = std::span(c.Call.Arguments).subspan(1);
  if (type != ValueType::Strings && texts.size() > 1) {
    throw UsageError(std::string(messages::TooManyArguments));
  }
  const Value value = ParseValue(type, texts);
  Settings& settings = c.Settings.Storage();
  StoreValue(settings, path, value, c.Call.Append);
  // A write whose path leads nowhere (a special segment without a key to go to) stores nothing.
  if (!settings.exists(path)) {
    c.Err << messages::Prefix << Format(messages::PathLeadsNowhere, {path}) << '\n';
    return ExitMissing;
  }
  return ExitOk;
}

int List(CommandContext& c) {
  const std::string_view path = PathArgument(c);
  Settings& settings = c.Settings.Storage();
  if (!settings.exists(path)) return ExitMissing;
  PrintLines(c.Out, settings.keys(path));
  return ExitOk;
}

int Values(CommandContext& c) {
  const std::string_view path = PathArgument(c);
  const ValueType type = ParseType(c.Call.As);
  if (type == ValueType::Strings) {
    throw UsageError(Format(messages::TypeNotHere, {NameOf(type)}));
  }
  Settings& settings = c.Settings.Storage();
  if (!settings.exists(path)) return ExitMissing;
  // Every slot is read before anything is printed: a slot that is no value of the type leaves
  // standard output empty, like any other missing value.
  std::vector<std::string> lines;
  const Settings::ValueRange slots = settings.values(path);
  for (auto slot = slots.begin(); slot != slots.end(); ++slot) {
    if (type == ValueType::Text) {
      lines.push_back(*slot);
      continue;
    }
    // The range has made the key current and moved its cursor to this slot: "" addresses it.
    const auto value = LoadValue(settings, "", type);
    if (!value) {
      c.Err << messages::Prefix << Format(messages::SlotNotOfType, {*slot, path, NameOf(type)})
            << '\n';
      return ExitMissing;
    }
    lines.insert(lines.end(), value->begin(), value->end());
  }
  PrintLines(c.Out, lines);
  return ExitOk;
}

// Control characters of a text shown as escapes, so that each slot stays on its line.
std::string Visible(std::string_view text) {
  std::string shown;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\r') {
      shown += "\\r";
    } else if (ch == '\n') {
      shown += "\\n";
    } else if (ch == '\t') {
      shown += "\\t";
    } else if (byte < 0x20) {
      constexpr char Digits[] = "0123456789ABCDEF";
      shown += "\\x";
      shown.push_back(Digits[byte >> 4]);
      shown.push_back(Digits[byte & 0xF]);
    } else {
      shown.push_back(ch);
    }
  }
  return shown;
}

class TreePrinter final : public KeyVisitor {
 public:
  TreePrinter(Settings& settings, std::ostream& out) : FSettings(settings), FOut(out) {}

  void Enter(std::string_view name, std::size_t depth) override {
    const std::string indent(2 * depth, ' ');
    const std::string label = depth == 0 ? FSettings.current_path() : std::string(name);
    bool any = false;
    for (const std::string& text : FSettings.values("")) {
      FOut << indent << label << " = " << Visible(text) << '\n';
      any = true;
    }
    if (!any) FOut << indent << label << '\n';
  }
  void Leave(std::size_t) override {}

 private:
  Settings& FSettings;
  std::ostream& FOut;
};

int Tree(CommandContext& c) {
  Settings& settings = c.Settings.Storage();
  if (!settings.open(PathArgument(c))) return ExitMissing;
  TreePrinter printer(settings, c.Out);
  WalkKeys(settings, printer);
  return ExitOk;
}

int Remove(CommandContext& c) {
  const std::string_view path = c.Call.Arguments[0];
  if (c.Call.Values && c.Call.Subkeys) throw UsageError(std::string(messages::OptionsExclude));
  Settings& settings = c.Settings.Storage();
  if (!settings.exists(path)) return ExitMissing;
  if (c.Call.Values) {
    settings.remove_values(path);
  } else if (c.Call.Subkeys) {
    settings.remove_subkeys(path);
  } else {
    settings.remove(path);
  }
  return ExitOk;
}

int Export(CommandContext& c) {
  Settings& settings = c.Settings.Storage();
  if (!settings.open(PathArgument(c))) return ExitMissing;
  ExportJson(settings, c.Out);
  return ExitOk;
}

int Import(CommandContext& c) {
  const std::string input(std::istreambuf_iterator<char>(c.In), {});
  if (c.In.bad()) throw Exception(AnsiString(messages::ReadInputFailed));
  const std::vector<JsonEvent> events = ReadJson(input);
  CheckImport(events);
  Settings& settings = c.Settings.Storage();
  const std::string_view path = PathArgument(c);
  if (!settings.open(path, true)) {
    c.Err << messages::Prefix << Format(messages::PathLeadsNowhere, {path}) << '\n';
    return ExitMissing;
  }
  ImportJson(settings, events);
  return ExitOk;
}

constexpr std::size_t Unlimited = std::numeric_limits<std::size_t>::max();

constexpr Command Table[] = {
    {"get", "PATH [--as TYPE]", "print the value of a key",
     "Prints the value of the key at PATH: the text of its first value slot exactly as held\n"
     "(string values keep one level of escaping: a&b is held as a&amp;b), or with --as TYPE\n"
     "the value read as that type (--as strings: every slot, one line each).\n"
     "Exit status 1, with nothing printed, when the key has no value, or when its text is not\n"
     "a value of TYPE.",
     Access::Read, OptionAs, 1, 1, Get},
    {"set", "PATH VALUE [--as TYPE] [--append]", "store a value",
     "Stores VALUE at PATH, creating the missing keys. Without --as it is stored as a string;\n"
     "with --as TYPE it must be a value of TYPE (--as strings takes one or more VALUEs, one\n"
     "slot each, replacing all the key's slots). The value replaces the key's first slot, or\n"
     "is added after its last slot with --append.",
     Access::Write, OptionAs | OptionAppend, 2, Unlimited, Set},
    {"ls", "[PATH]", "list the sub-keys of a key",
     "Prints the names of the sub-keys of the key at PATH (the root without PATH), one per\n"
     "line, in their order. Exit status 1 when there is no such key.",
     Access::Read, 0, 0, 1, List},
    {"values", "PATH [--as TYPE]", "print all value slots of a key",
     "Prints the texts of all value slots of the key at PATH, one per line, as held, or read\n"
     "as TYPE. Exit status 1, with nothing printed, when there is no such key or a slot is no\n"
     "value of TYPE (a key without slots prints nothing).",
     Access::Read, OptionAs, 1, 1, Values},
    {"tree", "[PATH]", "print a key and the keys below it",
     "Prints the key at PATH (the root without PATH) and every key below it, indented by two\n"
     "spaces per level, one line 'NAME = TEXT' per value slot (texts as held, control\n"
     "characters shown as \\r, \\n, \\t, \\xNN) or 'NAME' for a key without slots.",
     Access::Read, 0, 0, 1, Tree},
    {"rm", "PATH [--values | --subkeys]", "delete a key, its values or its sub-keys",
     "Deletes the key at PATH with everything below it (the root: all its sub-keys); with\n"
     "--values only its value slots, with --subkeys only its sub-keys. Exit status 1, with\n"
     "the file unchanged, when there is no such key.",
     Access::Write, OptionValues | OptionSubkeys, 1, 1, Remove},
    {"export", "[PATH]", "print a key and the keys below it as JSON",
     "Prints the key at PATH (the root without PATH) as a JSON object: its sub-keys are its\n"
     "members, its value slots an array of strings under the member \".\" (a name no key can\n"
     "have). Strings are the values as stored, not as held.",
     Access::Read, 0, 0, 1, Export},
    {"import", "[PATH]", "store JSON from standard input",
     "Reads a JSON object in the form export writes from standard input and stores it at PATH\n"
     "(the root without PATH): keys are created when missing, and each \".\" array replaces\n"
     "the value slots of its key; everything else stays. Exit status 2, with the file\n"
     "unchanged, when the input is not such JSON.",
     Access::Write, 0, 0, 1, Import},
    {"check", "", "compare the file as read here and as XML",
     "Reads the file as the storage reads it and with an XML parser, and prints one line per\n"
     "place where the two give other keys or values, with its line number and what to write\n"
     "instead (see 'Editing a settings file by hand' in the README). Exit status 0, with\n"
     "nothing printed, when they agree; 1 when they differ; 3 when the file cannot be read.",
     Access::Read, 0, 0, 0, Check},
};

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
  if (refused != 0) {
    constexpr std::pair<unsigned, std::string_view> Names[] = {{OptionAs, "--as"},
                                                               {OptionAppend, "--append"},
                                                               {OptionValues, "--values"},
                                                               {OptionSubkeys, "--subkeys"}};
    for (const auto& [bit, name] : Names) {
      if (refused & bit) throw UsageError(Format(messages::UnknownOption, {name}));
    }
  }
  if (call.Arguments.size() < command.MinArguments) {
    throw UsageError(std::string(messages::TooFewArguments));
  }
  if (call.Arguments.size() > command.MaxArguments) {
    throw UsageError(std::string(messages::TooManyArguments));
  }
}

}  // namespace arbel::tool
