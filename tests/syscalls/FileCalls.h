// Counting the calls a program makes to the C library's file functions about one file: those
// that name its path (open, stat and the like) and those on a descriptor opened on it (fstat,
// read, lseek, close). The functions are replaced in this program (FileCalls.cpp) by ones that
// count and then call the C library's own.
#pragma once

#include <string>

namespace arbel::test::syscalls {

struct TFileCalls {
  int Opens = 0;         // open and openat of the path, whether they succeed or not
  int PathStatuses = 0;  // stat, lstat, fstatat, statx, access of the path
  int Other = 0;         // any other call that names the path (readlink, realpath ...)
  int Statuses = 0;      // fstat of a descriptor opened on it
  int Reads = 0;         // read and pread of such a descriptor
  int Seeks = 0;         // lseek of such a descriptor
  int Closes = 0;
};

// Counts the calls about the file at the path while it lives; one at a time.
class TFileCallCount {
 public:
  explicit TFileCallCount(const std::string& path);
  ~TFileCallCount();
  TFileCallCount(const TFileCallCount&) = delete;
  TFileCallCount& operator=(const TFileCallCount&) = delete;
  TFileCalls Calls() const;
};

}  // namespace arbel::test::syscalls
