// The commands that change the settings: set, rm and import. Each reads and checks all its
// input (the value, standard input, the slot number, the JSON) before it opens the file.
#include <iostream>
#include <iterator>
#include <string>

#include "CommandRuns.h"
#include "Errors.h"
#include "Exchange.h"
#include "Messages.h"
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

// Deletes the N-th slot of the key; false when the key has fewer slots or is missing.
bool RemoveSlot(Settings& settings, std::string_view path, std::int32_t number) {
  if (!settings.has_value(path) || !settings.open(path)) return false;
  IArbel& storage = settings.storage();
  storage.FirstValue();
  for (std::int32_t i = 1; i < number; ++i) {
    if (!storage.NextValue()) return false;
  }
  storage.DeleteValue(WideString(), false);  // the slot at the cursor of the current key
  return true;
}

// rm takes at most one of the options that choose what it deletes.
void CheckOneChoice(const Invocation& call) {
  std::vector<std::string_view> given;
  for (const OptionBits option : {OptionValues, OptionSubkeys, OptionSlot}) {
    if (call.Given & option) given.push_back(OptionName(option));
  }
  if (given.size() > 1) {
    throw UsageError(Format(messages::OptionsExclude, {given[0], given[1]}));
  }
}

}  // namespace

int RunSet(CommandContext& c) {
  const std::string_view path = c.Call.Arguments[0];
  const ValueType type = ParseType(c.Call.As);
  std::vector<std::string> texts(c.Call.Arguments.begin() + 1, c.Call.Arguments.end());
  if (type != ValueType::Strings && texts.size() > 1) {
    throw UsageError(std::string(messages::TooManyArguments));
  }
  if (texts.size() == 1 && texts.front() == FromInput) {
    texts = ValuesFromInput(c.In, type == ValueType::Strings);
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

int RunRemove(CommandContext& c) {
  const std::string_view path = c.Call.Arguments[0];
  CheckOneChoice(c.Call);
  const std::int32_t slot = c.Call.Slot ? SlotNumber(*c.Call.Slot) : 0;
  Settings& settings = c.Settings.Storage();
  if (!settings.exists(path)) return ExitMissing;
  if (c.Call.Slot) return RemoveSlot(settings, path, slot) ? ExitOk : ExitMissing;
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
  const std::vector<JsonEvent> events = ReadJson(ReadInput(c.In));
  CheckImport(events);
  Settings& settings = c.Settings.Storage();
  const std::string_view path =
      c.Call.Arguments.empty() ? std::string_view("\\") : std::string_view(c.Call.Arguments[0]);
  if (!settings.open(path, true)) {
    c.Err << messages::Prefix << Format(messages::PathLeadsNowhere, {path}) << '\n';
    return ExitMissing;
  }
  ImportJson(settings, events);
  return ExitOk;
}

}  // namespace arbel::tool
