// The object serializer's XML form: writing an object as text and reading it back.
//
// Both directions walk the object's element with a stack of the elements open at the moment,
// one entry per nested object: its serializer and how far its element has come. A step runs on
// the serializer of the innermost object until that object's next nested element, whose
// serializer is pushed, or to the end of its element, when it is popped. Class properties are
// written and read by the sub-serializers that binding made for them (bound to the objects that
// the properties held then); collection items and owned components by NestedRTTI, rebound for
// each one, and the serializers below it serve the levels further down. Writing appends to one
// text; reading reads the text once (TObjectText) and hands each object its own element.
#include "rtti/SimpleXMLRTTI.h"

#include <algorithm>
#include <unordered_map>

#include "arbel/rtl/Collections.h"
#include "arbel/rtl/Components.h"
#include "arbel/rtl/Conversions.h"
#include "arbel/rtl/Strings.h"
#include "rtti/RTTIMessages.h"
#include "rtti/SerializerWork.h"

namespace arbel {

ARBEL_DEFINE_CLASS_INFO(TSimpleXMLRTTI, TCustomXMLRTTI)

TSimpleXMLRTTI::TSimpleXMLRTTI() = default;
TSimpleXMLRTTI::~TSimpleXMLRTTI() = default;

struct TSimpleXMLRTTI::TWriteState {
  enum class TPhase : std::uint8_t { Opening, Properties, Items, Components, Done };
  TPhase Phase = TPhase::Opening;
  std::vector<AnsiString> InTag;
  std::int32_t Next = 0;  // the next property, item or component
};

struct TSimpleXMLRTTI::TReadState {
  enum class TPhase : std::uint8_t { Opening, Properties, Items };
  explicit TReadState(std::int32_t element) : Element(element) {}
  std::int32_t Element;
  TPhase Phase = TPhase::Opening;
  std::vector<AnsiString> InTag;
  std::vector<std::int32_t> PropElements;  // per property, its element or None
  std::vector<std::int32_t> Items;         // the elements of the collection's items
  std::int32_t Next = 0;                   // the next property or item
};

struct TSimpleXMLRTTI::TNested {
  TSimpleXMLRTTI* RTTI = nullptr;
  std::int32_t Element = TObjectText::None;
};

namespace {

constexpr char CRLF[] = "\r\n";
constexpr std::string_view LineTag = "LINE";
constexpr std::string_view TypeAttribute = "TYPE";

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

void AppendAttribute(AnsiString& out, std::string_view name, std::string_view value) {
  out.append(" ").append(name).append("=\"");
  AppendEscapedObjectText(out, value, true);
  out += '"';
}

// A line of a string list: an element LINE with attributes (so that the element of a property
// named Lines, or a property named Line, is no line).
bool IsLine(const TObjectText::TElement& element) {
  return element.Name == LineTag && !element.HoldsObject && !element.Attributes.empty() &&
         element.Attributes.front() == ' ';
}

// Calls visit for each child element of element, in text order.
template <class Visit>
void ForEachChild(const TObjectText& text, std::int32_t element, Visit visit) {
  for (std::int32_t child = text.Element(element).FirstChild; child != TObjectText::None;
       child = text.Element(child).NextSibling) {
    visit(child, text.Element(child));
  }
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
  struct TFrame {
    const TSimpleXMLRTTI* RTTI;
    TWriteState State;
  };
  AnsiString out;
  TObjectPath path = PathAbove();
  std::vector<TFrame> open{{this, {}}};
  if (RTTIObject() != nullptr) path.Enter(RTTIObject());
  while (!open.empty()) {
    TFrame& top = open.back();
    const TSimpleXMLRTTI* nested = top.RTTI->WriteUntilNested(top.State, out, path);
    if (nested != nullptr) {
      if (nested->RTTIObject() != nullptr) path.Enter(nested->RTTIObject());
      open.push_back({nested, {}});
      continue;
    }
    if (top.RTTI->RTTIObject() != nullptr) path.Leave(top.RTTI->RTTIObject());
    open.pop_back();
  }
  detail::CountWork(detail::SerializerWritten, out.size());
  return out;
}

TSimpleXMLRTTI* TSimpleXMLRTTI::WriteUntilNested(TWriteState& state, AnsiString& out,
                                                 TObjectPath& path) const {
  using TPhase = TWriteState::TPhase;
  switch (state.Phase) {
    case TPhase::Opening:
      state.InTag = InTagNames();
      WriteOpeningTag(out, state.InTag);
      state.Phase = TPhase::Properties;
      [[fallthrough]];
    case TPhase::Properties:
      while (state.Next < GetPropCount()) {
        const std::int32_t i = state.Next++;
        // Sub-serializers are made of this object's own class, a descendant of TSimpleXMLRTTI.
        if (GetPropKind(i) == tkClass) return static_cast<TSimpleXMLRTTI*>(PropRTTI(i));
        if (!Contains(state.InTag, GetPropName(i))) WriteValue(out, i);
      }
      WriteLines(out);
      state.Phase = TPhase::Items;
      state.Next = 0;
      [[fallthrough]];
    case TPhase::Items:
      if (TSimpleXMLRTTI* item = NextItem(state, path)) return item;
      state.Phase = TPhase::Components;
      state.Next = 0;
      [[fallthrough]];
    case TPhase::Components:
      if (TSimpleXMLRTTI* component = NextComponent(state, out, path)) return component;
      WriteClosingTag(out);
      state.Phase = TPhase::Done;
      [[fallthrough]];
    case TPhase::Done:
      break;
  }
  return nullptr;
}

void TSimpleXMLRTTI::WriteOpeningTag(AnsiString& out, const std::vector<AnsiString>& inTag) const {
  out.append("<").append(TagName());
  if (ShowType()) AppendAttribute(out, TypeAttribute, TagClassType());
  if (!ObjectID().empty()) AppendAttribute(out, "ID", ObjectID());
  for (std::int32_t i = 0; i < GetPropCount(); ++i) {
    const AnsiString name = GetPropName(i);
    if (GetPropKind(i) == tkClass || !Contains(inTag, name)) continue;
    AppendAttribute(out, name, ValueText(i));
    out += ' ';
  }
  out.append(">").append(CRLF);
}

void TSimpleXMLRTTI::WriteClosingTag(AnsiString& out) const {
  out.append("</").append(TagName()).append(">").append(CRLF);
}

// A short string that reading would refuse stops the writing, so that no text is stored that
// cannot be read back.
AnsiString TSimpleXMLRTTI::ValueText(std::int32_t index) const {
  AnsiString text = GetPropText(GetPropName(index));
  const TPropInfo& info = PropInfoAt(index);
  if (info.Kind() == tkString && static_cast<std::int64_t>(text.size()) > info.PropType->MaxValue) {
    throw EPropertyConvertError(
        Format(rttimsg::ShortStringTooLong,
               {info.Name, TagClassType(), static_cast<std::int64_t>(text.size()),
                static_cast<std::int64_t>(info.PropType->MaxValue)}));
  }
  return text;
}

void TSimpleXMLRTTI::WriteValue(AnsiString& out, std::int32_t index) const {
  const AnsiString name = GetPropName(index);
  out.append(" <").append(name).append(">");
  AppendEscapedObjectText(out, ValueText(index));
  out.append("</").append(name).append(">").append(CRLF);
}

void TSimpleXMLRTTI::WriteLines(AnsiString& out) const {
  const auto* strings = dynamic_cast<const TStrings*>(RTTIObject());
  if (strings == nullptr) return;
  for (std::int32_t i = 0; i < strings->Count(); ++i) {
    out.append("<LINE INDEX=\"").append(IntToStr(i)).append("\">");
    AppendEscapedObjectText(out, strings->Get(i));
    out.append("</LINE>");
  }
}

TSimpleXMLRTTI* TSimpleXMLRTTI::NextItem(TWriteState& state, TObjectPath& path) const {
  const auto* collection = dynamic_cast<const TCollection*>(RTTIObject());
  if (collection == nullptr) return nullptr;
  while (state.Next < collection->Count()) {
    TCollectionItem* item = collection->Items(state.Next++);
    if (item != nullptr) return BindNested(item, ItemTag(*collection), path);
  }
  return nullptr;
}

// The wrapper opens before the first owned component and closes after the last.
TSimpleXMLRTTI* TSimpleXMLRTTI::NextComponent(TWriteState& state, AnsiString& out,
                                              TObjectPath& path) const {
  const auto* component = dynamic_cast<const TComponent*>(RTTIObject());
  if (component == nullptr || component->ComponentCount() == 0) return nullptr;
  if (state.Next == 0) out += "<COMPONENTS>";
  if (state.Next < component->ComponentCount()) {
    TComponent* owned = component->Components(state.Next++);
    return BindNested(owned, Trim(owned->Name()), path);
  }
  out += "</COMPONENTS>";
  return nullptr;
}

TSimpleXMLRTTI* TSimpleXMLRTTI::BindNested(TPersistent* object, const AnsiString& tagName,
                                           TObjectPath& path) const {
  // NestedRTTI is made of this object's own class, a descendant of TSimpleXMLRTTI.
  auto* nested = static_cast<TSimpleXMLRTTI*>(NestedRTTI());
  nested->Bind(object, path);
  nested->SetTagName(tagName);
  return nested;
}

// --- Reading ---

void TSimpleXMLRTTI::SetXML(const AnsiString& value) {
  struct TFrame {
    TSimpleXMLRTTI* RTTI;
    TReadState State;
  };
  if (RTTIObject() == nullptr) return;
  const TObjectText text(value, TagName());
  if (text.Root() == TObjectText::None) return;
  TObjectPath path = PathAbove();
  path.Enter(RTTIObject());
  std::vector<TFrame> open{{this, TReadState(text.Root())}};
  while (!open.empty()) {
    TFrame& top = open.back();
    const TNested nested = top.RTTI->ReadUntilNested(top.State, text, path);
    if (nested.RTTI != nullptr) {
      path.Enter(nested.RTTI->RTTIObject());
      open.push_back({nested.RTTI, TReadState(nested.Element)});
      continue;
    }
    path.Leave(top.RTTI->RTTIObject());
    open.pop_back();
  }
}

TSimpleXMLRTTI::TNested TSimpleXMLRTTI::ReadUntilNested(TReadState& state, const TObjectText& text,
                                                        TObjectPath& path) {
  using TPhase = TReadState::TPhase;
  switch (state.Phase) {
    case TPhase::Opening:
      state.InTag = InTagNames();
      state.PropElements = PropertyElements(text, state.Element);
      state.Phase = TPhase::Properties;
      [[fallthrough]];
    case TPhase::Properties:
      while (state.Next < GetPropCount()) {
        const std::int32_t i = state.Next++;
        if (GetPropKind(i) != tkClass) {
          ReadValue(i, text, state);
          continue;
        }
        auto* sub = static_cast<TSimpleXMLRTTI*>(PropRTTI(i));
        const std::int32_t element = state.PropElements[static_cast<std::size_t>(i)];
        if (element != TObjectText::None && sub->RTTIObject() != nullptr) return {sub, element};
      }
      if (auto* strings = dynamic_cast<TStrings*>(RTTIObject())) {
        ReadLines(*strings, text, state.Element);
      }
      if (auto* collection = dynamic_cast<TCollection*>(RTTIObject())) {
        StartCollection(state, *collection, text);
      }
      state.Phase = TPhase::Items;
      state.Next = 0;
      [[fallthrough]];
    case TPhase::Items:
      break;
  }
  return NextItem(state, path);
}

// For each property, the first child element of its name; for a class property the first that
// holds an object. The names looked up are the properties' own, so a text cannot choose what
// collides in the table.
std::vector<std::int32_t> TSimpleXMLRTTI::PropertyElements(const TObjectText& text,
                                                           std::int32_t element) const {
  const auto count = static_cast<std::size_t>(GetPropCount());
  std::vector<AnsiString> names;
  names.reserve(count);
  std::unordered_map<std::string_view, std::size_t> firstOfName;
  for (std::size_t i = 0; i < count; ++i) {
    names.push_back(GetPropName(static_cast<std::int32_t>(i)));
  }
  for (std::size_t i = 0; i < count; ++i) firstOfName.emplace(names[i], i);
  std::vector<std::int32_t> any(count, TObjectText::None);
  std::vector<std::int32_t> object(count, TObjectText::None);
  ForEachChild(text, element, [&](std::int32_t child, const TObjectText::TElement& e) {
    const auto it = firstOfName.find(e.Name);
    if (it == firstOfName.end()) return;
    if (any[it->second] == TObjectText::None) any[it->second] = child;
    if (e.HoldsObject && object[it->second] == TObjectText::None) object[it->second] = child;
  });
  std::vector<std::int32_t> result(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t first = firstOfName[names[i]];
    result[i] = GetPropKind(static_cast<std::int32_t>(i)) == tkClass ? object[first] : any[first];
  }
  return result;
}

// A property without its element or attribute keeps its value.
void TSimpleXMLRTTI::ReadValue(std::int32_t index, const TObjectText& text,
                               const TReadState& state) {
  if (Contains(state.InTag, GetPropName(index))) {
    const std::optional<AnsiString> value =
        TObjectText::Attribute(text.Element(state.Element), GetPropName(index));
    if (value) ReadProperty(index, *value);
    return;
  }
  const std::int32_t element = state.PropElements[static_cast<std::size_t>(index)];
  if (element != TObjectText::None) ReadProperty(index, TObjectText::Text(text.Element(element)));
}

void TSimpleXMLRTTI::ReadProperty(std::int32_t index, std::string_view value) {
  const auto message = [this, index](const Exception& e) {
    return Format(rttimsg::PropertyNotRead, {PropInfoAt(index).Name, TagClassType(), e.Message});
  };
  try {
    SetPropText(GetPropName(index), value);
  } catch (const EPropertyConvertError& e) {
    throw EPropertyConvertError(message(e));
  } catch (const EConvertError& e) {
    throw EConvertError(message(e));
  }
}

void TSimpleXMLRTTI::ReadLines(TStrings& strings, const TObjectText& text, std::int32_t element) {
  TStringList lines;
  ForEachChild(text, element, [&lines](std::int32_t, const TObjectText::TElement& e) {
    if (IsLine(e)) lines.Add(TObjectText::Text(e));
  });
  strings.Clear();
  strings.Assign(&lines);
}

// Every item is made first, of the class its TYPE names; each is then read in turn.
void TSimpleXMLRTTI::StartCollection(TReadState& state, TCollection& collection,
                                     const TObjectText& text) {
  collection.Clear();
  const AnsiString tag = ItemTag(collection);
  ForEachChild(text, state.Element, [&](std::int32_t child, const TObjectText::TElement& e) {
    if (e.HoldsObject && e.Name == tag) state.Items.push_back(child);
  });
  for (const std::int32_t item : state.Items) {
    const std::optional<AnsiString> type =
        TObjectText::Attribute(text.Element(item), TypeAttribute);
    collection.AddItem(ItemClassFor(collection, type.value_or(AnsiString())));
  }
}

TSimpleXMLRTTI::TNested TSimpleXMLRTTI::NextItem(TReadState& state, TObjectPath& path) {
  auto* collection = dynamic_cast<TCollection*>(RTTIObject());
  if (collection == nullptr) return {};
  const auto j = static_cast<std::size_t>(state.Next);
  // A setter that freed items meanwhile leaves fewer than were made.
  if (j >= state.Items.size() || state.Next >= collection->Count()) return {};
  ++state.Next;
  return {BindNested(collection->Items(static_cast<std::int32_t>(j)), ItemTag(*collection), path),
          state.Items[j]};
}

AnsiString TSimpleXMLRTTI::GetSchema() const { return rttimsg::NotSupportedSchema; }

void TSimpleXMLRTTI::SetSchema(const AnsiString&) {}

}  // namespace arbel
