// The operating system's file system (PosixFileSystem.h), and the default of every storage.
#include "file/PosixFileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include "file/FileRead.h"
#include "file/FileReplace.h"
#include "file/FileWatch.h"

namespace arbel {

namespace {

// Seconds are widened to 64 bits before the multiplication, so 2 s and 5 ns give 2000000005.
std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

// Built once, on the first call, even when threads race for it; its callers share one FUnnamedWork
// flag.
TFileSystem& TFileSystem::Default() {
  static TPosixFileSystem system;
  return system;
}

// Exists is set unconditionally, so info must come from a stat call that succeeded.
TFileVersion FileVersionOf(const struct stat& info) {
  return {true,
          static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::int64_t>(info.st_size),
          Nanoseconds(info.st_mtim),
          Nanoseconds(info.st_ctim)};
}

TFileRead TPosixFileSystem::ReadWhole(const AnsiString& fileName, TReadBuffer& buffer) {
  return ReadWholeFile(fileName, fileName, buffer);
}

TFileVersion TPosixFileSystem::VersionOf(const AnsiString& fileName) {
  struct stat info {};
  // Whatever makes stat fail, a denied folder as much as a missing file, gives Exists false.
  if (fileName.empty() || stat(fileName.c_str(), &info) != 0) return {};
  return FileVersionOf(info);
}

std::unique_ptr<TFileLock> TPosixFileSystem::Lock(const AnsiString& fileName,
                                                  std::chrono::milliseconds wait) {
  // The lock keeps a reference to this object, which must outlive it.
  return std::make_unique<TPosixFileLock>(*this, fileName, wait);
}

bool TPosixFileSystem::FolderOfFileExists(const AnsiString& fileName) {
  // Without the qualifier the name would find this member, which would call itself endlessly.
  return arbel::FolderOfFileExists(fileName);
}

std::unique_ptr<TFileWatch> TPosixFileSystem::Watch(const AnsiString& fileName,
                                                    std::chrono::milliseconds pollInterval) {
  return std::make_unique<TPosixFileWatch>(fileName, pollInterval, Notifications());
}

void TPosixFileSystem::Reached(TReplaceStep, const AnsiString&) {}

ssize_t TPosixFileSystem::Write(int handle, const void* data, std::size_t size) {
  // A short count, or -1 with errno, reaches the caller unchanged.
  return ::write(handle, data, size);
}

// Once UnnamedTemporariesFailed clears the flag, nothing sets it again.
bool TPosixFileSystem::UnnamedTemporaries() const { return FUnnamedWork.load(); }

bool TPosixFileSystem::Notifications() const { return true; }

}  // namespace arbel
