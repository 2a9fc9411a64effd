// The commands that only read: get, ls, values, tree, dump and export. String values are
// printed as stored (a&b), or with --raw as held (a&amp;b).
#include <iostream>
#include <string>

#include "CommandRuns.h"
#include "Errors.h"
#include "Exchange.h"
#include "Messages.h"
#include "Output.h"
#include "PathText.h"
#include "TreeWalk.h"
#include "ValueText.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

namespace {

// --raw shows the held text, which no type conversion applies to.
void CheckRawWithoutType(const Invocation& call) {
  if (call.Raw && call.As) {
    throw UsageError(Format(messages::OptionsExclude, {"--raw", "--as"}));
  }
}

void ReportNotOfType(const CommandContext& c, std::string_view path, ValueType type) {
  c.Err << messages::Prefix << Format(messages::NotOfType, {EscapedPath(path), NameOf(type)})
        << '\n';
}

// The key's slots printed as the type, or nothing (with the message given) when one of them is
// no value of it: every slot is read before anything is printed.
std::optional<std::vector<std::string>> TypedSlots(CommandContext& c, std::string_view path,
                                                   ValueType type) {
  Settings& settings = c.Settings.Storage();
  std::vector<std::string> lines;
  const Settings::ValueRange slots = settings.values(path);
  for (auto slot = slots.begin(); slot != slots.end(); ++slot) {
    // The range has made the key current and moved its cursor to this slot: "" addresses it.
    const auto value = LoadValue(settings, "", type);
    if (!value) {
      c.Err << messages::Prefix
            << Format(messages::SlotNotOfType, {*slot, EscapedPath(path), NameOf(type)}) << '\n';
      return std::nullopt;
    }
    lines.insert(lines.end(), value->begin(), value->end());
  }
  return lines;
}

}  // namespace

int RunGet(CommandContext& c) {
  const std::string_view path = c.Path;
  const ValueType type = ParseType(c.Call.As);
  CheckRawWithoutType(c.Call);
  // A default must be a value of the type, which is seen before the file is read.
  if (c.Call.Default) (void)ParseValue(type, std::span(&*c.Call.Default, 1));
  Settings& settings = c.Settings.Storage();
  if (!IsPresent(settings, path, type)) {
    if (!c.Call.Default) return ExitMissing;
    c.Out << *c.Call.Default << '\n';
    return ExitOk;
  }
  if (c.Call.Raw) {
    c.Out << settings.text(path).value_or(std::string()) << '\n';
    return ExitOk;
  }
  const auto lines = LoadValue(settings, path, type);
  if (!lines) {
    ReportNotOfType(c, path, type);
    return ExitMissing;
  }
  if (type == ValueType::Strings) {
    PrintRecords(c.Out, *lines, false);
  } else {
    c.Out << lines->front() << '\n';
  }
  return ExitOk;
}

int RunList(CommandContext& c) {
  Settings& settings = c.Settings.Storage();
  if (!settings.exists(c.Path)) return ExitMissing;
  for (const std::string& name : settings.keys(c.Path)) {
    if (c.Call.Nul) {
      c.Out << name << '\0';
    } else {
      c.Out << EscapedName(name) << '\n';
    }
  }
  return ExitOk;
}

int RunValues(CommandContext& c) {
  const std::string_view path = c.Path;
  const ValueType type = ParseType(c.Call.As);
  if (type == ValueType::Strings) {
    throw UsageError(Format(messages::TypeNotHere, {NameOf(type)}));
  }
  CheckRawWithoutType(c.Call);
  Settings& settings = c.Settings.Storage();
  if (!settings.exists(path)) return ExitMissing;
  if (type == ValueType::Text) {
    PrintRecords(c.Out, SlotTexts(settings, path, c.Call.Raw), c.Call.Nul);
    return ExitOk;
  }
  const auto lines = TypedSlots(c, path, type);
  if (!lines) return ExitMissing;
  PrintRecords(c.Out, *lines, c.Call.Nul);
  return ExitOk;
}

namespace {

class TreePrinter final : public KeyVisitor {
 public:
  TreePrinter(Settings& settings, bool raw, std::ostream& out)
      : FSettings(settings), FRaw(raw), FOut(out) {}

  void Enter(std::string_view name, std::size_t depth) override {
    const std::string indent(2 * depth, ' ');
    const std::string label =
        depth == 0 ? EscapedPath(FSettings.current_path()) : EscapedName(name);
    const std::vector<std::string> texts = SlotTexts(FSettings, "", FRaw);
    for (const std::string& text : texts) {
      FOut << indent << label << " = " << EscapedText(text) << '\n';
    }
    if (texts.empty()) FOut << indent << label << '\n';
  }
  void Leave(std::size_t) override {}

 private:
  Settings& FSettings;
  bool FRaw;
  std::ostream& FOut;
};

// One record per value slot: a line PATH=VALUE, or with -z PATH NUL VALUE NUL. The path of each
// key is built from its parent's as the walk goes down, so no key's path is looked up again.
class DumpPrinter final : public KeyVisitor {
 public:
  DumpPrinter(Settings& settings, const Invocation& call, std::ostream& out)
      : FSettings(settings), FRaw(call.Raw), FNul(call.Nul), FOut(out) {}

  void Enter(std::string_view name, std::size_t depth) override {
    if (depth == 0) {
      FPath = FNul ? FSettings.current_path() : EscapedPath(FSettings.current_path());
    } else {
      FPath.resize(FLengths[depth - 1]);
      if (FPath != "\\") FPath.push_back('\\');
      FPath += FNul ? std::string(name) : EscapedName(name);
    }
    FLengths.resize(depth);
    FLengths.push_back(FPath.size());
    for (const std::string& text : SlotTexts(FSettings, "", FRaw)) {
      if (FNul) {
        FOut << FPath << '\0' << text << '\0';
      } else {
        FOut << FPath << '=' << EscapedText(text) << '\n';
      }
    }
  }
  void Leave(std::size_t) override {}

 private:
  Settings& FSettings;
  bool FRaw;
  bool FNul;
  std::ostream& FOut;
  std::string FPath;                  // the path of the key entered last
  std::vector<std::size_t> FLengths;  // per depth: the length of that key's path in FPath
};

}  // namespace

int RunTree(CommandContext& c) {
  Settings& settings = c.Settings.Storage();
  if (!settings.open(c.Path)) return ExitMissing;
  TreePrinter printer(settings, c.Call.Raw, c.Out);
  WalkKeys(settings, printer);
  return ExitOk;
}

int RunDump(CommandContext& c) {
  Settings& settings = c.Settings.Storage();
  if (!settings.open(c.Path)) return ExitMissing;
  DumpPrinter printer(settings, c.Call, c.Out);
  WalkKeys(settings, printer);
  return ExitOk;
}

int RunExport(CommandContext& c) {
  Settings& settings = c.Settings.Storage();
  if (!settings.open(c.Path)) return ExitMissing;
  ExportJson(settings, c.Out);
  return ExitOk;
}

}  // namespace arbel::tool
