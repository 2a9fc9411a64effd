// Threads: eight threads each use storage objects of their own at the same time. Four work on a
// file each; the other four share one file, each through its own storage objects, so that their
// flushes and reloads race on it. Storage objects share nothing, and the process-wide code page
// and format settings are only read (by every number, date and colour conversion); the test is
// also built and run under ThreadSanitizer (the "tsan" preset), which reports any data race.
//
// Every write is a whole version of the document that names its writer and round, so whatever a
// reader finds in a file, also in the shared one, must be one complete version.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "arbel/rtl/Colors.h"
#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Strings.h"
#include "support/Sanitizers.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

constexpr int ThreadCount = 8;
constexpr int OwnFiles = 4;  // threads 0 to 3 have a file each; 4 to 7 share one
constexpr int Rounds = ARBEL_SANITIZED ? 8 : 30;
constexpr int KeysPerVersion = 24;

using test::Impl;
using test::OpenStorage;

// Key names whose case differs outside ASCII: they match one another when opened.
const WideString Names[] = {u"\u00c4pfel", u"\u00e4pfel", u"Stra\u00dfe", u"\u0394elta", u"plain"};

WideString KeyPath(int key) {
  return AnsiToWide(Format("\\K%d\\", {key})) +
         Names[static_cast<std::size_t>(key) % std::size(Names)];
}

AnsiString Text(int writer, int round, int key) {
  return Format("w%d r%d k%d <&> \"caf\xC3\xA9\"  \r\n end", {writer, round, key});
}

// Writes the version of (writer, round) over whatever the storage holds.
void WriteVersion(IArbel& s, int writer, int round) {
  s.DeleteKey(u"\\", false);
  s.WriteInteger(u"\\Writer", writer, false);
  s.WriteInteger(u"\\Round", round, false);
  for (int key = 0; key < KeysPerVersion; ++key) {
    const WideString path = KeyPath(key);
    const int n = writer * 1000 + round * 10 + key;
    s.WriteString(path, Text(writer, round, key), false);
    s.WriteFloat(path + u"\\F", n / 7.0, false);
    s.WriteDateTime(path + u"\\D", 40000 + n + 0.25, false);
    s.WriteCurrency(WideToAnsi(path) + "\\C", Currency::FromRaw(n * 12345), false);
    s.WriteColor(path + u"\\Colour", n % 2 ? clRed : n, false);
    s.WriteBool(path + u"\\B", n % 3 == 0, false);
    s.WriteWideString(path + u"\\W", u"\u20ac" + AnsiToWide(IntToStr(n)), true);
  }
}

// Checks that the storage holds one whole version; returns what is wrong, "" when nothing.
std::string CheckVersion(IArbel& s) {
  const int writer = s.ReadInteger(u"\\Writer", -1);
  const int round = s.ReadInteger(u"\\Round", -1);
  const std::string version = "version w" + std::to_string(writer) + " r" + std::to_string(round);
  if (writer < 0 || round < 0) return "no version";
  if (s.GetSubKeyCount(u"\\") != KeysPerVersion + 2) return version + ": keys missing or extra";
  for (int key = 0; key < KeysPerVersion; ++key) {
    const WideString path = KeyPath(key);
    const int n = writer * 1000 + round * 10 + key;
    const bool same = s.ReadString(path, "") == Text(writer, round, key) &&
                      s.ReadFloat(path + u"\\F", 0) == n / 7.0 &&
                      std::abs(s.ReadDateTime(path + u"\\D", 0) - (40000 + n + 0.25)) < 1e-9 &&
                      s.ReadCurrency(path + u"\\C", Currency{}) == Currency::FromRaw(n * 12345) &&
                      s.ReadColor(path + u"\\Colour", 0) == (n % 2 ? clRed : n) &&
                      s.ReadBool(path + u"\\B", n % 3 != 0) == (n % 3 == 0) &&
                      s.ReadWideString(path + u"\\W", u"") == u"\u20ac" + AnsiToWide(IntToStr(n));
    if (!same) return version + ": key " + std::to_string(key) + " differs";
  }
  return "";
}

// A thread with a file of its own: each round rewrites the version, flushes, and checks it in
// the storage after a reload and in a second storage opened on the file.
void OwnFile(int id, const std::string& file, std::vector<std::string>& failures) {
  IArbelPtr storage = OpenStorage(file);
  for (int round = 0; round < Rounds; ++round) {
    WriteVersion(*storage, id, round);
    storage->Flush();
    storage->Reload();
    const std::string reloaded = CheckVersion(*storage);
    if (!reloaded.empty()) failures.push_back("after a reload: " + reloaded);
    IArbelPtr second = OpenStorage(file);
    if (second->ReadInteger(u"\\Round", -1) != round) failures.push_back("an older round");
    const std::string opened = CheckVersion(*second);
    if (!opened.empty()) failures.push_back("opened again: " + opened);
  }
}

// A thread on the shared file: each round reloads whatever version is there, checks it, writes
// its own, flushes, and checks what a new storage on the file finds.
void SharedFile(int id, const std::string& file, std::vector<std::string>& failures) {
  IArbelPtr storage = OpenStorage(file);
  for (int round = 0; round < Rounds; ++round) {
    storage->Reload();
    const std::string found = CheckVersion(*storage);
    if (!found.empty()) failures.push_back("reloaded: " + found);
    WriteVersion(*storage, id, round);
    storage->Flush();
    const std::string opened = CheckVersion(*OpenStorage(file));
    if (!opened.empty()) failures.push_back("opened: " + opened);
  }
}

TEST(ThreadsTest, EightThreadsWithTheirOwnStoragesSomeOnOneFile) {
  test::TempDir dir;
  const std::string shared = dir.File("shared.xml");
  {
    IArbelPtr first = OpenStorage(shared);
    WriteVersion(*first, ThreadCount, 0);
  }
  std::vector<std::vector<std::string>> failures(ThreadCount);
  std::vector<std::thread> threads;
  for (int id = 0; id < ThreadCount; ++id) {
    threads.emplace_back([&, id] {
      std::vector<std::string>& mine = failures[static_cast<std::size_t>(id)];
      try {
        if (id < OwnFiles) {
          OwnFile(id, dir.File("own" + std::to_string(id) + ".xml"), mine);
        } else {
          SharedFile(id, shared, mine);
        }
      } catch (const std::exception& error) {
        mine.push_back(std::string("exception: ") + error.what());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t id = 0; id < failures.size(); ++id) {
    EXPECT_TRUE(failures[id].empty()) << "thread " << id << ": " << failures[id].front();
  }
  IArbelPtr last = OpenStorage(shared);
  EXPECT_EQ(CheckVersion(*last), "");
  EXPECT_GE(last->ReadInteger(u"\\Writer", -1), OwnFiles);
}

}  // namespace
}  // namespace arbel
