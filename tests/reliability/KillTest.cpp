// Crash safety: a child process flushes a large, changing document in a loop and is killed with
// SIGKILL at random moments, again and again, on the same file. After every kill the file must
// open and hold one complete generation, byte for byte: the last one the child reported as
// flushed, or the one it was flushing when it died. A child killed while it holds the file's lock
// must not keep the next one from flushing, and the temporaries that killed flushes leave are
// removed by later flushes: every other round writes named temporaries, which a kill can leave.
//
// ARBEL_KILL_ROUNDS sets the number of kills (60 by default, a few seconds); ARBEL_KILL_SEED
// repeats the random moments of an earlier run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "Generation.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

constexpr int DefaultKills = 60;
// Kills come at any moment from the child's start to the end of this many of its flushes, as
// measured in a first run: while it starts and reads the file, builds a generation, writes the
// temporary file, forces it to the disk or renames it.
constexpr int FlushesPerRound = 3;

int KillRounds() {
  const char* rounds = std::getenv("ARBEL_KILL_ROUNDS");
  return rounds ? std::atoi(rounds) : DefaultKills;
}

unsigned Seed() {
  const char* seed = std::getenv("ARBEL_KILL_SEED");
  return seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : std::random_device{}();
}

// The flusher on the file, its standard output read through a pipe.
class TFlusher {
 public:
  TFlusher(const std::string& file, bool named) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    FPid = fork();
    if (FPid == 0) {
      dup2(pipeEnds[1], STDOUT_FILENO);
      execl(ARBEL_FLUSHER, ARBEL_FLUSHER, file.c_str(),
            named ? "named" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeEnds[1]);
    FOutput = pipeEnds[0];
  }
  ~TFlusher() { close(FOutput); }
  TFlusher(const TFlusher&) = delete;
  TFlusher& operator=(const TFlusher&) = delete;

  // Kills the child and returns the wait status.
  int Kill() {
    kill(FPid, SIGKILL);
    int status = 0;
    waitpid(FPid, &status, 0);
    return status;
  }

  // Waits for the child's next report; false when it ends without one.
  bool WaitForReport() {
    char c = 0;
    while (read(FOutput, &c, 1) == 1) {
      if (c == '\n') return true;
    }
    return false;
  }

  // The last generation the child reported, or fallback when it reported none.
  std::uint64_t LastReported(std::uint64_t fallback) {
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(FOutput, buffer, sizeof buffer)) > 0;) {
      output.append(buffer, static_cast<std::size_t>(n));
    }
    while (!output.empty() && output.back() == '\n') output.pop_back();
    if (output.empty()) return fallback;
    return std::stoull(output.substr(output.rfind('\n') + 1));
  }

 private:
  pid_t FPid = -1;
  int FOutput = -1;
};

// The number of files in the folder besides the settings file: temporaries that killed flushes
// left, which a later flush removes.
int Leftovers(const test::TempDir& dir, const std::string& file) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    count += entry.path() != file;
  }
  return count;
}

// How long the flusher takes, on this machine and build, to start on the file and flush a few
// generations; it leaves the file with its first generations.
std::chrono::microseconds MeasureRound(const std::string& file) {
  const auto start = std::chrono::steady_clock::now();
  TFlusher flusher(file, false);
  for (int i = 0; i < FlushesPerRound; ++i) {
    if (!flusher.WaitForReport()) throw std::runtime_error("the flusher did not flush");
  }
  const auto took = std::chrono::steady_clock::now() - start;
  flusher.Kill();
  return std::chrono::duration_cast<std::chrono::microseconds>(took);
}

TEST(KillTest, EveryKillLeavesOneCompleteGeneration) {
  test::TempDir dir;
  const std::string file = dir.File("settings.xml");
  const int rounds = KillRounds();
  const unsigned seed = Seed();
  std::mt19937 random(seed);
  const std::chrono::microseconds round = MeasureRound(file);
  std::uniform_int_distribution<std::int64_t> delay(0, round.count());

  std::uint64_t onFile = test::GenerationOf(*test::OpenStorage(file));
  int survived = 0, newer = 0, leftovers = 0, mostLeftovers = 0;
  for (int attempt = 0; attempt < rounds; ++attempt) {
    TFlusher flusher(file, attempt % 2 == 1);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    const int status = flusher.Kill();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the flusher ended by itself, status " << status;
    const std::uint64_t reported = flusher.LastReported(onFile);
    const int left = Leftovers(dir, file);
    leftovers += left;
    mostLeftovers = std::max(mostLeftovers, left);

    ASSERT_TRUE(std::filesystem::exists(file)) << "kill " << attempt << ": the file is gone";
    std::uint64_t claimed = 0;
    ASSERT_NO_THROW(claimed = test::GenerationOf(*test::OpenStorage(file)))
        << "kill " << attempt << ", seed " << seed;
    ASSERT_TRUE(claimed == reported || claimed == reported + 1)
        << "kill " << attempt << ": the file holds generation " << claimed << ", the child had "
        << "flushed " << reported;
    ASSERT_EQ(test::ReadFile(file), test::GenerationText(claimed))
        << "kill " << attempt << ": generation " << claimed << " is not whole";
    newer += claimed != reported;
    onFile = claimed;
    ++survived;
  }
  // One more flush, which nothing kills, removes what the last kills left.
  {
    IArbelPtr storage = test::OpenStorage(file);
    test::WriteGeneration(*storage, onFile + 1);
    storage->Flush();
  }
  EXPECT_EQ(Leftovers(dir, file), 0);
  std::cout << "kills survived: " << survived << " of " << rounds << " (seed " << seed
            << "); the file held the generation being flushed " << newer
            << " times; temporary files seen after a kill: " << leftovers << " (at most "
            << mostLeftovers << " at once); last generation " << onFile << "; kills within "
            << round.count() << " us of the start\n";
  EXPECT_EQ(survived, rounds);
}

// The first flush of a file that does not exist creates it empty to lock it: a kill before the
// rename leaves that placeholder (or nothing, or a generation whole). The placeholder
// opens as a new document, and the release of a storage that only read it writes the empty
// document over it.
TEST(KillTest, AKillDuringTheFirstFlushLeavesNothingThePlaceholderOrTheGeneration) {
  test::TempDir dir;
  const std::string file = dir.File("settings.xml");
  const int rounds = KillRounds();
  const unsigned seed = Seed();
  std::mt19937 random(seed);
  const auto start = std::chrono::steady_clock::now();
  {
    TFlusher flusher(file, false);
    ASSERT_TRUE(flusher.WaitForReport());
    flusher.Kill();
  }
  const auto firstFlush = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  std::uniform_int_distribution<std::int64_t> delay(0, firstFlush.count());
  int missing = 0, placeholders = 0, whole = 0;
  for (int attempt = 0; attempt < rounds; ++attempt) {
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directory(dir.Path());
    TFlusher flusher(file, attempt % 2 == 1);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    flusher.Kill();
    if (!std::filesystem::exists(file)) {
      ++missing;
      continue;
    }
    if (std::filesystem::file_size(file) > 0) {
      // The child goes on flushing after its first generation, so a late kill finds a later one;
      // whichever it is, it must be whole.
      std::uint64_t claimed = 0;
      ASSERT_NO_THROW(claimed = test::GenerationOf(*test::OpenStorage(file))) << "kill " << attempt;
      ASSERT_GE(claimed, 1U) << "kill " << attempt;
      ASSERT_EQ(test::ReadFile(file), test::GenerationText(claimed)) << "kill " << attempt;
      ++whole;
      continue;
    }
    ++placeholders;
    IArbelPtr storage = test::OpenStorage(file);
    EXPECT_TRUE(test::Impl(storage).Modified()) << "kill " << attempt << ": not a new document";
    storage.Reset();
    EXPECT_EQ(test::ReadFile(file), std::string(test::Declaration) + "\r\n  <ArbelDoc/>\r\n");
  }
  std::cout << "kills during a first flush: " << rounds << " (seed " << seed << "): no file "
            << missing << ", the empty placeholder " << placeholders << ", the generation whole "
            << whole << "; kills within " << firstFlush.count() << " us of the start\n";
}

}  // namespace
}  // namespace arbel
