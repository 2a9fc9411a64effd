// The function behind each command of the table in Commands.cpp. Each returns the exit status,
// raises UsageError for a mistake it finds before it opens the file, and lets the library's
// exceptions through. A new command declares its function here, defines it in a file of its
// own, and gets a row in the table.
#pragma once

#include "Commands.h"

namespace arbel::tool {

// ReadCommands.cpp
int RunGet(CommandContext& c);
int RunList(CommandContext& c);
int RunValues(CommandContext& c);
int RunTree(CommandContext& c);
int RunDump(CommandContext& c);
int RunExport(CommandContext& c);

// WriteCommands.cpp
int RunSet(CommandContext& c);
int RunRemove(CommandContext& c);
int RunImport(CommandContext& c);

// Watch.cpp
int RunWatch(CommandContext& c);

}  // namespace arbel::tool
