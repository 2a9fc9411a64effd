// Watching through arbel::Settings and the real library: the watches below a prefix with the
// values the update left, a burst of flushes seen as its final state, watches removed (also by
// their own callback), poll from a loop of the program's own, run on a thread of the program's
// choosing, and the thread of start_watching with its lock and its errors.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "arbel/Settings.h"
#include "support/TempDir.h"

namespace arbel::test {
namespace {

using Strings = std::vector<std::string>;

// A change as one line: "~\Theme\Name=dark,bold", "+\A", "-\B".
std::string Line(const Settings::Change& change) {
  const char kinds[] = "+~-";
  std::string line = kinds[static_cast<int>(change.kind)] + change.path;
  for (std::size_t i = 0; i < change.values.size(); ++i) {
    line += (i == 0 ? "=" : ",") + change.values[i];
  }
  return line;
}

class SettingsWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings writer = Settings::Open(file);
    writer.set("\\Theme\\Name", std::string("dark"));
    writer.set("\\ThemeExtra", 1);
    writer.set("\\Window\\Left", 10);
    writer.flush();
  }
  // Another program's change, flushed.
  template <class Change>
  void Others(Change change) {
    Settings other = Settings::Open(file);
    change(other);
    other.flush();
  }

  TempDir dir;
  std::string file = dir.File("app.xml");
};

TEST_F(SettingsWatchTest, CallsTheWatchesBelowTheirPrefixWithTheNewValues) {
  Settings settings = Settings::Open(file);
  Strings theme;
  Strings everything;
  settings.watch("\\theme", [&](const Settings::Change& c) { theme.push_back(Line(c)); });
  settings.watch("", [&](const Settings::Change& c) { everything.push_back(Line(c)); });
  Others([](Settings& s) {
    s.set("\\Theme\\Name", std::string("light"));
    s.append("\\Theme\\Name", std::string("bold"));
    s.set("\\Theme\\Font\\Size", 12);
    s.set("\\ThemeExtra", 2);
    s.remove("\\Window");
  });
  EXPECT_EQ(settings.poll(), 9u);
  EXPECT_EQ(theme,
            (Strings{"+\\Theme\\Font", "+\\Theme\\Font\\Size=12", "~\\Theme\\Name=light,bold"}));
  EXPECT_EQ(everything,
            (Strings{"+\\Theme\\Font", "+\\Theme\\Font\\Size=12", "~\\Theme\\Name=light,bold",
                     "~\\ThemeExtra=2", "-\\Window", "-\\Window\\Left"}));
  // A handle's copies share its watches.
  Settings copy = settings;
  theme.clear();
  Others([](Settings& s) { s.set("\\Theme\\Name", std::string("blue")); });
  EXPECT_EQ(copy.poll(), 2u);
  EXPECT_EQ(theme, Strings{"~\\Theme\\Name=blue,bold"});
}

TEST_F(SettingsWatchTest, ABurstOfFlushesIsSeenAsItsFinalState) {
  Settings settings = Settings::Open(file);
  Strings seen;
  settings.watch("\\", [&](const Settings::Change& c) { seen.push_back(Line(c)); });
  Settings other = Settings::Open(file);
  for (int i = 1; i <= 50; ++i) {
    other.set("\\Counter", i);
    other.set("\\Theme\\Name", "name " + std::to_string(i));
    other.flush();
  }
  other.remove("\\Counter");
  other.flush();
  settings.poll();
  EXPECT_EQ(seen, Strings{"~\\Theme\\Name=name 50"});
}

TEST_F(SettingsWatchTest, AWatchRemovedGetsNoLaterCall) {
  Settings settings = Settings::Open(file);
  int calls = 0;
  std::size_t self = 0;
  self = settings.watch("\\", [&](const Settings::Change&) {
    ++calls;
    settings.unwatch(self);  // from its own callback: the update's other changes call nothing
  });
  Others([](Settings& s) {
    s.set("\\A", 1);
    s.set("\\B", 2);
  });
  EXPECT_EQ(settings.poll(), 1u);
  EXPECT_EQ(calls, 1);
  const std::size_t other = settings.watch("\\", [&](const Settings::Change&) { ++calls; });
  settings.unwatch(other);
  Others([](Settings& s) { s.set("\\C", 3); });
  EXPECT_EQ(settings.poll(), 0u);
  EXPECT_EQ(calls, 1);
}

// A callback that raises ends its update's delivery: the error leaves poll, and the changes of
// that update that were not delivered yet are not delivered later.
TEST_F(SettingsWatchTest, ACallbackThatRaisesEndsItsUpdatesDelivery) {
  Settings settings = Settings::Open(file);
  Strings seen;
  settings.watch("\\", [&](const Settings::Change& c) {
    seen.push_back(Line(c));
    if (c.path == "\\A") throw std::runtime_error("callback");
  });
  Others([](Settings& s) {
    s.set("\\A", 1);
    s.set("\\B", 2);
  });
  EXPECT_THROW(settings.poll(), std::runtime_error);
  EXPECT_EQ(settings.poll(), 0u);
  EXPECT_EQ(seen, Strings{"+\\A=1"});
  EXPECT_EQ(settings.get<int>("\\B"), 2);  // the storage is up to date all the same
}

TEST_F(SettingsWatchTest, PollWaitsForTheNextChangeUpToItsTimeout) {
  Settings settings = Settings::Open(file);
  Strings seen;
  settings.watch("\\", [&](const Settings::Change& c) { seen.push_back(Line(c)); });
  EXPECT_EQ(settings.poll(std::chrono::milliseconds(100)), 0u);
  std::jthread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Others([](Settings& s) { s.set("\\Late", 1); });
  });
  // The wait ends at the change, long before the timeout; a loop polls until it has seen it.
  for (int i = 0; i < 10 && seen.empty(); ++i) settings.poll(std::chrono::seconds(30));
  EXPECT_EQ(seen, Strings{"+\\Late=1"});
}

TEST_F(SettingsWatchTest, RunsTheLoopOnAThreadOfTheCallersChoiceUntilAskedToStop) {
  Settings watcher = Settings::Open(file);
  std::mutex lock;
  std::condition_variable changed;
  Strings seen;
  watcher.watch("\\", [&](const Settings::Change& c) {
    const std::lock_guard<std::mutex> guard(lock);
    seen.push_back(Line(c));
    changed.notify_all();
  });
  std::jthread loop([&](std::stop_token stop) { watcher.run(stop); });
  Others([](Settings& s) { s.set("\\Theme\\Name", std::string("light")); });
  std::unique_lock<std::mutex> wait(lock);
  ASSERT_TRUE(changed.wait_for(wait, std::chrono::seconds(30), [&] { return !seen.empty(); }));
  EXPECT_EQ(seen, Strings{"~\\Theme\\Name=light"});
  wait.unlock();
  loop.request_stop();
  loop.join();
}

// The thread of start_watching uses the storage while the program's own thread reads it under
// the handle's lock; an error of an update goes to the error callback and the loop goes on.
TEST_F(SettingsWatchTest, TheStartedThreadSharesTheStorageUnderItsLock) {
  const std::string folder = dir.File("app");
  std::filesystem::create_directory(folder);
  const std::string inner = folder + "/app.xml";
  std::filesystem::copy_file(file, inner);
  Settings settings = Settings::Open(inner);
  std::mutex lock;
  std::condition_variable changed;
  std::string size;
  int errors = 0;
  settings.watch("\\Theme", [&](const Settings::Change& c) {
    const std::lock_guard<std::mutex> guard(lock);
    size = c.values.at(0);
    changed.notify_all();
  });
  std::jthread thread = settings.start_watching([&](std::exception_ptr) {
    const std::lock_guard<std::mutex> guard(lock);
    ++errors;
    changed.notify_all();
  });
  // Watches come and go while the thread runs.
  settings.unwatch(settings.watch("\\Window", [](const Settings::Change&) {}));
  Settings other = Settings::Open(inner);
  for (int i = 1; i <= 20; ++i) {
    other.set("\\Theme\\Size", i);
    other.flush();
    const auto guard = settings.lock();
    EXPECT_EQ(settings.get<int>("\\Window\\Left"), 10);
  }
  {
    std::unique_lock<std::mutex> wait(lock);
    EXPECT_TRUE(changed.wait_for(wait, std::chrono::seconds(30), [&] { return size == "20"; }));
  }
  {
    const auto guard = settings.lock();
    settings.set("\\Mine", 1);  // used from this thread too, under the lock
  }
  std::filesystem::remove_all(folder);
  {
    std::unique_lock<std::mutex> wait(lock);
    EXPECT_TRUE(changed.wait_for(wait, std::chrono::seconds(30), [&] { return errors > 0; }));
  }
  thread.request_stop();
  thread.join();
  EXPECT_EQ(settings.get<int>("\\Mine"), 1);
  std::filesystem::create_directory(folder);  // for the last handle's flush
}

TEST_F(SettingsWatchTest, AStorageWithoutAFileNeverCallsBack) {
  Settings memory = Settings::Open("");
  int calls = 0;
  memory.watch("\\", [&](const Settings::Change&) { ++calls; });
  EXPECT_EQ(memory.watch_handle(), -1);
  memory.set("\\A", 1);
  EXPECT_EQ(memory.poll(std::chrono::milliseconds(10)), 0u);
  memory.run(std::stop_token());  // returns at once
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace arbel::test
