// arbel FILE check: reads a settings file both as the storage reads it and with an XML parser
// (expat), and tells a person who edits the file by hand every place where the two readings give
// other keys or values, with its line and what to write instead.
#pragma once

#include "Commands.h"

namespace arbel::tool {

// Prints one line per difference, "line N: ...", in the order of the lines, and returns 0 when
// the readings agree (nothing printed) and 1 when they differ. Lets the library's error through
// (exit status 3) when the storage cannot read the file, and raises Exception when the file
// cannot be opened.
int RunCheck(CommandContext& context);

}  // namespace arbel::tool
