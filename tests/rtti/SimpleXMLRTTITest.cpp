// Tests of the object XML form: a shape's text byte for byte (as files written elsewhere hold it),
// in-tag properties and the attributes of the opening tag, owned components, string lists and
// collections written and read (items by registered class name, an unregistered one falling back to
// the item class), the effect of missing elements, values with markup characters, and object graphs
// with cycles.
#include "rtti/SimpleXMLRTTI.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ObjectFixtures.h"

namespace simple_xml_test {

// A collection whose items point back at the object that holds the collection.
class TBackItem : public arbel::TCollectionItem {
  ARBEL_CLASS_INFO()
 public:
  arbel::AnsiString Label;
  // Points at the holder without owning it, so the tests can close a cycle that runs through a
  // collection item.
  arbel::TPersistent* Back = nullptr;
};
inline ARBEL_PUBLISHED(TBackItem, arbel::TCollectionItem, ARBEL_PROP(Label, Label, Label),
                       ARBEL_PROP(Back, Back, Back))

    class TBackHolder : public arbel::TPersistent {
  ARBEL_CLASS_INFO()
 public:
  arbel::TCollection* Items() const { return FItems.get(); }

 private:
  // The holder owns the collection and Items() lends out a raw pointer. Items made by Add are
  // TBackItem, which the static_casts in the cycle test rely on.
  std::unique_ptr<arbel::TCollection> FItems =
      std::make_unique<arbel::TCollection>(arbel::TypeInfo<TBackItem>());
};
// Items has no setter, so reading must fill the collection the holder already has instead of
// assigning another one.
inline ARBEL_PUBLISHED(TBackHolder, arbel::TPersistent, ARBEL_PROP_READONLY(Items, Items))

}  // namespace simple_xml_test

namespace arbel {
namespace {

using namespace fixtures;
using simple_xml_test::TBackHolder;
using simple_xml_test::TBackItem;

// Used by XMLOf by default and by ReadInto, so a text is read back with the same property kinds it
// was written with.
constexpr TTypeKinds StorageKinds = 0x37EFE;

// Each call has its own serializer, so an ID or in-tag list set in one test cannot leak into
// another text.
AnsiString XMLOf(TPersistent* object, TTypeKinds kinds = StorageKinds) {
  TSimpleXMLRTTI rtti;
  rtti.SetFindTypes(kinds);
  rtti.SetRTTIObject(object);
  return rtti.GetXML();
}

// An exception from SetXML passes to the caller, and properties assigned before it keep their new
// values; the test of missing elements depends on both.
void ReadInto(TPersistent* object, const AnsiString& text) {
  TSimpleXMLRTTI rtti;
  rtti.SetFindTypes(StorageKinds);
  rtti.SetRTTIObject(object);
  rtti.SetXML(text);
}

// Registers a class for the time of a test.
class Registration {
 public:
  // Registering in the constructor and unregistering in the destructor undoes the registration
  // even when a failed ASSERT leaves the test early. Copying is deleted because a copy would
  // unregister the class a second time.
  explicit Registration(const TTypeInfo* classInfo) : FClass(classInfo) { RegisterClass(FClass); }
  ~Registration() { UnRegisterClass(FClass); }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  const TTypeInfo* FClass;
};

// Sets the values that ShapeExample spells out, so the two must change together. Notes are
// appended, not replaced, so the shape has to arrive with an empty list.
void FillShape(TShapeInfo& shape) {
  shape.Caption = "Box";
  shape.Width = 40;
  shape.Visible = true;
  shape.Border()->Color = 255;
  shape.Notes()->Add("a");
  shape.Notes()->Add("b");
}

// The exact layout: CRLF line ends, one blank before simple values and none before nested objects,
// and all LINE elements on one line with the closing NOTES tag. The root is named after the class
// without its T, as the shape has no name of its own.
constexpr char ShapeExample[] =
    "<ShapeInfo TYPE=\"TShapeInfo\">\r\n"
    " <CAPTION>Box</CAPTION>\r\n"
    " <WIDTH>40</WIDTH>\r\n"
    " <VISIBLE>True</VISIBLE>\r\n"
    "<BORDER TYPE=\"TBorderInfo\">\r\n"
    " <COLOR>255</COLOR>\r\n"
    "</BORDER>\r\n"
    "<NOTES TYPE=\"TStringList\">\r\n"
    "<LINE INDEX=\"0\">a</LINE><LINE INDEX=\"1\">b</LINE></NOTES>\r\n"
    "</ShapeInfo>\r\n";

TEST(SimpleXMLRTTITest, WritesTheShapeExampleByteForByte) {
  TShapeInfo shape;
  FillShape(shape);
  EXPECT_EQ(XMLOf(&shape), ShapeExample);

  // A class property holding no object still gets its element, with TYPE "nil" and nothing inside.
  shape.DropBorder();
  EXPECT_EQ(XMLOf(&shape),
            "<ShapeInfo TYPE=\"TShapeInfo\">\r\n"
            " <CAPTION>Box</CAPTION>\r\n"
            " <WIDTH>40</WIDTH>\r\n"
            " <VISIBLE>True</VISIBLE>\r\n"
            "<BORDER TYPE=\"nil\">\r\n"
            "</BORDER>\r\n"
            "<NOTES TYPE=\"TStringList\">\r\n"
            "<LINE INDEX=\"0\">a</LINE><LINE INDEX=\"1\">b</LINE></NOTES>\r\n"
            "</ShapeInfo>\r\n");
}

TEST(SimpleXMLRTTITest, ReadsTheShapeExampleBackWithoutLineBreaksToo) {
  for (const std::string& text :
       {std::string(ShapeExample),
        // what the storage's reader leaves of line breaks and blanks
        std::string("<ShapeInfo TYPE=\"TShapeInfo\"><CAPTION>Box</CAPTION>"
                    "<WIDTH>40</WIDTH><VISIBLE>True</VISIBLE><BORDER TYPE="
                    "\"TBorderInfo\"><COLOR>255</COLOR></BORDER><NOTES "
                    "TYPE=\"TStringList\"><LINE INDEX=\"0\">a</LINE><LINE "
                    "INDEX=\"1\">b</LINE></NOTES></ShapeInfo>")}) {
    TShapeInfo shape;
    // A line already in the list must be gone after reading: the comparison below fails if the
    // lines "a" and "b" are appended to "old" instead of replacing it.
    shape.Notes()->Add("old");
    ReadInto(&shape, text);
    TShapeInfo expected;
    FillShape(expected);
    EXPECT_EQ(Describe(&shape), Describe(&expected));
  }
}

TEST(SimpleXMLRTTITest, OpeningTagCarriesIdInTagPropertiesAndOptionalType) {
  TShapeInfo shape;
  FillShape(shape);
  // The quotes go into the attribute as they are, which decides what the reader below can recover.
  shape.Caption = "say \"hi\"";
  TSimpleXMLRTTI rtti;
  rtti.SetShowType(false);
  rtti.SetObjectID("S1");
  // " Visible" keeps its blank and matches nothing; a class property is never an attribute.
  rtti.SetInTagProperties("caption,WIDTH, Visible,Border");
  rtti.SetRTTIObject(&shape);
  const AnsiString xml = rtti.GetXML();
  // Caption and Width move into the tag although the list spells them in another case, while
  // Visible stays an element. Only the text before BORDER is compared, since nested objects are
  // not affected by these settings.
  EXPECT_EQ(xml.substr(0, xml.find("<BORDER")),
            "<ShapeInfo ID=\"S1\" CAPTION=\"say \"hi\"\"  WIDTH=\"40\" >\r\n"
            " <VISIBLE>True</VISIBLE>\r\n");
  EXPECT_NE(xml.find("<BORDER TYPE=\"TBorderInfo\">"), std::string::npos);  // nested keep TYPE

  // Read back: in-tag values come from the attributes; one holding a quote is cut there.
  TShapeInfo fresh;
  // The reader needs its own in-tag list, because the text does not say which properties are
  // attributes. Visible is not listed here, so it is taken from its element. The attribute
  // CAPTION="say "hi"" ends at the second quote, giving "say ".
  TSimpleXMLRTTI reader;
  reader.SetInTagProperties("CAPTION,width");
  reader.SetRTTIObject(&fresh);
  reader.SetXML(xml);
  EXPECT_EQ(fresh.Caption, "say ");
  EXPECT_EQ(fresh.Width, 40);
  EXPECT_TRUE(fresh.Visible);
  EXPECT_EQ(fresh.Border()->Color, 255);
}

TEST(SimpleXMLRTTITest, NoObjectBoundWritesAnEmptyElementAndReadsNothing) {
  TSimpleXMLRTTI rtti;
  rtti.SetRTTIObject(nullptr);
  EXPECT_EQ(rtti.GetXML(), "<NULL TYPE=\"nil\">\r\n</NULL>\r\n");
  // Must return without touching anything; the schema calls that follow also work with no object
  // bound.
  rtti.SetXML(ShapeExample);  // nothing to read into
  EXPECT_EQ(rtti.GetSchema(), "<Not Supported/>");
  rtti.SetSchema("<schema/>");
  EXPECT_EQ(rtti.GetSchema(), "<Not Supported/>");
}

TEST(SimpleXMLRTTITest, OwnedComponentsAreWrappedOnlyWhenThereAreSome) {
  TPanelInfo main;
  main.SetName("Main");
  main.Caption = "main";
  EXPECT_EQ(XMLOf(&main), "<Main TYPE=\"TPanelInfo\">\r\n <CAPTION>main</CAPTION>\r\n</Main>\r\n");

  auto* child = new TPanelInfo(&main);
  // The blank and the tab around the name do not reach the tag, which is written as Child1.
  child->SetName(" Child1\t");
  child->Caption = "c";
  const AnsiString xml = XMLOf(&main);
  EXPECT_EQ(xml,
            "<Main TYPE=\"TPanelInfo\">\r\n <CAPTION>main</CAPTION>\r\n"
            "<COMPONENTS><Child1 TYPE=\"TPanelInfo\">\r\n <CAPTION>c</CAPTION>\r\n</Child1>\r\n"
            "</COMPONENTS></Main>\r\n");

  // Owned components are written but never read.
  child->Caption = "changed";
  // The text still holds "c" for the child, so "changed" surviving shows that the COMPONENTS part
  // was not applied.
  ReadInto(&main, xml);
  EXPECT_EQ(child->Caption, "changed");
  EXPECT_EQ(main.Caption, "main");
}

TEST(SimpleXMLRTTITest, RoundTripsAGraphWithEveryKindListsAndItems) {
  // Has to be in place before ReadInto, which finds TStarItem by the name in the item's TYPE; the
  // next test covers the same text without it.
  const Registration star(TypeInfo<TStarItem>());
  TSettingsInfo written;
  FillSettings(written);
  const AnsiString xml = XMLOf(&written);
  EXPECT_EQ(xml.find("ONCHANGE"), std::string::npos);
  EXPECT_NE(xml.find("<TITLE>a<b> & \"quoted\"</TITLE>"), std::string::npos);
  EXPECT_NE(xml.find("<ShapeItem TYPE=\"TStarItem\">"), std::string::npos);
  EXPECT_NE(xml.find("<LINES TYPE=\"TStringList\">\r\n<LINE INDEX=\"0\">line one</LINE>"),
            std::string::npos);

  TSettingsInfo read;
  bool called = false;
  // Set before reading, so that a reader clearing or replacing the handler would be noticed at the
  // end.
  read.OnChange = [&called] { called = true; };
  ReadInto(&read, xml);
  EXPECT_EQ(Describe(&read), Describe(&written));
  ASSERT_EQ(read.Shapes()->Count(), 2);
  // The cast gives null if the item was made as a plain TShapeItem, so it proves that the
  // registered class was used and Points could be read.
  const auto* readStar = dynamic_cast<TStarItem*>(read.Shapes()->Items(1));
  ASSERT_NE(readStar, nullptr);
  EXPECT_EQ(readStar->Points, 6);
  EXPECT_EQ(read.Lines()->Count(), 2);
  EXPECT_EQ(read.Lines()->Get(0), "line one");
  ASSERT_TRUE(read.OnChange);  // the handler is neither written nor read
  read.OnChange();
  EXPECT_TRUE(called);
}

TEST(SimpleXMLRTTITest, ItemsOfUnregisteredOrForeignClassesAreMadeOfTheItemClass) {
  TSettingsInfo written;
  FillSettings(written);
  AnsiString xml = XMLOf(&written);
  const std::string foreign =
      "<ShapeItem TYPE=\"TBorderInfo\">\r\n <LABEL>odd</LABEL>\r\n"
      " <SIZE>1</SIZE>\r\n</ShapeItem>\r\n</SHAPES>";
  // Nine is the length of the closing SHAPES tag. The replacement ends with that same tag, so a
  // third item is added at the end of the collection.
  xml.replace(xml.find("</SHAPES>"), 9, foreign);
  const Registration border(TypeInfo<TBorderInfo>());  // registered, but no item class
  TSettingsInfo read;
  ReadInto(&read, xml);  // TStarItem is not registered
  ASSERT_EQ(read.Shapes()->Count(), 3);
  // Item 1 falls back because its class name is unknown, item 2 because the class found is not an
  // item class. Both still get the properties that TShapeItem has, as the labels and the size
  // below show.
  for (std::int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.Shapes()->Items(i)->ClassInfo(), TypeInfo<TShapeItem>()) << i;
  }
  const auto* star = static_cast<TShapeItem*>(read.Shapes()->Items(1));
  EXPECT_EQ(star->Label, "star");
  EXPECT_EQ(star->Size, 7);
  EXPECT_EQ(static_cast<TShapeItem*>(read.Shapes()->Items(2))->Label, "odd");
}

TEST(SimpleXMLRTTITest, EmptyListsAndCollectionsClearOnReading) {
  TSettingsInfo empty;
  const AnsiString xml = XMLOf(&empty);
  EXPECT_NE(xml.find("<NOTES TYPE=\"TStringList\">\r\n</NOTES>\r\n"), std::string::npos);
  EXPECT_NE(xml.find("<SHAPES TYPE=\"TCollection\">\r\n</SHAPES>\r\n"), std::string::npos);
  TSettingsInfo filled;
  FillSettings(filled);
  // The elements are present but hold no lines or items, so reading them has to remove what
  // FillSettings put in.
  ReadInto(&filled, xml);
  EXPECT_EQ(filled.Notes()->Count(), 0);
  EXPECT_EQ(filled.Lines()->Count(), 0);
  EXPECT_EQ(filled.Shapes()->Count(), 0);
  EXPECT_EQ(Describe(&filled), Describe(&empty));
}

// A missing element reads as empty text. That resets strings, enumerations, sets and booleans, but
// cannot be converted to a number, so reading stops there with EConvertError. Nothing is rolled
// back: earlier properties stay changed, and later ones keep their old values.
TEST(SimpleXMLRTTITest, MissingElementsResetUntilTheFirstNumericOneFails) {
  TSettingsInfo settings;
  FillSettings(settings);
  // A text written for a class with only Title and Count.
  EXPECT_THROW(ReadInto(&settings,
                        "<SettingsInfo TYPE=\"TSettingsInfo\">\r\n <TITLE>new</TITLE>\r\n"
                        " <COUNT>5</COUNT>\r\n</SettingsInfo>\r\n"),
               EConvertError);
  EXPECT_EQ(settings.Title, "new");
  EXPECT_EQ(settings.Count, 5);
  EXPECT_EQ(settings.Kind, TShapeKind::skCircle);  // reset
  EXPECT_EQ(settings.Styles, TStyles{});           // reset
  EXPECT_FALSE(settings.Enabled);                  // reset
  EXPECT_EQ(settings.Ratio, 0.1);                  // failed: kept
  EXPECT_EQ(settings.Scale, 2.5f);                 // not reached
  EXPECT_EQ(settings.Owner, u"Zo\u00eb \u4e16");

  // The element of another object: every property is read as empty text.
  TShapeInfo shape;
  FillShape(shape);
  EXPECT_THROW(ReadInto(&shape, "<Other TYPE=\"TShapeInfo\">\r\n <WIDTH>1</WIDTH>\r\n</Other>\r\n"),
               EConvertError);
  // Caption comes before Width, so it is already emptied when Width fails. Width keeps 40 and does
  // not become 1, as the element inside Other is not used.
  EXPECT_EQ(shape.Caption, "");
  EXPECT_EQ(shape.Width, 40);
}

TEST(SimpleXMLRTTITest, ValuesStandUnchangedAndAreCutAtTheirOwnClosingTag) {
  TShapeInfo shape;
  // Written without escaping, this gives <CAPTION>x</CAPTION>y</CAPTION>, and the reader stops at
  // the first closing tag.
  shape.Caption = "x</CAPTION>y";
  TShapeInfo read;
  ReadInto(&read, XMLOf(&shape));
  EXPECT_EQ(read.Caption, "x");
}

TEST(SimpleXMLRTTITest, CyclesEndAtAnObjectOnThePathWritingAndReading) {
  TNodeInfo a;
  TNodeInfo b;
  a.Label = "a";
  b.Label = "b";
  a.Next = &b;
  b.Next = &a;
  // The path is a, then b; b's Next leads back to a, which is still being written, so it is
  // written as "nil" instead of being entered again.
  const AnsiString xml = XMLOf(&a);
  EXPECT_EQ(xml,
            "<NodeInfo TYPE=\"TNodeInfo\">\r\n <LABEL>a</LABEL>\r\n"
            "<NEXT TYPE=\"TNodeInfo\">\r\n <LABEL>b</LABEL>\r\n"
            "<NEXT TYPE=\"nil\">\r\n</NEXT>\r\n"
            "</NEXT>\r\n</NodeInfo>\r\n");
  // The text is read into objects that are already linked, so c and d form the same cycle first.
  // The inner "nil" does not clear d.Next, which still points at c afterwards.
  TNodeInfo c;
  TNodeInfo d;
  c.Next = &d;
  d.Next = &c;
  ReadInto(&c, xml);
  EXPECT_EQ(c.Label, "a");
  EXPECT_EQ(d.Label, "b");
  EXPECT_EQ(d.Next, &c);

  // The shortest cycle: the object is its own Next and is already on the path when that property
  // is reached.
  a.Next = &a;
  EXPECT_EQ(XMLOf(&a),
            "<NodeInfo TYPE=\"TNodeInfo\">\r\n <LABEL>a</LABEL>\r\n"
            "<NEXT TYPE=\"nil\">\r\n</NEXT>\r\n</NodeInfo>\r\n");

  // Through a collection item, whose serializer is bound while the holder is being written.
  TBackHolder holder;
  auto* item = static_cast<TBackItem*>(holder.Items()->Add());
  item->Label = "i";
  item->Back = &holder;
  const AnsiString held = XMLOf(&holder);
  EXPECT_EQ(held,
            "<BackHolder TYPE=\"TBackHolder\">\r\n"
            "<ITEMS TYPE=\"TCollection\">\r\n"
            "<BackItem TYPE=\"TBackItem\">\r\n <LABEL>i</LABEL>\r\n"
            "<BACK TYPE=\"nil\">\r\n</BACK>\r\n</BackItem>\r\n"
            "</ITEMS>\r\n</BackHolder>\r\n");
  // Starts with an empty collection, so the one item counted below was made by reading. TBackItem
  // is not registered here and comes from the item class.
  TBackHolder other;
  ReadInto(&other, held);
  ASSERT_EQ(other.Items()->Count(), 1);
  EXPECT_EQ(static_cast<TBackItem*>(other.Items()->Items(0))->Label, "i");
}

}  // namespace
}  // namespace arbel
