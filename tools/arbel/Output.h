// How the commands print values: one record per line with the characters that would break the
// line escaped, or with -z each record ended by a NUL byte and printed as it is. Key names and
// paths have an escaping of their own (PathText.h), since a backslash separates their names.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace arbel::tool {

// The text with a backslash shown as \\, CR, LF and tab as \r, \n, \t, and every other control
// character (below 0x20, and 0x7F) as \xNN, so that it stays on one line and reads back
// unambiguously.
std::string EscapedText(std::string_view text);

// The text that EscapedText shows as the escaped text; UsageError for a backslash that begins
// none of its escapes.
std::string UnescapedText(std::string_view escaped);

// The value of a hexadecimal digit of either case, or -1 for any other character.
int HexDigitValue(char c);

// Each text on a line of its own, escaped; with nul set, each as it is, ended by a NUL byte.
void PrintRecords(std::ostream& out, const std::vector<std::string>& texts, bool nul);

}  // namespace arbel::tool
