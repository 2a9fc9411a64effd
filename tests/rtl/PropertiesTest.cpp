// Tests of published properties: the listing along the class tree, the kinds and records that
// follow from the C++ types, and the access by name with its conversions and errors.
#include "arbel/rtl/Properties.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/EnumSets.h"

namespace props_test {
// Publishes the members of two sample classes and then reaches them by name, as code that knows
// only the class record would. The macros tie a name to a reader and a writer, and the C++ type of
// the member decides the kind and the type record. SetPropValue converts a variant to that type
// before the writer stores it, and GetPropValue converts back, so most tests set a text and
// compare the text that returns. Object properties go through GetObjectProp and SetObjectProp
// instead, while events can be listed but have no value access.
enum class TTint : std::uint8_t { Red, Green, Blue };
}  // namespace props_test
ARBEL_DECLARE_ENUM(props_test::TTint, Red, Green, Blue)

namespace arbel {
namespace {

using props_test::TTint;
using TTints = TSet<TTint>;
using TDigits = TSet<TSubrange<std::uint8_t, 0, 9>>;

// One property of every kind, reached through getters and setters, fields and a free function.
class TSample : public TPersistent {
  ARBEL_CLASS_INFO()
 public:
  std::int32_t Count() const { return FCount; }
  // Refuses negative counts, as a host's validating setter would.
  void SetCount(std::int32_t value) {
    // The throw comes before the assignment, so a refused value leaves the count unchanged. A
    // later test relies on this to see a setter's own error pass through SetPropValue.
    if (value < 0) throw EConvertError("negative count");
    FCount = value;
  }
  const AnsiString& Title() const { return FTitle; }
  void SetTitle(const AnsiString& value) { FTitle = value; }
  TSample* Child() const { return FChild; }
  // Stores the pointer only. The sample does not free the child, which is why the tests can pass
  // objects from the stack.
  void SetChild(TSample* value) { FChild = value; }

  // From here on the members are public fields, which the published list names as both reader and
  // writer.
  std::int8_t Small = 0;
  std::uint32_t Big = 0;
  char Initial = 'a';
  char16_t WideInitial = u'b';
  TTint Tint = TTint::Red;
  bool Flag = false;
  TTints Tints;
  TDigits Digits;
  double Ratio = 0;
  float Scale = 0;
  Currency Price;
  // Published with a macro of its own, which gives the property the TDateTime record instead of
  // the one for double.
  TDateTime Created = 0;
  ShortString Code;
  WideString Wide;
  Variant Any;
  std::int64_t Huge = 0;
  // Declared with the base type, so it accepts a TStringList as well as a TSample, unlike Child.
  TPersistent* Held = nullptr;
  std::function<void()> OnChange;
  // The published list gives it no writer, so setting it by name fails although the field itself
  // can be changed.
  AnsiString Fixed = "fixed";

 private:
  std::int32_t FCount = 0;
  AnsiString FTitle;
  TSample* FChild = nullptr;
};

// A getter outside the class: it takes the object as its argument and computes the value from
// Huge, with no storage of its own.
std::int64_t HalfHuge(const TSample& s) { return s.Huge / 2; }

// The arguments of ARBEL_PROP are the published name, the reader and the writer. The order of the
// entries matters, because properties are listed in declaration order and the first test compares
// the whole list.
ARBEL_PUBLISHED(TSample, TPersistent, ARBEL_PROP(Count, Count, SetCount),
                ARBEL_PROP(Title, Title, SetTitle), ARBEL_PROP(Small, Small, Small),
                ARBEL_PROP(Big, Big, Big), ARBEL_PROP(Initial, Initial, Initial),
                ARBEL_PROP(WideInitial, WideInitial, WideInitial), ARBEL_PROP(Tint, Tint, Tint),
                ARBEL_PROP(Flag, Flag, Flag), ARBEL_PROP(Tints, Tints, Tints),
                ARBEL_PROP(Digits, Digits, Digits), ARBEL_PROP(Ratio, Ratio, Ratio),
                ARBEL_PROP(Scale, Scale, Scale), ARBEL_PROP(Price, Price, Price),
                ARBEL_PROP_DATETIME(Created, Created, Created), ARBEL_PROP(Code, Code, Code),
                ARBEL_PROP(Wide, Wide, Wide), ARBEL_PROP(Any, Any, Any),
                ARBEL_PROP(Huge, Huge, Huge), ARBEL_PROP(Child, Child, SetChild),
                ARBEL_PROP(Held, Held, Held), ARBEL_PROP(OnChange, OnChange, OnChange),
                ARBEL_PROP_READONLY(Fixed, Fixed),
                ARBEL_PROP_ACCESSORS(HalfHuge, &HalfHuge, nullptr))

class TDerivedSample : public TSample {
  ARBEL_CLASS_INFO()
 public:
  AnsiString Extra;
  AnsiString Title2;  // published under the inherited name "Title"
};

// Names are looked up without regard to case, so TITLE hides the inherited Title in access by name
// and leads to Title2.
ARBEL_PUBLISHED(TDerivedSample, TSample, ARBEL_PROP(Extra, Extra, Extra),
                ARBEL_PROP(TITLE, Title2, Title2))

std::string Text(const Variant& v) { return VarToStr(v); }

TEST(PropertiesTest, ListsBaseClassPropertiesFirstInDeclarationOrder) {
  const std::vector<const TPropInfo*> props = GetPropInfos(TypeInfo<TDerivedSample>());
  std::vector<std::string> names;
  for (const TPropInfo* p : props) names.push_back(p->Name);
  const std::vector<std::string> expected = {
      "Count",  "Title", "Small",    "Big",   "Initial",  "WideInitial", "Tint", "Flag", "Tints",
      "Digits", "Ratio", "Scale",    "Price", "Created",  "Code",        "Wide", "Any",  "Huge",
      "Child",  "Held",  "OnChange", "Fixed", "HalfHuge", "Extra",       "TITLE"};
  // Both Title and TITLE are present: the listing keeps a property that a derived class hides. The
  // 23 entries of TSample come first, then the 2 of TDerivedSample.
  EXPECT_EQ(names, expected);
  EXPECT_EQ(GetPropCount(TypeInfo<TDerivedSample>()), static_cast<std::int32_t>(expected.size()));
  // A class that publishes nothing gives an empty list, not an error.
  EXPECT_EQ(GetPropCount(TypeInfo<TPersistent>()), 0);
  EXPECT_TRUE(GetPropInfos(TypeInfo<TStringList>()).empty());
  EXPECT_EQ(GetPropCount(TypeInfo<std::int32_t>()), 0);  // not a class
}

TEST(PropertiesTest, KindAndRecordFollowFromTheCppType) {
  struct Case {
    const char* Name;
    TTypeKind Kind;
    const TTypeInfo* Type;
  };
  const Case cases[] = {
      {"Count", tkInteger, TypeInfo<std::int32_t>()},
      {"Title", tkLString, TypeInfo<AnsiString>()},
      {"Small", tkInteger, TypeInfo<std::int8_t>()},
      {"Big", tkInteger, TypeInfo<std::uint32_t>()},
      {"Initial", tkChar, TypeInfo<char>()},
      {"WideInitial", tkWChar, TypeInfo<char16_t>()},
      {"Tint", tkEnumeration, TypeInfo<TTint>()},
      {"Flag", tkEnumeration, TypeInfo<bool>()},
      {"Tints", tkSet, TypeInfo<TTints>()},
      {"Ratio", tkFloat, TypeInfo<double>()},
      {"Scale", tkFloat, TypeInfo<float>()},
      {"Price", tkFloat, TypeInfo<Currency>()},
      {"Created", tkFloat, DateTimeTypeInfo()},
      {"Code", tkString, TypeInfo<ShortString>()},
      {"Wide", tkWString, TypeInfo<WideString>()},
      {"Any", tkVariant, TypeInfo<Variant>()},
      {"Huge", tkInt64, TypeInfo<std::int64_t>()},
      {"Child", tkClass, TypeInfo<TSample>()},
      {"Held", tkClass, TypeInfo<TPersistent>()},
      {"OnChange", tkMethod, MethodTypeInfo()},
  };
  const TSample sample;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPropInfo* p = GetPropInfo(TypeInfo<TSample>(), c.Name);
    // Stops at a missing property, since the next checks dereference the pointer.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Kind(), c.Kind);
    // Compares addresses, so a record with equal contents but a different identity would fail.
    // This is what tells Created from Ratio, which are both tkFloat.
    EXPECT_EQ(p->PropType, c.Type);
    EXPECT_EQ(PropType(&sample, c.Name), c.Kind);
  }
  EXPECT_NE(DateTimeTypeInfo(), TypeInfo<double>());
  EXPECT_STREQ(DateTimeTypeInfo()->Name, "TDateTime");
  EXPECT_EQ(TypeInfo<float>()->FloatType, ftSingle);
  EXPECT_EQ(TypeInfo<Currency>()->FloatType, ftCurr);
}

TEST(PropertiesTest, TextsSetEveryKindAndReadBack) {
  struct Case {
    const char* Name;
    const char* Set;
    const char* Expected;  // GetPropValue's text
  };
  // Character properties take their ordinal as text, so "65" sets the letter A. Set texts may
  // leave out the brackets and name elements in any order or case; reading gives them back in
  // ordinal order with the declared spelling. A leading $ marks a hexadecimal number.
  const Case cases[] = {
      {"count", "42", "42"},
      {"TITLE", "a <b> & \"c\"", "a <b> & \"c\""},
      {"Small", "-128", "-128"},
      {"Big", "4294967295", "4294967295"},
      {"Initial", "65", "65"},
      {"Initial", "255", "255"},
      {"WideInitial", "1000", "1000"},
      {"Tint", "blue", "Blue"},
      {"Flag", "TRUE", "True"},
      {"Tints", "[Blue, red]", "[Red,Blue]"},
      {"Tints", "Green", "[Green]"},
      {"Tints", "[]", "[]"},
      {"Digits", "[9,0,3]", "[0,3,9]"},
      {"Ratio", "1.5E-7", "1.5E-7"},
      {"Scale", "0.5", "0.5"},
      {"Price", "12.3456", "12.3456"},
      {"Created", "2027-01-02 18:00:00", "2027-01-02 18:00:00"},
      {"Code", "short", "short"},
      {"Wide", "Zo\xC3\xAB", "Zo\xC3\xAB"},
      {"Any", "anything", "anything"},
      {"Huge", "-9223372036854775808", "-9223372036854775808"},
      {"Huge", "$7FFFFFFFFFFFFFFF", "9223372036854775807"},
  };
  // One object serves all the rows, so the checks after the loop see the last value written to a
  // property: Tints ends empty and Initial ends at 255.
  TDerivedSample sample;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " := " + c.Set);
    SetPropValue(&sample, c.Name, Variant(c.Set));
    EXPECT_EQ(Text(GetPropValue(&sample, c.Name)), c.Expected);
  }
  // The text is UTF-8, so its two bytes C3 AB become the single character U+00EB.
  EXPECT_EQ(sample.Wide, u"Zo\u00eb");
  EXPECT_EQ(sample.Tints, TTints{});
  EXPECT_EQ(sample.Initial, static_cast<char>(255));
  EXPECT_EQ(sample.Title(), "");  // "TITLE" is the derived class's own property
  EXPECT_EQ(sample.Title2, "a <b> & \"c\"");
  // The last row left Huge at 9223372036854775807, and integer division by 2 drops the remainder.
  EXPECT_EQ(Text(GetPropValue(&sample, "HalfHuge")), "4611686018427387903");
}

TEST(PropertiesTest, TextsThatDoNotConvertRaiseEConvertErrorAndKeepTheValue) {
  struct Case {
    const char* Name;
    Variant Value;
  };
  // Many rows sit just past a limit: 2147483648 is INT32_MAX + 1, 128 is one above the signed
  // byte, 256 is one above a character's ordinal, 3 is one past Blue, and 256 characters are one
  // more than a ShortString holds. 1E39 fits a double but exceeds the float maximum of about
  // 3.4E38.
  const Case cases[] = {
      {"Count", Variant("")},
      {"Count", Variant("12x")},
      {"Count", Variant("2147483648")},
      {"Small", Variant("128")},
      {"Big", Variant("-1")},
      {"Initial", Variant("")},
      {"Initial", Variant("256")},
      {"Tint", Variant("Purple")},
      {"Tint", Variant(std::int32_t{3})},
      {"Tints", Variant("[Red,Purple]")},
      {"Digits", Variant("[10]")},
      {"Ratio", Variant("")},
      {"Ratio", Variant("one")},
      {"Scale", Variant("1E39")},
      {"Price", Variant("1.2.3")},
      {"Created", Variant("yesterday")},
      {"Huge", Variant("")},
      {"Code", Variant(AnsiString(256, 'x'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " := " + VarToStr(c.Value));
    // A new object per row keeps one row's failure from changing the starting value of the next.
    TSample sample;
    const std::string before = Text(GetPropValue(&sample, c.Name));
    EXPECT_THROW(SetPropValue(&sample, c.Name, c.Value), EConvertError);
    EXPECT_EQ(Text(GetPropValue(&sample, c.Name)), before);
  }
}

TEST(PropertiesTest, NumbersAndBooleansSetOrdinalsAndValuesWithoutNames) {
  TSample sample;
  SetPropValue(&sample, "Tint", Variant(std::int32_t{2}));
  EXPECT_EQ(sample.Tint, TTint::Blue);
  SetPropValue(&sample, "Flag", Variant(true));
  EXPECT_TRUE(sample.Flag);
  // A number is taken as the set's bits: 0b101 has bits 0 and 2, which are Red and Blue.
  SetPropValue(&sample, "Tints", Variant(std::int32_t{0b101}));
  EXPECT_EQ(sample.Tints, (TTints{TTint::Red, TTint::Blue}));
  // Bit 3 has no element, because the highest ordinal is 2, so the number is refused instead of
  // being cut down.
  EXPECT_THROW(SetPropValue(&sample, "Tints", Variant(std::int32_t{0b1000})), EConvertError);
  SetPropValue(&sample, "Ratio", Variant(std::int32_t{3}));
  EXPECT_EQ(sample.Ratio, 3.0);

  // Without names preferred: ordinals, Booleans and bits.
  EXPECT_EQ(GetPropValue(&sample, "Tint", false), Variant(std::int32_t{2}));
  // A Boolean property gives a Boolean variant here, not the number 1.
  EXPECT_EQ(GetPropValue(&sample, "Flag", false), Variant(true));
  EXPECT_EQ(GetPropValue(&sample, "Tints", false), Variant(std::int32_t{0b101}));
  EXPECT_EQ(GetPropValue(&sample, "Tint", true), Variant("Blue"));
  EXPECT_EQ(GetPropValue(&sample, "Big").VarType(), varInt64);  // 32 unsigned bits
  EXPECT_EQ(GetPropValue(&sample, "Created").VarType(), varDate);
  EXPECT_EQ(GetPropValue(&sample, "Price").VarType(), varCurrency);
  EXPECT_EQ(GetPropValue(&sample, "Wide").VarType(), varOleStr);

  // A variant property keeps the variant's own kind.
  SetPropValue(&sample, "Any", Variant(std::int64_t{7}));
  EXPECT_EQ(sample.Any, Variant(std::int64_t{7}));
}

TEST(PropertiesTest, AccessErrorsNameTheProperty) {
  TSample sample;
  // Turns an error into its message so that the texts can be compared. When nothing is raised it
  // returns "no error", which then shows up in the failed comparison.
  const auto messageOf = [](const std::function<void()>& op) -> std::string {
    try {
      op();
    } catch (const Exception& e) {
      return e.Message;
    }
    return "no error";
  };
  EXPECT_EQ(messageOf([&] { GetPropValue(&sample, "Missing"); }),
            "Property Missing does not exist");
  EXPECT_THROW(SetPropValue(&sample, "Missing", Variant("1")), EPropertyError);
  EXPECT_THROW(PropType(&sample, "Missing"), EPropertyError);
  // The message uses the declared spelling, Fixed, although the caller wrote "fixed". For a
  // missing property there is no declaration, so the message above repeats the caller's name.
  EXPECT_EQ(messageOf([&] { SetPropValue(&sample, "fixed", Variant("x")); }),
            "Property Fixed is read-only");
  EXPECT_EQ(Text(GetPropValue(&sample, "Fixed")), "fixed");
  EXPECT_EQ(messageOf([&] { GetPropValue(&sample, "OnChange"); }),
            "Invalid property type: TMethod");
  EXPECT_THROW(SetPropValue(&sample, "OnChange", Variant("")), EPropertyConvertError);
  // An object cannot be read as a variant; GetObjectProp is the way to it.
  EXPECT_THROW(GetPropValue(&sample, "Child"), EPropertyConvertError);
  EXPECT_EQ(messageOf([&] { SetPropValue(&sample, "Tint", Variant("Purple")); }),
            "Invalid property element: Purple");

  // The setter's own error passes through and leaves the value.
  sample.SetCount(5);
  // -1 is a valid 32-bit integer, so the conversion succeeds and it is the setter that refuses it.
  EXPECT_EQ(messageOf([&] { SetPropValue(&sample, "Count", Variant("-1")); }), "negative count");
  EXPECT_EQ(sample.Count(), 5);
}

TEST(PropertiesTest, ObjectPropertiesHoldObjectsOfTheirClass) {
  TSample sample;
  TSample child;
  TStringList list;
  EXPECT_EQ(GetObjectProp(&sample, "child"), nullptr);
  SetObjectProp(&sample, "Child", &child);
  EXPECT_EQ(sample.Child(), &child);
  EXPECT_EQ(GetObjectProp(&sample, "CHILD"), &child);

  SetObjectProp(&sample, "Held", &list);
  EXPECT_EQ(GetObjectProp(&sample, "Held"), &list);
  // The optional class argument is a filter. A TStringList is a TStrings and is returned; it is
  // not a TSample, so the next call gives null without raising.
  EXPECT_EQ(GetObjectProp(&sample, "Held", TypeInfo<TStrings>()), &list);
  EXPECT_EQ(GetObjectProp(&sample, "Held", TypeInfo<TSample>()), nullptr);

  // Writing is stricter than filtered reading: an object of the wrong class raises an error, and
  // the old child stays in place.
  EXPECT_THROW(SetObjectProp(&sample, "Child", &list), EPropertyConvertError);
  EXPECT_EQ(sample.Child(), &child);
  SetObjectProp(&sample, "Child", nullptr);
  EXPECT_EQ(sample.Child(), nullptr);
  // A property that is not of class kind raises an error instead of giving null, so null can be
  // read as an empty object property or a class that does not match.
  EXPECT_THROW(GetObjectProp(&sample, "Title"), EPropertyConvertError);
}

TEST(PropertiesTest, EventPropertiesAreListedButHaveNoValueAccess) {
  const TPropInfo* p = GetPropInfo(TypeInfo<TSample>(), "onchange");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Kind(), tkMethod);
  // With neither reader nor writer there is nothing for GetPropValue or SetPropValue to call, so
  // code that walks the list must check these pointers before using them.
  EXPECT_EQ(p->Read, nullptr);
  EXPECT_EQ(p->Write, nullptr);
}

TEST(PropertiesTest, SetTextsListElementsInOrdinalOrder) {
  const TTypeInfo* tints = TypeInfo<TTints>();
  TTints value{TTint::Blue, TTint::Green};
  TSetBytes bytes;
  // One byte is enough, because the highest ordinal of TTint is 2. Green and Blue are bits 1 and
  // 2, so the byte is 6.
  bytes.Bytes[0] = *value.Bytes();
  EXPECT_EQ(SetToString(tints, bytes), "[Green,Blue]");
  // The last argument turns the brackets off; the elements and their order stay the same.
  EXPECT_EQ(SetToString(tints, bytes, false), "Green,Blue");
  EXPECT_EQ(SetToString(tints, TSetBytes{}), "[]");
  // Blanks around brackets and names are skipped, and so is the empty element between the two
  // commas.
  EXPECT_EQ(StringToSet(tints, " [ Blue ,, Green ] "), bytes);
  EXPECT_EQ(StringToSet(tints, ""), TSetBytes{});
  // A misspelt element raises an error instead of being left out of the result.
  EXPECT_THROW(StringToSet(tints, "[Gren]"), EPropertyConvertError);
}

}  // namespace
}  // namespace arbel
