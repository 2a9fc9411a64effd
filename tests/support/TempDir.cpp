// Test helpers: temporary folders, whole-file reads and writes, and the state of a file.
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "support/Bytes.h"

namespace arbel::test {

// Gives each test a folder of its own that lives as long as its TempDir object, and helpers that
// read, write and compare files by path. Failures to make the folder or to read or write a file
// are reported to GoogleTest without throwing, so the test goes on after them.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "arbel-test-XXXXXX").string();
  // mkdtemp replaces the X's inside pattern itself, so FPath can take the name only after the
  // call.
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temporary folder";
  FPath = pattern;
}

TempDir::~TempDir() {
  // With an error code, remove_all reports a file system error there instead of throwing out of
  // the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

std::string TempDir::File(std::string_view name) const { return FPath + "/" + std::string(name); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A file that could not be opened leaves the stream failed, so this check covers the open too.
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::set<std::string> FolderEntries(const std::string& folder) {
  std::set<std::string> names;
  // The iterator does not descend and skips the dot entries, so a subfolder adds just its own
  // name.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TFileState FileStateOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {};
  return {ReadFile(path), info.st_ino};
}

void PrintTo(const TFileState& state, std::ostream* out) {
  *out << "inode " << state.Inode << ", \"" << Printable(state.Bytes) << "\"";
}

bool CanDropPrivileges() { return geteuid() == 0 && getpwnam("nobody") != nullptr; }

}  // namespace arbel::test
