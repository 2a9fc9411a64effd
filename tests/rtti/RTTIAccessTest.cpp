// Tests of the serializer's property access: binding and its tag-name defaults, the collected
// lists filtered by kind, the objects captured from class properties (cycles included), values
// as text with the empty-text rules, the settings as published properties, the abstract XML
// accessors, and nested serializers made of the instance's own class.
#include "rtti/RTTIAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtti/SimpleXMLRTTI.h"
#include "support/ObjectFixtures.h"

namespace rtti_access_test {

// A class whose name does not begin with T.
class XWidget : public arbel::TPersistent {
  ARBEL_CLASS_INFO()
};
inline ARBEL_DEFINE_CLASS_INFO(XWidget, arbel::TPersistent)

    // A serializer subclass that marks every element it writes, at every level.
    class TMarkedXML : public arbel::TSimpleXMLRTTI {
  ARBEL_CLASS_INFO()
 protected:
  // The base class calls this for the object's own element and for those of its class properties,
  // so one override reaches every nesting level.
  void WriteOpeningTag(arbel::AnsiString& out,
                       const std::vector<arbel::AnsiString>& inTag) const override {
    // The mark goes out before the inherited tag and takes the form of an XML comment, so the
    // reader can still find the element behind it.
    out += "<!--m-->";
    TSimpleXMLRTTI::WriteOpeningTag(out, inTag);
  }
};
inline ARBEL_DEFINE_CLASS_INFO(TMarkedXML, arbel::TSimpleXMLRTTI)

    // A serializer subclass that cannot be made without arguments.
    class TArgXML : public arbel::TSimpleXMLRTTI {
  ARBEL_CLASS_INFO()
 public:
  // Declaring this constructor leaves the class without a default one, so its class info has no
  // way to create an instance.
  explicit TArgXML(int) {}
};
inline ARBEL_DEFINE_CLASS_INFO(TArgXML, arbel::TSimpleXMLRTTI)

}  // namespace rtti_access_test

namespace arbel {
namespace {

using namespace fixtures;
using rtti_access_test::TArgXML;
using rtti_access_test::TMarkedXML;
using rtti_access_test::XWidget;

// The default mask 0x3FFFE without the bits 0x08100. Of the 15 properties of TSettingsInfo it
// leaves out one, the tkMethod property ONCHANGE.
constexpr TTypeKinds StorageKinds = 0x37EFE;

std::vector<std::string> NamesOf(const TRTTIEnabler& rtti) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < rtti.GetPropCount(); ++i) names.push_back(rtti.GetPropName(i));
  return names;
}

TEST(RTTIAccessTest, BindingNilToAFreshSerializer) {
  TSimpleXMLRTTI rtti;
  EXPECT_EQ(rtti.FindTypes(), 0x3FFFEu);
  EXPECT_TRUE(rtti.ShowType());
  // Binding nil still fills the tag name and class type, but collects no properties and makes no
  // nested serializer. Reading a property's text then gives an empty string and raises nothing.
  rtti.SetRTTIObject(nullptr);
  EXPECT_EQ(rtti.TagName(), "NULL");
  EXPECT_EQ(rtti.TagClassType(), "nil");
  EXPECT_EQ(rtti.GetPropCount(), 0);
  EXPECT_EQ(rtti.NestedRTTI(), nullptr);
  EXPECT_EQ(rtti.GetPropText("TITLE"), "");
}

TEST(RTTIAccessTest, TagNameDefaultsOnlyWhenEmpty) {
  struct Case {
    TPersistent* Object;
    const char* TagName;
    const char* TagClassType;
  };
  TShapeInfo shape;
  TStringList list;
  XWidget widget;
  TPanelInfo unnamed;
  TPanelInfo named;
  named.SetName("Panel1");
  // The default tag name is the class name without its first letter, whatever that letter is, so
  // XWidget gives Widget. A TPanelInfo supplies its own Name instead, and an empty Name leaves the
  // tag name empty, with no fallback to the class name.
  const Case cases[] = {
      {&shape, "ShapeInfo", "TShapeInfo"}, {&list, "StringList", "TStringList"},
      {&widget, "Widget", "XWidget"},      {&unnamed, "", "TPanelInfo"},
      {&named, "Panel1", "TPanelInfo"},
  };
  for (const Case& c : cases) {
    TSimpleXMLRTTI rtti;
    rtti.SetRTTIObject(c.Object);
    EXPECT_EQ(rtti.TagName(), c.TagName);
    EXPECT_EQ(rtti.TagClassType(), c.TagClassType);
    EXPECT_EQ(rtti.RTTIObject(), c.Object);
  }

  // A caller's name stays; so does the first object's default when another is bound.
  TSimpleXMLRTTI preset;
  // The name must be in place before binding, because binding fills in a default only where it
  // finds the name empty.
  preset.SetTagName("Mine");
  preset.SetRTTIObject(&shape);
  EXPECT_EQ(preset.TagName(), "Mine");
  TSimpleXMLRTTI rebound;
  rebound.SetRTTIObject(&shape);
  rebound.SetRTTIObject(shape.Border());
  EXPECT_EQ(rebound.TagName(), "ShapeInfo");
  // Unlike the tag name, the class type and the property list follow the object bound last.
  EXPECT_EQ(rebound.TagClassType(), "TBorderInfo");
  EXPECT_EQ(NamesOf(rebound), (std::vector<std::string>{"COLOR"}));

  // Unbinding keeps the name and the worker, and drops the lists.
  TRTTIEnabler* nested = rebound.NestedRTTI();
  rebound.SetRTTIObject(nullptr);
  EXPECT_EQ(rebound.TagName(), "ShapeInfo");
  EXPECT_EQ(rebound.TagClassType(), "nil");
  EXPECT_EQ(rebound.GetPropCount(), 0);
  EXPECT_EQ(rebound.NestedRTTI(), nested);
}

TEST(RTTIAccessTest, CollectsUpperCasedNamesOfTheChosenKindsInOrder) {
  TSettingsInfo settings;
  TSimpleXMLRTTI all;
  // The default mask includes tkMethod, so the event handler is listed too. Names and kinds share
  // one index: 0 is TITLE, 10 is BORDER and 14 is ONCHANGE.
  all.SetRTTIObject(&settings);
  EXPECT_EQ(NamesOf(all),
            (std::vector<std::string>{"TITLE", "COUNT", "KIND", "STYLES", "ENABLED", "RATIO",
                                      "SCALE", "CREATED", "TOTAL", "OWNER", "BORDER", "NOTES",
                                      "LINES", "SHAPES", "ONCHANGE"}));
  EXPECT_EQ(all.GetPropKind(0), tkLString);
  EXPECT_EQ(all.GetPropKind(10), tkClass);
  EXPECT_EQ(all.GetPropKind(14), tkMethod);

  TSimpleXMLRTTI storage;
  // The mask is set before binding, since binding collects the lists through it. The nested
  // serializer takes over the same mask.
  storage.SetFindTypes(StorageKinds);
  storage.SetRTTIObject(&settings);
  EXPECT_EQ(storage.GetPropCount(), 14);  // no event handler
  EXPECT_EQ(storage.NestedRTTI()->FindTypes(), StorageKinds);

  // Without the class kind: no class properties and no objects captured.
  TSimpleXMLRTTI flat;
  flat.SetFindTypes(StorageKinds & ~KindBit(tkClass));
  flat.SetRTTIObject(&settings);
  // The 14 storage properties less the four of class kind: BORDER, NOTES, LINES and SHAPES.
  EXPECT_EQ(flat.GetPropCount(), 10);
  EXPECT_EQ(flat.FindPropObject("BORDER"), nullptr);

  std::vector<const TPropInfo*> out;
  // The static form needs no serializer. It returns the count and hands out the property records
  // themselves, whose names keep their declared case. They come in declaration order, so Title
  // precedes Count whichever kind the mask names first.
  EXPECT_EQ(TRTTIEnabler::CollectProps(TypeInfo<TSettingsInfo>(),
                                       KindBit(tkInteger) | KindBit(tkLString), &out),
            2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_STREQ(out[0]->Name, "Title");
  EXPECT_STREQ(out[1]->Name, "Count");
  // The output list may be left out when just the count is wanted.
  EXPECT_EQ(TRTTIEnabler::CollectProps(TypeInfo<TStringList>(), tkAny), 0);
}

TEST(RTTIAccessTest, ClassPropertiesCaptureTheirObjectsAtBinding) {
  TShapeInfo shape;
  TSimpleXMLRTTI rtti;
  rtti.SetRTTIObject(&shape);
  EXPECT_EQ(rtti.FindPropObject("BORDER"), shape.Border());
  // Property names are matched without regard to case.
  EXPECT_EQ(rtti.FindPropObject("notes"), shape.Notes());
  EXPECT_EQ(rtti.FindPropObject("CAPTION"), nullptr);  // not a class property
  EXPECT_EQ(rtti.FindPropObject("MISSING"), nullptr);

  shape.DropBorder();
  // The lookup answers from what binding captured, not from the object's present state, so it
  // still gives the old pointer. The test compares that pointer with null and never follows it.
  EXPECT_NE(rtti.FindPropObject("BORDER"), nullptr);  // captured before
  rtti.SetRTTIObject(&shape);
  EXPECT_EQ(rtti.FindPropObject("BORDER"), nullptr);  // holds none now
}

TEST(RTTIAccessTest, BindingEndsAtAnObjectAlreadyOnThePath) {
  TNodeInfo self;
  self.Next = &self;
  TSimpleXMLRTTI loop;
  loop.SetRTTIObject(&self);
  // Next does hold an object, but that object is already on the path from the root, so it is
  // captured as nil and binding comes to an end.
  EXPECT_EQ(loop.FindPropObject("NEXT"), nullptr);

  TNodeInfo a;
  TNodeInfo b;
  a.Next = &b;
  b.Next = &a;
  TSimpleXMLRTTI pair;
  pair.SetRTTIObject(&a);
  // The first step to b is captured as usual; the path would close one level deeper, where b.Next
  // leads back to a.
  EXPECT_EQ(pair.FindPropObject("NEXT"), &b);
}

TEST(RTTIAccessTest, EmptyTextResetsByKindAndFailsOnNumbers) {
  struct Case {
    const char* Name;
    bool Raises;
    const char* After;  // GetPropText afterwards
  };
  // Where the empty text raises, After is the value FillSettings gave, which shows that a failed
  // conversion leaves the property untouched. TOTAL is 2^53 + 1, which a double cannot hold
  // exactly, so a detour through floating point would show as a changed last digit.
  const Case cases[] = {
      {"KIND", false, "skCircle"},
      {"ENABLED", false, "False"},
      {"STYLES", false, "[]"},
      {"TITLE", false, ""},
      {"OWNER", false, ""},
      {"COUNT", true, "-42"},
      {"RATIO", true, "0.1"},
      {"SCALE", true, "2.5"},
      {"TOTAL", true, "9007199254740993"},
      {"CREATED", true, "2027-01-01 18:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets a freshly filled object, so a reset made by one cannot hide in the next.
    TSettingsInfo settings;
    FillSettings(settings);
    TSimpleXMLRTTI rtti;
    rtti.SetRTTIObject(&settings);
    if (c.Raises) {
      EXPECT_THROW(rtti.SetPropText(c.Name, ""), EConvertError);
    } else {
      rtti.SetPropText(c.Name, "");
    }
    EXPECT_EQ(rtti.GetPropText(c.Name), c.After);
  }

  TSettingsInfo settings;
  TSimpleXMLRTTI rtti;
  rtti.SetPropText("TITLE", "unbound");  // nothing happens without an object
  rtti.SetRTTIObject(&settings);
  rtti.SetPropText("kind", "SKSQUARE");
  // Set elements may be given in any order; reading them back yields declaration order.
  rtti.SetPropText("STYLES", "[Italic,Bold]");
  // The narrow text is taken as UTF-8: the two bytes C3 AB become the single character U+00EB.
  rtti.SetPropText("OWNER", "Zo\xC3\xAB");
  EXPECT_EQ(settings.Kind, TShapeKind::skSquare);
  EXPECT_EQ(rtti.GetPropText("STYLES"), "[Bold,Italic]");
  EXPECT_EQ(settings.Owner, u"Zo\u00eb");
  EXPECT_THROW(rtti.SetPropText("KIND", "skOval"), EConvertError);
}

TEST(RTTIAccessTest, SettingsArePublishedPropertiesOfTheSerializer) {
  std::vector<std::string> names;
  for (const TPropInfo* p : GetPropInfos(TypeInfo<TSimpleXMLRTTI>())) names.push_back(p->Name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"RTTIObject", "TagName", "TagClassType", "FindTypes",
                                      "InTagProperties", "ShowType", "ObjectID", "XML", "Schema"}));

  TShapeInfo shape;
  shape.Caption = "Box";
  TSimpleXMLRTTI rtti;
  SetPropValue(&rtti, "TagName", Variant("Shape"));
  SetPropValue(&rtti, "showtype", Variant("False"));
  SetPropValue(&rtti, "ObjectID", Variant("7"));
  // With tkLString alone the text holds just CAPTION; the number, the Boolean and the nested
  // objects of the shape are left out. Mask and tag name are set before RTTIObject because binding
  // uses both.
  SetPropValue(&rtti, "FindTypes", Variant(std::int32_t{KindBit(tkLString)}));
  SetObjectProp(&rtti, "RTTIObject", &shape);
  EXPECT_EQ(rtti.TagClassType(), "TShapeInfo");
  EXPECT_EQ(VarToStr(GetPropValue(&rtti, "XML")),
            "<Shape ID=\"7\">\r\n <CAPTION>Box</CAPTION>\r\n</Shape>\r\n");
  // Assigning XML reads the text into the bound shape at once. The element must carry the tag name
  // set above, Shape, to be found.
  SetPropValue(&rtti, "XML", Variant("<Shape ID=\"7\">\r\n <CAPTION>Ball</CAPTION>\r\n</Shape>"));
  EXPECT_EQ(shape.Caption, "Ball");
  // The assignment is accepted without an error and has no effect on what Schema returns.
  SetPropValue(&rtti, "Schema", Variant("<x/>"));
  EXPECT_EQ(VarToStr(GetPropValue(&rtti, "Schema")), "<Not Supported/>");
}

TEST(RTTIAccessTest, XMLAndSchemaAreAbstractOnTheCustomClass) {
  TCustomXMLRTTI custom;
  TShapeInfo shape;
  custom.SetRTTIObject(&shape);  // binding itself works
  // Binding creates a nested serializer of the same class, so this class has to be creatable. That
  // is why its accessors raise when called and are not pure virtual.
  EXPECT_EQ(custom.NestedRTTI()->ClassInfo(), TypeInfo<TCustomXMLRTTI>());
  try {
    custom.GetXML();
    FAIL() << "no error";
  } catch (const EAbstractError& e) {
    EXPECT_EQ(e.Message, "Abstract error");
  }
  EXPECT_THROW(custom.SetXML(""), EAbstractError);
  EXPECT_THROW(custom.GetSchema(), EAbstractError);
  EXPECT_THROW(custom.SetSchema(""), EAbstractError);
  // Reading through the published property ends in the same abstract getter, and its error passes
  // through unchanged.
  EXPECT_THROW(GetPropValue(&custom, "XML"), EAbstractError);
}

TEST(RTTIAccessTest, NestedSerializersAreMadeOfTheInstancesOwnClass) {
  TShapeInfo shape;
  TMarkedXML rtti;
  rtti.SetRTTIObject(&shape);
  ASSERT_NE(rtti.NestedRTTI(), nullptr);
  EXPECT_EQ(rtti.NestedRTTI()->ClassInfo(), TypeInfo<TMarkedXML>());
  const std::string xml = rtti.GetXML();
  // The object's own element, BORDER and NOTES: the subclass's form applies at every level.
  std::size_t marks = 0;
  for (std::size_t p = xml.find("<!--m-->"); p != std::string::npos;
       p = xml.find("<!--m-->", p + 1)) {
    ++marks;
  }
  // Caption, Width and Visible are written without this method, and the empty Notes adds no lines,
  // which leaves three calls.
  EXPECT_EQ(marks, 3u);
  EXPECT_NE(xml.find("<!--m--><BORDER TYPE=\"TBorderInfo\">"), std::string::npos);
  // The marks are no elements: the text reads back.
  TShapeInfo read;
  TMarkedXML reader;
  reader.SetRTTIObject(&read);
  // These changes come after rtti was bound. GetXML takes the values from the bound objects when
  // it is called, so the second text holds them without a new binding.
  shape.Caption = "marked";
  shape.Border()->Color = 9;
  reader.SetXML(rtti.GetXML());
  EXPECT_EQ(Describe(&read), Describe(&shape));

  TArgXML fixed(0);
  // Binding a real object has to create a nested TArgXML, which cannot be done without an
  // argument, so the error comes from SetRTTIObject and not later from writing.
  EXPECT_THROW(fixed.SetRTTIObject(&shape), EAbstractError);
}

}  // namespace
}  // namespace arbel
