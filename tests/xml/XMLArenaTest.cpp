// Tests of the document's arena: a tree read from a file lives in a few blocks whatever its
// number of elements, reading the file again reuses them, a detached subtree keeps the memory it
// lives in after its document is gone, elements moved between documents stay whole, and a flush
// after a change orders only the elements the change marked.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ArbelImp/XMLArbel.h"
#include "arbel/rtl/Strings.h"
#include "support/Sanitizers.h"
#include "support/Storage.h"
#include "support/TempDir.h"
#include "xml/XMLArena.h"
#include "xml/XMLTestSupport.h"

namespace arbel {
namespace {

// Puts the default code page back however the test ends.
struct TCodePageGuard {
  ~TCodePageGuard() { SetAnsiCodePage(CP_UTF8); }
};

// A settings text of keys of keys, each with one slot: (1 + fanOut) * fanOut keys.
std::string SettingsText(int fanOut) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<ArbelDoc>\r\n";
  for (int i = 0; i < fanOut; ++i) {
    text += "  <k n=\"K" + std::to_string(i) + "\">\r\n    <v>" + std::to_string(i) + "</v>\r\n";
    for (int j = 0; j < fanOut; ++j) {
      text += "    <k n=\"S" + std::to_string(j) + "\"><v>a &amp; b</v></k>\r\n";
    }
    text += "  </k>\r\n";
  }
  return text + "</ArbelDoc>\r\n";
}

TEST(XMLArenaTest, ATreeReadLivesInAFewBlocksAndReadingAgainReusesThem) {
  test::TempDir folder;
  const std::string file = folder.File("large.xml");
  test::WriteFile(file, SettingsText(300));  // some 180000 elements
  TXMLDocument document;
  document.LoadFromFile(file);
  ASSERT_EQ(document.Root()->ChildCount(), 300);
  const std::size_t blocks = document.Arena().Blocks();
  const std::size_t bytes = document.Arena().HeldBytes();
  EXPECT_LE(blocks, 24u);
  for (int round = 0; round < 3; ++round) {
    document.LoadFromFile(file);
    EXPECT_EQ(document.Arena().Blocks(), blocks) << round;
    EXPECT_EQ(document.Arena().HeldBytes(), bytes) << round;
  }
  EXPECT_EQ(document.Root()->Child(299)->Child(300)->Child(0)->Text(), "a & b");
}

TEST(XMLArenaTest, ASmallFileCostsAFewTimesItsSize) {
  test::TempDir folder;
  const std::string file = folder.File("small.xml");
  const std::string text = SettingsText(4);
  test::WriteFile(file, text);
  TXMLDocument document;
  document.LoadFromFile(file);
  EXPECT_LE(document.Arena().HeldBytes(), 8 * text.size() + 4096);
}

// The arena holds what the tree read needs and little more: no memory for elements that a file
// of one long text does not have, and for a file of many small elements no more than a quarter
// beyond what its elements fill.
TEST(XMLArenaTest, ATreeReadHoldsLittleMoreThanItNeeds) {
  struct Case {
    const char* Label;
    std::string Text;
    std::size_t Elements;
  };
  const std::size_t many = ARBEL_SANITIZED ? 50000 : 500000;
  std::string elements = "<r>\r\n";
  for (std::size_t i = 0; i < many; ++i) elements += "<a/>\r\n";
  const Case cases[] = {
      {"one long text", "<r>" + std::string(4 << 20, 'x') + "</r>", 1},
      {"many elements", elements + "</r>", many + 1},
  };
  for (const Case& c : cases) {
    test::TempDir folder;
    const std::string file = folder.File("file.xml");
    test::WriteFile(file, c.Text);
    TXMLDocument document;
    document.LoadFromFile(file);
    const std::size_t nodes = c.Elements * sizeof(TXMLItem);
    EXPECT_LE(document.Arena().HeldBytes(), c.Text.size() + nodes + nodes / 4 + (128 << 10))
        << c.Label;
  }
}

// A detached subtree lives in its document's arena, which it keeps alive; a subtree moved into
// another document keeps its memory where it was and takes the other document's names.
TEST(XMLArenaTest, SubtreesOutliveTheDocumentTheyCameFrom) {
  std::unique_ptr<TXMLItem> detached;
  auto target = std::make_unique<TXMLDocument>();
  {
    TXMLDocument source;
    test::ReadInto(*source.Root(), SettingsText(3));
    detached = source.Root()->DeleteChild(1, false);
    std::unique_ptr<TXMLItem> moved = source.Root()->DeleteChild(0, false);
    target->Root()->SetTagName("r");
    target->Root()->InsertChild(std::move(moved), 0);
  }
  EXPECT_EQ(detached->Attributes().Value("n"), "K1");
  EXPECT_EQ(detached->Child(1)->Child(0)->Text(), "a & b");
  detached->Child(2)->SetTagName("renamed");
  EXPECT_EQ(detached->Child(2)->TagName(), "renamed");
  const TXMLItem* moved = target->Root()->Child(0);
  EXPECT_EQ(moved->Document(), target.get());
  EXPECT_EQ(moved->Attributes().Value("n"), "K0");
  EXPECT_EQ(moved->FindChild("k", "n", "s2"), moved->Child(3));
  target.reset();
  detached.reset();
}

// The first flush after opening looks at the elements the reading found out of order (the root,
// whose keys K0 to K39 stand in the order of their numbers, and each of those keys, whose S0 to
// S39 do too) and no further; once it has put every key in order, a flush after one change looks
// at the elements from the root down to the change, not at the whole tree.
TEST(XMLArenaTest, AFlushAfterAChangeOrdersOnlyWhatTheChangeMarked) {
  test::TempDir folder;
  const std::string file = folder.File("settings.xml");
  test::WriteFile(file, SettingsText(40));
  IArbelPtr storage = test::OpenStorage(file);
  TXMLItem* root = test::Impl(storage).Document()->Root();
  EXPECT_EQ(PrepareForSave(root), 1u + 40u);
  EXPECT_EQ(PrepareForSave(root), 1u);
  storage->WriteInteger(u"\\K7\\S3", 5, false);
  EXPECT_EQ(PrepareForSave(root), 1u) << "a new value changes no order";
  storage->WriteInteger(u"\\K7\\A new key", 6, false);
  EXPECT_EQ(PrepareForSave(root), 3u);
  EXPECT_EQ(root->FindChild("k", "n", "K7")->Child(1)->Attributes().Value("n"), "A new key");
  storage->Flush();
  IArbelPtr again = test::OpenStorage(file);
  EXPECT_EQ(again->ReadInteger(u"\\K7\\A new key", 0), 6);
  EXPECT_EQ(again->ReadInteger(u"\\K7\\S3", 0), 5);
}

// A random tree of keys, slots and other elements, three levels deep, whose names include some
// that differ only in case or fall outside ASCII.
class TRandomTree {
 public:
  explicit TRandomTree(unsigned seed) : FRandom(seed) {}

  std::string Text() { return "<ArbelDoc>" + Children(0) + "</ArbelDoc>"; }

 private:
  int Below(int n) { return static_cast<int>(FRandom() % static_cast<unsigned>(n)); }
  std::string Children(int depth) {
    static const char* const Names[] = {"a",  "A",        "b",        "B", "ab",
                                        "Ab", "\xC3\xA9", "\xC3\x89", "z"};
    std::string text;
    for (int i = Below(7); i > 0; --i) {
      switch (Below(4)) {
        case 0:
          text += "<v>t</v>";
          break;
        case 3:
          text += "<other x=\"1\"/>";
          break;
        default:
          text += std::string("<k n=\"") + Names[Below(9)] + "\">";
          if (depth < 3) text += Children(depth + 1);
          text += "</k>";
      }
    }
    return text;
  }

  std::mt19937 FRandom;
};

// The first flush after opening looks only at what the reading found out of order, and orders
// the tree exactly as a look at every element does, under either code page.
TEST(XMLArenaTest, TheFirstFlushOrdersATreeReadAsAWalkOfTheWholeTreeDoes) {
  TCodePageGuard guard;
  for (const int codePage : {CP_UTF8, CP_WINDOWS_1252}) {
    SetAnsiCodePage(codePage);
    for (unsigned seed = 1; seed <= 300; ++seed) {
      TMemoryStream stream;
      test::FillStream(stream, TRandomTree(seed).Text());
      TXMLDocument marked;
      marked.LoadFromStream(stream);
      PrepareForSave(marked.Root());
      TXMLDocument walked;
      stream.SetPosition(0);
      walked.LoadFromStream(stream);
      walked.Arena().OrderCodePage = -1;  // no code page: every element is looked at
      PrepareForSave(walked.Root());
      ASSERT_EQ(marked.GetXMLText(false), walked.GetXMLText(false)) << "seed " << seed;
    }
  }
}

}  // namespace
}  // namespace arbel
