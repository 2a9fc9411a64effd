// TSimpleXMLRTTI: the object serializer's XML form. Reading XML writes the bound object as one
// element holding its properties (nested objects, string-list lines, collection items and owned
// components included); writing XML reads such a text back into the bound object, in place.
//
// The text, for an object of class TShapeInfo bound with the default settings:
//
//   <ShapeInfo TYPE="TShapeInfo">            tag name, TYPE (ShowType), ID (ObjectID), in-tag
//    <CAPTION>Box</CAPTION>                  one element per other property, upper-cased
//   <BORDER TYPE="TBorderInfo">              a class property: the nested object's element
//    <COLOR>255</COLOR>
//   </BORDER>
//   <NOTES TYPE="TStringList">
//   <LINE INDEX="0">a</LINE><LINE INDEX="1">b</LINE></NOTES>
//   </ShapeInfo>
//
// every line ending in CR LF. Values and lines are escaped ("&", "<", ">"; in attributes the
// double quote too, see ObjectText.h), so whatever a value holds reads back as it was and cannot
// end or open an element. Reading finds each element with its nesting counted: a property name
// that repeats at several levels, or an object linked to another of its class, reads back as
// written. A property whose element the text lacks keeps the object's value, whatever its kind;
// an element whose text does not convert raises, naming the property.
//
// Not read back: the TYPE and ID attributes of the object's own element, the line indexes and the
// owned components. Collection items are made of the class their TYPE names when it is
// registered and descends from the item class, else of the collection's item class.
//
// Writing and reading cost time linear in the size of the text, at any depth of nesting: the
// nested elements are written into one text and read from one reading of the text, by the
// serializers of the nested objects, without recursion. A subclass changes the form at every
// level through WriteOpeningTag and WriteClosingTag; GetXML and SetXML convert the whole object.
#pragma once

#include <vector>

#include "rtti/ObjectText.h"
#include "rtti/RTTIAccess.h"

namespace arbel {

class TStrings;
class TCollection;
class TComponent;

class TSimpleXMLRTTI : public TCustomXMLRTTI {
  ARBEL_CLASS_INFO()
 public:
  TSimpleXMLRTTI();
  ~TSimpleXMLRTTI() override;

  // The bound object's element; with no object bound, an element without content (TYPE "nil").
  // Errors of the object's getters and conversions pass through. EPropertyConvertError, naming
  // the property, for a short string longer than its type holds (reading could not take it
  // back).
  AnsiString GetXML() const override;
  // Sets the bound object's properties from the text; nothing when no object is bound or the
  // text holds no element of the object's tag name. A property whose element (or in-tag
  // attribute) is missing keeps its value; one whose element is empty is read as empty text
  // (see SetPropText). EConvertError (EPropertyConvertError when the property refused the value)
  // naming the property and the object's class when a text does not convert; the properties set
  // before stay set. Errors of the setters of other kinds pass through.
  void SetXML(const AnsiString& value) override;
  // Always "<Not Supported/>".
  AnsiString GetSchema() const override;
  // Does nothing.
  void SetSchema(const AnsiString& value) override;

 protected:
  // The opening tag of this serializer's element ("<" TagName, TYPE, ID, the in-tag properties,
  // ">" and CR LF) and its closing tag ("</" TagName ">" and CR LF). Every element of a text,
  // nested ones included, is opened and closed through these, on the serializer of its object.
  virtual void WriteOpeningTag(AnsiString& out, const std::vector<AnsiString>& inTag) const;
  virtual void WriteClosingTag(AnsiString& out) const;

 private:
  struct TWriteState;
  struct TReadState;
  // The nested element that a step of a conversion stops at, and the serializer that does it.
  struct TNested;

  std::vector<AnsiString> InTagNames() const;
  // Writes this serializer's element on from where the state stands, up to the next nested
  // element, whose serializer it binds and returns; none once the closing tag is written.
  TSimpleXMLRTTI* WriteUntilNested(TWriteState& state, AnsiString& out, TObjectPath& path) const;
  // The text of a property other than a class property, as it is written (before escaping).
  AnsiString ValueText(std::int32_t index) const;
  void WriteValue(AnsiString& out, std::int32_t index) const;
  void WriteLines(AnsiString& out) const;
  TSimpleXMLRTTI* NextItem(TWriteState& state, TObjectPath& path) const;
  TSimpleXMLRTTI* NextComponent(TWriteState& state, AnsiString& out, TObjectPath& path) const;
  TSimpleXMLRTTI* BindNested(TPersistent* object, const AnsiString& tagName,
                             TObjectPath& path) const;

  // Reads this serializer's element on from where the state stands, up to the next nested
  // element to read; none once the element is read.
  TNested ReadUntilNested(TReadState& state, const TObjectText& text, TObjectPath& path);
  std::vector<std::int32_t> PropertyElements(const TObjectText& text, std::int32_t element) const;
  void ReadValue(std::int32_t index, const TObjectText& text, const TReadState& state);
  void ReadProperty(std::int32_t index, std::string_view value);
  void ReadLines(TStrings& strings, const TObjectText& text, std::int32_t element);
  void StartCollection(TReadState& state, TCollection& collection, const TObjectText& text);
  TNested NextItem(TReadState& state, TObjectPath& path);
};

}  // namespace arbel
