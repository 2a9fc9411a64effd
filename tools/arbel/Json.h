// A small JSON writer and reader for the tool's export and import. The writer streams an object
// tree as it is walked; the reader turns a text into a flat list of events (begin and end of
// objects and arrays, member names, scalars), so that neither needs a call per level of nesting:
// a settings tree may be far deeper than the call stack.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace arbel::tool {

// Writes one JSON object tree, two spaces of indentation per level, members one per line,
// arrays of strings on one line. Strings are written as their bytes (UTF-8 passes through);
// the quotation mark, the backslash and the control characters are escaped.
class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : FOut(out) {}

  // Starts an object: the top-level one, or the value of the member just named.
  void BeginObject();
  // Names the next member of the innermost object; its value must follow.
  void Member(std::string_view name);
  // Ends the innermost object; a line break follows the top-level one.
  void EndObject();
  // Writes an array of strings as the value of the member just named.
  void StringArray(const std::vector<std::string>& items);

 private:
  void Indent(std::size_t depth);
  void String(std::string_view text);

  std::ostream& FOut;
  std::vector<bool> FHasMembers;  // per open object: whether a member has been written
};

// Writes the text as one JSON string, escaped as JsonWriter escapes strings.
void WriteJsonString(std::ostream& out, std::string_view text);

struct JsonEvent {
  enum Kind { BeginObject, EndObject, BeginArray, EndArray, Member, String, Number, Literal };
  Kind Type;
  std::string Text;  // Member: the name; String: the decoded text; Number, Literal: as written
  std::size_t Offset = 0;  // where it begins in the text, in bytes
};

// The events of one JSON value, in document order, strings decoded to UTF-8 (a \u escape of a
// lone surrogate gives its three-byte sequence). Raises UsageError with the reason, the line
// and the column when the text is not one JSON value with nothing but blanks after it.
std::vector<JsonEvent> ReadJson(std::string_view text);

// The line and column (from 1, the column in characters) of a byte offset in the text.
struct JsonPosition {
  std::size_t Line = 1;
  std::size_t Column = 1;
};
JsonPosition PositionOf(std::string_view text, std::size_t offset);

}  // namespace arbel::tool
