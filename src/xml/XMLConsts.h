// The message texts of the XML document subsystem, each defined once here. They are Format
// patterns of the platform layer: "%s" takes a string, "%d" a number.
#pragma once

namespace arbel {

// The tokenizer's parse error: SParseError is filled with SLineTooLong and the line number.
inline constexpr char SParseError[] = "%s on line %d";
inline constexpr char SLineTooLong[] = "Line too long";
// A child or attribute index outside the list.
inline constexpr char SListIndexError[] = "List index out of bounds (%d)";
// Reading a file that is no settings document: SNotASettingsFile is filled with one of the
// reasons after it. Each reason's "%s" shows how the file begins.
inline constexpr char SNotASettingsFile[] = "Not a settings file: %s";
inline constexpr char SUTF16ByteOrderMark[] =
    "it is UTF-16 text (it begins with the byte-order mark %s); a settings file is UTF-8";
inline constexpr char SUTF16ZeroBytes[] =
    "it is UTF-16 text (zero bytes stand between its first characters); a settings file is UTF-8";
inline constexpr char SBinaryWithoutElement[] =
    "it holds binary data and no XML element (it begins with the bytes %s)";
inline constexpr char STextWithoutElement[] =
    "it holds text but no XML element (it begins with \"%s\")";

}  // namespace arbel
