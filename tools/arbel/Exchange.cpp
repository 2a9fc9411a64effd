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

// Whether the storage holds the name as these bytes: UTF-8 that its conversion keeps as it is,
// with no byte it would replace and no surrogate pair written as two three-byte forms. Two names
// it would change could become one key.
bool IsHeldAsWritten(std::string_view name) { return WideToUtf8(Utf8ToWide(name)) == name; }

// One pass over the events for both: checks the shape, and stores it when settings is given.
// A mistake is reported with its line and column and the path of the key it is in.
class ImportPass {
 public:
  ImportPass(std::string_view text, const std::vector<JsonEvent>& events, std::string_view base,
             Settings* settings)
      : FText(text), FEvents(events), FSettings(settings), FPath(base) {}

  void Run() {
    Expect(JsonEvent::BeginObject, messages::ImportNeedsObject);
    ++FAt;
    std::size_t depth = 1;
    while (depth > 0) {
      if (Is(JsonEvent::EndObject)) {
        ++FAt;
        Leave();
        if (--depth > 0 && FSettings) FSettings->storage().OpenParentKey();
        continue;
      }
      Expect(JsonEvent::Member, messages::ImportNeedsObject);
      const std::string& name = FEvents[FAt].Text;
      AddName(name);
      ++FAt;
      if (name == ValuesMember) {
        TakeValues();
        continue;
      }
      if (!IsKeyName(name)) Reject(Format(messages::BadKeyName, {name}), FAt - 1);
      if (!IsHeldAsWritten(name)) Reject(messages::ImportNameNotUtf8, FAt - 1);
      if (!Is(JsonEvent::BeginObject)) Reject(messages::ImportNeedsObject, FAt, name);
      ++FAt;
      Enter(name);
      ++depth;
      if (FSettings && !FSettings->open(name, true)) {
        throw UsageError(Format(messages::PathLeadsNowhere, {EscapedPath(FPath)}));
      }
    }
  }

 private:
  bool Is(JsonEvent::Kind kind) const { return FAt < FEvents.size() && FEvents[FAt].Type == kind; }

  void Expect(JsonEvent::Kind kind, std::string_view reason) const {
    if (!Is(kind)) Reject(reason, FAt);
  }

  // The mistake at the event, in the current key or in its member of that name.
  [[noreturn]] void Reject(std::string_view reason, std::size_t event,
                           std::string_view member = {}) const {
    const std::size_t offset = event < FEvents.size() ? FEvents[event].Offset : FText.size();
    const JsonPosition at = PositionOf(FText, offset);
    std::string path = FPath;
    if (!member.empty()) path += (path.ends_with('\\') ? "" : "\\") + std::string(member);
    throw UsageError(Format(messages::BadImport,
                            {static_cast<std::int64_t>(at.Line),
                             static_cast<std::int64_t>(at.Column), EscapedPath(path), reason}));
  }

  // The "." array that starts here, which replaces the slots of the current key.
  void TakeValues() {
    Expect(JsonEvent::BeginArray, messages::ImportNeedsValueArray);
    ++FAt;
    std::vector<std::string> lines;
    for (; Is(JsonEvent::String); ++FAt) {
      if (FSettings) lines.push_back(FEvents[FAt].Text);
    }
    Expect(JsonEvent::EndArray, messages::ImportNeedsValueArray);
    ++FAt;
    if (FSettings) FSettings->set("", lines);
  }

  // The member names of each open object by their folded form, when only checking: two names
  // that differ only in case would name the same key, and the second would silently merge into
  // the first.
  void AddName(const std::string& name) {
    if (FSettings) return;
    if (FNames.empty()) FNames.emplace_back();
    const auto [at, added] = FNames.back().try_emplace(AnsiFoldCase(name), name);
    if (!added) Reject(Format(messages::SameKeyTwice, {at->second, name}), FAt);
  }

  void Enter(const std::string& name) {
    FLengths.push_back(FPath.size());
    if (!FPath.ends_with('\\')) FPath.push_back('\\');
    FPath += name;
    if (!FSettings) FNames.emplace_back();
  }

  void Leave() {
    if (!FLengths.empty()) {
      FPath.resize(FLengths.back());
      FLengths.pop_back();
    }
    if (!FSettings && !FNames.empty()) FNames.pop_back();
  }

  std::string_view FText;
  const std::vector<JsonEvent>& FEvents;
  Settings* FSettings;
  std::size_t FAt = 0;                // the event being read
  std::string FPath;                  // the key of the object being read
  std::vector<std::size_t> FLengths;  // per object entered: the length of FPath before it
  std::vector<std::unordered_map<std::string, std::string>> FNames;  // per open object
};

}  // namespace

void ExportJson(Settings& settings, std::ostream& out) {
  JsonExporter exporter(settings, out);
  WalkKeys(settings, exporter);
}

void CheckImport(std::string_view text, const std::vector<JsonEvent>& events,
                 std::string_view path) {
  ImportPass(text, events, path, nullptr).Run();
}

void ImportJson(Settings& settings, const std::vector<JsonEvent>& events) {
  ImportPass({}, events, settings.current_path(), &settings).Run();
}

}  // namespace arbel::tool
