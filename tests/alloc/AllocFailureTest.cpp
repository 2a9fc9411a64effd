// Allocation failure tests, in the manner of pugixml's suite: each operation (opening, changes,
// Flush, a merging Flush, Reload, a watching storage's Update) runs again and again with the n-th
// allocation failing, for n = 1, 2, ... until a run passes without a failure. After each failed run
// the file must be as it was (the same bytes, not rewritten), no temporary file may be left, no
// block may leak, and the storage must be usable: the operation done once more gives exactly the
// storage that one clean run gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "FailingAllocator.h"
#include "arbel/ArbelWatch.h"
#include "arbel/rtl/Strings.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using test::Impl;
using test::OpenStorage;
using test::ReadFile;
using test::alloc::TFailureScope;

// A file with what the reader meets in files written elsewhere: a comment, references, markup
// held escaped, keys out of order, slots after sub-keys, a foreign attribute.
constexpr const char* Sample =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
    "<!-- settings -->\r\n"
    "<ArbelDoc>\r\n"
    "  <k n=\"Window\"><k n=\"Top\"><v>80</v></k><k n=\"Left\"><v>120</v></k>\r\n"
    "    <v>first</v><v>second</v><v>third</v></k>\r\n"
    "  <k n=\"A\" type=\"dtString\"><k n=\"B\"><v>b1</v><v>b2</v><k n=\"C\"/></k></k>\r\n"
    "  <k n=\"Recent\"><v>notes &amp;amp; plans.txt</v><v>&#32;two&#32;&#32;spaces</v></k>\r\n"
    "  <k n=\"Data\"><v>00AB7F00AB7F00AB7F00AB7F00AB7F00AB7F00AB7F</v></k>\r\n"
    "</ArbelDoc>\r\n";

// What a host sees of a storage: its tree, where the current key is and the slot the cursor
// addresses.
struct TState {
  std::string Tree;
  std::u16string CurrentPath;
  std::string CursorText;
  bool operator==(const TState&) const = default;
};

TState StateOf(const IArbelPtr& storage) {
  return {test::DescribeTree(*Impl(storage).Document()->Root()), storage->GetCurrentPath(),
          storage->ReadValue(u"").AsString()};
}

std::ostream& operator<<(std::ostream& out, const TState& state) {
  std::string path;
  for (char16_t unit : state.CurrentPath) path += unit < 0x80 ? static_cast<char>(unit) : '?';
  return out << "current key " << path << ", cursor at \"" << state.CursorText << "\"\n"
             << state.Tree;
}

// Whether the error is one an allocation failure may give: the failure itself, or the
// storage's report of it (of a std::bad_alloc, or of the EOutOfMemory of a memory stream).
bool IsAllocationError(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error)) return true;
  if (dynamic_cast<const EOutOfMemory*>(&error)) return true;
  const auto* storage = dynamic_cast<const EArbelvault*>(&error);
  return storage && (storage->Message.find("bad_alloc") != std::string::npos ||
                     storage->Message.find("Out of memory") != std::string::npos);
}

// What became of a run with the n-th allocation failing: whether that allocation was reached
// (and failed), and whether the operation raised an error for it. Any error but one of an
// allocation failure fails the test; it is looked at once the injection is disarmed, so that
// the test's own allocations never fail.
struct TRun {
  bool AllocationFailed = false;
  bool Raised = false;
};

TRun RunFailing(std::uint64_t n, const std::function<void()>& op) {
  std::exception_ptr error;
  {
    TFailureScope failing(n);
    try {
      op();
    } catch (...) {
      error = std::current_exception();
    }
  }
  const TRun run{test::alloc::Failed(), error != nullptr};
  if (!error) return run;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    EXPECT_TRUE(run.AllocationFailed && IsAllocationError(e))
        << "allocation " << n << ": " << e.what();
  } catch (...) {
    ADD_FAILURE() << "allocation " << n << ": an error that is no std::exception";
  }
  return run;
}

// The allocation points each path reached, printed at the end of the program.
struct TCoverage {
  std::vector<std::pair<std::string, std::uint64_t>> Points;
  ~TCoverage() {
    std::uint64_t total = 0;
    for (const auto& [name, count] : Points) {
      std::cout << "allocation points covered by " << name << ": " << count << "\n";
      total += count;
    }
    if (!Points.empty()) std::cout << "allocation points covered in all: " << total << "\n";
  }
};
TCoverage Coverage;

class AllocFailureTest : public ::testing::Test {
 protected:
  void SetUp() override { Rewrite(Sample); }

  // Makes text the file's content, whose state ExpectFileUntouched then expects.
  void Rewrite(const std::string& text) {
    test::WriteFile(file, text);
    untouched = test::FileStateOf(file);
  }

  // The file as the test wrote it, never replaced, and nothing else in the folder.
  void ExpectFileUntouched(std::uint64_t n) {
    EXPECT_EQ(test::FileStateOf(file), untouched) << "allocation " << n;
    EXPECT_EQ(test::FolderEntries(dir.Path()), std::set<std::string>{"settings.xml"})
        << "allocation " << n;
  }

  // Runs attempt(n) for n = 1, 2, ... until it reports that no allocation failed; returns the
  // number of allocation points that failed on the way.
  std::uint64_t EveryAllocation(const std::string& name,
                                const std::function<bool(std::uint64_t)>& attempt) {
    std::uint64_t n = 1;
    while (attempt(n) && !HasFailure()) ++n;
    Coverage.Points.emplace_back(name, n - 1);
    return n - 1;
  }

  // A storage on Sample with \A\B current and the cursor on its second slot, merging or not,
  // that has made the change of Change; then the file holds theirs, as another writer left it.
  IArbelPtr OpenChangedThenReplaced(const std::string& theirs, bool merging);

  test::TempDir dir;
  std::string file = dir.File("settings.xml");
  test::TFileState untouched;
};

TEST_F(AllocFailureTest, OpeningFailsCleanlyOrGivesTheWholeTree) {
  const TState whole = StateOf(OpenStorage(file));
  const std::uint64_t points = EveryAllocation("opening", [&](std::uint64_t n) {
    const std::int64_t live = test::alloc::LiveBlocks();
    IArbelPtr storage;
    const TRun run = RunFailing(n, [&] { storage = OpenStorage(file); });
    if (storage) {
      EXPECT_EQ(StateOf(storage), whole) << "allocation " << n;
    }
    storage.Reset();
    ExpectFileUntouched(n);
    EXPECT_EQ(test::alloc::LiveBlocks(), live) << "allocation " << n;
    return run.AllocationFailed;
  });
  EXPECT_GT(points, 10u);
}

// Each operation starts from the file opened with \A\B current and the cursor on its second
// slot, so that the operations that move the current key or the cursor show it.
struct TOperation {
  const char* Name;
  std::function<void(IArbel&)> Run;
};

const TOperation Operations[] = {
    {"WriteString creating keys",
     [](IArbel& s) { s.WriteString(u"\\New\\Deeper\\a&b <c>", "x & <y>", false); }},
    {"WriteString appending",
     [](IArbel& s) { s.WriteString(u"\\Recent", "a text long enough for the heap", true); }},
    {"WriteString at the cursor",
     [](IArbel& s) { s.WriteString(u"", "a text that replaces the slot at the cursor", false); }},
    {"WriteWideString",
     [](IArbel& s) { s.WriteWideString(u"\\W\\\u00E9", u"\u20AC \U0001D11E", false); }},
    {"WriteBuffer",
     [](IArbel& s) {
       const std::vector<unsigned char> bytes(50, 0xA5);
       s.WriteBuffer(u"\\Data", bytes.data(), static_cast<std::int32_t>(bytes.size()), false);
     }},
    {"WriteStrings",
     [](IArbel& s) {
       TStringList lines;
       for (const char* line : {"one", "two & three", "a line long enough for the heap"}) {
         lines.Add(line);
       }
       s.WriteStrings(u"\\Window", &lines, false);
     }},
    {"WritePersistent",
     [](IArbel& s) {
       TStringList lines;
       lines.Add("a line of the object");
       lines.Add("x < y");
       s.WritePersistent(u"\\Objects\\Lines", &lines, true);
     }},
    {"WriteRect",
     [](IArbel& s) {
       s.WriteRect(u"\\Geometry\\Frame", TRect{1, 2, 3, 4}, false);
     }},
    {"OpenKey creating keys", [](IArbel& s) { s.OpenKey(u"\\Opened\\Here", true); }},
    {"DeleteKey above the current key",
     [](IArbel& s) {
       s.OpenKey(u"C", false);
       s.DeleteKey(u"\\A\\B", true);
     }},
    {"DeleteKey of the sub-keys", [](IArbel& s) { s.DeleteKey(u"\\A\\B", false); }},
    {"DeleteValue at the cursor", [](IArbel& s) { s.DeleteValue(u"\\A\\B", false); }},
};

IArbelPtr OpenAtTheCursor(const std::string& file) {
  IArbelPtr storage = OpenStorage(file);
  storage->OpenKey(u"\\A\\B", false);
  storage->NextValue();
  return storage;
}

TEST_F(AllocFailureTest, AFailedChangeLeavesAStorageThatTakesItAgain) {
  for (const TOperation& op : Operations) {
    SCOPED_TRACE(op.Name);
    IArbelPtr reference = OpenAtTheCursor(file);
    op.Run(*reference);
    const TState changed = StateOf(reference);
    reference.Reset();
    Rewrite(Sample);  // the release wrote it

    EveryAllocation(op.Name, [&](std::uint64_t n) {
      const std::int64_t live = test::alloc::LiveBlocks();
      IArbelPtr storage = OpenAtTheCursor(file);
      const TRun run = RunFailing(n, [&] { op.Run(*storage); });
      if (run.Raised) op.Run(*storage);
      EXPECT_EQ(StateOf(storage), changed) << "allocation " << n;
      ExpectFileUntouched(n);
      storage->Reload();  // drops the change, so the release writes nothing
      storage.Reset();
      EXPECT_EQ(test::alloc::LiveBlocks(), live) << "allocation " << n;
      return run.AllocationFailed;
    });
    if (HasFailure()) return;
  }
}

TEST_F(AllocFailureTest, AFailedFlushLeavesTheFileAndALaterFlushWritesIt) {
  const auto change = [](IArbel& s) {
    s.WriteString(u"\\Window\\Title", "a title & more", false);
    s.DeleteKey(u"\\A\\B\\C", true);
  };
  std::string flushed;
  {
    IArbelPtr reference = OpenStorage(file);
    change(*reference);
    reference->Flush();
    flushed = ReadFile(file);
  }
  ASSERT_NE(flushed, Sample);
  Rewrite(Sample);

  const std::uint64_t points = EveryAllocation("Flush", [&](std::uint64_t n) {
    const std::int64_t live = test::alloc::LiveBlocks();
    IArbelPtr storage = OpenStorage(file);
    change(*storage);
    const TRun run = RunFailing(n, [&] { storage->Flush(); });
    if (run.Raised) {
      ExpectFileUntouched(n);
      EXPECT_TRUE(Impl(storage).Modified()) << "allocation " << n;
      storage->Flush();
    }
    EXPECT_FALSE(Impl(storage).Modified()) << "allocation " << n;
    EXPECT_EQ(ReadFile(file), flushed) << "allocation " << n;
    storage.Reset();
    EXPECT_EQ(test::alloc::LiveBlocks(), live) << "allocation " << n;
    Rewrite(Sample);
    return run.AllocationFailed;
  });
  EXPECT_GT(points, 3u);
}

// The change the flush and reload tests make: a key created, a key deleted.
void Change(IArbel& storage) {
  storage.WriteString(u"\\Window\\Title", "a title & more", false);
  storage.DeleteKey(u"\\A\\B\\C", true);
}

// The file as another writer leaves it after the storage under test opened Sample: a value
// changed and a key added.
std::string TheirVersion(const std::string& file) {
  test::WriteFile(file, Sample);
  {
    IArbelPtr other = OpenStorage(file);
    other->WriteInteger(u"\\Window\\Left", 130, false);
    other->WriteString(u"\\Theirs", "their key", false);
  }
  return ReadFile(file);
}

IArbelPtr OpenMergingAtTheCursor(const std::string& file) {
  IArbelPtr storage = OpenAtTheCursor(file);
  test::InterfaceOf<IArbelMerge>(storage, IID_IArbelMerge)->SetMerging(true);
  return storage;
}

IArbelPtr AllocFailureTest::OpenChangedThenReplaced(const std::string& theirs, bool merging) {
  Rewrite(Sample);
  IArbelPtr storage = merging ? OpenMergingAtTheCursor(file) : OpenAtTheCursor(file);
  Change(*storage);
  Rewrite(theirs);
  return storage;
}

// A merging flush reads the other writer's file and writes it with this storage's changes. A
// failed one leaves the file and the storage as they were (its tree, current key and cursor,
// its changes unsaved); the next flush merges. The one that succeeds keeps the current key,
// whose path the merged tree still has, and resets the cursor.
TEST_F(AllocFailureTest, AFailedMergingFlushLeavesTheFileAndTheStorageAsTheyWere) {
  const std::string theirs = TheirVersion(file);
  const auto openChanged = [&] { return OpenChangedThenReplaced(theirs, true); };
  IArbelPtr reference = openChanged();
  const TState changed = StateOf(reference);
  reference->Flush();
  const TState merged = StateOf(reference);
  const std::string written = ReadFile(file);
  reference.Reset();
  EXPECT_NE(written.find("their key"), std::string::npos);
  EXPECT_NE(written.find("a title &amp;amp; more"), std::string::npos);
  EXPECT_EQ(merged.CurrentPath, u"\\A\\B");
  EXPECT_EQ(merged.CursorText, "b1") << "the cursor goes back to the first slot";

  const std::uint64_t points = EveryAllocation("merging Flush", [&](std::uint64_t n) {
    const std::int64_t live = test::alloc::LiveBlocks();
    IArbelPtr storage = openChanged();
    const TRun run = RunFailing(n, [&] { storage->Flush(); });
    if (run.Raised) {
      ExpectFileUntouched(n);
      EXPECT_TRUE(Impl(storage).Modified()) << "allocation " << n;
      EXPECT_EQ(StateOf(storage), changed) << "allocation " << n;
      storage->Flush();
    }
    EXPECT_FALSE(Impl(storage).Modified()) << "allocation " << n;
    EXPECT_EQ(StateOf(storage), merged) << "allocation " << n;
    EXPECT_EQ(ReadFile(file), written) << "allocation " << n;
    storage.Reset();
    EXPECT_EQ(test::alloc::LiveBlocks(), live) << "allocation " << n;
    return run.AllocationFailed;
  });
  EXPECT_GT(points, 3u);
}

// A reload reads another writer's file. A failed one keeps the tree the storage held, with its
// unsaved changes (a partly read tree would be written over the file by the next flush), and
// the root is current; the file is as it was.
TEST_F(AllocFailureTest, AFailedReloadKeepsTheTreeAndItsChanges) {
  const std::string theirs = TheirVersion(file);
  const auto openChanged = [&] { return OpenChangedThenReplaced(theirs, false); };
  IArbelPtr reference = openChanged();
  reference->OpenKey(u"\\", false);
  const TState kept = StateOf(reference);
  reference->Reload();
  const TState reloaded = StateOf(reference);
  reference.Reset();
  ASSERT_NE(kept, reloaded);

  const std::uint64_t points = EveryAllocation("Reload", [&](std::uint64_t n) {
    const std::int64_t live = test::alloc::LiveBlocks();
    IArbelPtr storage = openChanged();
    const TRun run = RunFailing(n, [&] { storage->Reload(); });
    if (run.Raised) {
      EXPECT_EQ(StateOf(storage), kept) << "allocation " << n;
      EXPECT_TRUE(Impl(storage).Modified()) << "allocation " << n;
      ExpectFileUntouched(n);
      storage->Reload();
    }
    EXPECT_EQ(StateOf(storage), reloaded) << "allocation " << n;
    EXPECT_FALSE(Impl(storage).Modified()) << "allocation " << n;
    storage.Reset();
    ExpectFileUntouched(n);
    EXPECT_EQ(test::alloc::LiveBlocks(), live) << "allocation " << n;
    return run.AllocationFailed;
  });
  EXPECT_GT(points, 10u);
}

// What an update reported, one line per change: the kind's number and the path.
std::vector<std::string> ChangesOf(IArbelWatch& watch) {
  std::vector<std::string> changes;
  for (std::int32_t i = 0; i < watch.GetChangeCount(); ++i) {
    changes.push_back(std::to_string(watch.GetChangeKind(i)) + WideToAnsi(watch.GetChangePath(i)));
  }
  return changes;
}

IArbelWatchPtr WatchOf(const IArbelPtr& storage) {
  return test::InterfaceOf<IArbelWatch>(storage, IID_IArbelWatch);
}

// An update takes in another writer's file with this storage's changes kept. A failed one
// leaves the storage as it was (its tree, current key, cursor and changes, still modified) and
// reports nothing; the next one takes the file in.
TEST_F(AllocFailureTest, AFailedUpdateLeavesTheStorageAsItWas) {
  const std::string theirs = TheirVersion(file);
  const auto openChanged = [&] { return OpenChangedThenReplaced(theirs, false); };
  IArbelPtr reference = openChanged();
  const TState changed = StateOf(reference);
  IArbelWatchPtr referenceWatch = WatchOf(reference);
  ASSERT_GT(referenceWatch->Update(), 0);
  const TState updated = StateOf(reference);
  const std::vector<std::string> reported = ChangesOf(*referenceWatch);
  referenceWatch.Reset();
  reference.Reset();
  ASSERT_NE(changed, updated);

  const std::uint64_t points = EveryAllocation("Update", [&](std::uint64_t n) {
    const std::int64_t live = test::alloc::LiveBlocks();
    IArbelPtr storage = openChanged();
    IArbelWatchPtr watch = WatchOf(storage);
    const TRun run = RunFailing(n, [&] {
      watch->GetWatchHandle();
      watch->Update();
    });
    if (run.Raised) {
      EXPECT_EQ(StateOf(storage), changed) << "allocation " << n;
      EXPECT_EQ(watch->GetChangeCount(), 0) << "allocation " << n;
      ExpectFileUntouched(n);
      watch->Update();
    }
    EXPECT_EQ(StateOf(storage), updated) << "allocation " << n;
    EXPECT_EQ(ChangesOf(*watch), reported) << "allocation " << n;
    EXPECT_TRUE(Impl(storage).Modified()) << "allocation " << n;
    watch.Reset();
    storage.Reset();
    EXPECT_EQ(test::alloc::LiveBlocks(), live) << "allocation " << n;
    return run.AllocationFailed;
  });
  EXPECT_GT(points, 10u);
}

}  // namespace
}  // namespace arbel
