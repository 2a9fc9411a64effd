// The tool's help texts: the overview for `arbel --help`, a command's own for `--help` after it.
#pragma once

#include <ostream>

#include "Commands.h"

namespace arbel::tool {

void PrintToolHelp(std::ostream& out);
void PrintCommandHelp(const Command& command, std::ostream& out);

}  // namespace arbel::tool
