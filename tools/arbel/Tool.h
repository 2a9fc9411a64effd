// The tool as a function of its command line and standard streams, so that main stays a line.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

namespace arbel::tool {

// Runs one command line (the words after the program's name); returns the exit status.
int RunTool(std::span<const std::string_view> words, std::istream& in, std::ostream& out,
            std::ostream& err);

}  // namespace arbel::tool
