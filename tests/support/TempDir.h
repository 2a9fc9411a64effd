// Test helpers: a temporary folder removed with its content, whole-file reads and writes, and
// what tells an untouched file from a rewritten one.
#pragma once

#include <sys/types.h>

#include <iosfwd>
#include <set>
#include <string>
#include <string_view>

namespace arbel::test {

// A fresh folder under the system's temporary folder; removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return FPath; }
  // Path() + "/" + name.
  std::string File(std::string_view name) const;

 private:
  std::string FPath;
};

// The whole content of a file; fails the current test when it cannot be read.
std::string ReadFile(const std::string& path);
// Creates or replaces a file with the given bytes.
void WriteFile(const std::string& path, std::string_view content);
// The names in a folder.
std::set<std::string> FolderEntries(const std::string& folder);

// A file's bytes and inode number. A flush renames a new file over the old one, so a file that
// was written has another inode, even when it holds the same bytes; timestamps are not compared,
// since their resolution would decide. A missing file has no bytes and inode 0.
struct TFileState {
  std::string Bytes;
  ino_t Inode = 0;
  friend bool operator==(const TFileState&, const TFileState&) = default;
};
TFileState FileStateOf(const std::string& path);
// For GoogleTest's messages: the inode and the bytes, printable.
void PrintTo(const TFileState& state, std::ostream* out);
// Whether the process can drop its privileges (it runs as root and the user nobody exists).
bool CanDropPrivileges();

}  // namespace arbel::test
