// Export walks the keys with WalkKeys and streams the JSON; import runs over the flat event
// list, opening each key below the one before (relative one-segment paths, so no path grows
// with the depth) and going back up with OpenParentKey.
#include "Exchange.h"

#include <string>
#include <unordered_map>

#include "Errors.h"
#include "Messages.h"
#include "PathText.h"
#include "TreeWalk.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

namespace {

class JsonExporter final : public KeyVisitor {
 public:
  JsonExporter(Settings& settings, std::ostream& out) : FSettings(settings), FWriter(out) {}

  void Enter(std::string_view name, std::size_t depth) override {
    if (depth > 0) FWriter.Member(name);
    FWriter.BeginObject();
    const std::vector<std::string> values = FSettings.get<std::vector<std::string>>("", {});
    if (!values.empty()) {
      FWriter.Member(ValuesMember);
      FWriter.StringArray(values);
    }
  }
  void Leave(std::size_t) override { FWriter.EndObject(); }

 private:
  Settings& FSettings;
  JsonWriter FWriter;
};

// Names that a path cannot reach as one segment: empty, with a backslash, or special.
bool IsKeyName(std::string_view name) {
  return !name.empty() && name.find('\\') == std::string_view::npos && !IsSpecialSegment(name);
}

[[noreturn]] void Reject(std::string_view reason) {
  throw UsageError(Format(messages::BadImport, {reason}));
}

void Expect(const std::vector<JsonEvent>& events, std::size_t i, JsonEvent::Kind kind,
            std::string_view reason) {
  if (i >= events.size() || events[i].Type != kind) Reject(reason);
}

// The index after the "." array that starts at i, whose strings are added to lines.
std::size_t TakeValues(const std::vector<JsonEvent>& events, std::size_t i,
                       std::vector<std::string>* lines) {
  Expect(events, i++, JsonEvent::BeginArray, messages::ImportNeedsValueArray);
  while (i < events.size() && events[i].Type == JsonEvent::String) {
    if (lines) lines->push_back(events[i].Text);
    ++i;
  }
  Expect(events, i++, JsonEvent::EndArray, messages::ImportNeedsValueArray);
  return i;
}

// The member names of one object by their folded form: two names that differ only in case
// would name the same key, and the second would silently merge into the first.
class MemberNames {
 public:
  void Add(const std::string& name) {
    const auto [at, added] = FNames.try_emplace(AnsiFoldCase(name), name);
    if (!added) Reject(Format(messages::SameKeyTwice, {at->second, name}));
  }

 private:
  std::unordered_map<std::string, std::string> FNames;
};

// One pass for both: checks the shape, and stores it when settings is given.
void RunImport(const std::vector<JsonEvent>& events, Settings* settings) {
  Expect(events, 0, JsonEvent::BeginObject, messages::ImportNeedsObject);
  std::vector<MemberNames> open(1);  // per object not yet closed, when only checking
  std::size_t depth = 1;
  std::size_t i = 1;
  while (depth > 0) {
    if (i < events.size() && events[i].Type == JsonEvent::EndObject) {
      ++i;
      if (!settings) open.pop_back();
      if (--depth > 0 && settings) settings->storage().OpenParentKey();
      continue;
    }
    Expect(events, i, JsonEvent::Member, messages::ImportNeedsObject);
    const std::string& name = events[i++].Text;
    if (!settings) open.back().Add(name);
    if (name == ValuesMember) {
      std::vector<std::string> lines;
      i = TakeValues(events, i, settings ? &lines : nullptr);
      if (settings) settings->set("", lines);
      continue;
    }
    if (!IsKeyName(name)) Reject(Format(messages::BadKeyName, {name}));
    Expect(events, i++, JsonEvent::BeginObject, messages::ImportNeedsObject);
    if (!settings) open.emplace_back();
    ++depth;
    if (settings && !settings->open(name, true)) {
      throw UsageError(Format(messages::PathLeadsNowhere, {name}));
    }
  }
}

}  // namespace

void ExportJson(Settings& settings, std::ostream& out) {
  JsonExporter exporter(settings, out);
  WalkKeys(settings, exporter);
}

void CheckImport(const std::vector<JsonEvent>& events) { RunImport(events, nullptr); }

void ImportJson(Settings& settings, const std::vector<JsonEvent>& events) {
  RunImport(events, &settings);
}

}  // namespace arbel::tool
