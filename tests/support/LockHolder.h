// A child process that holds a file's flush lock until it is killed, for the tests of writers that
// meet another's lock.
#pragma once

#include <sys/types.h>

#include <string>

namespace arbel::test {

class TLockHolder {
 public:
  // Forks a child that takes the lock of the file (creating it empty when it is missing), then
  // waits; returns once the child holds the lock, or has failed to take it (Locked() false).
  explicit TLockHolder(const std::string& path);
  // Kills the child.
  ~TLockHolder();
  TLockHolder(const TLockHolder&) = delete;
  TLockHolder& operator=(const TLockHolder&) = delete;

  bool Locked() const { return FLocked; }
  // Kills the child with SIGKILL and waits for it, so that the kernel has dropped its lock.
  void Kill();

 private:
  pid_t FPid = -1;
  bool FLocked = false;
};

}  // namespace arbel::test
