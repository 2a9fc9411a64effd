// Helper of the in-process tests of the tool's parsers: the message of the usage error an
// operation raises.
#pragma once

#include <string>

#include "Errors.h"

namespace arbel::test {

// Runs op and returns the message of the tool::UsageError it raises, "" when it raises none;
// any other exception passes through and fails the test.
template <class Op>
std::string UsageErrorOf(Op&& op) {
  try {
    op();
  } catch (const tool::UsageError& e) {
    return e.what();
  }
  return "";
}

}  // namespace arbel::test
