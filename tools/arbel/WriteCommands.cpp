// The commands that change the settings: set, rm and import. Each reads and checks all its
// input (the value, standard input, the slot number, the JSON) before it opens the file.
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <string>

#include "CommandRuns.h"
#include "Errors.h"
#include "Exchange.h"
#include "Messages.h"
#include "Output.h"
#include "PathText.h"
#include "ValueText.h"
#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

namespace {

constexpr std::string_view FromInput = "-";

std::string ReadInput(std::istream& in) {
  std::string input(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) throw Exception(AnsiString(messages::ReadInputFailed));
  return input;
}

// Standard input as the values of set PATH -: the whole input as one value, or for a string
// list one value per line. One line feed at the end is not part of the value, so that
// `echo text | arbel FILE set PATH -` stores "text".
std::vector<std::string> ValuesFromInput(std::istream& in, bool lines) {
  std::string input = ReadInput(in);
  if (input.ends_with('\n')) input.pop_back();
  if (!lines) return {input};
  std::vector<std::string> values;
  if (input.empty()) return values;
  std::size_t start = 0;
  for (std::size_t end = input.find('\n'); end != std::string::npos;
       start = end + 1, end = input.find('\n', start)) {
    values.push_back(input.substr(start, end - start));
  }
  values.push_back(input.substr(start));
  return values;
}

// N of --slot N: a slot number counted from 1.
std::int32_t SlotNumber(const std::string& text) {
  const std::int32_t number = StrToIntDef(text, 0);
  const bool decimal = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (!decimal || number < 1) throw UsageError(Format(messages::BadSlotNumber, {text}));
  return number;
}

// Makes the key current with its value cursor on its N-th slot; false when the key has fewer
// slots or is missing.
bool OpenSlot(Settings& settings, std::string_view path, std::int32_t number) {
  if (!settings.has_value(path) || !settings.open(path)) return false;
  IArbel& storage = settings.storage();
  storage.FirstValue();
  for (std::int32_t i = 1; i < number; ++i) {
    if (!storage.NextValue()) return false;
  }
  return true;
}

// The number of value slots of the key at path, 0 for a missing key.
std::int32_t SlotCount(Settings& settings, std::string_view path) {
  std::int32_t count = 0;
  const Settings::ValueRange slots = settings.values(path);
  for (auto slot = slots.begin(); slot != slots.end(); ++slot) ++count;
  return count;
}

// At most one of the options that choose what a command changes.
void CheckOneChoice(const Invocation& call, std::initializer_list<OptionBits> options) {
  std::vector<std::string> given;
  for (const OptionBits option : options) {
    if (call.Given & option) given.push_back(call.NameGiven(option));
  }
  if (given.size() > 1) {
    throw UsageError(Format(messages::OptionsExclude, {given[0], given[1]}));
  }
}

// The texts of set's VALUEs: the arguments, or standard input for "-", with --escaped undone.
// Several VALUEs make a string list, or with --all or --append one slot each.
std::vector<std::string> ValueTexts(CommandContext& c, ValueType type) {
  std::vector<std::string> texts(c.Call.Arguments.begin() + 1, c.Call.Arguments.end());
  if (type != ValueType::Strings && texts.size() > 1 && !c.Call.All && !c.Call.Append) {
    throw UsageError(std::string(messages::SeveralValues));
  }
  if (texts.size() == 1 && texts.front() == FromInput) {
    texts = ValuesFromInput(c.In, type == ValueType::Strings);
  }
  if (c.Call.Escaped) {
    for (std::string& text : texts) text = UnescapedText(text);
  }
  return texts;
}

// The values to store: a string list is one value, every other type one value per text.
std::vector<Value> ValuesToStore(CommandContext& c, ValueType type) {
  const std::vector<std::string> texts = ValueTexts(c, type);
  if (type == ValueType::Strings) return {ParseValue(type, texts)};
  std::vector<Value> values;
  values.reserve(texts.size());
  for (const std::string& text : texts) values.push_back(ParseValue(type, std::span(&text, 1)));
  return values;
}

// -z prints the slots of a dry run, and nothing else of set.
void CheckDryRunOptions(const Invocation& call) {
  if (call.Nul && !call.DryRun) {
    throw UsageError(
        Format(messages::OptionNeedsOption, {call.NameGiven(OptionNul), OptionName(OptionDryRun)}));
  }
}

// Replaces the N-th slot of the key at the path; exit status 1 when the key has fewer.
int SetSlot(CommandContext& c, std::int32_t slot, const Value& value) {
  Settings& settings = c.Settings.Storage();
  if (!OpenSlot(settings, c.Path, slot)) {
    c.Err << messages::Prefix << Format(messages::NoSuchSlot, {c.Call.Arguments[0], slot}) << '\n';
    return ExitMissing;
  }
  StoreValue(settings, "", value, false);
  return ExitOk;
}

// Stores the values at the path: the first as set is told to (replacing the only slot, or all
// of them with --all, or after the last with --append), every later one in a slot after it.
int SetValues(CommandContext& c, ValueType type, const std::vector<Value>& values) {
  const std::string& path = c.Path;
  Settings& settings = c.Settings.Storage();
  // The key is made first, so that an empty string list leaves it without slots. A path that
  // leads nowhere (a special segment without a key to go to) stores nothing.
  if (!settings.open(path, true)) {
    c.Err << messages::Prefix << Format(messages::PathLeadsNowhere, {c.Call.Arguments[0]}) << '\n';
    return ExitMissing;
  }
  if (c.Call.All) {
    settings.remove_values(path);
  } else if (!c.Call.Append && type != ValueType::Strings) {
    const std::int32_t count = SlotCount(settings, path);
    if (count > 1) {
      throw UsageError(Format(messages::SeveralSlots, {c.Call.Arguments[0], count}));
    }
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    StoreValue(settings, path, values[i], c.Call.Append || i > 0);
  }
  return ExitOk;
}

}  // namespace

int RunSet(CommandContext& c) {
  const ValueType type = ParseType(c.Call.As);
  CheckOneChoice(c.Call, {OptionAppend, OptionSlot, OptionAll});
  CheckDryRunOptions(c.Call);
  if (type == ValueType::Strings && c.Call.Slot) {
    throw UsageError(
        Format(messages::OptionsExclude, {c.Call.NameGiven(OptionSlot), "--as strings"}));
  }
  const std::int32_t slot = c.Call.Slot ? SlotNumber(*c.Call.Slot) : 0;
  const std::vector<Value> values = ValuesToStore(c, type);
  const int status = slot > 0 ? SetSlot(c, slot, values.front()) : SetValues(c, type, values);
  // What a dry run prints is what values prints after the command; Dispatch writes nothing.
  if (status == ExitOk && c.Call.DryRun) {
    PrintRecords(c.Out, SlotTexts(c.Settings.Storage(), c.Path, false), c.Call.Nul);
  }
  return status;
}

int RunRemove(CommandContext& c) {
  const std::string& path = c.Path;
  CheckOneChoice(c.Call, {OptionValues, OptionSubkeys, OptionSlot});
  const std::int32_t slot = c.Call.Slot ? SlotNumber(*c.Call.Slot) : 0;
  Settings& settings = c.Settings.Storage();
  if (!settings.exists(path)) return ExitMissing;
  if (slot > 0) {
    if (!OpenSlot(settings, path, slot)) return ExitMissing;
    settings.storage().DeleteValue(WideString(), false);  // the slot at the cursor
    return ExitOk;
  }
  if (c.Call.Values) {
    settings.remove_values(path);
  } else if (c.Call.Subkeys) {
    settings.remove_subkeys(path);
  } else {
    settings.remove(path);
  }
  return ExitOk;
}

int RunImport(CommandContext& c) {
  const std::string input = ReadInput(c.In);
  const std::vector<JsonEvent> events = ReadJson(input);
  CheckImport(input, events, c.Path);
  Settings& settings = c.Settings.Storage();
  if (!settings.open(c.Path, true)) {
    c.Err << messages::Prefix << Format(messages::PathLeadsNowhere, {EscapedPath(c.Path)}) << '\n';
    return ExitMissing;
  }
  ImportJson(settings, events);
  return ExitOk;
}

}  // namespace arbel::tool
