// Tests of the storage's core: every way of changing the tree marks the storage modified and
// tells the change log, so that a merging flush carries the change over to the file another
// writer changed meanwhile exactly as a plain flush writes it; reads change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "arbel/ArbelHelpers.h"
#include "arbel/rtl/Classes.h"
#include "support/ObjectFixtures.h"
#include "support/Storage.h"
#include "support/TempDir.h"

namespace arbel {
namespace {

using fixtures::TStyle;
using test::Impl;
using test::MergeOf;
using test::OpenStorage;
using test::ReadFile;

using TChange = std::function<void(IArbel&)>;

// The file every case starts from: a key with two slots and a sub-key, a typed key, another key.
void WriteBase(IArbel& s) {
  // Append is off here and on in the next line, which gives \A the slots "a" and "b" that the
  // cursor cases step through.
  s.WriteString(u"\\A", "a", false);
  s.WriteString(u"\\A", "b", true);
  s.WriteInteger(u"\\A\\Sub", 1, false);
  s.WriteFloat(u"\\Typed", 1.5, false);
  s.WriteString(u"\\B", "x", false);
}

// Each case works on one file in a temporary directory, which several storages open in turn. Base
// and TheirChange call no Flush: releasing their storage at the end of the method is what writes
// the file.
class StorageCoreTest : public ::testing::Test {
 protected:
  void Base() {
    // A file left by the previous case would be opened and added to, so it goes first and each
    // case starts from the same content.
    std::filesystem::remove(file);
    IArbelPtr writer = OpenStorage(file);
    WriteBase(*writer);
  }
  // Another writer's change, which touches no key of the cases.
  void TheirChange() {
    IArbelPtr other = OpenStorage(file);
    other->WriteString(u"\\Other", "theirs", false);
  }

  test::TempDir dir;
  // Initialised from dir, so it must stay declared after it.
  std::string file = dir.File("settings.xml");
};

TEST_F(StorageCoreTest, EveryChangeIsMergedAsAPlainFlushWritesIt) {
  const auto strings = [](bool append) {
    // Captures append by value because the returned function outlives this call.
    return [append](IArbel& s) {
      TStringList lines;
      lines.Add("one");
      lines.Add("two & more");
      s.WriteStrings(u"\\A", &lines, append);
    };
  };
  struct Case {
    const char* What;
    // Run twice on separate storages, so it must not depend on anything an earlier run left
    // behind.
    TChange Change;
  };
  // The paths cover the ways a change can meet the base file: keys that exist, such as \A and
  // \Typed, keys that must be created, such as \N and \New\Deep, and slots reached through the
  // cursor. A new way to change the tree needs a case here to show that it reports to the change
  // log.
  const Case cases[] = {
      {"WriteBool", [](IArbel& s) { s.WriteBool(u"\\N\\Bool", true, false); }},
      {"WriteDateTime", [](IArbel& s) { s.WriteDateTime(u"\\A", 45000.25, false); }},
      {"WriteFloat appending", [](IArbel& s) { s.WriteFloat(u"\\Typed", 2.5, true); }},
      {"WriteInteger over a slot", [](IArbel& s) { s.WriteInteger(u"\\A\\Sub", 7, false); }},
      {"WriteInt64", [](IArbel& s) { s.WriteInt64(u"\\N", 1LL << 40, false); }},
      {"WriteWideString", [](IArbel& s) { s.WriteWideString(u"\\A", u"\u00e9\U0001F600", true); }},
      {"WriteCurrency",
       [](IArbel& s) { s.WriteCurrency("\\C", Currency::FromRaw(125000), false); }},
      {"WriteBuffer",
       [](IArbel& s) {
         // Holds a zero byte and a byte above 0x7F, so neither a text's end nor its encoding may
         // decide what is stored.
         const unsigned char bytes[] = {0, 1, 0xFE};
         s.WriteBuffer(u"\\Bin", bytes, sizeof bytes, false);
       }},
      {"WriteStream",
       [](IArbel& s) {
         TMemoryStream stream;
         stream.Write("stream", 6);
         s.WriteStream(u"\\A", &stream, true);
       }},
      {"WritePoint",
       [](IArbel& s) {
         s.WritePoint(u"\\P", TPoint{3, -4}, false);
       }},
      {"WriteRect",
       [](IArbel& s) {
         s.WriteRect(u"\\R", TRect{1, 2, 3, 4}, false);
       }},
      {"WritePersistent",
       [](IArbel& s) {
         fixtures::TBorderInfo border;
         border.Color = 42;
         s.WritePersistent(u"\\Border", &border, false);
       }},
      {"WriteEnum", [](IArbel& s) { WriteEnumValue(s, u"\\E", TStyle::Italic); }},
      {"WriteSet",
       [](IArbel& s) {
         WriteSetValue(s, u"\\S", TSet<TStyle>{TStyle::Bold, TStyle::Outline});
       }},
      {"WriteColor", [](IArbel& s) { s.WriteColor(u"\\Color", 0x123456, false); }},
      {"WriteStrings replacing", strings(false)},
      {"WriteStrings appending", strings(true)},
      {"a write at the cursor",
       [](IArbel& s) {
         // A newly opened storage has its cursor elsewhere, so the change moves it itself. After
         // one step the empty path means the second slot of \A, and "b" becomes "z".
         s.OpenKey(u"\\A", false);
         s.NextValue();
         s.WriteString(u"", "z", false);
       }},
      {"a relative write below a key made by OpenKey",
       [](IArbel& s) {
         // With true the key is created and becomes the current one, so the relative path below
         // ends at \Made\Sub.
         s.OpenKey(u"\\Made", true);
         s.WriteInteger(u"Sub", 3, false);
       }},
      {"CreateKey", [](IArbel& s) { s.CreateKey(u"\\New\\Deep"); }},
      {"DeleteValue at the cursor",
       [](IArbel& s) {
         s.OpenKey(u"\\A", false);
         // Puts the cursor on "b", so "a" is the slot that remains.
         s.NextValue();
         s.DeleteValue(u"", false);
       }},
      {"DeleteValue of every slot", [](IArbel& s) { s.DeleteValue(u"\\A", true); }},
      {"DeleteValue of a type", [](IArbel& s) { s.DeleteValue(u"\\Typed", true); }},
      {"DeleteKey", [](IArbel& s) { s.DeleteKey(u"\\A", true); }},
      {"DeleteKey of the sub-keys", [](IArbel& s) { s.DeleteKey(u"\\A", false); }},
  };
  for (const Case& c : cases) {
    // The change flushed alone, then the other writer's on top of it.
    Base();
    {
      // Released at the end of this block, before the other writer opens the file; otherwise that
      // writer would start from a file without the change.
      IArbelPtr plain = OpenStorage(file);
      c.Change(*plain);
    }
    TheirChange();
    const std::string expected = ReadFile(file);

    // The other writer's change first, then the change merged into it.
    Base();
    // Opened before the other writer's change, so its tree is the base reading and the file is
    // newer by the time it flushes. Opened later, it would have nothing to merge.
    IArbelPtr ours = OpenStorage(file);
    MergeOf(ours).SetMerging(true);
    TheirChange();
    // Made only in memory until the Flush below, which has to combine it with \Other.
    c.Change(*ours);
    // Checked before the flush, which clears the flag.
    EXPECT_TRUE(Impl(ours).Modified()) << c.What;
    ours->Flush();
    // Compares bytes, so the position of new keys counts too: with \N, the two writers add \N and
    // \Other in opposite orders and the file must still be the same.
    EXPECT_EQ(ReadFile(file), expected) << c.What;
    // The other writer touched only \Other, which no case uses, so any conflict would be a false
    // one.
    EXPECT_EQ(MergeOf(ours).GetConflictCount(), 0) << c.What;
  }
}

TEST_F(StorageCoreTest, ReadsAndMovesOfTheCursorChangeNothing) {
  Base();
  IArbelPtr storage = OpenStorage(file);
  IArbel& s = *storage;
  TStringList names;
  TStringList lines;
  TMemoryStream stream;
  unsigned char buffer[4];
  s.ReadString(u"\\A", "");
  // Two levels are missing here, and a read must create neither of them.
  s.ReadInteger(u"\\Missing\\Deep", 0);
  s.ReadFloat(u"\\Typed", 0);
  s.ReadBuffer(u"\\A", buffer, sizeof buffer);
  s.ReadStream(u"\\A", &stream);
  s.ReadStrings(u"\\A", &lines, true);
  s.ReadRect(u"\\R");
  s.GetKeyNames(&names, u"\\");
  s.GetValueType(u"\\Typed");
  s.ValueExists(u"\\A");
  s.KeyExists(u"\\Missing");
  s.OpenKey(u"\\A", false);
  s.NextValue();
  // Moves from \A to its Sub, and the next call moves back, so moves between keys are covered as
  // well as moves between slots.
  s.OpenFirstChildKey();
  s.OpenParentKey();
  s.FirstValue();
  s.OpenKey(u"\\Missing", false);
  EXPECT_FALSE(Impl(storage).Modified());
  const std::string before = ReadFile(file);
  // Releasing a storage writes its pending changes, so a change that the flag failed to report
  // would appear in the file here.
  storage.Reset();
  EXPECT_EQ(ReadFile(file), before);
}

}  // namespace
}  // namespace arbel
