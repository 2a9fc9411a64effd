// The object serializer's XML form: writing an object as text and reading it back.
//
// Nested objects (class properties, collection items, owned components) are written and read by
// NestedRTTI, rebound for each one, so each level follows the same rules; its own NestedRTTI
// serves the level below. Reading cuts each nested element out of the remaining text once it
// has been read, so that the searches for later properties cannot find the nested object's
// properties instead.
#include "rtti/SimpleXMLRTTI.h"

#include <algorithm>

#include "arbel/rtl/Collections.h"
#include "arbel/rtl/Components.h"
#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Strings.h"
#include "rtti/RTTIMessages.h"
#include "rtti/XMLScan.h"

namespace arbel {

ARBEL_DEFINE_CLASS_INFO(TSimpleXMLRTTI, TCustomXMLRTTI)

TSimpleXMLRTTI::TSimpleXMLRTTI() = default;
TSimpleXMLRTTI::~TSimpleXMLRTTI() = default;

namespace {

constexpr char CRLF[] = "\r\n";
constexpr char LineTag[] = "LINE";

bool Contains(const std::vector<AnsiString>& names, const AnsiString& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The tag name of a collection's items: the item class name without its first character.
AnsiString ItemTag(const TCollection& collection) {
  const std::string_view name = collection.ItemClass()->Name;
  return AnsiString(name.empty() ? name : name.substr(1));
}

// The class of a new item whose TYPE attribute holds typeName: that registered class when it
// is a creatable descendant of the item class, else the item class itself.
const TTypeInfo* ItemClassFor(const TCollection& collection, const AnsiString& typeName) {
  if (typeName.empty()) return collection.ItemClass();
  const TTypeInfo* named = GetClass(typeName);
  if (named != nullptr && ClassInheritsFrom(named, collection.ItemClass()) &&
      named->ClassData->Create != nullptr) {
    return named;
  }
  return collection.ItemClass();
}

}  // namespace

// The upper-cased names of InTagProperties, cut at its commas (and at line breaks, as a
// comma-to-line-break list would be).
std::vector<AnsiString> TSimpleXMLRTTI::InTagNames() const {
  std::vector<AnsiString> names;
  if (InTagProperties().empty()) return names;
  AnsiString lines = InTagProperties();
  std::replace(lines.begin(), lines.end(), ',', '\n');
  TStringList list;
  list.SetText(lines);
  for (std::int32_t i = 0; i < list.Count(); ++i) names.push_back(UpperCase(list.Get(i)));
  return names;
}

// --- Writing ---

AnsiString TSimpleXMLRTTI::GetXML() const {
  const std::vector<AnsiString> inTag = InTagNames();
  AnsiString out;
  WriteOpeningTag(out, inTag);
  WriteProperties(out, inTag);
  if (const auto* strings = dynamic_cast<const TStrings*>(RTTIObject())) {
    for (std::int32_t i = 0; i < strings->Count(); ++i) {
      out += "<LINE INDEX=\"" + IntToStr(i) + "\">" + strings->Get(i) + "</LINE>";
    }
  }
  if (const auto* collection = dynamic_cast<const TCollection*>(RTTIObject())) {
    WriteCollection(out, *collection);
  }
  if (const auto* component = dynamic_cast<const TComponent*>(RTTIObject())) {
    WriteComponents(out, *component);
  }
  out += "</" + TagName() + ">" + CRLF;
  return out;
}

void TSimpleXMLRTTI::WriteOpeningTag(AnsiString& out, const std::vector<AnsiString>& inTag) const {
  out += "<" + TagName();
  if (ShowType()) out += " TYPE=\"" + TagClassType() + "\"";
  if (!ObjectID().empty()) out += " ID=\"" + ObjectID() + "\"";
  for (std::int32_t i = 0; i < GetPropCount(); ++i) {
    const AnsiString name = GetPropName(i);
    if (GetPropKind(i) == tkClass || !Contains(inTag, name)) continue;
    out += " " + name + "=\"" + GetPropText(name) + "\" ";
  }
  out += ">";
  out += CRLF;
}

void TSimpleXMLRTTI::WriteProperties(AnsiString& out, const std::vector<AnsiString>& inTag) const {
  for (std::int32_t i = 0; i < GetPropCount(); ++i) {
    const AnsiString name = GetPropName(i);
    if (GetPropKind(i) == tkClass) {
      WriteNested(out, FindPropObject(name), name);
    } else if (!Contains(inTag, name)) {
      out.append(" <").append(name).append(">").append(GetPropText(name));
      out.append("</").append(name).append(">").append(CRLF);
    }
  }
}

void TSimpleXMLRTTI::WriteNested(AnsiString& out, TPersistent* object,
                                 const AnsiString& tagName) const {
  // NestedRTTI is made of this object's own class, a descendant of TCustomXMLRTTI.
  auto* nested = static_cast<TCustomXMLRTTI*>(NestedRTTI());
  nested->SetRTTIObject(object);
  nested->SetTagName(tagName);
  out += nested->GetXML();
}

void TSimpleXMLRTTI::WriteCollection(AnsiString& out, const TCollection& collection) const {
  const AnsiString tag = ItemTag(collection);
  for (std::int32_t i = 0; i < collection.Count(); ++i) {
    if (TCollectionItem* item = collection.Items(i)) WriteNested(out, item, tag);
  }
}

void TSimpleXMLRTTI::WriteComponents(AnsiString& out, const TComponent& component) const {
  if (component.ComponentCount() == 0) return;
  out += "<COMPONENTS>";
  for (std::int32_t i = 0; i < component.ComponentCount(); ++i) {
    TComponent* owned = component.Components(i);
    WriteNested(out, owned, Trim(owned->Name()));
  }
  out += "</COMPONENTS>";
}

// --- Reading ---

void TSimpleXMLRTTI::SetXML(const AnsiString& value) {
  if (RTTIObject() == nullptr) return;
  ReadProperties(value, InTagNames());
  if (auto* strings = dynamic_cast<TStrings*>(RTTIObject())) ReadLines(*strings, value);
  if (auto* collection = dynamic_cast<TCollection*>(RTTIObject())) {
    ReadCollection(*collection, value);
  }
}

void TSimpleXMLRTTI::ReadProperties(const AnsiString& text, const std::vector<AnsiString>& inTag) {
  AnsiString body = ExtractElement(text, TagName());
  for (std::int32_t i = 0; i < GetPropCount(); ++i) {
    const AnsiString name = GetPropName(i);
    if (GetPropKind(i) == tkClass) {
      const AnsiString sub = ExtractElement(body, name);
      ReadNested(FindPropObject(name), name, sub);
      body = ReplaceFirst(body, sub, "");
    } else if (!Contains(inTag, name)) {
      SetPropText(name, GetElementText(body, name));
    } else {
      SetPropText(name, GetTagAttribute(text, TagName(), name));
    }
  }
}

void TSimpleXMLRTTI::ReadNested(TPersistent* object, const AnsiString& tagName,
                                const AnsiString& text) {
  auto* nested = static_cast<TCustomXMLRTTI*>(NestedRTTI());
  nested->SetRTTIObject(object);
  nested->SetTagName(tagName);
  nested->SetXML(text);
}

void TSimpleXMLRTTI::ReadLines(TStrings& strings, const AnsiString& text) {
  strings.Clear();
  // "<LINE " with its blank, so that the element of a property named Lines (LINES) is no line.
  const std::unique_ptr<TStringList> items = ExtractElements(text, LineTag, true);
  for (std::int32_t i = 0; i < items->Count(); ++i) {
    items->Put(i, GetElementText(items->Get(i), LineTag));
  }
  strings.Assign(items.get());
}

void TSimpleXMLRTTI::ReadCollection(TCollection& collection, const AnsiString& text) {
  collection.Clear();
  const AnsiString tag = ItemTag(collection);
  const std::unique_ptr<TStringList> items = ExtractElements(text, tag);
  for (std::int32_t i = 0; i < items->Count(); ++i) {
    collection.AddItem(ItemClassFor(collection, GetTagAttribute(items->Get(i), tag, "TYPE")));
  }
  for (std::int32_t j = 0; j < items->Count(); ++j) {
    ReadNested(collection.Items(j), tag, items->Get(j));
  }
}

AnsiString TSimpleXMLRTTI::GetSchema() const { return rttimsg::NotSupportedSchema; }

void TSimpleXMLRTTI::SetSchema(const AnsiString&) {}

}  // namespace arbel
