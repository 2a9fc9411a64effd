// Key paths as the tool prints them and reads them back. A name is printed as a path segment
// that every command takes back: the characters that would break a line or a record, and those
// a path cannot hold as they are, are written as escapes that begin with two backslashes, a
// sequence no plain path holds (it would be an empty segment):
//
//   \\n  line feed      \\r  carriage return      \\t  tab
//   \\xHH  the byte HH (two hexadecimal digits): every other control character, "=" (\\x3D, so
//          that the first "=" of a dump record ends its path) and a backslash inside a name
//          (\\x5C), which no path reaches
//   \\?  the empty name, which no path reaches
//
// A name that is a special segment (".", "..", "&<<", "&>>", "&<=", "&=>") is printed with its
// first character escaped (\\x2E.), so that it is not read as the move it names. Reading a path
// undoes the escapes; a run of three backslashes is a separator followed by an escape.
#pragma once

#include <string>
#include <string_view>

namespace arbel::tool {

// The name as one path segment, escaped as above.
std::string EscapedName(std::string_view name);

// A full path as the library gives it (names joined by backslashes, from the root) with each
// name escaped.
std::string EscapedPath(std::string_view path);

// The path as the library takes it: the escapes undone, one backslash at the end dropped.
// UsageError for a run of backslashes that is neither a separator nor an escape, an unknown
// escape, and an escape that gives a name no path reaches (one that holds a backslash, an
// empty one, or a special segment written with an escape). A path without "\\" comes back as
// it is.
std::string ReadPath(std::string_view typed);

// Whether the name is a special segment, which a path reads as a move.
bool IsSpecialSegment(std::string_view name);

}  // namespace arbel::tool
