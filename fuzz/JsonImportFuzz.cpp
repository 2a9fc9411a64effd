// Fuzz target of the tool's JSON import, the one parser of the tool that reads what another
// program wrote: the input is the text on import's standard input. Reading it and checking its
// shape may refuse it with a usage error and nothing else. What the check passes is imported into
// a storage in memory, as `arbel FILE import` does, and must come out of export as it went in:
// the same keys, each by the name it was given, with the slots of its "." array (none without
// one), so that no two names the check let through end up as one key and no name or value is
// changed on the way; the current key is the root again. Exporting a second storage filled from
// the first one's export gives the same text again.
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Errors.h"
#include "Exchange.h"
#include "FuzzInput.h"
#include "arbel/Settings.h"

namespace {

using namespace arbel;
using tool::JsonEvent;

// Deeper inputs are read by the reader's own tests; the model's paths grow with the depth.
constexpr std::size_t MaxInput = 1 << 14;

void Check(bool condition, const char* what) {
  if (!condition) fuzz::Fail("jsonimport", what);
}

// Every key of an imported object tree by its path (the names joined by backslashes, which no
// name the check passes holds), with the slots its "." array gives it.
using TKeys = std::map<std::string, std::vector<std::string>>;

// The keys of events that describe a checked object tree, the outermost object at "".
TKeys KeysOf(const std::vector<JsonEvent>& events) {
  TKeys keys;
  std::vector<std::size_t> lengths;  // per open object: the length of its parent's path
  std::string path;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const JsonEvent& e = events[i];
    if (e.Type == JsonEvent::BeginObject) {
      keys.try_emplace(path);
    } else if (e.Type == JsonEvent::EndObject) {
      if (lengths.empty()) break;
      path.resize(lengths.back());
      lengths.pop_back();
    } else if (e.Type == JsonEvent::Member && e.Text == tool::ValuesMember) {
      std::vector<std::string>& slots = keys[path];
      for (i += 2; events[i].Type == JsonEvent::String; ++i) slots.push_back(events[i].Text);
    } else if (e.Type == JsonEvent::Member) {
      lengths.push_back(path.size());
      path.append("\\").append(e.Text);
    }
  }
  return keys;
}

std::string Exported(Settings& settings) {
  std::ostringstream out;
  tool::ExportJson(settings, out);
  return out.str();
}

// The events of the text, or nothing when the reader or the check refuses it, as they may.
std::optional<std::vector<JsonEvent>> Checked(std::string_view text) {
  try {
    std::vector<JsonEvent> events = tool::ReadJson(text);
    tool::CheckImport(text, events, "\\");
    return events;
  } catch (const tool::UsageError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > MaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::vector<JsonEvent>> events = Checked(text);
  if (!events) return 0;

  Settings first(CreateArbel(AnsiString()));
  tool::ImportJson(first, *events);
  Check(first.current_path() == "\\", "the current key is the root again after the import");
  const std::string exported = Exported(first);
  const std::optional<std::vector<JsonEvent>> again = Checked(exported);
  Check(again.has_value(), "the export of an import is JSON that import takes");
  Check(KeysOf(*again) == KeysOf(*events), "export gives the keys and slots the import named");

  Settings second(CreateArbel(AnsiString()));
  tool::ImportJson(second, *again);
  Check(Exported(second) == exported, "importing an export and exporting gives the same text");
  return 0;
}
