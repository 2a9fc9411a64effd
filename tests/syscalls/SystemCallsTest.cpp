// The system calls of opening a settings file: a storage opened on a small file, read and
// released, and one reloaded, open the file once, ask its descriptor once for its status, read
// it with one call and close it, and never look at its path otherwise (no stat before or
// after); a missing file costs the one open that finds nothing.
#include <gtest/gtest.h>

#include <string>

#include "FileCalls.h"
#include "arbel/rtl/Strings.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using test::syscalls::TFileCallCount;
using test::syscalls::TFileCalls;

// A settings file of about 5 KB, as most programs keep.
std::string SmallFile(const test::TempDir& folder) {
  const std::string file = folder.File("settings.xml");
  IArbelPtr storage = test::OpenStorage(file);
  for (int i = 0; i < 80; ++i) {
    storage->WriteInteger(AnsiToWide("\\Window\\Key" + std::to_string(i)), i, false);
  }
  storage->Flush();
  return file;
}

void ExpectOneReading(const TFileCalls& calls) {
  EXPECT_EQ(calls.Opens, 1);
  EXPECT_EQ(calls.Statuses, 1);
  EXPECT_EQ(calls.Reads, 1);
  EXPECT_EQ(calls.Closes, 1);
  EXPECT_EQ(calls.PathStatuses, 0);
  EXPECT_EQ(calls.Seeks, 0);
  EXPECT_EQ(calls.Other, 0);
}

TEST(SystemCallsTest, OpeningASmallFileReadsItWithOneCall) {
  test::TempDir folder;
  const std::string file = SmallFile(folder);
  TFileCalls calls;
  {
    const TFileCallCount count(file);
    IArbelPtr storage = test::OpenStorage(file);
    for (int i = 0; i < 80; i += 8) {
      EXPECT_EQ(storage->ReadInteger(AnsiToWide("\\Window\\Key" + std::to_string(i)), -1), i);
    }
    storage.Reset();
    calls = count.Calls();
  }
  ExpectOneReading(calls);
}

TEST(SystemCallsTest, ReloadReadsTheFileWithOneCall) {
  test::TempDir folder;
  const std::string file = SmallFile(folder);
  IArbelPtr storage = test::OpenStorage(file);
  const TFileCallCount count(file);
  storage->Reload();
  ExpectOneReading(count.Calls());
  EXPECT_EQ(storage->ReadInteger(u"\\Window\\Key7", -1), 7);
}

TEST(SystemCallsTest, AMissingFileCostsOneOpen) {
  test::TempDir folder;
  const std::string file = folder.File("missing.xml");
  const TFileCallCount count(file);
  IArbelPtr storage = test::OpenStorage(file);
  const TFileCalls calls = count.Calls();
  EXPECT_EQ(calls.Opens, 1);
  EXPECT_EQ(calls.PathStatuses + calls.Statuses + calls.Reads + calls.Other, 0);
  EXPECT_TRUE(test::Impl(storage).Modified());
}

}  // namespace
}  // namespace arbel
