// Tests of TObject's class records (names, the class tree, creation through the record) and of
// the enumeration identifier look-up in type information.
#include <gtest/gtest.h>

#include <memory>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Components.h"
#include "arbel/rtl/Interfaces.h"
#include "arbel/rtl/TypInfo.h"

namespace arbel {
namespace {

// Follows class records from a live object, whose ClassInfo is that of its most derived class, and
// from TypeInfo, which needs no object. ParentInfo links the records into a tree that ends at
// TObject, and Create in the same class data makes an instance where the class allows it. The last
// two tests leave classes aside and turn ordinals into identifiers and back, using records filled
// in by hand, so they do not depend on the declaration macros.
TEST(ObjectsTest, ClassNameIsTheMostDerivedClass) {
  struct Case {
    // Held through the base class, so the name can only come from the object itself at run time.
    std::unique_ptr<TObject> Object;
    const char* Name;
  };
  Case cases[] = {
      {std::make_unique<TObject>(), "TObject"},
      {std::make_unique<TStringList>(), "TStringList"},
      {std::make_unique<TList>(), "TList"},
      {std::make_unique<TMemoryStream>(), "TMemoryStream"},
      {std::make_unique<TComponent>(), "TComponent"},
      {std::make_unique<TPersistent>(), "TPersistent"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Object->ClassName(), c.Name);
    EXPECT_STREQ(c.Object->ClassInfo()->Name, c.Name);
    EXPECT_EQ(c.Object->ClassInfo()->Kind, tkClass);
  }
}

TEST(ObjectsTest, InheritsFromWalksTheParentRecords) {
  const TStringList list;
  EXPECT_TRUE(list.InheritsFrom(TypeInfo<TStringList>()));
  EXPECT_TRUE(list.InheritsFrom(TypeInfo<TStrings>()));
  EXPECT_TRUE(list.InheritsFrom(TypeInfo<TPersistent>()));
  EXPECT_TRUE(list.InheritsFrom(TypeInfo<TObject>()));
  EXPECT_FALSE(list.InheritsFrom(TypeInfo<TStream>()));
  // A null ancestor gives false instead of an error, as does a null class below.
  EXPECT_FALSE(list.InheritsFrom(nullptr));

  EXPECT_TRUE(ClassInheritsFrom(TypeInfo<TFileStream>(), TypeInfo<TStream>()));
  // The first argument is the class and the second the possible ancestor; swapping them changes
  // the answer.
  EXPECT_FALSE(ClassInheritsFrom(TypeInfo<TStream>(), TypeInfo<TFileStream>()));
  EXPECT_TRUE(ClassInheritsFrom(TypeInfo<TInterfacedObject>(), TypeInfo<TObject>()));
  EXPECT_FALSE(ClassInheritsFrom(nullptr, TypeInfo<TObject>()));
  // The root has a null parent, which marks the end of the chain.
  EXPECT_EQ(TypeInfo<TObject>()->ClassData->ParentInfo, nullptr);
  EXPECT_EQ(TypeInfo<TComponent>()->ClassData->ParentInfo, TypeInfo<TPersistent>());
}

TEST(ObjectsTest, RecordCreatesInstancesOnlyOfConcreteDefaultConstructibleClasses) {
  const auto create = TypeInfo<TStringList>()->ClassData->Create;
  // ASSERT stops the test here, since the next step calls through this pointer.
  ASSERT_NE(create, nullptr);
  // The caller owns the new object.
  const std::unique_ptr<TObject> made(create());
  EXPECT_EQ(made->ClassInfo(), TypeInfo<TStringList>());

  EXPECT_EQ(TypeInfo<TStrings>()->ClassData->Create, nullptr);     // abstract
  EXPECT_EQ(TypeInfo<TStream>()->ClassData->Create, nullptr);      // abstract
  EXPECT_EQ(TypeInfo<TFileStream>()->ClassData->Create, nullptr);  // needs a file name
}

// An enumeration Red, Green, Blue as the declaration macros would describe it.
const char* const ColourNames[] = {"Red", "Green", "Blue"};
const TTypeInfo ColourInfo{.Kind = tkEnumeration,
                           .Name = "TColour",
                           .OrdType = otUByte,
                           .MaxValue = 2,
                           .EnumNames = ColourNames};
// Has no EnumNames, so the look-ups must check the record before they use names.
const TTypeInfo SmallIntInfo{
    .Kind = tkInteger, .Name = "TSmall", .OrdType = otSByte, .MinValue = -5, .MaxValue = 5};

TEST(ObjectsTest, GetEnumNameGivesTheIdentifierOrTheDecimalText) {
  struct Case {
    const TTypeInfo* Type;
    std::int32_t Ordinal;
    const char* Name;
  };
  // An ordinal without an identifier comes back as decimal text: 3 is one past Blue, -1 lies below
  // the range, and 42 is beyond the integer record's maximum of 5. A null record is treated the
  // same way.
  const Case cases[] = {
      {&ColourInfo, 0, "Red"}, {&ColourInfo, 2, "Blue"},  {&ColourInfo, 3, "3"},
      {&ColourInfo, -1, "-1"}, {&SmallIntInfo, -4, "-4"}, {&SmallIntInfo, 42, "42"},
      {nullptr, 7, "7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetEnumName(c.Type, c.Ordinal), c.Name) << c.Ordinal;
  }
}

TEST(ObjectsTest, GetEnumValueIgnoresAsciiCaseAndGivesMinusOneWhenUnknown) {
  struct Case {
    const TTypeInfo* Type;
    const char* Name;
    std::int32_t Ordinal;
  };
  // The whole identifier has to match, so a prefix or a trailing blank fails. "1" fails as well,
  // although GetEnumName can produce digits; the two functions are therefore inverse only for
  // ordinals that have a name.
  const Case cases[] = {
      {&ColourInfo, "Green", 1}, {&ColourInfo, "green", 1},  {&ColourInfo, "BLUE", 2},
      {&ColourInfo, "Blu", -1},  {&ColourInfo, "Blue ", -1}, {&ColourInfo, "", -1},
      {&ColourInfo, "1", -1},    {&SmallIntInfo, "1", -1},   {nullptr, "Red", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetEnumValue(c.Type, c.Name), c.Ordinal) << c.Name;
  }
}

}  // namespace
}  // namespace arbel
