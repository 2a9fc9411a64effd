// Tests of the object XML form: a shape's text byte for byte (as files written elsewhere hold it),
// in-tag properties and the attributes of the opening tag, owned components, string lists and
// collections written and read (items by registered class name, an unregistered one falling back to
// the item class), values holding markup, property names repeated at several levels, texts that
// lack properties or hold values that do not convert, texts whose values are not escaped,
// object graphs with cycles, and the cost of deep nesting.
#include "rtti/SimpleXMLRTTI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arbel/rtl/Strings.h"
#include "rtti/SerializerWork.h"
#include "support/Bytes.h"
#include "support/Errors.h"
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
  shape.Caption = "say \"hi\" <&>";
  TSimpleXMLRTTI rtti;
  rtti.SetShowType(false);
  rtti.SetObjectID("S\"1");
  // " Visible" keeps its blank and matches nothing; a class property is never an attribute.
  rtti.SetInTagProperties("caption,WIDTH, Visible,Border");
  rtti.SetRTTIObject(&shape);
  const AnsiString xml = rtti.GetXML();
  EXPECT_EQ(xml.substr(0, xml.find("<BORDER")),
            "<ShapeInfo ID=\"S&quot;1\" CAPTION=\"say &quot;hi&quot; &lt;&amp;&gt;\"  "
            "WIDTH=\"40\" >\r\n <VISIBLE>True</VISIBLE>\r\n");
  EXPECT_NE(xml.find("<BORDER TYPE=\"TBorderInfo\">"), std::string::npos);  // nested keep TYPE

  // Read back: in-tag values come from the attributes, whatever they hold.
  TShapeInfo fresh;
  TSimpleXMLRTTI reader;
  reader.SetInTagProperties("CAPTION,width");
  reader.SetRTTIObject(&fresh);
  reader.SetXML(xml);
  EXPECT_EQ(fresh.Caption, shape.Caption);
  EXPECT_EQ(fresh.Width, 40);
  EXPECT_TRUE(fresh.Visible);
  EXPECT_EQ(fresh.Border()->Color, 255);

  // An attribute whose value is not escaped is cut at its first quote; a missing attribute keeps
  // the value.
  reader.SetXML("<ShapeInfo ID=\"S1\" CAPTION=\"say \"hi\"\" >\r\n</ShapeInfo>\r\n");
  EXPECT_EQ(fresh.Caption, "say ");
  EXPECT_EQ(fresh.Width, 40);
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
  const Registration star(TypeInfo<TStarItem>());
  TSettingsInfo written;
  FillSettings(written);
  const AnsiString xml = XMLOf(&written);
  EXPECT_EQ(xml.find("ONCHANGE"), std::string::npos);
  EXPECT_NE(xml.find("<TITLE>a&lt;b&gt; &amp; \"quoted\"</TITLE>"), std::string::npos);
  EXPECT_NE(xml.find("<LINE INDEX=\"1\">second &amp; &lt;third&gt;</LINE>"), std::string::npos);
  EXPECT_NE(xml.find("<ShapeItem TYPE=\"TStarItem\">"), std::string::npos);
  EXPECT_NE(xml.find("<LINES TYPE=\"TStringList\">\r\n<LINE INDEX=\"0\">line one</LINE>"),
            std::string::npos);

  TSettingsInfo read;
  bool called = false;
  read.OnChange = [&called] { called = true; };
  ReadInto(&read, xml);
  EXPECT_EQ(Describe(&read), Describe(&written));
  ASSERT_EQ(read.Shapes()->Count(), 2);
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

// The value of every property but class properties, by declared name.
std::map<std::string, std::string> ValuesOf(const TObject& object) {
  std::map<std::string, std::string> values;
  for (const TPropInfo* p : GetPropInfos(object.ClassInfo())) {
    if (p->Kind() != tkClass && p->Kind() != tkMethod) {
      values[p->Name] = VarToStr(GetPropValue(&object, p->Name));
    }
  }
  return values;
}

// The text without the first element NAME (its line included).
AnsiString WithoutElement(AnsiString text, const std::string& name) {
  std::size_t open = text.find("<" + name + ">");
  if (open == std::string::npos) open = text.find("<" + name + " ");
  const std::string close = "</" + name + ">";
  const std::size_t end = text.find(close, open);
  EXPECT_NE(end, std::string::npos) << name;
  const std::size_t lineEnd = text.compare(end + close.size(), 2, "\r\n") == 0 ? 2 : 0;
  text.erase(open, end + close.size() + lineEnd - open);
  return text;
}

TEST(SimpleXMLRTTITest, EveryStringKindAndLineReadsBackWhateverItHolds) {
  const char* const texts[] = {
      "<", ">", "&", "a<b> & \"c\"", "\"quoted\" 'single'",
      // closing and opening tags of the object's own elements
      "x</TEXT>y", "</SHORT>", "</KindsInfo>", "<INTEGER>7</INTEGER>", "<KIND>skStar</KIND>",
      "<LINES TYPE=\"TStringList\">", "</LINES>", "<LINE INDEX=\"0\">z</LINE>", "</LINE>",
      "<KindsInfo TYPE=\"TKindsInfo\">",
      // entities and what looks like markup
      "&amp;", "&lt;b&gt;", "&amp;amp;", "&#60;", "&quot;", "& amp;", "<!-- c -->", "<![CDATA[x]]>",
      "<?pi?>", "a < b > c", "<<>>", "</>", "<>",
      // blanks and line breaks
      "  two  spaces  ", "\r\n", "\t", "", "caf\xC3\xA9 \xE4\xB8\x96"};
  for (const char* text : texts) {
    SCOPED_TRACE(test::Printable(text));
    TKindsInfo written;
    FillKinds(written);
    written.Text = text;
    written.Short = ShortString{text};
    written.Wide = Utf8ToWide(text);
    written.Any = Variant(text);
    written.Lines()->Clear();
    written.Lines()->Add(text);
    written.Lines()->Add(std::string("<") + text + ">");
    const AnsiString xml = XMLOf(&written);
    TKindsInfo read;
    ReadInto(&read, xml);
    EXPECT_EQ(read.Text, written.Text);
    EXPECT_EQ(read.Short, written.Short);
    EXPECT_EQ(read.Wide, written.Wide);
    EXPECT_EQ(VarToStr(read.Any), text);
    EXPECT_EQ(Describe(&read), Describe(&written));
  }
}

TEST(SimpleXMLRTTITest, PropertyNamesRepeatedAtSeveralLevelsReadBack) {
  // Names holding the tags of the levels around them, and a Count after each nested ITEM.
  const char* const names[] = {"outer", "</ITEM>mid", "<ITEM TYPE=\"TLevelInfo\">in", "leaf"};
  for (int levels : {1, 2, 3}) {
    SCOPED_TRACE(levels);
    TLevelInfo written;
    written.Nest(levels);
    int i = 0;
    for (TLevelInfo* l = &written; l != nullptr; l = l->Item(), ++i) {
      l->Name = names[i];
      l->Count = 10 + i;
    }
    TLevelInfo read;
    read.Nest(levels);
    ReadInto(&read, XMLOf(&written));
    EXPECT_EQ(Describe(&read), Describe(&written));
  }

  // A linked chain: NEXT inside NEXT.
  TNodeInfo a, b, c;
  a.Label = "a";
  b.Label = "b</NEXT>";
  c.Label = "c";
  a.Next = &b;
  b.Next = &c;
  TNodeInfo x, y, z;
  x.Next = &y;
  y.Next = &z;
  ReadInto(&x, XMLOf(&a));
  EXPECT_EQ(x.Label + "|" + y.Label + "|" + z.Label, "a|b</NEXT>|c");
}

TEST(SimpleXMLRTTITest, APropertyTheTextLacksKeepsItsValue) {
  TKindsInfo written;  // the defaults, so that each value differs from the reader's
  const AnsiString full = XMLOf(&written);
  TKindsInfo before;
  FillKinds(before);
  const std::map<std::string, std::string> kept = ValuesOf(before);
  const std::map<std::string, std::string> readValues = ValuesOf(written);
  for (const TPropInfo* p : GetPropInfos(TypeInfo<TKindsInfo>())) {
    SCOPED_TRACE(p->Name);
    TKindsInfo read;
    FillKinds(read);
    ReadInto(&read, WithoutElement(full, UpperCase(p->Name)));
    std::map<std::string, std::string> expected = readValues;
    if (p->Kind() != tkClass) expected[p->Name] = kept.at(p->Name);
    EXPECT_EQ(ValuesOf(read), expected);
    // The lines are kept without their element, and read (emptied) with it.
    EXPECT_EQ(read.Lines()->Count(), p->Kind() == tkClass ? 2 : 0);
  }

  // The elements of a nested object, a string list and a collection.
  TSettingsInfo empty;
  const AnsiString settingsText = XMLOf(&empty);
  for (const char* name : {"BORDER", "NOTES", "SHAPES"}) {
    SCOPED_TRACE(name);
    TSettingsInfo read;
    FillSettings(read);
    ReadInto(&read, WithoutElement(settingsText, name));
    EXPECT_EQ(read.Border()->Color, name == std::string("BORDER") ? 0x00FF8000 : 0);
    EXPECT_EQ(read.Notes()->Count(), name == std::string("NOTES") ? 2 : 0);
    EXPECT_EQ(read.Shapes()->Count(), name == std::string("SHAPES") ? 2 : 0);
    EXPECT_EQ(read.Lines()->Count(), 0);
  }

  // A missing in-tag attribute, and a text without the object's own element (or with one that
  // is never closed) change nothing.
  for (const char* text : {"<KindsInfo TYPE=\"TKindsInfo\">\r\n</KindsInfo>\r\n", "",
                           "<Other TYPE=\"TKindsInfo\">"
                           "\r\n <TEXT>x</TEXT>\r\n</Other>\r\n",
                           "<KindsInfo TYPE=\"TKindsInfo\"> <TEXT>x</TEXT>"}) {
    SCOPED_TRACE(test::Printable(text));
    TKindsInfo read;
    FillKinds(read);
    TSimpleXMLRTTI rtti;
    rtti.SetInTagProperties("Integer,Real");
    rtti.SetRTTIObject(&read);
    rtti.SetXML(text);
    EXPECT_EQ(Describe(&read), Describe(&before));
  }
}

TEST(SimpleXMLRTTITest, ATextThatDoesNotConvertRaisesNamingTheProperty) {
  struct Case {
    const char* Element;  // NAME
    const char* Text;
    const char* Message;  // after "Cannot read property "
  };
  const std::string longText(256, 'x');
  const Case cases[] = {
      {"INTEGER", "x", "Integer of TKindsInfo: "},
      {"INTEGER", "", "Integer of TKindsInfo: "},
      {"INTEGER", "99999999999", "Integer of TKindsInfo: Invalid property value"},
      {"LETTER", "", "Letter of TKindsInfo: "},
      {"KIND", "skOval", "Kind of TKindsInfo: Invalid property element: skOval"},
      {"STYLES", "[Bold,Heavy]", "Styles of TKindsInfo: Invalid property element: Heavy"},
      {"REAL", "1.2.3", "Real of TKindsInfo: "},
      {"WHEN", "yesterday", "When of TKindsInfo: "},
      {"MONEY", "1e400", "Money of TKindsInfo: "},
      {"BIG", "9223372036854775808", "Big of TKindsInfo: "},
      {"SHORT", longText.c_str(), "Short of TKindsInfo: Invalid property value"},
  };
  TKindsInfo written;
  FillKinds(written);
  const AnsiString xml = XMLOf(&written);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Element);
    const std::string name = c.Element;
    AnsiString text = xml;
    const std::size_t open = text.find("<" + name + ">") + name.size() + 2;
    text.replace(open, text.find("</" + name + ">") - open, c.Text);
    TKindsInfo read;
    const std::string message = test::ErrorOf<EConvertError>([&] { ReadInto(&read, text); });
    EXPECT_EQ(message.substr(0, 21 + std::strlen(c.Message)),
              std::string("Cannot read property ") + c.Message);
    // The properties before it are read, those after it are not (Big is the last one).
    EXPECT_EQ(read.Text, "text");
    EXPECT_EQ(read.Big, 0);
  }
}

TEST(SimpleXMLRTTITest, AShortStringTooLongToReadBackFailsAtWriting) {
  TKindsInfo kinds;
  kinds.Short = ShortString{std::string(255, 's')};
  TKindsInfo read;
  ReadInto(&read, XMLOf(&kinds));
  EXPECT_EQ(read.Short, kinds.Short);

  kinds.Short.Text += "s";
  EXPECT_EQ(test::ErrorOf<EPropertyConvertError>([&] { (void)XMLOf(&kinds); }),
            "Cannot write property Short of TKindsInfo: its 256 bytes pass the 255 of a short "
            "string");
  // As an attribute too.
  TSimpleXMLRTTI rtti;
  rtti.SetInTagProperties("short");
  rtti.SetRTTIObject(&kinds);
  EXPECT_THROW(rtti.GetXML(), EPropertyConvertError);
}

// A text whose values are not escaped, markup included, as stored settings may hold: it reads as
// it stands, but for a value holding one of the four entities, which reads as its character.
TEST(SimpleXMLRTTITest, TextsWithUnescapedValuesReadAsTheyStand) {
  const Registration star(TypeInfo<TStarItem>());
  TSettingsInfo expected;
  FillSettings(expected);
  AnsiString unescaped = XMLOf(&expected);
  const std::pair<const char*, const char*> unescape[] = {
      {"a&lt;b&gt; &amp; \"quoted\"", "a<b> & \"quoted\""},
      {"second &amp; &lt;third&gt;", "second & <third>"}};
  for (const auto& [escaped, raw] : unescape) {
    ASSERT_NE(unescaped.find(escaped), std::string::npos) << escaped;
    unescaped.replace(unescaped.find(escaped), std::strlen(escaped), raw);
  }
  TSettingsInfo read;
  ReadInto(&read, unescaped);
  EXPECT_EQ(Describe(&read), Describe(&expected));

  TShapeInfo shape;
  ReadInto(&shape,
           "<ShapeInfo TYPE=\"TShapeInfo\">\r\n <CAPTION>Tom &amp; Jerry &copy; &</CAPTION>"
           "\r\n</ShapeInfo>\r\n");
  EXPECT_EQ(shape.Caption, "Tom & Jerry &copy; &");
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

// A chain of nodes, each the Next of the one before; the nodes are held by the vector.
std::vector<std::unique_ptr<TNodeInfo>> Chain(std::size_t length) {
  std::vector<std::unique_ptr<TNodeInfo>> nodes;
  for (std::size_t i = 0; i < length; ++i) {
    nodes.push_back(std::make_unique<TNodeInfo>());
    if (i > 0) nodes[i - 1]->Next = nodes[i].get();
  }
  return nodes;
}

// The work of writing and reading a chain grows with the text, not faster: per byte of text it
// stays what it is for the shortest chain. Nothing recurses, so the longest chain needs no more
// stack than the shortest.
TEST(SimpleXMLRTTITest, NestingCostsWorkLinearInTheText) {
  double workPerByte = 0;
  for (const std::size_t depth : {100u, 1000u, 10000u}) {
    SCOPED_TRACE(depth);
    const auto written = Chain(depth);
    for (std::size_t i = 0; i < depth; ++i) written[i]->Label = "n<" + std::to_string(i) + ">";
    const auto read = Chain(depth);
    CountSerializerWork(true);
    const AnsiString xml = XMLOf(written.front().get());
    ReadInto(read.front().get(), xml);
    const TSerializerWork work = SerializerWork();
    CountSerializerWork(false);

    EXPECT_EQ(work.Bound, 2 * depth);  // each object once, writing and reading
    const double perByte = static_cast<double>(work.Bound + work.Written + work.Scanned) /
                           static_cast<double>(xml.size());
    if (workPerByte == 0) workPerByte = perByte;
    EXPECT_LT(perByte, workPerByte * 1.05);
    for (std::size_t i = 0; i < depth; ++i) ASSERT_EQ(read[i]->Label, written[i]->Label) << i;
  }
}

}  // namespace
}  // namespace arbel
