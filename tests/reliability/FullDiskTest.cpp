// A full disk: a flush that runs out of room fails with the flush message, leaves the old file
// exactly as it was and no temporary file behind, and keeps the storage modified; once there is
// room again, the next flush writes the file. The disk is a small tmpfs mounted in a private
// mount namespace where the process may mount one (as root), and in every case a file size limit
// (RLIMIT_FSIZE, with SIGXFSZ ignored), which fails writes the same way. Each runs in a child
// process, which reports what went wrong as text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "support/Privileges.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

constexpr const char* FlushMessageStart = "Occur an error while flush storage.\r\nError details:\"";
constexpr std::size_t BigValue = 200 * 1024;
constexpr const char* TmpfsOptions = "size=512k";
constexpr const char* SkipMark = "skip: ";

// How the disk runs full and gets room again.
struct TDisk {
  std::function<void()> Fill;
  std::function<void()> MakeRoom;
  std::set<std::string> OtherFiles;  // what filling the disk put in the folder
};

// The scenario itself; returns the failures, one per line.
std::string FlushOnAFullDisk(const std::string& folder, const TDisk& disk) {
  std::string failures;
  auto expect = [&failures](bool condition, const std::string& what) {
    if (!condition) failures += what + "\n";
  };
  const std::string file = folder + "/settings.xml";
  IArbelPtr storage = test::OpenStorage(file);
  storage->WriteString(u"\\Small", "old", false);
  storage->Flush();
  const test::TFileState old = test::FileStateOf(file);
  std::set<std::string> expected = disk.OtherFiles;
  expected.insert("settings.xml");

  const std::string big(BigValue, 'b');
  storage->WriteString(u"\\Big", big, false);
  disk.Fill();
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      storage->Flush();
      expect(false, "a flush on the full disk succeeded");
    } catch (const EArbelvault& error) {
      const std::string& message = error.Message;
      expect(message.starts_with(FlushMessageStart) && message.ends_with("\"") &&
                 message.size() > std::string_view(FlushMessageStart).size() + 1,
             "not the flush message: " + message);
    }
    expect(test::Impl(storage).Modified(), "the storage is no longer modified");
    expect(test::FileStateOf(file) == old, "the old file was changed or replaced");
    expect(test::FolderEntries(folder) == expected, "a temporary file is left behind");
  }

  disk.MakeRoom();
  storage->Flush();
  expect(!test::Impl(storage).Modified(), "modified after the flush with room");
  expect(test::FolderEntries(folder) == std::set<std::string>{"settings.xml"},
         "files left after the flush");
  expect(test::OpenStorage(file)->ReadString(u"\\Big", "") == big, "the new file lacks \\Big");
  return failures;
}

// Fills the file system of the folder to the last byte with a file of its own.
void FillFileSystem(const std::string& filler) {
  const int handle = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string block(4096, 'f');
  while (write(handle, block.data(), block.size()) > 0) {
  }
  while (write(handle, block.data(), 1) > 0) {
  }
  close(handle);
}

TEST(FullDiskTest, AFullTmpfsFailsTheFlushAndKeepsTheOldFile) {
  test::TempDir dir;
  const std::string folder = dir.File("disk");
  std::filesystem::create_directory(folder);
  const std::string report = test::RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, TmpfsOptions) != 0) {
      return std::string(SkipMark) + "no tmpfs can be mounted here (needs root)";
    }
    const std::string filler = folder + "/filler";
    TDisk disk{
        [&] { FillFileSystem(filler); }, [&] { std::filesystem::remove(filler); }, {"filler"}};
    return FlushOnAFullDisk(folder, disk);
  });
  if (report.starts_with(SkipMark)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

TEST(FullDiskTest, AFileSizeLimitFailsTheFlushAndKeepsTheOldFile) {
  test::TempDir dir;
  const std::string report = test::RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    TDisk disk{[&] {
                 limit.rlim_cur = BigValue / 4;
                 setrlimit(RLIMIT_FSIZE, &limit);
               },
               [&] {
                 limit.rlim_cur = unlimited;
                 setrlimit(RLIMIT_FSIZE, &limit);
               },
               {}};
    return FlushOnAFullDisk(dir.Path(), disk);
  });
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace arbel
