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
// every line ending in CR LF. Values stand unchanged (no escaping), so the text is read back by
// the plain substring searches of XMLScan, not by an XML parser; only the two directions agree.
// Not read back: the TYPE and ID attributes of the object's own element, the line indexes and the
// owned components. Collection items are made of the class their TYPE names when it is
// registered and descends from the item class, else of the collection's item class.
#pragma once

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
  // Errors of the object's getters and conversions pass through.
  AnsiString GetXML() const override;
  // Sets the bound object's properties from the text; nothing when no object is bound. A
  // property whose element is missing is read as empty text (see SetPropText): strings become
  // empty, enumerations their first value, sets empty, and a numeric property raises
  // EConvertError, which ends the read with what was set before kept.
  void SetXML(const AnsiString& value) override;
  // Always "<Not Supported/>".
  AnsiString GetSchema() const override;
  // Does nothing.
  void SetSchema(const AnsiString& value) override;

 private:
  std::vector<AnsiString> InTagNames() const;
  void WriteOpeningTag(AnsiString& out, const std::vector<AnsiString>& inTag) const;
  void WriteProperties(AnsiString& out, const std::vector<AnsiString>& inTag) const;
  void WriteNested(AnsiString& out, TPersistent* object, const AnsiString& tagName) const;
  void WriteCollection(AnsiString& out, const TCollection& collection) const;
  void WriteComponents(AnsiString& out, const TComponent& component) const;

  void ReadProperties(const AnsiString& text, const std::vector<AnsiString>& inTag);
  void ReadNested(TPersistent* object, const AnsiString& tagName, const AnsiString& text);
  void ReadLines(TStrings& strings, const AnsiString& text);
  void ReadCollection(TCollection& collection, const AnsiString& text);
};

}  // namespace arbel
