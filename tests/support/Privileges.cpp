// Running a check as an unprivileged user in a child process.
#include "support/Privileges.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace arbel::test {

namespace {

// Runs a check in a forked child, because giving up root cannot be undone and must not touch the
// test process; the check's result comes back as the child's exit status.
bool DropPrivileges() {
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) return false;
  // The user id changes last: once it is no longer root's, the process may not change its groups.
  return setgroups(0, nullptr) == 0 &&
         setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) == 0 &&
         setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) == 0;
}

}  // namespace

int RunUnprivileged(const std::function<int()>& check) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (geteuid() == 0 && !DropPrivileges()) _exit(CannotRunHere);
    // A check that throws exits with 254, which is distinct from CannotRunHere and so reaches the
    // caller as a result, not as -1.
    int result = 254;
    try {
      result = check();
    } catch (...) {
    }
    _exit(result);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  const int code = WEXITSTATUS(status);
  return code == CannotRunHere ? -1 : code;
}

}  // namespace arbel::test
