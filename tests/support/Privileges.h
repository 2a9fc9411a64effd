// Running a check in a child process: as an unprivileged user, so that permission bits bind even
// when the tests run as root, or under conditions the test process itself must not take on (a
// mount namespace, a system call filter).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace arbel::test {

// What a check returns when it cannot run as the unprivileged user (say, the user may not reach
// a program it needs); RunUnprivileged then returns -1.
inline constexpr int CannotRunHere = 255;

// Runs check in a child process that has dropped its privileges to the user nobody when the
// process runs as root (permission bits do not bind root); otherwise runs it in a child as the
// current user. Returns the check's result, or -1 when the child could not run it.
int RunUnprivileged(const std::function<int()>& check);

// Runs check in a child process as the user and group given, with the supplementary groups
// given (which need not exist in the system's lists). Only root may do so: -1 otherwise, or when
// the child could not run it; else the check's result.
int RunAs(uid_t user, gid_t group, const std::vector<gid_t>& groups,
          const std::function<int()>& check);

// Runs the check in a child process and returns what it reports ("" when all went well); an
// exception that escapes the check, or a child that dies, is reported too.
std::string RunInChild(const std::function<std::string()>& check);

// The id of the user nobody, which stands for another user, when the tests run as root (only root
// makes files of other users); none otherwise.
std::optional<uid_t> OtherUser();

}  // namespace arbel::test
