// Running a check as an unprivileged user, so that permission bits bind even when the tests run
// as root.
#pragma once

#include <functional>

namespace arbel::test {

// What a check returns when it cannot run as the unprivileged user (say, the user may not reach
// a program it needs); RunUnprivileged then returns -1.
inline constexpr int CannotRunHere = 255;

// Runs check in a child process that has dropped its privileges to the user nobody when the
// process runs as root (permission bits do not bind root); otherwise runs it in a child as the
// current user. Returns the check's result, or -1 when the child could not run it.
int RunUnprivileged(const std::function<int()>& check);

}  // namespace arbel::test
