// Merging through arbel::Settings and the real library: handles made by Open merge by default,
// so two instances of a program that each change their own settings and flush keep both changes;
// Open(name, false) and a handle on a bare storage keep the interface's last-flush-wins.
#include <gtest/gtest.h>

#include <string>

#include "arbel/Settings.h"
#include "support/TempDir.h"

namespace arbel::test {
namespace {

class SettingsMergeTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string file = dir.File("app.xml");
};

TEST_F(SettingsMergeTest, TwoInstancesOpenedWithOpenKeepBothChanges) {
  Settings::Open(file).flush();
  Settings first = Settings::Open(file);
  Settings second = Settings::Open(file);
  EXPECT_TRUE(first.merging());
  first.set("\\Window\\Left", 10);
  second.set("\\Recent\\File", "a.txt");
  first.flush();
  EXPECT_TRUE(second.file_changed());
  second.flush();
  EXPECT_FALSE(second.file_changed());
  EXPECT_EQ(second.conflicts(), 0);
  EXPECT_EQ(second.get<int>("\\Window\\Left"), 10);  // the merged tree
  Settings reader = Settings::Open(file);
  EXPECT_EQ(reader.get<int>("\\Window\\Left"), 10);
  EXPECT_EQ(reader.get<std::string>("\\Recent\\File"), "a.txt");
}

TEST_F(SettingsMergeTest, BothChangingOneKeyCountsAConflictAndTheLastFlushWins) {
  Settings::Open(file).flush();
  Settings first = Settings::Open(file);
  Settings second = Settings::Open(file);
  first.set("\\Theme", "dark");
  second.set("\\Theme", "light");
  first.flush();
  second.flush();
  EXPECT_EQ(second.conflicts(), 1);
  EXPECT_EQ(Settings::Open(file).get<std::string>("\\Theme"), "light");
}

TEST_F(SettingsMergeTest, WithoutMergingTheLastFlushWritesItsWholeTree) {
  Settings::Open(file).flush();
  Settings first = Settings::Open(file, false);
  Settings second(CreateArbel(AnsiString(file)));
  EXPECT_FALSE(first.merging());
  EXPECT_FALSE(second.merging());
  first.set("\\A", 1);
  second.set("\\B", 2);
  first.flush();
  second.flush();
  Settings reader = Settings::Open(file);
  EXPECT_FALSE(reader.exists("\\A"));
  EXPECT_EQ(reader.get<int>("\\B"), 2);
  second.set_merging(true);
  EXPECT_TRUE(second.merging());
}

}  // namespace
}  // namespace arbel::test
