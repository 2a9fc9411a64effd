// A file system for tests: the operating system's, with the faults and limits a test sets on it.
// A storage or a lock made with it meets them; everything else in the process goes on as the
// system has it.
// Set the members before the file system is used, and keep it alive while anything made with it
// lives.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "file/PosixFileSystem.h"

namespace arbel::test {

class TFaultyFileSystem final : public TPosixFileSystem {
 public:
  // Called at each step of a replacement with the path the temporary has or will be given; it
  // may throw (a failure at that step) or change the files (another user at work meanwhile).
  std::function<void(TReplaceStep step, const AnsiString& temporaryPath)> AtStep;
  // Stands in for write(2) of the temporary: returns what write would, errno set when -1.
  std::function<ssize_t(int handle, const void* data, std::size_t size)> OnWrite;
  // Whether replacements may make unnamed temporaries (as the system allows when set).
  bool Unnamed = true;
  // Whether watches may use the system's notifications.
  bool Notify = true;
  // How long a lock waits for another writer, whatever its taker asks; as asked when empty.
  std::optional<std::chrono::milliseconds> LockWait;

  std::unique_ptr<TFileLock> Lock(const AnsiString& fileName,
                                  std::chrono::milliseconds wait) override {
    return TPosixFileSystem::Lock(fileName, LockWait.value_or(wait));
  }

  void Reached(TReplaceStep step, const AnsiString& temporaryPath) override {
    if (AtStep) AtStep(step, temporaryPath);
  }
  ssize_t Write(int handle, const void* data, std::size_t size) override {
    return OnWrite ? OnWrite(handle, data, size) : TPosixFileSystem::Write(handle, data, size);
  }
  bool UnnamedTemporaries() const override {
    return Unnamed && TPosixFileSystem::UnnamedTemporaries();
  }
  bool Notifications() const override { return Notify; }
};

}  // namespace arbel::test
