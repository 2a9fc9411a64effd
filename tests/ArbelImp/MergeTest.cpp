// Tests of merging on flush: two storages read one file; the other one changes and flushes it
// first, then this one flushes with merging on. The rules as a table, the current key and cursor
// after a merge, a merge that fails, the default of the last flush winning, and what tells a
// changed file.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/FaultyFiles.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using test::Impl;
using test::MergeOf;
using test::OpenStorage;
using test::ReadFile;

using TChanges = std::function<void(IArbel&)>;

// Every key of the file with its slots, one line each in the file's order: "\A\B=1,2", or "\A\B"
// for a key without slots.
std::string KeysOf(const std::string& file) {
  IArbelPtr storage = OpenStorage(file);
  std::string out;
  std::vector<std::pair<const TXMLItem*, std::string>> pending;
  const TXMLItem* root = Impl(storage).Document()->Root();
  for (std::int32_t i = root->ChildCount() - 1; i >= 0; --i)
    pending.emplace_back(root->Child(i), "");
  while (!pending.empty()) {
    const auto [key, parent] = pending.back();
    pending.pop_back();
    if (key->TagName() != "k") continue;
    const std::string path = parent + "\\" + std::string(key->Attributes().Value("n"));
    std::string slots;
    for (std::int32_t i = 0; i < key->ChildCount(); ++i) {
      if (key->Child(i)->TagName() == "v") {
        slots.append(slots.empty() ? "=" : ",").append(key->Child(i)->Text());
      }
    }
    out += path + slots + "\n";
    for (std::int32_t i = key->ChildCount() - 1; i >= 0; --i) {
      pending.emplace_back(key->Child(i), path);
    }
  }
  return out;
}

class MergeTest : public ::testing::Test {
 protected:
  // Writes the base, opens both storages on it, flushes theirs, then ours with merging on.
  // Returns our storage.
  IArbelPtr Race(const TChanges& base, const TChanges& theirChanges, const TChanges& ourChanges) {
    {
      IArbelPtr writer = OpenStorage(file);
      base(*writer);
      writer->Flush();
    }
    IArbelPtr ours = OpenStorage(file);
    MergeOf(ours).SetMerging(true);
    IArbelPtr theirs = OpenStorage(file);
    theirChanges(*theirs);
    theirs->Flush();
    ourChanges(*ours);
    ours->Flush();
    return ours;
  }

  test::TempDir dir;
  std::string file = dir.File("settings.xml");
};

void Set(IArbel& s, const char16_t* path, const char* text) { s.WriteString(path, text, false); }
void Add(IArbel& s, const char16_t* path, const char* text) { s.WriteString(path, text, true); }

TEST_F(MergeTest, TheRulesKeyByKey) {
  struct Case {
    const char* What;
    TChanges Base, Theirs, Ours;
    const char* Expected;
    std::int32_t Conflicts;
  };
  const Case cases[] = {
      {"changed on one side each", [](IArbel& s) { Set(s, u"\\A", "1"), Set(s, u"\\B", "1"); },
       [](IArbel& s) { Set(s, u"\\A", "2"); }, [](IArbel& s) { Set(s, u"\\B", "3"); },
       "\\A=2\n\\B=3\n", 0},
      {"changed on both sides: ours wins", [](IArbel& s) { Set(s, u"\\A", "1"); },
       [](IArbel& s) { Set(s, u"\\A", "2"); }, [](IArbel& s) { Set(s, u"\\A", "3"); }, "\\A=3\n",
       1},
      {"deleted here while changed there",
       [](IArbel& s) { Set(s, u"\\A", "1"), Set(s, u"\\A\\S", "1"); },
       [](IArbel& s) { Set(s, u"\\A", "2"); }, [](IArbel& s) { s.DeleteKey(u"\\A", true); }, "", 1},
      {"deleted there while changed here: made again with its path",
       [](IArbel& s) { Set(s, u"\\P\\A", "1"), Set(s, u"\\P\\A\\S", "1"); },
       [](IArbel& s) { s.DeleteKey(u"\\P", true); }, [](IArbel& s) { Set(s, u"\\P\\A", "3"); },
       "\\P\n\\P\\A=3\n", 1},
      {"deleted there, untouched here", [](IArbel& s) { Set(s, u"\\A", "1"), Set(s, u"\\B", "1"); },
       [](IArbel& s) { s.DeleteKey(u"\\A", true); }, [](IArbel& s) { Set(s, u"\\B", "2"); },
       "\\B=2\n", 0},
      {"new keys on both sides", [](IArbel&) {}, [](IArbel& s) { Set(s, u"\\N2\\X", "2"); },
       [](IArbel& s) { Set(s, u"\\N1", "1"); }, "\\N1=1\n\\N2\n\\N2\\X=2\n", 0},
      {"the same new key on both sides, merged key by key", [](IArbel&) {},
       [](IArbel& s) { Set(s, u"\\N", "2"), Set(s, u"\\N\\T", "2"), Set(s, u"\\N\\U", "2"); },
       [](IArbel& s) { Set(s, u"\\n", "1"), Set(s, u"\\N\\O", "1"), Set(s, u"\\N\\U", "1"); },
       "\\N=1\n\\N\\O=1\n\\N\\T=2\n\\N\\U=1\n", 2},
      {"slots appended on both sides", [](IArbel& s) { Set(s, u"\\L", "a"); },
       [](IArbel& s) { Add(s, u"\\L", "b"); },
       [](IArbel& s) {
         Add(s, u"\\L", "c");
         TStringList more;
         more.Add("d");
         s.WriteStrings(u"\\L", &more, true);
       },
       "\\L=a,b,c,d\n", 0},
      {"slots appended on both sides to a key new on both", [](IArbel&) {},
       [](IArbel& s) { Add(s, u"\\L", "b"); }, [](IArbel& s) { Add(s, u"\\L", "c"); }, "\\L=b,c\n",
       0},
      {"appended here, deleted there: made again with this storage's slots",
       [](IArbel& s) { Set(s, u"\\L", "a"), Set(s, u"\\B", "1"); },
       [](IArbel& s) { s.DeleteKey(u"\\L", true); }, [](IArbel& s) { Add(s, u"\\L", "c"); },
       "\\B=1\n\\L=a,c\n", 1},
      {"appended here, replaced there", [](IArbel& s) { Set(s, u"\\L", "a"); },
       [](IArbel& s) { Set(s, u"\\L", "x"); }, [](IArbel& s) { Add(s, u"\\L", "c"); }, "\\L=x,c\n",
       0},
      {"appended, then replaced here", [](IArbel& s) { Set(s, u"\\L", "a"); },
       [](IArbel& s) { Add(s, u"\\L", "b"); },
       [](IArbel& s) { Add(s, u"\\L", "c"), Set(s, u"\\L", "z"); }, "\\L=z,c\n", 1},
      {"values deleted here, appended there", [](IArbel& s) { Set(s, u"\\L", "a"); },
       [](IArbel& s) { Add(s, u"\\L", "b"); }, [](IArbel& s) { s.DeleteValue(u"\\L", true); },
       "\\L\n", 1},
      {"deleting nothing changes nothing", [](IArbel& s) { s.CreateKey(u"\\L"); },
       [](IArbel& s) { Add(s, u"\\L", "b"); },
       [](IArbel& s) { s.DeleteValue(u"\\L", true), Set(s, u"\\B", "1"); }, "\\B=1\n\\L=b\n", 0},
      {"sub-keys deleted here, one added there",
       [](IArbel& s) { Set(s, u"\\P", "p"), Set(s, u"\\P\\Old", "1"); },
       [](IArbel& s) { Set(s, u"\\P\\New", "2"); }, [](IArbel& s) { s.DeleteKey(u"\\P", false); },
       "\\P=p\n\\P\\New=2\n", 0},
      {"deleted and made again here replaces the file's key (a sub-key added there)",
       [](IArbel& s) { Set(s, u"\\A\\X", "1"); }, [](IArbel& s) { Set(s, u"\\A\\Y", "2"); },
       [](IArbel& s) { s.DeleteKey(u"\\A", true), Set(s, u"\\A\\Z", "3"); }, "\\A\n\\A\\Z=3\n", 1},
      {"deleted and made again here, untouched there", [](IArbel& s) { Set(s, u"\\A\\X", "1"); },
       [](IArbel& s) { Set(s, u"\\B", "2"); },
       [](IArbel& s) { s.DeleteKey(u"\\A", true), Set(s, u"\\A\\Z", "3"); },
       "\\A\n\\A\\Z=3\n\\B=2\n", 0},
      {"a key made below a key deleted there", [](IArbel& s) { Set(s, u"\\A", "1"); },
       [](IArbel& s) { s.DeleteKey(u"\\A", true); },
       [](IArbel& s) { Set(s, u"\\A\\New\\Deep", "3"); }, "\\A\n\\A\\New\n\\A\\New\\Deep=3\n", 1},
      {"a value below a key deleted there, changed here", [](IArbel& s) { Set(s, u"\\A\\S", "1"); },
       [](IArbel& s) { s.DeleteKey(u"\\A", true); }, [](IArbel& s) { Set(s, u"\\A\\S", "3"); },
       "\\A\n\\A\\S=3\n", 1},
      // A key deleted here while the other side changed anything at or below it.
      {"deleted here while a sub-key was added there", [](IArbel& s) { Set(s, u"\\A\\S", "1"); },
       [](IArbel& s) { Set(s, u"\\A\\New", "2"); }, [](IArbel& s) { s.DeleteKey(u"\\A", true); },
       "", 1},
      {"deleted here while a value one level down changed there",
       [](IArbel& s) { Set(s, u"\\A\\S", "1"); }, [](IArbel& s) { Set(s, u"\\A\\S", "2"); },
       [](IArbel& s) { s.DeleteKey(u"\\A", true); }, "", 1},
      {"deleted here while a sub-key was deleted and made again there",
       [](IArbel& s) { Set(s, u"\\A\\S", "1"); },
       [](IArbel& s) { s.DeleteKey(u"\\A\\S", true), Set(s, u"\\A\\S\\T", "5"); },
       [](IArbel& s) { s.DeleteKey(u"\\A", true); }, "", 1},
      {"sub-keys deleted here while one of them changed there",
       [](IArbel& s) { Set(s, u"\\P\\Old\\X", "1"); },
       [](IArbel& s) { Set(s, u"\\P\\Old\\X", "2"); },
       [](IArbel& s) { s.DeleteKey(u"\\P", false); }, "\\P\n", 1},
      {"deleted on both sides", [](IArbel& s) { Set(s, u"\\A\\S", "1"), Set(s, u"\\B", "1"); },
       [](IArbel& s) { s.DeleteKey(u"\\A", true); },
       [](IArbel& s) { s.DeleteKey(u"\\A", true), Set(s, u"\\B", "2"); }, "\\B=2\n", 0},
      {"deleted here after changes of its own below it, untouched there",
       [](IArbel& s) { Set(s, u"\\A\\S", "1"), Set(s, u"\\A\\T\\U", "1"), Set(s, u"\\B", "1"); },
       [](IArbel& s) { Set(s, u"\\B", "2"); },
       [](IArbel& s) {
         Set(s, u"\\A\\S", "9"), Set(s, u"\\A\\New", "1"), s.DeleteKey(u"\\A\\T", true);
         Set(s, u"\\A\\T", "made again"), s.DeleteKey(u"\\A", true);
       },
       "\\B=2\n", 0},
      {"a sub-key deleted here, then the key, while the sub-key changed there",
       [](IArbel& s) { Set(s, u"\\A\\S", "1"), Set(s, u"\\A\\T", "1"); },
       [](IArbel& s) { Set(s, u"\\A\\S", "2"); },
       [](IArbel& s) { s.DeleteKey(u"\\A\\S", true), s.DeleteKey(u"\\A", true); }, "", 1},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(file);
    IArbelPtr ours = Race(c.Base, c.Theirs, c.Ours);
    EXPECT_EQ(KeysOf(file), c.Expected) << c.What;
    EXPECT_EQ(MergeOf(ours).GetConflictCount(), c.Conflicts) << c.What;
    EXPECT_FALSE(Impl(ours).Modified()) << c.What;
    EXPECT_FALSE(MergeOf(ours).FileChanged()) << c.What;
    // The storage holds what it wrote.
    EXPECT_EQ(Impl(ours).Document()->GetXMLText(false), ReadFile(file)) << c.What;
  }
}

// Two instances of an editor on one settings file, each flushing its own changes.
TEST_F(MergeTest, TwoInstancesOfAnEditor) {
  const TChanges base = [](IArbel& s) {
    Set(s, u"\\Window\\Left", "10"), Set(s, u"\\Window\\Top", "10");
    Set(s, u"\\Recent", "a.txt"), Set(s, u"\\Old", "1");
  };
  const TChanges first = [](IArbel& s) {
    Set(s, u"\\Window\\Left", "20"), Add(s, u"\\Recent", "c.txt"), s.DeleteKey(u"\\Old", true);
  };
  const TChanges second = [](IArbel& s) {
    Set(s, u"\\Window\\Left", "40"), Set(s, u"\\Window\\Top", "30"), Add(s, u"\\Recent", "b.txt");
  };
  IArbelPtr merged = Race(base, first, second);
  EXPECT_EQ(KeysOf(file),
            "\\Recent=a.txt,c.txt,b.txt\n\\Window\n\\Window\\Left=40\n\\Window\\Top=30\n");
  EXPECT_EQ(MergeOf(merged).GetConflictCount(), 1);
}

// The current key stays when its path is still there, the root becomes current otherwise; the
// value cursor is 0 in both cases.
TEST_F(MergeTest, TheCurrentKeyStaysWhereItsPathStillExists) {
  const TChanges base = [](IArbel& s) {
    Set(s, u"\\A\\B", "1");
    Set(s, u"\\C", "1");
    Add(s, u"\\C", "2");
  };
  IArbelPtr moved = Race(
      base, [](IArbel& s) { s.DeleteKey(u"\\A", true); },
      [](IArbel& s) {
        s.OpenKey(u"\\A\\B", false);
        s.NextValue();
        Set(s, u"\\C", "3");
      });
  EXPECT_EQ(moved->GetCurrentPath(), u"\\");
  EXPECT_EQ(Impl(moved).ValueIndex(), 0);

  std::filesystem::remove(file);
  IArbelPtr kept = Race(
      base, [](IArbel& s) { Set(s, u"\\A\\B", "2"); },
      [](IArbel& s) {
        s.OpenKey(u"\\C", false);
        s.NextValue();
        Set(s, u"\\D", "4");
      });
  EXPECT_EQ(kept->GetCurrentPath(), u"\\C");
  EXPECT_EQ(Impl(kept).ValueIndex(), 0);
  EXPECT_EQ(kept->ReadString(u"", ""), "1");
  EXPECT_EQ(kept->ReadString(u"\\A\\B", ""), "2");
}

// Without merging, the last flush writes its whole tree, as two storages always did.
TEST_F(MergeTest, WithoutMergingTheLastFlushWins) {
  IArbelPtr first = OpenStorage(file);
  first->Flush();
  IArbelPtr second = OpenStorage(file);
  Set(*first, u"\\First", "1");
  Set(*second, u"\\Second", "2");
  first->Flush();
  EXPECT_TRUE(MergeOf(second).FileChanged());
  second->Flush();
  EXPECT_EQ(KeysOf(file), "\\Second=2\n");
  EXPECT_EQ(MergeOf(second).GetConflictCount(), 0);
}

// A merge whose write fails (a full disk) leaves the file as it is, and the storage its own tree
// and changes, still modified: the next flush merges again, with what the file holds then.
TEST_F(MergeTest, AMergeThatFailsLeavesTheStorageAsItWas) {
  test::TFaultyFileSystem files;
  IArbelPtr ours = OpenStorage(file, files);
  MergeOf(ours).SetMerging(true);
  Set(*ours, u"\\Mine", "1");
  {
    IArbelPtr other = OpenStorage(file);
    Set(*other, u"\\Theirs", "1");
  }
  const std::string before = ReadFile(file);
  files.OnWrite = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  EXPECT_THROW(ours->Flush(), EArbelvault);
  files.OnWrite = nullptr;
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_TRUE(Impl(ours).Modified());
  EXPECT_FALSE(ours->KeyExists(u"\\Theirs"));
  {
    IArbelPtr other = OpenStorage(file);
    Set(*other, u"\\Later", "2");
  }
  ours->Flush();
  EXPECT_EQ(KeysOf(file), "\\Later=2\n\\Mine=1\n\\Theirs=1\n");
}

// A file that opening refuses, put in place of the settings file while a merging storage holds
// its changes: the flush reads it with the checks of opening and fails with the read-file
// message; the file keeps its bytes and inode, and the storage its changes, still modified. The
// same after a Reload that failed on it.
TEST_F(MergeTest, AMergeOverAFileThatIsNoSettingsDocumentFailsAndLeavesIt) {
  {
    IArbelPtr writer = OpenStorage(file);
    for (const char16_t* key : {u"\\Keep0", u"\\Keep1", u"\\Keep2", u"\\Keep3", u"\\Keep4"})
      Set(*writer, key, "1");
  }
  std::string utf16 = "\xFF\xFE";
  for (const char c : ReadFile(file)) utf16.append({c, '\0'});
  struct Case {
    const char* What;
    std::string Content;
    const char* Reason;
  };
  const Case cases[] = {
      {"its UTF-16 form", utf16, "UTF-16"},
      {"its JSON export", "{\"Keep0\": \"1\", \"Keep1\": \"1\"}\n", "text but no XML element"},
      {"a gzip of it", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\xB3\xB1\xAF", 13),
       "binary data"},
      {"a line of text", "settings moved to ~/.config\n", "text but no XML element"},
  };
  for (const bool reloadFirst : {false, true}) {
    for (const Case& c : cases) {
      IArbelPtr ours = OpenStorage(file);
      MergeOf(ours).SetMerging(true);
      Set(*ours, u"\\Mine", "1");
      const std::string original = ReadFile(file);
      test::WriteFile(file, c.Content);
      const test::TFileState foreign = test::FileStateOf(file);
      if (reloadFirst) {
        EXPECT_THROW(ours->Reload(), EArbelvault) << c.What;
      }
      try {
        ours->Flush();
        ADD_FAILURE() << c.What << ": flushed";
      } catch (const EArbelvault& e) {
        EXPECT_TRUE(e.Message.starts_with(test::ReadFileMessage(file))) << c.What << e.Message;
        EXPECT_NE(e.Message.find(c.Reason), std::string::npos) << c.What << ": " << e.Message;
      }
      EXPECT_EQ(test::FileStateOf(file), foreign) << c.What;
      EXPECT_TRUE(Impl(ours).Modified()) << c.What;
      EXPECT_EQ(ours->ReadString(u"\\Mine", ""), "1") << c.What;
      test::WriteFile(file, original);
      ours->Flush();
      EXPECT_EQ(KeysOf(file), "\\Keep0=1\n\\Keep1=1\n\\Keep2=1\n\\Keep3=1\n\\Keep4=1\n\\Mine=1\n")
          << c.What;
      test::WriteFile(file, original);
    }
  }
}

// Another version is another inode, size or time, a file made or removed; a storage's own
// flush and a reload make the file's version its own again.
TEST_F(MergeTest, FileChangedTellsAnotherVersionOfTheFile) {
  EXPECT_FALSE(MergeOf(OpenStorage()).FileChanged());
  IArbelPtr storage = OpenStorage(file);
  EXPECT_FALSE(MergeOf(storage).FileChanged());  // missing, and still missing
  storage->Flush();
  EXPECT_FALSE(MergeOf(storage).FileChanged());
  {
    IArbelPtr other = OpenStorage(file);
    Set(*other, u"\\A", "1");
  }
  EXPECT_TRUE(MergeOf(storage).FileChanged());
  storage->Reload();
  EXPECT_FALSE(MergeOf(storage).FileChanged());
  std::filesystem::remove(file);
  EXPECT_TRUE(MergeOf(storage).FileChanged());
}

// The storage reaches IArbelMerge through QueryInterface, and IArbel again from it.
TEST_F(MergeTest, TheMergeInterfaceComesFromQueryInterface) {
  IArbelPtr storage = OpenStorage(file);
  void* merge = nullptr;
  ASSERT_EQ(storage->QueryInterface(IID_IArbelMerge, &merge), S_OK);
  IArbelMergePtr m = IArbelMergePtr::Adopt(static_cast<IArbelMerge*>(merge));
  EXPECT_FALSE(m->GetMerging());
  m->SetMerging(true);
  EXPECT_TRUE(MergeOf(storage).GetMerging());
  void* back = nullptr;
  ASSERT_EQ(m->QueryInterface(IID_IArbel, &back), S_OK);
  EXPECT_EQ(back, static_cast<void*>(storage.Get()));
  static_cast<IArbel*>(back)->Release();
}

}  // namespace
}  // namespace arbel
