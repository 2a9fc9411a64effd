// Commands run at the same time on one file, as `for i in $(seq 40); do arbel FILE set ... & done`
// runs them: every change reaches the file. Each round starts 40 tools at once, three rounds in a
// row for each kind of change.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ToolFixture.h"

namespace arbel::test {
namespace {

// Key names, values and expected listings are all built from this count, so they change together
// with it.
constexpr int Concurrent = 40;
constexpr int Rounds = 3;

class ConcurrencyTest : public ToolTest {
 protected:
  // Runs the command lines all at once, each with its own input, and returns their results.
  std::vector<ToolResult> RunAtOnce(const std::vector<std::vector<std::string>>& lines,
                                    const std::vector<std::string>& inputs) {
    // Sized before the threads start, so each thread writes its own element and the vector never
    // moves; no lock is needed.
    std::vector<ToolResult> results(lines.size());
    std::vector<std::unique_ptr<TempDir>> outputs;
    std::vector<std::thread> threads;
    // Every run gets its own directory, all made before the first thread starts, since adding to
    // this vector while threads read it would be a data race.
    for (std::size_t i = 0; i < lines.size(); ++i) outputs.push_back(std::make_unique<TempDir>());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The index is captured by value because the loop moves on while the thread runs. The
      // references stay valid because all threads are joined before this function returns.
      threads.emplace_back([&, i] {
        std::vector<std::string> words = lines[i];
        words.insert(words.begin(), file);
        results[i] = RunTool(words, inputs[i], outputs[i]->Path());
      });
    }
    for (std::thread& thread : threads) thread.join();
    return results;
  }

  std::vector<ToolResult> RunAtOnce(const std::vector<std::vector<std::string>>& lines) {
    // One empty input per line, since the other overload reads inputs[i] for every line.
    return RunAtOnce(lines, std::vector<std::string>(lines.size()));
  }

  static void ExpectAllSucceeded(const std::vector<ToolResult>& results, int round) {
    for (const ToolResult& result : results) {
      EXPECT_EQ(result.Status, 0) << "round " << round << ": " << result.Err;
    }
  }

  // The sub-keys \K1 ... \K40 in the tool's listing order.
  static std::string AllKeys() {
    std::vector<std::string> names;
    for (int i = 1; i <= Concurrent; ++i) names.push_back("K" + std::to_string(i));
    // Sorted as text, not by number: K1, K10, K11 and so on to K19, then K2.
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names) listing += name + "\n";
    return listing;
  }

  std::vector<std::vector<std::string>> Lines(const std::vector<std::string>& command,
                                              bool withKey = true) {
    std::vector<std::vector<std::string>> lines;
    for (int i = 1; i <= Concurrent; ++i) {
      std::vector<std::string> line = command;
      // The key goes right behind the command word, so set becomes set \K7 7 for i = 7 and rm
      // becomes rm \K7. Without a key the same line is repeated for every run.
      if (withKey) line.insert(line.begin() + 1, "\\K" + std::to_string(i));
      if (line[0] == "set") line.push_back(std::to_string(i));
      lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(ConcurrencyTest, FortySetsOfDifferentKeysLeaveFortyKeys) {
  for (int round = 1; round <= Rounds; ++round) {
    // Each round starts without a file, so that keys left by the round before cannot hide a lost
    // change.
    std::remove(file.c_str());
    ExpectAllSucceeded(RunAtOnce(Lines({"set"})), round);
    EXPECT_EQ(Tool({"ls"}).Out, AllKeys()) << "round " << round;
    // The listing shows just the names; reading each value also catches one that ended up under
    // another key.
    for (int i = 1; i <= Concurrent; ++i) {
      EXPECT_EQ(Tool({"get", "\\K" + std::to_string(i)}).Out, std::to_string(i) + "\n");
    }
  }
}

TEST_F(ConcurrencyTest, FortyRemovalsLeaveNone) {
  for (int round = 1; round <= Rounds; ++round) {
    std::remove(file.c_str());
    ExpectAllSucceeded(RunAtOnce(Lines({"set"})), round);
    // Set after the parallel runs have ended, this key shows that the removals take nothing but
    // their own keys.
    Tool({"set", "\\Stays", "1"});
    ExpectAllSucceeded(RunAtOnce(Lines({"rm"})), round);
    EXPECT_EQ(Tool({"ls"}).Out, "Stays\n") << "round " << round;
  }
}

TEST_F(ConcurrencyTest, FortyImportsLeaveFortyKeys) {
  std::vector<std::string> inputs;
  for (int i = 1; i <= Concurrent; ++i) {
    // For i = 7 this gives {"K7": {".": ["7"], "Sub": {}}}, a key with one slot and an empty
    // sub-key.
    inputs.push_back("{\"K" + std::to_string(i) + "\": {\".\": [\"" + std::to_string(i) +
                     "\"], \"Sub\": {}}}");
  }
  for (int round = 1; round <= Rounds; ++round) {
    std::remove(file.c_str());
    ExpectAllSucceeded(RunAtOnce(Lines({"import"}, false), inputs), round);
    EXPECT_EQ(Tool({"ls"}).Out, AllKeys()) << "round " << round;
    EXPECT_EQ(Tool({"get", "\\K7"}).Out, "7\n");
    EXPECT_EQ(Tool({"ls", "\\K7"}).Out, "Sub\n");
  }
}

// Appends to one key, all at once: every slot is kept, in some order.
TEST_F(ConcurrencyTest, FortyAppendsToOneKeyLeaveFortySlots) {
  std::vector<std::vector<std::string>> lines;
  for (int i = 1; i <= Concurrent; ++i) {
    lines.push_back({"set", "\\List", std::to_string(i), "--append"});
  }
  for (int round = 1; round <= Rounds; ++round) {
    std::remove(file.c_str());
    ExpectAllSucceeded(RunAtOnce(lines), round);
    const std::string values = Tool({"values", "\\List"}).Out;
    std::vector<std::string> slots;
    // Each line break ends one slot, so an empty slot would still count.
    for (std::size_t start = 0, end; (end = values.find('\n', start)) != std::string::npos;
         start = end + 1) {
      slots.push_back(values.substr(start, end - start));
    }
    // The order in which the appends arrive is open, so both lists are sorted before comparing; a
    // lost or doubled slot still makes them differ.
    std::sort(slots.begin(), slots.end());
    std::vector<std::string> expected;
    for (int i = 1; i <= Concurrent; ++i) expected.push_back(std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(slots, expected) << "round " << round;
  }
}

}  // namespace
}  // namespace arbel::test
