// Test helpers: a temporary folder removed with its content, and whole-file reads and writes.
#pragma once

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
// Whether the process can drop its privileges (it runs as root and the user nobody exists).
bool CanDropPrivileges();

}  // namespace arbel::test
