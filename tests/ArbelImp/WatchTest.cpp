// Tests of watching the file: what Update reports after another writer's flush, an editor's
// replacement, a deletion and a re-creation; that the storage's own flushes report nothing and
// are not read back; that unsaved changes survive an update and a later flush still merges them
// by the merge's rules; the changes a merging flush takes in; the descriptor's wake-ups, its
// poll where the file system does not tell of changes, and a folder that goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "arbel/ArbelWatch.h"
#include "arbel/rtl/Strings.h"
#include "support/Errors.h"
#include "support/FaultyFiles.h"
#include "support/Sanitizers.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using test::Impl;
using test::MergeOf;
using test::OpenStorage;

IArbelWatchPtr WatchOf(const IArbelPtr& storage) {
  return test::InterfaceOf<IArbelWatch>(storage, IID_IArbelWatch);
}

// What an Update reports, one entry per change: "+\A" appeared, "~\A" changed, "-\A" gone.
std::vector<std::string> Update(IArbelWatch& watch) {
  const std::int32_t count = watch.Update();
  EXPECT_EQ(count, watch.GetChangeCount());
  std::vector<std::string> changes;
  for (std::int32_t i = 0; i < count; ++i) {
    const char* kinds = "+~-";
    changes.push_back(kinds[watch.GetChangeKind(i)] + WideToUtf8(watch.GetChangePath(i)));
  }
  return changes;
}

// Whether the descriptor becomes readable within the time.
bool Readable(int handle, std::chrono::milliseconds within) {
  pollfd wait{handle, POLLIN, 0};
  return poll(&wait, 1, static_cast<int>(within.count())) == 1;
}

using Strings = std::vector<std::string>;

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IArbelPtr writer = OpenStorage(file);
    writer->WriteString(u"\\Theme\\Name", "dark", false);
    writer->WriteInteger(u"\\Theme\\Size", 12, false);
    writer->WriteString(u"\\Recent\\File", "a.txt", false);
    writer->WriteString(u"\\Recent\\File", "b.txt", true);
    writer->WriteInteger(u"\\Window\\Left", 10, false);
    writer->WriteInteger(u"\\Window\\Top", 20, false);
    writer->Flush();
  }

  // Another writer's changes, flushed.
  template <class Changes>
  void Others(Changes changes) {
    IArbelPtr other = OpenStorage(file);
    MergeOf(other).SetMerging(true);
    changes(*other);
    other->Flush();
  }

  // The file's keys and values, as a storage opened on it now holds them.
  std::string FileTree() { return test::DescribeTree(*Impl(OpenStorage(file)).Document()->Root()); }

  test::TempDir dir;
  std::string file = dir.File("settings.xml");
};

TEST_F(WatchTest, ReportsEachChangedKeyOnceInKeyOrder) {
  IArbelPtr storage = OpenStorage(file);
  IArbelWatchPtr watch = WatchOf(storage);
  Others([](IArbel& s) {
    s.WriteString(u"\\Theme\\Name", "light", false);            // changed
    s.WriteInteger(u"\\Theme\\Size", 12, false);                // the same value: not reported
    s.WriteString(u"\\Recent\\File", "c.txt", true);            // an appended slot: changed
    s.DeleteKey(u"\\Window", true);                             // gone, with its keys
    s.WriteString(u"\\Fonts\\Mono\\Family", "Iosevka", false);  // appeared, with its path
    s.WriteString(u"\\", "root value", false);                  // the root's own slot
    s.WriteString(u"\\a&b", "x", false);                        // a name with markup
  });
  EXPECT_EQ(Update(*watch), (Strings{"~\\", "+\\a&b", "+\\Fonts", "+\\Fonts\\Mono",
                                     "+\\Fonts\\Mono\\Family", "~\\Recent\\File", "~\\Theme\\Name",
                                     "-\\Window", "-\\Window\\Left", "-\\Window\\Top"}));
  EXPECT_EQ(test::DescribeTree(*Impl(storage).Document()->Root()), FileTree());
  EXPECT_EQ(storage->ReadString(u"\\Theme\\Name", ""), "light");
  EXPECT_FALSE(Impl(storage).Modified());
  // Nothing more until the file changes again; the list stays until the next update.
  EXPECT_EQ(Update(*watch), Strings{});
  EXPECT_EQ(watch->GetChangeCount(), 0);
}

// A type attribute is part of a key's value; a hand-edited file's second key of a name, which
// no path reaches, is never reported; names match ignoring case, as paths find them.
TEST_F(WatchTest, ComparesKeysAsPathsFindThem) {
  const auto write = [&](const char* second, const char* type) {
    test::WriteFile(file, std::string("<ArbelDoc><k n=\"A\"><v>1</v></k><k n=\"a\"><v>") + second +
                              "</v></k><k n=\"T\"" + type + "><v>x</v></k></ArbelDoc>");
  };
  write("2", "");
  IArbelPtr storage = OpenStorage(file);
  IArbelWatchPtr watch = WatchOf(storage);
  write("3", " type=\"5\"");
  EXPECT_EQ(Update(*watch), Strings{"~\\T"});
  test::WriteFile(file,
                  "<ArbelDoc><k n=\"a\"><v>1</v></k><k n=\"T\" type=\"5\"><v>x</v></k>"
                  "</ArbelDoc>");
  EXPECT_EQ(Update(*watch), Strings{});
}

TEST_F(WatchTest, OwnFlushesReportNothingAndAreNotReadBack) {
  IArbelPtr storage = OpenStorage(file);
  IArbelWatchPtr watch = WatchOf(storage);
  MergeOf(storage).SetMerging(true);
  storage->WriteString(u"\\Theme\\Name", "blue", false);
  storage->DeleteKey(u"\\Window", true);
  storage->Flush();
  const TXMLDocument* document = Impl(storage).Document();
  EXPECT_EQ(Update(*watch), Strings{});
  EXPECT_EQ(Impl(storage).Document(), document);
  // The same bytes written again by another writer are another version: read, nothing reported.
  Others([](IArbel& s) { s.WriteString(u"\\Theme\\Name", "blue", false); });
  EXPECT_EQ(Update(*watch), Strings{});
  EXPECT_NE(Impl(storage).Document(), document);
}

TEST_F(WatchTest, SeesAnEditorsReplacementADeletionAndARecreation) {
  IArbelPtr storage = OpenStorage(file);
  IArbelWatchPtr watch = WatchOf(storage);
  const int handle = watch->GetWatchHandle();
  ASSERT_GE(handle, 0);
  EXPECT_FALSE(watch->GetWatchPolling());
  // An editor writes a new file beside the old one and renames it over.
  const std::string edited = dir.File("settings.xml~");
  test::WriteFile(edited, "<ArbelDoc><k n=\"Theme\"><k n=\"Name\"><v>green</v></k></k></ArbelDoc>");
  ASSERT_EQ(std::rename(edited.c_str(), file.c_str()), 0);
  EXPECT_TRUE(Readable(handle, std::chrono::seconds(5)));
  EXPECT_EQ(Update(*watch),
            (Strings{"-\\Recent", "-\\Recent\\File", "~\\Theme\\Name", "-\\Theme\\Size",
                     "-\\Window", "-\\Window\\Left", "-\\Window\\Top"}));
  EXPECT_FALSE(Readable(handle, std::chrono::milliseconds(0)));
  std::filesystem::remove(file);
  EXPECT_TRUE(Readable(handle, std::chrono::seconds(5)));
  EXPECT_EQ(Update(*watch), (Strings{"-\\Theme", "-\\Theme\\Name"}));
  // A file the others deleted is not written back by this storage, which has no changes.
  EXPECT_FALSE(Impl(storage).Modified());
  // Written again in place: created, written, closed.
  test::WriteFile(file, "<ArbelDoc><k n=\"Theme\"><v>1</v></k></ArbelDoc>");
  EXPECT_TRUE(Readable(handle, std::chrono::seconds(5)));
  EXPECT_EQ(Update(*watch), Strings{"+\\Theme"});
  EXPECT_EQ(storage->ReadInteger(u"\\Theme", 0), 1);
}

// A settings file that is a link into another folder: a flush replaces the file the link names,
// in that folder, which is watched too.
TEST_F(WatchTest, WatchesTheFolderOfTheFileALinkNames) {
  test::TempDir other;
  const std::string link = other.File("link.xml");
  std::filesystem::create_symlink(file, link);
  IArbelPtr storage = OpenStorage(link);
  IArbelWatchPtr watch = WatchOf(storage);
  const int handle = watch->GetWatchHandle();
  Others([](IArbel& s) { s.WriteInteger(u"\\Theme\\Size", 9, false); });
  EXPECT_TRUE(Readable(handle, std::chrono::seconds(5)));
  EXPECT_EQ(Update(*watch), Strings{"~\\Theme\\Size"});
  EXPECT_FALSE(watch->GetWatchPolling());
}

TEST_F(WatchTest, UnsavedChangesSurviveAnUpdateAndAreMergedLater) {
  IArbelPtr storage = OpenStorage(file);
  IArbelWatchPtr watch = WatchOf(storage);
  storage->WriteString(u"\\Theme\\Name", "mine", false);      // replaced
  storage->WriteString(u"\\Recent\\File", "mine.txt", true);  // appended
  storage->WriteInteger(u"\\New\\Key", 1, false);             // made
  storage->DeleteKey(u"\\Window\\Top", true);                 // deleted
  Others([](IArbel& s) {
    s.WriteInteger(u"\\Theme\\Size", 14, false);
    s.WriteString(u"\\Recent\\File", "theirs.txt", true);
    s.WriteInteger(u"\\New\\Other", 2, false);
    s.WriteInteger(u"\\Window\\Left", 11, false);
  });
  // Only the others' changes are reported; this storage's own stay, unsaved.
  EXPECT_EQ(Update(*watch),
            (Strings{"+\\New\\Other", "~\\Recent\\File", "~\\Theme\\Size", "~\\Window\\Left"}));
  EXPECT_TRUE(Impl(storage).Modified());
  TStringList files;
  storage->ReadStrings(u"\\Recent\\File", &files, true);
  EXPECT_EQ(files.GetText(), "a.txt\r\nb.txt\r\ntheirs.txt\r\nmine.txt\r\n");
  EXPECT_EQ(storage->ReadString(u"\\Theme\\Name", ""), "mine");
  EXPECT_EQ(storage->ReadInteger(u"\\Theme\\Size", 0), 14);
  EXPECT_FALSE(storage->KeyExists(u"\\Window\\Top"));
  // A third writer changes the file after the update: this storage's flush, merging, keeps the
  // third writer's appended slot and key with its own, and applies its own changes once.
  Others([](IArbel& s) {
    s.WriteString(u"\\Recent\\File", "third.txt", true);
    s.WriteInteger(u"\\New\\Third", 3, false);
    s.WriteInteger(u"\\Window\\Top", 21, false);
  });
  MergeOf(storage).SetMerging(true);
  storage->Flush();
  IArbelPtr reread = OpenStorage(file);
  reread->ReadStrings(u"\\Recent\\File", &files, true);
  EXPECT_EQ(files.GetText(), "a.txt\r\nb.txt\r\ntheirs.txt\r\nthird.txt\r\nmine.txt\r\n");
  EXPECT_EQ(reread->ReadString(u"\\Theme\\Name", ""), "mine");
  EXPECT_EQ(reread->ReadInteger(u"\\Theme\\Size", 0), 14);
  EXPECT_EQ(reread->ReadInteger(u"\\New\\Key", 0), 1);
  EXPECT_EQ(reread->ReadInteger(u"\\New\\Other", 0), 2);
  EXPECT_EQ(reread->ReadInteger(u"\\New\\Third", 0), 3);
  // The third writer changed a key this storage had deleted: this storage's deletion wins.
  EXPECT_FALSE(reread->KeyExists(u"\\Window\\Top"));
  EXPECT_EQ(MergeOf(storage).GetConflictCount(), 1);
}

// A key this storage made that the other writer made too: after the update, a merging flush
// against a later version still merges it key by key and adds this storage's slots after all
// of the file's.
TEST_F(WatchTest, KeysMadeOnBothSidesStayMergedKeyByKey) {
  IArbelPtr storage = OpenStorage(file);
  IArbelWatchPtr watch = WatchOf(storage);
  storage->WriteInteger(u"\\Both\\Mine", 1, false);
  storage->WriteString(u"\\Both", "my slot", true);
  Others([](IArbel& s) {
    s.WriteInteger(u"\\Both\\Theirs", 2, false);
    s.WriteString(u"\\Both", "their slot", true);
  });
  EXPECT_EQ(Update(*watch), (Strings{"~\\Both", "+\\Both\\Theirs"}));
  Others([](IArbel& s) { s.WriteString(u"\\Both", "late slot", true); });
  MergeOf(storage).SetMerging(true);
  storage->Flush();
  EXPECT_EQ(MergeOf(storage).GetConflictCount(), 0);
  IArbelPtr reread = OpenStorage(file);
  TStringList slots;
  reread->ReadStrings(u"\\Both", &slots, true);
  EXPECT_EQ(slots.GetText(), "their slot\r\nlate slot\r\nmy slot\r\n");
  EXPECT_EQ(reread->ReadInteger(u"\\Both\\Mine", 0), 1);
  EXPECT_EQ(reread->ReadInteger(u"\\Both\\Theirs", 0), 2);
}

// What a merging flush took in from the file is reported by the next update, as if that update
// had read it; this storage's own changes are not.
TEST_F(WatchTest, ReportsWhatAMergingFlushTookIn) {
  IArbelPtr storage = OpenStorage(file);
  IArbelWatchPtr watch = WatchOf(storage);
  EXPECT_EQ(Update(*watch), Strings{});
  MergeOf(storage).SetMerging(true);
  storage->WriteString(u"\\Theme\\Name", "mine", false);
  Others([](IArbel& s) {
    s.WriteInteger(u"\\Theme\\Size", 9, false);
    s.WriteInteger(u"\\Extra", 1, false);
  });
  storage->Flush();
  Others([](IArbel& s) { s.DeleteKey(u"\\Extra", true); });
  // Extra appeared and went between the two updates: not reported.
  EXPECT_EQ(Update(*watch), Strings{"~\\Theme\\Size"});
}

TEST_F(WatchTest, KeepsTheCurrentKeyAndTheCursorWhereTheyStillMeanTheSame) {
  IArbelPtr storage = OpenStorage(file);
  IArbelWatchPtr watch = WatchOf(storage);
  ASSERT_TRUE(storage->OpenKey(u"\\Recent\\File", false));
  ASSERT_TRUE(storage->NextValue());
  Others([](IArbel& s) { s.WriteInteger(u"\\Theme\\Size", 9, false); });
  Update(*watch);
  EXPECT_EQ(storage->GetCurrentPath(), u"\\Recent\\File");
  EXPECT_EQ(storage->ReadString(u"", ""), "b.txt");
  Others([](IArbel& s) { s.WriteString(u"\\Recent\\File", "z.txt", false); });
  Update(*watch);
  EXPECT_EQ(storage->GetCurrentPath(), u"\\Recent\\File");
  EXPECT_EQ(Impl(storage).ValueIndex(), 0);
  Others([](IArbel& s) { s.DeleteKey(u"\\Recent", true); });
  Update(*watch);
  EXPECT_EQ(storage->GetCurrentPath(), u"\\");
}

// A second of quiet wakes nobody; a change in the folder does.
TEST_F(WatchTest, TheDescriptorWakesNobodyWhileNothingChanges) {
  IArbelPtr storage = OpenStorage(file);
  IArbelWatchPtr watch = WatchOf(storage);
  const int handle = watch->GetWatchHandle();
  EXPECT_EQ(watch->GetWatchHandle(), handle);
  EXPECT_FALSE(Readable(handle, std::chrono::seconds(1)));
  Others([](IArbel& s) { s.WriteInteger(u"\\Theme\\Size", 9, false); });
  EXPECT_TRUE(Readable(handle, std::chrono::seconds(5)));
  EXPECT_EQ(Update(*watch), Strings{"~\\Theme\\Size"});
  EXPECT_FALSE(Readable(handle, std::chrono::seconds(1)));
}

TEST_F(WatchTest, PollsWhereTheFileSystemDoesNotTellOfChanges) {
  test::TFaultyFileSystem files;
  files.Notify = false;
  IArbelPtr storage = OpenStorage(file, files);
  IArbelWatchPtr watch = WatchOf(storage);
  const int handle = watch->GetWatchHandle();
  EXPECT_TRUE(watch->GetWatchPolling());
  Others([](IArbel& s) { s.WriteInteger(u"\\Theme\\Size", 9, false); });
  const auto interval = std::chrono::milliseconds(WatchPollIntervalMs);
  EXPECT_TRUE(Readable(handle, 2 * interval));
  EXPECT_EQ(Update(*watch), Strings{"~\\Theme\\Size"});
  // A quiet interval still wakes the handle once; the update then reads nothing.
  const TXMLDocument* document = Impl(storage).Document();
  EXPECT_TRUE(Readable(handle, 2 * interval));
  EXPECT_EQ(Update(*watch), Strings{});
  EXPECT_EQ(Impl(storage).Document(), document);
}

TEST_F(WatchTest, AFolderThatGoesAwayFailsTheUpdateUntilItIsBack) {
  test::TempDir outer;
  const std::string folder = outer.File("app");
  std::filesystem::create_directory(folder);
  const std::string inner = folder + "/settings.xml";
  std::filesystem::copy_file(file, inner);
  IArbelPtr storage = OpenStorage(inner);
  IArbelWatchPtr watch = WatchOf(storage);
  const int handle = watch->GetWatchHandle();
  storage->WriteInteger(u"\\Unsaved", 1, false);
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(Readable(handle, std::chrono::seconds(5)));
  EXPECT_EQ(test::ErrorOf<EArbelvault>([&] { watch->Update(); }),
            "The folder of the settings file \"" + inner + "\" is gone");
  EXPECT_EQ(storage->ReadInteger(u"\\Unsaved", 0), 1);
  EXPECT_EQ(storage->ReadInteger(u"\\Window\\Left", 0), 10);
  // The handle wakes on the poll interval while the folder is gone, and on changes once it is
  // back.
  EXPECT_TRUE(watch->GetWatchPolling());
  std::filesystem::create_directory(folder);
  EXPECT_TRUE(Readable(handle, std::chrono::milliseconds(2 * WatchPollIntervalMs)));
  EXPECT_EQ(Update(*watch).size(), 8u);  // every key the file held went
  EXPECT_FALSE(watch->GetWatchPolling());
  test::WriteFile(inner, "<ArbelDoc><k n=\"Back\"><v>1</v></k></ArbelDoc>");
  EXPECT_TRUE(Readable(handle, std::chrono::seconds(5)));
  EXPECT_EQ(Update(*watch), Strings{"+\\Back"});
  EXPECT_EQ(storage->ReadInteger(u"\\Unsaved", 0), 1);
}

TEST_F(WatchTest, AFileThatCannotBeReadFailsTheUpdateAndIsTriedAgain) {
  IArbelPtr storage = OpenStorage(file);
  IArbelWatchPtr watch = WatchOf(storage);
  test::WriteFile(file, "{\"not\": \"xml\"}");
  EXPECT_NE(test::ErrorOf<EArbelvault>([&] { watch->Update(); }).find(test::ReadFileMessage(file)),
            std::string::npos);
  EXPECT_EQ(storage->ReadInteger(u"\\Window\\Left", 0), 10);
  test::WriteFile(file, "<ArbelDoc><k n=\"Window\"><k n=\"Left\"><v>10</v></k></k></ArbelDoc>");
  EXPECT_EQ(Update(*watch).size(), 6u);
}

// A chain of a million nested keys changes at its bottom, goes and comes back: the update
// reports each key once at a cost that grows with the number of keys, not with its square (a
// path per key, built from the root, would make the test never end).
TEST_F(WatchTest, AChainOfNestedKeysIsReportedInLinearTime) {
  const int depth = 1000000 / (ARBEL_SANITIZED ? 10 : 1);
  const std::string chain = test::NestedKeysFile(depth);
  test::WriteFile(file, chain);
  IArbelPtr storage = OpenStorage(file);
  IArbelWatchPtr watch = WatchOf(storage);
  const auto bottom = [&](const std::string& text) {
    std::string changed = chain;
    changed.replace(changed.find("bottom"), 6, text);
    test::WriteFile(file, changed);
  };
  bottom("moved");
  ASSERT_EQ(watch->Update(), 1);
  EXPECT_EQ(watch->GetChangePath(0).size(), 2u * depth);
  test::WriteFile(file, "<ArbelDoc/>");
  ASSERT_EQ(watch->Update(), depth);
  EXPECT_EQ(watch->GetChangePath(0), u"\\a");
  EXPECT_EQ(watch->GetChangeKind(depth - 1), chGone);
  EXPECT_EQ(watch->GetChangePath(depth - 1).size(), 2u * depth);
  bottom("back");
  ASSERT_EQ(watch->Update(), depth);
  EXPECT_EQ(watch->GetChangeKind(0), chAppeared);
  EXPECT_EQ(storage->ReadString(watch->GetChangePath(depth - 1), ""), "back");
}

TEST_F(WatchTest, AReloadReportsNothing) {
  IArbelPtr storage = OpenStorage(file);
  IArbelWatchPtr watch = WatchOf(storage);
  Others([](IArbel& s) { s.WriteInteger(u"\\Theme\\Size", 9, false); });
  storage->Reload();
  EXPECT_EQ(Update(*watch), Strings{});
}

// An update compares the file with the tree as it is, not with the file it last read: a file
// that went back to the bytes read before still differs from a tree reloaded or changed since.
TEST_F(WatchTest, AnUpdateComparesWithTheTreeAsItIsNow) {
  IArbelPtr storage = OpenStorage(file);
  IArbelWatchPtr watch = WatchOf(storage);
  Others([](IArbel& s) { s.WriteInteger(u"\\Theme\\Size", 13, false); });
  EXPECT_EQ(Update(*watch), Strings{"~\\Theme\\Size"});
  Others([](IArbel& s) { s.WriteInteger(u"\\Theme\\Size", 14, false); });
  storage->Reload();
  Others([](IArbel& s) { s.WriteInteger(u"\\Theme\\Size", 13, false); });
  EXPECT_EQ(Update(*watch), Strings{"~\\Theme\\Size"});
  storage->WriteInteger(u"\\Window\\Left", 11, false);
  storage->Flush();
  Others([](IArbel& s) { s.WriteInteger(u"\\Window\\Left", 10, false); });
  EXPECT_EQ(Update(*watch), Strings{"~\\Window\\Left"});
  EXPECT_EQ(test::DescribeTree(*Impl(storage).Document()->Root()), FileTree());
}

TEST_F(WatchTest, TheInterfaceAndItsLimits) {
  IArbelPtr storage = OpenStorage(file);
  IArbelWatchPtr watch = WatchOf(storage);
  void* back = nullptr;
  ASSERT_EQ(watch->QueryInterface(IID_IArbel, &back), S_OK);
  EXPECT_EQ(back, static_cast<void*>(storage.Get()));
  static_cast<IArbel*>(back)->Release();
  EXPECT_EQ(watch->GetChangeCount(), 0);
  EXPECT_FALSE(watch->GetWatchPolling());
  EXPECT_EQ(test::ErrorOf<EListError>([&] { watch->GetChangePath(0); }),
            "List index out of bounds (0)");
  Others([](IArbel& s) { s.WriteInteger(u"\\Theme\\Size", 9, false); });
  ASSERT_EQ(watch->Update(), 1);
  EXPECT_EQ(test::ErrorOf<EListError>([&] { watch->GetChangeKind(-1); }),
            "List index out of bounds (-1)");
  EXPECT_EQ(test::ErrorOf<EListError>([&] { watch->GetChangeKind(1); }),
            "List index out of bounds (1)");
  // A storage without a file has nothing to watch.
  IArbelPtr memory = OpenStorage();
  IArbelWatchPtr none = WatchOf(memory);
  EXPECT_EQ(none->GetWatchHandle(), -1);
  EXPECT_EQ(none->Update(), 0);
}

}  // namespace
}  // namespace arbel
