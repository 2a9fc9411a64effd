// Running a check as an unprivileged user in a child process.
#include "support/Privileges.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

namespace arbel::test {

namespace {

bool BecomeUser(uid_t user, gid_t group, const std::vector<gid_t>& groups) {
  return setgroups(groups.size(), groups.data()) == 0 && setresgid(group, group, group) == 0 &&
         setresuid(user, user, user) == 0;
}

// Forks a child that runs check once become runs without failing.
int RunInChild(const std::function<bool()>& become, const std::function<int()>& check) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (!become()) _exit(CannotRunHere);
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

}  // namespace

int RunUnprivileged(const std::function<int()>& check) {
  return RunInChild(
      [] {
        if (geteuid() != 0) return true;
        const passwd* nobody = getpwnam("nobody");
        return nobody && BecomeUser(nobody->pw_uid, nobody->pw_gid, {});
      },
      check);
}

int RunAs(uid_t user, gid_t group, const std::vector<gid_t>& groups,
          const std::function<int()>& check) {
  if (geteuid() != 0) return -1;
  return RunInChild([&] { return BecomeUser(user, group, groups); }, check);
}

std::string RunInChild(const std::function<std::string()>& check) {
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    std::string report;
    try {
      report = check();
    } catch (const std::exception& error) {
      report = std::string("unexpected exception: ") + error.what();
    }
    if (write(ends[1], report.data(), report.size()) < 0) _exit(2);
    _exit(0);
  }
  close(ends[1]);
  std::string report;
  char buffer[1024];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (the child died)";
  return report;
}

std::optional<uid_t> OtherUser() {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || !nobody) return std::nullopt;
  return nobody->pw_uid;
}

}  // namespace arbel::test
