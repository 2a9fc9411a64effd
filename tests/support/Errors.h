// Test helper: the message of the exception an operation raises.
#pragma once

#include <functional>
#include <string>

namespace arbel::test {

// Runs op and returns the Message of the E it raises, "" when it raises none; any other
// exception passes through and fails the test.
template <class E>
std::string ErrorOf(const std::function<void()>& op) {
  try {
    op();
  } catch (const E& e) {
    return e.Message;
  }
  return "";
}

}  // namespace arbel::test
