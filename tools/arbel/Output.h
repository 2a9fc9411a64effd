// How the commands print texts: one record per line with the characters that would break the
// line escaped, or with -z each record ended by a NUL byte and printed as it is.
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

// A key path escaped the same way, except that its backslashes stay: they separate the names,
// which never hold one.
std::string EscapedPath(std::string_view path);

// Each text on a line of its own, escaped; with nul set, each as it is, ended by a NUL byte.
void PrintRecords(std::ostream& out, const std::vector<std::string>& texts, bool nul);

}  // namespace arbel::tool
