// A child process holding a file's flush lock.
#include "support/LockHolder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file/FileSystem.h"

namespace arbel::test {

TLockHolder::TLockHolder(const std::string& path) {
  int ends[2];
  if (pipe(ends) != 0) return;
  FPid = fork();
  if (FPid == 0) {
    close(ends[0]);
    try {
      const std::unique_ptr<TFileLock> lock = TFileSystem::Default().Lock(path, DefaultLockWait);
      if (write(ends[1], "L", 1) != 1) _exit(1);
      pause();
    } catch (...) {
    }
    _exit(0);
  }
  close(ends[1]);
  char c = 0;
  FLocked = FPid > 0 && read(ends[0], &c, 1) == 1;
  close(ends[0]);
}

TLockHolder::~TLockHolder() { Kill(); }

void TLockHolder::Kill() {
  if (FPid <= 0) return;
  kill(FPid, SIGKILL);
  waitpid(FPid, nullptr, 0);
  FPid = -1;
}

}  // namespace arbel::test
