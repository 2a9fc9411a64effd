// Tests of collections (items made of the item class or a descendant, ownership, moving and
// freeing items) and of the class registry (look-up by name, duplicates, concurrent readers).
#include "arbel/rtl/Collections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace arbel {
namespace {

class TNoteItem : public TCollectionItem {
  ARBEL_CLASS_INFO()
 public:
  using TCollectionItem::TCollectionItem;
  // Inheriting the base constructors lets the tests write new TNoteItem(&notes), and the class can
  // still be made without arguments, which Add and AddItem need.
  AnsiString Text;
};
class TBoldNoteItem : public TNoteItem {
  ARBEL_CLASS_INFO()
 public:
  using TNoteItem::TNoteItem;
};
// A sibling of TNoteItem, not a descendant. A collection of notes must refuse it, and a collection
// made for it must refuse notes.
class TOtherItem : public TCollectionItem {
  ARBEL_CLASS_INFO()
};
// An item class that can only be made with arguments.
class TFixedItem : public TNoteItem {
  ARBEL_CLASS_INFO()
 public:
  // Declaring this constructor suppresses the implicit parameterless one. The class still descends
  // from TNoteItem, so when AddItem refuses it the cause is the missing constructor and not the
  // ancestry.
  explicit TFixedItem(int) {}
};

ARBEL_DEFINE_CLASS_INFO(TNoteItem, TCollectionItem)
ARBEL_DEFINE_CLASS_INFO(TBoldNoteItem, TNoteItem)
ARBEL_DEFINE_CLASS_INFO(TOtherItem, TCollectionItem)
ARBEL_DEFINE_CLASS_INFO(TFixedItem, TNoteItem)

std::vector<const TTypeInfo*> ClassesOf(const TCollection& c) {
  std::vector<const TTypeInfo*> classes;
  // ClassInfo is asked through the base pointer and gives the class each item was made as. The
  // type infos are then compared by address, in item order.
  for (std::int32_t i = 0; i < c.Count(); ++i) classes.push_back(c.Items(i)->ClassInfo());
  return classes;
}

TEST(CollectionsTest, ItemsAreMadeOfTheItemClassOrADescendantInOrder) {
  TCollection notes(TypeInfo<TNoteItem>());
  EXPECT_EQ(notes.ItemClass(), TypeInfo<TNoteItem>());
  TCollectionItem* first = notes.Add();
  TCollectionItem* second = notes.AddItem(TypeInfo<TBoldNoteItem>());
  // Constructing an item with a collection appends it, so it gets index 2 after the two items made
  // by Add and AddItem.
  auto* third = new TNoteItem(&notes);  // the collection owns it from here
  EXPECT_EQ(ClassesOf(notes),
            (std::vector<const TTypeInfo*>{TypeInfo<TNoteItem>(), TypeInfo<TBoldNoteItem>(),
                                           TypeInfo<TNoteItem>()}));
  EXPECT_EQ(first->Collection(), &notes);
  EXPECT_EQ(second->Index(), 1);
  EXPECT_EQ(third->Index(), 2);
  EXPECT_EQ(notes.Items(2), third);
  EXPECT_THROW(notes.Items(3), EListError);
  EXPECT_THROW(notes.Items(-1), EListError);

  // Classes outside the item class, or without a parameterless constructor, are refused.
  EXPECT_THROW(notes.AddItem(TypeInfo<TOtherItem>()), EConvertError);
  // An ancestor of the item class is refused as well: a plain TCollectionItem is not a TNoteItem.
  EXPECT_THROW(notes.AddItem(TypeInfo<TCollectionItem>()), EConvertError);
  EXPECT_THROW(notes.AddItem(TypeInfo<TFixedItem>()), EConvertError);
  EXPECT_THROW(TCollection(TypeInfo<TStringList>()), EConvertError);
  // The refused calls left nothing behind, so the count is still that of the three items made
  // above.
  EXPECT_EQ(notes.Count(), 3);
}

TEST(CollectionsTest, ItemsLeaveTheirCollectionWhenFreedMovedOrDeleted) {
  TCollection notes(TypeInfo<TNoteItem>());
  TCollection others(TypeInfo<TNoteItem>());
  TCollection foreign(TypeInfo<TOtherItem>());
  TCollectionItem* a = notes.Add();
  TCollectionItem* b = notes.Add();
  TCollectionItem* c = notes.Add();

  delete b;  // other code frees an item
  EXPECT_EQ(notes.Count(), 2);
  // The items after the freed one move down: c was at index 2 and is now at 1.
  EXPECT_EQ(c->Index(), 1);

  c->SetCollection(&others);
  EXPECT_EQ(notes.Count(), 1);
  EXPECT_EQ(others.Items(0), c);
  // The refusal must come before the item leaves its old collection, otherwise a would end up in
  // neither. The next line checks that it stayed.
  EXPECT_THROW(a->SetCollection(&foreign), EConvertError);
  EXPECT_EQ(a->Collection(), &notes);

  a->SetCollection(nullptr);  // the caller owns it now
  // An item without a collection has no other owner, so the unique_ptr frees it at the end of the
  // test.
  const std::unique_ptr<TCollectionItem> owned(a);
  EXPECT_EQ(notes.Count(), 0);
  EXPECT_EQ(a->Index(), -1);

  others.Add();
  // Position 0 holds c, moved here earlier. The test does not touch c after this; the item added
  // last moves from index 1 to 0.
  others.Delete(0);
  EXPECT_EQ(others.Count(), 1);
  EXPECT_EQ(others.Items(0)->Index(), 0);
  EXPECT_THROW(others.Delete(1), EListError);
  others.Clear();
  EXPECT_EQ(others.Count(), 0);
}

// The registry is shared by the whole process. Tests that register a class must unregister it
// again, because the look-up of TNoteItem below expects to find nothing.
TEST(CollectionsTest, RegistryFindsClassesByNameIgnoringCase) {
  RegisterClass<TBoldNoteItem>();
  RegisterClass<TBoldNoteItem>();  // again: nothing changes
  EXPECT_EQ(GetClass("TBoldNoteItem"), TypeInfo<TBoldNoteItem>());
  EXPECT_EQ(GetClass("tboldnoteitem"), TypeInfo<TBoldNoteItem>());
  // Registering a class does not register its ancestor.
  EXPECT_EQ(GetClass("TNoteItem"), nullptr);
  EXPECT_EQ(GetClass(""), nullptr);

  // Another class under a name already taken.
  static const TClassData otherData{TypeInfo<TCollectionItem>(), nullptr, nullptr};
  // The name differs from the registered one only in case, so the clash is found only if
  // duplicates are compared ignoring case too. Static storage keeps both objects valid after the
  // test ends.
  static const TTypeInfo impostor{
      .Kind = tkClass, .Name = "TBOLDNOTEITEM", .ClassData = &otherData};
  EXPECT_THROW(RegisterClass(&impostor), EFilerError);
  EXPECT_THROW(RegisterClass(TypeInfo<std::int32_t>()), EConvertError);
  // The failed registration did not replace the class that held the name first.
  EXPECT_EQ(GetClass("TBoldNoteItem"), TypeInfo<TBoldNoteItem>());

  UnRegisterClass(TypeInfo<TBoldNoteItem>());
  EXPECT_EQ(GetClass("TBoldNoteItem"), nullptr);
  UnRegisterClass(TypeInfo<TBoldNoteItem>());  // not registered: nothing
}

TEST(CollectionsTest, RegistryServesConcurrentReaders) {
  RegisterClass<TNoteItem>();
  std::atomic<bool> wrong{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&wrong] {
      for (int i = 0; i < 2000; ++i) {
        if (GetClass("TNoteItem") != TypeInfo<TNoteItem>()) wrong = true;
        // The result is not checked, since either answer is right depending on the moment. The
        // call only makes the readers look up an entry that is changing.
        GetClass("TOtherItem");  // registered and unregistered meanwhile
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    RegisterClass<TOtherItem>();
    UnRegisterClass(TypeInfo<TOtherItem>());
  }
  // The threads hold a reference to wrong, so they must be joined before it is read and before it
  // goes out of scope.
  for (std::thread& t : readers) t.join();
  EXPECT_FALSE(wrong);
  UnRegisterClass(TypeInfo<TNoteItem>());
}

}  // namespace
}  // namespace arbel
