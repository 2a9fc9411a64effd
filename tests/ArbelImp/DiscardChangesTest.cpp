// DiscardChanges: a storage whose changes were discarded writes nothing when flushed or
// released, whatever it changed, and a later change is written as any change is.
#include <gtest/gtest.h>

#include "arbel/ArbelMerge.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel::test {
namespace {

// The merging interface as a host gets it, with a reference of its own.
IArbelMergePtr MergeOf(const IArbelPtr& storage) {
  return InterfaceOf<IArbelMerge>(storage, IID_IArbelMerge);
}

TEST(DiscardChangesTest, NeitherFlushNorReleaseWritesWhatWasDiscarded) {
  TempDir dir;
  const std::string file = dir.File("settings.xml");
  OpenStorage(file)->WriteInteger(u"\\Kept", 1, false);
  const TFileState before = FileStateOf(file);
  {
    IArbelPtr storage = OpenStorage(file);
    storage->WriteInteger(u"\\Kept", 2, false);
    storage->DeleteKey(u"\\Kept", true);
    MergeOf(storage)->DiscardChanges();
    storage->Flush();
    EXPECT_EQ(FileStateOf(file), before);
  }
  EXPECT_EQ(FileStateOf(file), before);  // the release wrote nothing either
  EXPECT_EQ(OpenStorage(file)->ReadInteger(u"\\Kept", 0), 1);
}

TEST(DiscardChangesTest, ANewDocumentThatWasDiscardedMakesNoFile) {
  TempDir dir;
  const std::string file = dir.File("missing.xml");
  {
    IArbelPtr storage = OpenStorage(file);
    storage->WriteString(u"\\A", "a", false);
    MergeOf(storage)->DiscardChanges();
  }
  EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

TEST(DiscardChangesTest, AChangeAfterTheDiscardIsWrittenAsAnyChangeIs) {
  TempDir dir;
  const std::string file = dir.File("settings.xml");
  OpenStorage(file)->WriteInteger(u"\\Old", 1, false);
  // Without a change on disk the flush writes the tree, which still holds the discarded change.
  {
    IArbelPtr storage = OpenStorage(file);
    storage->WriteInteger(u"\\Discarded", 1, false);
    MergeOf(storage)->DiscardChanges();
    storage->WriteInteger(u"\\Later", 2, false);
  }
  IArbelPtr written = OpenStorage(file);
  EXPECT_EQ(written->ReadInteger(u"\\Later", 0), 2);
  EXPECT_TRUE(written->KeyExists(u"\\Discarded"));
  // A merging flush over another program's change applies only what was changed after it.
  {
    IArbelPtr storage = OpenStorage(file);
    MergeOf(storage)->SetMerging(true);
    storage->WriteInteger(u"\\Merged\\Discarded", 1, false);
    MergeOf(storage)->DiscardChanges();
    storage->WriteInteger(u"\\Merged\\Later", 2, false);
    OpenStorage(file)->WriteInteger(u"\\Other", 3, false);
  }
  IArbelPtr merged = OpenStorage(file);
  EXPECT_EQ(merged->ReadInteger(u"\\Merged\\Later", 0), 2);
  EXPECT_EQ(merged->ReadInteger(u"\\Other", 0), 3);
  EXPECT_FALSE(merged->KeyExists(u"\\Merged\\Discarded"));
}

}  // namespace
}  // namespace arbel::test
