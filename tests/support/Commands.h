// Test helpers that run other programs (xmllint, python3) through the shell.
#pragma once

#include <string>

namespace arbel::test {

// Runs the command and returns its standard output; fails the current test when it exits
// with a status other than 0.
std::string RunCommand(const std::string& command);
// Whether the shell finds a command of that name.
bool HaveCommand(const char* name);

}  // namespace arbel::test
