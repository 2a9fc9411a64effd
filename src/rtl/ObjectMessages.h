// The message texts of the exceptions raised by the object, container, stream, component and
// variant units of the platform layer. Each text lives here once (internal linkage, so no unit
// elsewhere in the library can clash with a name); the units fill the "%s" and
// "%d" places with Format.
#pragma once

namespace arbel::objmsg {

constexpr char AssertionFailed[] = "Assertion failed (%s, line %d)";

// Persistent objects and lists.
constexpr char AssignError[] = "Cannot assign a %s to a %s";
constexpr char AssignNil[] = "nil";
constexpr char ListIndexError[] = "List index out of bounds (%d)";
constexpr char DuplicateString[] = "String list does not allow duplicates";
constexpr char SortedListError[] = "Operation not allowed on sorted list";

// Streams.
constexpr char ReadError[] = "Stream read error";
constexpr char WriteError[] = "Stream write error";
constexpr char ReadErrorReason[] = "Stream read error: %s";
constexpr char WriteErrorReason[] = "Stream write error: %s";
constexpr char SeekErrorReason[] = "Stream seek error: %s";
constexpr char InvalidPosition[] = "Invalid stream position";
constexpr char InvalidSize[] = "Invalid stream size";
constexpr char SetSizeNotSupported[] = "Stream size cannot be changed";
constexpr char MemoryStreamTooLarge[] = "Out of memory while expanding memory stream";
constexpr char FCreateError[] = "Cannot create file \"%s\". %s";
constexpr char FOpenError[] = "Cannot open file \"%s\". %s";

// Variants.
constexpr char VariantConvertError[] = "Could not convert variant of type (%s) into type (%s)";

}  // namespace arbel::objmsg
