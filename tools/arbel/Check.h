// arbel FILE check: reads a settings file both as the storage reads it and with an XML parser
// (expat), and tells a person who edits the file by hand every place where the two readings
// differ or a write would change the file beyond the format's own rules, with its line and
// column and what to write instead; on a file that is not XML, where, and what the storage reads
// there.
#pragma once

#include <string>

#include "Commands.h"

namespace arbel::tool {

// Prints one line per finding, "line L, column C: ...", in the order of the file, and returns 0
// when the readings agree (nothing printed) and 1 when they differ or the file is not XML. Lets
// the library's error through (exit status 3) when the storage cannot read the file, and raises
// Exception when the file cannot be opened.
int RunCheck(CommandContext& context);

// For the commands that write without --force: a file that the storage read leniently (it is
// not XML) is not written. Raises Exception (exit status 3) with where the file is not XML, what
// the storage read there and the keys that reading placed; otherwise turns on the storage's own
// refusal, for a file that breaks before the write.
void RefuseBrokenFile(Settings& settings, const std::string& fileName);

}  // namespace arbel::tool
