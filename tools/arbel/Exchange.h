// Settings as JSON, for export and import. A key is a JSON object whose members are its
// sub-keys, by name, in their order; the key's value slots are an array of strings under the
// member "." (left out when the key has none). "." can never be a key's name: it is the path
// segment that means the key itself. Strings are the values as stored (decoded, not as held).
//
//   {
//     ".": ["root value"],
//     "Recent": {
//       "File": {
//         ".": ["notes & plans.txt", "budget <2027>.ods"]
//       }
//     }
//   }
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "Json.h"
#include "arbel/Settings.h"

namespace arbel::tool {

inline constexpr std::string_view ValuesMember = ".";

// Writes the current key and everything below it as one JSON object.
void ExportJson(Settings& settings, std::ostream& out);

// UsageError unless the events of the text are one object of the shape above, with every
// member name a name a key can have; the message gives the line and column of the mistake and
// the key path it stands at, from path, where the object is to be stored.
void CheckImport(std::string_view text, const std::vector<JsonEvent>& events,
                 std::string_view path);

// Stores the checked events below the current key: each object's key is created when missing,
// and its "." array, when there is one, replaces the key's value slots. Keys and slots that the
// JSON does not name stay as they are. The current key is the same again afterwards.
void ImportJson(Settings& settings, const std::vector<JsonEvent>& events);

}  // namespace arbel::tool
