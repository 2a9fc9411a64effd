// Tests of the storage's life cycle: new documents, Flush with its reordering and exact layout,
// the atomic replace, failing flushes, and the flush when the last reference is released.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "arbel/rtl/Strings.h"

#include "support/Privileges.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using test::Impl;
using test::MergeOf;
using test::OpenStorage;
using test::ReadFile;

// Each test works on one settings file in a temporary folder of its own, drives a storage through
// its interface and then judges the result from the file's bytes, mode or inode, or from the
// storage's tree. Dropping the last reference is itself a flush, so Reset and the end of a scope
// count as writes here. Tests that need a second view of the file open another storage on the same
// path. The folder is declared before the path because the path is built from it.
class LifecycleTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string file = dir.File("settings.xml");
};

TEST_F(LifecycleTest, ANewStorageReleasedAtOnceWritesTheEmptyRoot) {
  OpenStorage(file).Reset();
  EXPECT_EQ(ReadFile(file), std::string(test::Declaration) + "\r\n  <ArbelDoc/>\r\n");
}

// A storage made on a missing or empty file is new, so its release flushes; but when it changed
// nothing, that flush writes the empty document only where the file is still missing or empty
// under the lock. Another writer's first flush, done between this storage's opening and its
// release (the file was missing, or empty as while a first flush holds its lock), keeps all its
// keys, whether this storage merges or not.
TEST_F(LifecycleTest, AStorageThatChangedNothingNeverWritesOverAnotherWritersFirstFlush) {
  // The keys K0 to K299 all lie directly below the root, so counting the root's sub-keys shows
  // whether one was lost.
  constexpr int Keys = 300;
  for (const bool existsEmpty : {false, true}) {
    for (const bool merging : {false, true}) {
      const std::string what = std::string(existsEmpty ? "empty" : "missing") +
                               (merging ? ", merging" : ", not merging");
      // Each round starts without the file the previous round left; removing a file that does not
      // exist is no error.
      std::filesystem::remove(file);
      if (existsEmpty) test::WriteFile(file, "");
      IArbelPtr reader = OpenStorage(file);
      MergeOf(reader).SetMerging(merging);
      // The default comes back because the reader loaded its tree before the writer stored
      // anything.
      EXPECT_EQ(reader->ReadInteger(u"\\K0", -1), -1);
      {
        // The inner scope releases the writer, and that release puts the keys into the file while
        // the reader is still open.
        IArbelPtr writer = OpenStorage(file);
        for (int i = 0; i < Keys; ++i)
          writer->WriteInteger(AnsiToWide("\\K" + std::to_string(i)), i, false);
      }
      // A flush replaces the file with a new one, so an unchanged inode shows that the reader's
      // release wrote nothing, not even the same content.
      const ino_t written = test::FileStateOf(file).Inode;
      reader.Reset();
      EXPECT_EQ(test::FileStateOf(file).Inode, written) << what << ": the file was written again";
      EXPECT_EQ(OpenStorage(file)->GetSubKeyCount(u"\\"), Keys) << what;
    }
  }
}

TEST_F(LifecycleTest, ANewStorageOnAnEmptyFileWritesTheEmptyRootWhenReleased) {
  test::WriteFile(file, "");
  // The mode is set explicitly so that the umask plays no part. The written file takes the place
  // of this one and must carry its mode over.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  OpenStorage(file).Reset();
  EXPECT_EQ(ReadFile(file), std::string(test::Declaration) + "\r\n  <ArbelDoc/>\r\n");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // The mask drops the file type bits, so a regular file's 0100640 compares as 0640.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(LifecycleTest, AStorageWithoutAFileNameIsNeverWritten) {
  IArbelPtr storage = OpenStorage("");
  storage->WriteInteger(u"\\A", 1, false);
  storage->Flush();
  // Flush clears the modified state even though there is no file to write to.
  EXPECT_FALSE(Impl(storage).Modified());
  storage->Reload();  // only clears Modified: the tree stays
  EXPECT_EQ(storage->ReadInteger(u"\\A", 0), 1);
  storage.Reset();
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(LifecycleTest, FlushWritesSlotsFirstThenSortedKeysIndentedWithCRLF) {
  IArbelPtr storage = OpenStorage(file);
  storage->WriteInteger(u"\\Window\\Left", 10, false);
  storage->WriteInteger(u"\\Window\\Top", 20, false);
  storage->WriteInteger(u"\\Window", 1, false);  // after the sub-keys: still written first
  storage->Flush();
  // The root stands two spaces in and each level adds two more; a value's text has a line of its
  // own, one level below its v element.
  EXPECT_EQ(ReadFile(file), std::string(test::Declaration) + "\r\n" +
                                "  <ArbelDoc>\r\n"
                                "    <k n=\"Window\">\r\n"
                                "      <v>\r\n"
                                "        1\r\n"
                                "      </v>\r\n"
                                "      <k n=\"Left\">\r\n"
                                "        <v>\r\n"
                                "          10\r\n"
                                "        </v>\r\n"
                                "      </k>\r\n"
                                "      <k n=\"Top\">\r\n"
                                "        <v>\r\n"
                                "          20\r\n"
                                "        </v>\r\n"
                                "      </k>\r\n"
                                "    </k>\r\n"
                                "  </ArbelDoc>\r\n");
}

TEST_F(LifecycleTest, StringsAndNamesStandEscapedTwiceInTheFile) {
  IArbelPtr storage = OpenStorage(file);
  // The ampersand in the name becomes &amp; in the first pass and &amp;amp; in the second; the
  // value's less-than sign goes from &lt; to &amp;lt; in the same way.
  storage->WriteString(u"\\a&b", "x < y", false);
  storage->Flush();
  EXPECT_EQ(ReadFile(file), std::string(test::Declaration) + "\r\n" +
                                "  <ArbelDoc>\r\n"
                                "    <k n=\"a&amp;amp;b\">\r\n"
                                "      <v>\r\n"
                                "        x &amp;lt; y\r\n"
                                "      </v>\r\n"
                                "    </k>\r\n"
                                "  </ArbelDoc>\r\n");
}

TEST_F(LifecycleTest, FlushSortsKeysAndPutsSlotsFirstInTheirOrder) {
  IArbelPtr storage = OpenStorage(file);
  // The mixed case tells the sort order apart: ignoring case gives alpha, Beta, Zeta, while byte
  // order would put alpha last.
  for (const char16_t* name : {u"\\Zeta", u"\\alpha", u"\\Beta"}) storage->CreateKey(name);
  storage->CreateKey(u"\\Beta\\y");
  storage->WriteString(u"\\Beta", "first", false);
  storage->CreateKey(u"\\Beta\\X");
  storage->WriteString(u"\\Beta", "second", true);
  // The cursor is moved to the second slot before flushing, so the last check can tell whether the
  // reordering disturbed it.
  storage->OpenKey(u"\\Beta", false);
  storage->NextValue();
  storage->Flush();
  storage->Flush();  // a second flush keeps everything where it is
  const TXMLItem* root = Impl(storage).Document()->Root();
  ASSERT_EQ(root->ChildCount(), 3);
  EXPECT_EQ(root->Child(0)->Attributes().Value("n"), "alpha");
  EXPECT_EQ(root->Child(1)->Attributes().Value("n"), "Beta");
  EXPECT_EQ(root->Child(2)->Attributes().Value("n"), "Zeta");
  const TXMLItem* beta = root->Child(1);
  ASSERT_EQ(beta->ChildCount(), 4);
  EXPECT_EQ(beta->Child(0)->Text(), "first");
  EXPECT_EQ(beta->Child(1)->Text(), "second");
  EXPECT_EQ(beta->Child(2)->Attributes().Value("n"), "X");
  EXPECT_EQ(beta->Child(3)->Attributes().Value("n"), "y");
  // The current key and its cursor still mean the same slot.
  EXPECT_EQ(storage->GetCurrentPath(), u"\\Beta");
  EXPECT_EQ(storage->ReadString(u".", ""), "second");
}

TEST_F(LifecycleTest, ChildrenThatAreNeitherKeysNorSlotsKeepTheirPlaces) {
  IArbelPtr storage = OpenStorage(file);
  // The same root pointer is used again after the flush, which reorders the children within the
  // existing tree.
  TXMLItem* root = Impl(storage).Document()->Root();
  storage->CreateKey(u"\\b");
  root->AddChild()->SetTagName("other");
  storage->CreateKey(u"\\a");
  storage->WriteInteger(u"\\", 1, true);
  storage->Flush();
  // The keys b and a change places around the foreign element, which stays between them, and the
  // root's own slot comes first.
  ASSERT_EQ(root->ChildCount(), 4);
  EXPECT_EQ(root->Child(0)->TagName(), "v");
  EXPECT_EQ(root->Child(1)->Attributes().Value("n"), "a");
  EXPECT_EQ(root->Child(2)->TagName(), "other");
  EXPECT_EQ(root->Child(3)->Attributes().Value("n"), "b");
}

TEST_F(LifecycleTest, FlushWritesOnlyWhenModified) {
  IArbelPtr storage = OpenStorage(file);
  storage->WriteInteger(u"\\A", 1, false);
  storage->Flush();
  EXPECT_FALSE(Impl(storage).Modified());
  // With the file gone, a write by the second flush or by the release would show up as a new file.
  std::filesystem::remove(file);
  storage->Flush();
  storage.Reset();
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(LifecycleTest, ReleasingTheLastReferenceFlushes) {
  IArbelPtr storage = OpenStorage(file);
  storage->WriteInteger(u"\\A", 1, false);
  IArbelPtr second = storage;
  storage.Reset();
  EXPECT_FALSE(std::filesystem::exists(file));  // a reference is still held
  second.Reset();
  EXPECT_NE(ReadFile(file).find("<k n=\"A\">"), std::string::npos);
}

TEST_F(LifecycleTest, AFailingFinalFlushReachesTheReleasingCode) {
  // Opening succeeds because a missing file just means a new storage; the missing folder matters
  // only when the flush has to create the file.
  IArbelPtr storage = OpenStorage(dir.File("missing-folder/settings.xml"));
  storage->WriteInteger(u"\\A", 1, false);
  try {
    storage.Reset();
    FAIL() << "the final flush must fail";
  } catch (const EArbelvault& e) {
    // Searching backwards from position 0 can match only at the start, so this checks the
    // message's prefix.
    EXPECT_EQ(e.Message.rfind("Occur an error while flush storage.\r\nError details:\"", 0), 0u)
        << e.Message;
  }
  // The pointer is already empty when the exception arrives, so leaving the test does not release
  // the storage a second time.
  EXPECT_FALSE(storage);
}

TEST_F(LifecycleTest, AReadOnlyFileKeepsItsContentAndTheStorageStaysModified) {
  test::WriteFile(file, std::string(test::Declaration) + "\r\n  <ArbelDoc/>\r\n");
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  // Replacing a file needs write permission on its folder only, so the folder is opened to
  // everyone and the refusal has to rest on the file's own mode.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  // Root would pass the permission bits, hence the run without privileges. The result names the
  // step that went wrong: 1 for no error, 2 for another message, 3 for a storage no longer
  // modified.
  const int result = test::RunUnprivileged([&] {
    IArbelPtr storage = OpenStorage(file);
    storage->WriteInteger(u"\\A", 1, false);
    try {
      storage->Flush();
      return 1;
    } catch (const EArbelvault& e) {
      if (e.Message.find("Occur an error while flush storage.") != 0) return 2;
    }
    if (!Impl(storage).Modified()) return 3;
    // The storage is still modified, so its release flushes again; the exception is caught here to
    // keep it from leaving the lambda.
    try {
      storage.Reset();  // the final flush fails the same way
    } catch (const EArbelvault&) {
    }
    return 0;
  });
  if (result == -1) GTEST_SKIP() << "cannot run a check without privileges here";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFile(file), std::string(test::Declaration) + "\r\n  <ArbelDoc/>\r\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_EQ(entry.path().filename(), "settings.xml") << "a temporary file was left behind";
  }
}

TEST_F(LifecycleTest, QueryInterfaceAndReferenceCounts) {
  IArbelPtr storage = OpenStorage();
  void* obj = nullptr;
  EXPECT_EQ(storage->QueryInterface(IID_IArbel, &obj), S_OK);
  EXPECT_EQ(obj, storage.Get());
  // One reference belongs to the smart pointer and one to the raw pointer from QueryInterface,
  // which must be released by hand.
  EXPECT_EQ(static_cast<TXMLArbel*>(storage.Get())->RefCount(), 2);
  static_cast<IArbel*>(obj)->Release();
  EXPECT_EQ(storage->QueryInterface(IID_IInterface, &obj), S_OK);
  static_cast<IInterface*>(obj)->Release();
  const TGUID unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(storage->QueryInterface(unknown, &obj), E_NOINTERFACE);
  // The variable still held the earlier pointer, so null here shows that a refused query
  // overwrites it.
  EXPECT_EQ(obj, nullptr);
  // Counting from 1 to 2 and back shows that both earlier queries were balanced and the refused
  // one took no reference.
  EXPECT_EQ(storage->AddRef(), 2);
  EXPECT_EQ(storage->Release(), 1);
}

TEST_F(LifecycleTest, TwoStoragesOnOneFileShareNothingUntilReload) {
  IArbelPtr first = OpenStorage(file);
  // Nothing has changed yet, but a new storage still writes its empty root, so the second storage
  // opens an existing file.
  first->Flush();
  IArbelPtr second = OpenStorage(file);
  first->WriteInteger(u"\\A", 1, false);
  EXPECT_FALSE(second->KeyExists(u"\\A"));
  first->Flush();
  // The key is in the file by now, yet the second storage answers from the tree it loaded at
  // opening.
  EXPECT_FALSE(second->KeyExists(u"\\A"));
  second->Reload();
  EXPECT_EQ(second->ReadInteger(u"\\A", 0), 1);
}

}  // namespace
}  // namespace arbel
