// Tests of the element tree: attaching, moving, detaching and destroying children, the document
// handed down a subtree, ordering the children, and trees far deeper than the stack allows to
// walk by recursion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLDocument.h"

namespace arbel {
namespace {

// Builds small trees whose tag names are single letters, changes them through the element's own
// operations and compares the children's order as one string, so "cab" turning into "abc" is a
// whole sort checked at once. Names and AddChildren are the two halves of that notation, and
// AddChain supplies depth instead of width. Raw pointers taken before an edit show which element
// moved, while a unique_ptr holds it whenever it is outside a tree. Failing calls are checked
// twice: for the exception, and for the tree they leave behind.
constexpr int DeepChain = 1000000;

// Joins the tags with no separator, so the result shows the order unambiguously only while each
// tag is one letter, as AddChildren makes them.
std::string Names(const TXMLItem& item) {
  std::string names;
  for (std::int32_t i = 0; i < item.ChildCount(); ++i) names += item.Child(i)->TagName();
  return names;
}

// A parent with one child per letter of names.
void AddChildren(TXMLItem& parent, std::string_view names) {
  for (char name : names) parent.AddChild()->SetTagName(std::string(1, name));
}

// A chain of depth elements under the item; returns the deepest.
TXMLItem* AddChain(TXMLItem& item, int depth) {
  TXMLItem* current = &item;
  for (int i = 0; i < depth; ++i) current = current->AddChild();
  return current;
}

// Compares the message as well as the type, since the message carries the offending index. An
// exception of another type is not caught here and fails the calling test.
void ExpectListIndexError(const std::function<void()>& action, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message, message);
  }
}

TEST(XMLItemTest, NewChildrenBelongToTheParentsDocument) {
  TXMLDocument document;
  TXMLItem* child = document.Root()->AddChild();
  EXPECT_EQ(child->Parent(), document.Root());
  EXPECT_EQ(child->Document(), &document);
  EXPECT_EQ(document.Root()->Document(), &document);
  EXPECT_EQ(document.Root()->IndexOfChild(child), 0);

  // An element outside a document hands its children a null document, and asking for the index of
  // an element that is not a child gives -1 instead of throwing.
  TXMLItem freeStanding;
  EXPECT_EQ(freeStanding.AddChild()->Document(), nullptr);
  EXPECT_EQ(document.Root()->IndexOfChild(&freeStanding), -1);
  // The root has one child, so 1 is the first index past the end.
  ExpectListIndexError([&] { document.Root()->Child(1); }, "List index out of bounds (1)");
  ExpectListIndexError([&] { document.Root()->Child(-1); }, "List index out of bounds (-1)");
}

TEST(XMLItemTest, InsertChild) {
  struct Case {
    bool MoveLast;  // detach the last child and insert it, else insert a new element "n"
    std::int32_t Index;
    const char* Order;
    bool Fails;
  };
  // A moved "c" leaves "ab" behind, so index 2 equals the count and appends, giving "abc"; index 3
  // is then out of range. With a new "n" the root still holds "abc", so 3 appends and 4 fails. The
  // failing rows expect the element at the end of the list: the call throws, but the parent has
  // taken the element by then.
  const Case cases[] = {
      {true, 0, "cab", false},   {true, 2, "abc", false},  {false, 1, "anbc", false},
      {false, 3, "abcn", false}, {false, 4, "abcn", true}, {false, -1, "abcn", true},
      {true, 3, "abc", true},
  };
  for (const Case& c : cases) {
    TXMLDocument document;
    TXMLItem& root = *document.Root();
    AddChildren(root, "abc");
    std::unique_ptr<TXMLItem> item;
    if (c.MoveLast) {
      item = root.DeleteChild(2, false);
    } else {
      item = std::make_unique<TXMLItem>();
      item->SetTagName("n");
    }
    // Taken before the move, and valid after it in the failing cases too, because the root owns
    // the element either way.
    TXMLItem* raw = item.get();
    if (c.Fails) {
      EXPECT_THROW(root.InsertChild(std::move(item), c.Index), EListError) << c.Index;
    } else {
      root.InsertChild(std::move(item), c.Index);
    }
    EXPECT_EQ(Names(root), c.Order) << c.Index;
    EXPECT_EQ(raw->Parent(), &root);
    EXPECT_EQ(raw->Document(), &document);
  }
}

TEST(XMLItemTest, InsertChildHandsTheDocumentToTheWholeSubtree) {
  TXMLDocument from;
  TXMLDocument to;
  // The leaf lies three levels below the element that is moved, so a change of document that
  // stopped at the moved element or its direct children would show.
  TXMLItem* leaf = AddChain(*from.Root()->AddChild(), 3);
  std::unique_ptr<TXMLItem> subtree = from.Root()->DeleteChild(0, false);
  EXPECT_EQ(subtree->Parent(), nullptr);
  EXPECT_EQ(leaf->Document(), &from) << "a detached subtree keeps its document";
  to.Root()->InsertChild(std::move(subtree), 0);
  // Climbs from the leaf through the moved element to the new root, and ends at the root's null
  // parent.
  for (TXMLItem* item = leaf; item; item = item->Parent()) EXPECT_EQ(item->Document(), &to);
  EXPECT_EQ(from.Root()->ChildCount(), 0);
}

TEST(XMLItemTest, AnElementCannotBeInsertedBelowItself) {
  auto item = std::make_unique<TXMLItem>();
  // Two levels down, so looking at the direct parent alone would not detect the cycle. Were the
  // insertion accepted, the element would be owned by its own descendant.
  TXMLItem* grandchild = AddChain(*item, 2);
  EXPECT_THROW(grandchild->InsertChild(std::move(item), 0), EAssertionFailed);
}

TEST(XMLItemTest, DeleteChild) {
  TXMLDocument document;
  TXMLItem& root = *document.Root();
  AddChildren(root, "abc");
  AddChildren(*root.Child(1), "xy");
  // With true the child is destroyed and null comes back; with false the caller receives
  // ownership. The first deletion shifts "b" to index 0, which is why the next call uses 0 again.
  EXPECT_EQ(root.DeleteChild(0, true), nullptr);
  EXPECT_EQ(Names(root), "bc");
  std::unique_ptr<TXMLItem> detached = root.DeleteChild(0, false);
  EXPECT_EQ(Names(root), "c");
  EXPECT_EQ(detached->TagName(), "b");
  EXPECT_EQ(detached->Parent(), nullptr);
  EXPECT_EQ(detached->Document(), &document);
  EXPECT_EQ(Names(*detached), "xy");
  ExpectListIndexError([&] { root.DeleteChild(1, true); }, "List index out of bounds (1)");
  EXPECT_EQ(Names(root), "c");
}

TEST(XMLItemTest, ClearDestroysTheSubtreeAndKeepsParentAndDocument) {
  TXMLDocument document;
  TXMLItem* item = document.Root()->AddChild();
  item->SetTagName("k");
  item->SetText("text");
  item->Attributes().Add("n=a");
  AddChildren(*item, "ab");
  AddChildren(*item->Child(0), "xy");
  AddChildren(*item->Child(0)->Child(1), "z");
  // The element itself stays in the root's list, so the pointer to it remains valid; its
  // descendants do not survive the call.
  item->Clear();
  EXPECT_EQ(item->ChildCount(), 0);
  EXPECT_TRUE(item->TagName().empty());
  EXPECT_TRUE(item->Text().empty());
  EXPECT_TRUE(item->Attributes().Empty());
  EXPECT_EQ(item->Parent(), document.Root());
  EXPECT_EQ(item->Document(), &document);
}

int CompareNames(const TXMLItem& a, const TXMLItem& b) { return a.TagName().compare(b.TagName()); }

TEST(XMLItemTest, SortChildren) {
  for (bool recursive : {false, true}) {
    TXMLItem root;
    AddChildren(root, "cab");
    AddChildren(*root.Child(0), "zyx");
    root.SortChildren(CompareNames, recursive);
    EXPECT_EQ(Names(root), "abc");
    // "c" was first and is last after sorting, hence index 2. Its own children change order only
    // in the recursive run.
    EXPECT_EQ(Names(*root.Child(2)), recursive ? "xyz" : "zyx");
  }
}

// Folding case makes "b" and "B" compare equal, so only a stable sort keeps "b" before "B" and "a"
// before "A" as they were added.
TEST(XMLItemTest, SortChildrenKeepsEqualChildrenInOrder) {
  TXMLItem root;
  AddChildren(root, "bBaAc");
  root.SortChildren(
      [](const TXMLItem& a, const TXMLItem& b) {
        return std::tolower(a.TagName()[0]) - std::tolower(b.TagName()[0]);
      },
      false);
  EXPECT_EQ(Names(root), "aAbBc");
}

// A comparison that is no order at all (but answers alike for the same two elements), or that
// fails, never loses or duplicates a child.
TEST(XMLItemTest, SortChildrenWithABadComparison) {
  const std::vector<TXMLItem::TCompare> comparisons = {
      [](const TXMLItem&, const TXMLItem&) { return -1; },
      [](const TXMLItem&, const TXMLItem&) { return 1; },
      [](const TXMLItem& a, const TXMLItem& b) {
        // Joining the tags in argument order makes compare(a, b) unrelated to compare(b, a), while
        // the same pair gets the same answer again. The remainder 0, 1 or 2 becomes -1, 0 or 1.
        const std::size_t mixed =
            std::hash<std::string>()(std::string(a.TagName()) + "|" + std::string(b.TagName()));
        return static_cast<int>(mixed % 3) - 1;
      },
  };
  for (const TXMLItem::TCompare& compare : comparisons) {
    TXMLItem root;
    for (int i = 0; i < 200; ++i) root.AddChild()->SetTagName(std::to_string(i));
    root.SortChildren(compare, true);
    std::vector<int> numbers;
    for (std::int32_t i = 0; i < root.ChildCount(); ++i) {
      numbers.push_back(std::stoi(std::string(root.Child(i)->TagName())));
      EXPECT_EQ(root.Child(i)->Parent(), &root);
    }
    // The resulting order is arbitrary, so only the set is checked: once sorted, the numbers must
    // be exactly 0 to 199, which a lost or repeated child would break.
    std::sort(numbers.begin(), numbers.end());
    for (int i = 0; i < 200; ++i) ASSERT_EQ(numbers[static_cast<std::size_t>(i)], i);
  }

  TXMLItem root;
  AddChildren(root, "cab");
  int calls = 0;
  EXPECT_THROW(root.SortChildren(
                   [&calls](const TXMLItem& a, const TXMLItem& b) {
                     // Ordering three children takes at least two comparisons, so the throw is
                     // certain to happen. The children must then stand as before the call, not
                     // half sorted.
                     if (++calls == 2) throw EConvertError("compare failed");
                     return CompareNames(a, b);
                   },
                   false),
               EConvertError);
  EXPECT_EQ(Names(root), "cab");
}

// The order of key names is AnsiCompareStr's, also where names are compared eight bytes at a
// time: a difference of case or of letter in each place of a long name, a name above ASCII
// after eight bytes, a prefix, names equal but for case.
TEST(XMLItemTest, KeyNamesCompareAsAnsiCompareStr) {
  // The characters "@", "[", "`" and "{" sit directly beside the letter ranges in ASCII, where a
  // case fold with a bound off by one would change them. The names of 16 and 15 letters end on a
  // word boundary and just short of it.
  const std::vector<std::string> names = {"abcdefgh",
                                          "ABCDEFGH",
                                          "abcdefgH",
                                          "abcdefgi",
                                          "Abcdefgh1",
                                          "abcdefgh1",
                                          "abcdefghij",
                                          "abcdefghIJ",
                                          "abcdefghiJ",
                                          "abcdefgh\xC3\xA9",
                                          "abcdefgh\xC3\x89",
                                          "abcdefgZ",
                                          "abcdefg[",
                                          "abcdefg@",
                                          "abcdefg`",
                                          "abcdefg{",
                                          "bcdefghijklmnopq",
                                          "bcdefghijklmnopQ",
                                          "bcdefghijklmnop",
                                          "",
                                          "a",
                                          "B",
                                          "Window.Left",
                                          "Window_Left",
                                          "window-left",
                                          "Zeta",
                                          "alpha",
                                          "Beta"};
  auto sign = [](int x) { return (x > 0) - (x < 0); };
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      // Only the signs are compared, as the two functions may return different magnitudes. Both
      // loops run over the full list, so each pair is tried in both directions and each name
      // against itself.
      EXPECT_EQ(sign(CompareKeyNames(a, b)), sign(AnsiCompareStr(a, b))) << a << " / " << b;
    }
  }
}

TEST(XMLItemTest, ReorderChildren) {
  TXMLItem root;
  AddChildren(root, "abcd");
  // Each entry is the old index of the child that goes to that place: 3, 0, 2, 1 takes "d", "a",
  // "c", "b". Read the other way round, as new places of the old children, it would give "bdca".
  root.ReorderChildren({3, 0, 2, 1});
  EXPECT_EQ(Names(root), "dacb");
  // Too short, a repeated index, one past the end, and a negative one. Each must be rejected
  // before any child moves, so the previous order still stands.
  for (const std::vector<std::int32_t>& bad : std::vector<std::vector<std::int32_t>>{
           {0, 1, 2}, {0, 1, 1, 2}, {0, 1, 2, 4}, {-1, 0, 1, 2}}) {
    EXPECT_THROW(root.ReorderChildren(bad), EListError);
    EXPECT_EQ(Names(root), "dacb");
  }
}

// Destruction, SetDocument, sorting and Clear walk a chain of a million elements without
// recursion (a recursive walk would overflow the stack).
TEST(XMLItemTest, DeepChains) {
  TXMLDocument document;
  {
    // Built outside the document, so the insertion has to carry the document down all the levels
    // rather than find it already set.
    auto chain = std::make_unique<TXMLItem>();
    TXMLItem* deepest = AddChain(*chain, DeepChain);
    document.Root()->InsertChild(std::move(chain), 0);
    EXPECT_EQ(deepest->Document(), &document);
    document.Root()->SortChildren(CompareNames, true);
    document.Clear();
    EXPECT_EQ(document.Root()->ChildCount(), 0);
  }
  // Left in place on purpose: the document's destructor has to take this chain down when the test
  // ends, whereas the first one went through Clear.
  AddChain(*document.Root(), DeepChain);
}

// Destroying a tree frees parents before their children; a child's attributes, emptied as it
// goes, must not reach back to its freed parent or to that parent's index (the sanitizer build
// catches a use after free here).
TEST(XMLItemTest, DestroyingATreeOfIndexedNamedChildren) {
  for (int destroy = 0; destroy < 2; ++destroy) {
    auto root = std::make_unique<TXMLItem>();
    TXMLItem* key = root->AddChild();
    key->SetTagName("k");
    for (int i = 0; i < 40; ++i) {
      TXMLItem* child = key->AddChild();
      child->SetTagName("k");
      child->Attributes().SetValue("n", "name" + std::to_string(i));
      child->AddChild()->Attributes().SetValue("n", "leaf");
    }
    // The lookup must come before the destruction, since it brings the parent's index into use. It
    // finds "name7" because names match ignoring case.
    ASSERT_NE(key->FindChild("k", "n", "NAME7"), nullptr);
    // The two runs take the same tree down by both routes: Clear, which keeps the root, and the
    // root's own destructor.
    if (destroy) {
      root.reset();
    } else {
      root->Clear();
      EXPECT_EQ(root->ChildCount(), 0);
    }
  }
}

}  // namespace
}  // namespace arbel
