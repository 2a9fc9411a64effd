// Published-property access for the object serializer: binding to an object, the collected
// property lists, values as text, and the settings of the XML form.
//
// Binding is eager, as the XML form needs it: every object reachable through class properties
// of the collected kinds gets its own sub-serializer, bound when the host object is bound. The
// walk stops at an object already on the path, so a graph with cycles binds in finite time.
#include "rtti/RTTIAccess.h"

#include <utility>

#include "arbel/rtl/Components.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "rtti/RTTIMessages.h"

namespace arbel {

ARBEL_PUBLISHED(TRTTIEnabler, TPersistent, ARBEL_PROP(RTTIObject, RTTIObject, SetRTTIObject),
                ARBEL_PROP(TagName, TagName, SetTagName),
                ARBEL_PROP(TagClassType, TagClassType, SetTagClassType),
                ARBEL_PROP(FindTypes, FindTypes, SetFindTypes))

ARBEL_PUBLISHED(TCustomXMLRTTI, TRTTIEnabler,
                ARBEL_PROP(InTagProperties, InTagProperties, SetInTagProperties),
                ARBEL_PROP(ShowType, ShowType, SetShowType),
                ARBEL_PROP(ObjectID, ObjectID, SetObjectID), ARBEL_PROP(XML, GetXML, SetXML),
                ARBEL_PROP(Schema, GetSchema, SetSchema))

// --- TRTTIEnabler ---

TRTTIEnabler::TRTTIEnabler() = default;
TRTTIEnabler::~TRTTIEnabler() = default;

namespace {

// The default tag name of a bound object: a component's name, else the class name without its
// first character.
AnsiString DefaultTagName(const TPersistent& object) {
  if (const auto* component = dynamic_cast<const TComponent*>(&object)) return component->Name();
  const AnsiString className = object.ClassName();
  return className.empty() ? className : className.substr(1);
}

}  // namespace

void TRTTIEnabler::SetRTTIObject(TPersistent* value) {
  FTagClassType = "nil";
  if (value == nullptr) {
    if (FTagName.empty()) FTagName = "NULL";
    Unbind();
    return;
  }
  if (FTagName.empty()) FTagName = DefaultTagName(*value);
  FTagClassType = value->ClassName();
  if (!FNestedRTTI) FNestedRTTI = MakeSerializer();
  Unbind();
  FRTTIObject = value;
  CollectBoundProps();
}

void TRTTIEnabler::Unbind() noexcept {
  FRTTIObject = nullptr;
  FObjectPropList.clear();
  FPropList.clear();
}

void TRTTIEnabler::CollectBoundProps() {
  std::vector<const TPropInfo*> props;
  CollectProps(FRTTIObject->ClassInfo(), FFindTypes, &props);
  for (const TPropInfo* prop : props) {
    AnsiString name = UpperCase(prop->Name);
    if (prop->Kind() == tkClass) {
      auto* held = dynamic_cast<TPersistent*>(GetObjectProp(FRTTIObject, prop->Name));
      if (held != nullptr && IsOnPath(held)) held = nullptr;
      std::unique_ptr<TRTTIEnabler> sub = MakeSerializer();
      sub->SetRTTIObject(held);
      FObjectPropList.push_back({name, std::move(sub)});
    }
    FPropList.push_back({std::move(name), prop});
  }
}

bool TRTTIEnabler::IsOnPath(const TObject* object) const noexcept {
  for (const TRTTIEnabler* s = this; s != nullptr; s = s->FOuter) {
    if (s->FRTTIObject == object) return true;
  }
  return false;
}

std::unique_ptr<TRTTIEnabler> TRTTIEnabler::MakeSerializer() const {
  const TTypeInfo* cls = ClassInfo();
  if (cls->ClassData->Create == nullptr) {
    throw EAbstractError(Format(rttimsg::SerializerNotCreatable, {cls->Name}));
  }
  std::unique_ptr<TObject> made(cls->ClassData->Create());
  // The record is this object's own class, which descends from TRTTIEnabler.
  std::unique_ptr<TRTTIEnabler> result(static_cast<TRTTIEnabler*>(made.release()));
  result->FFindTypes = FFindTypes;
  result->FOuter = this;
  return result;
}

std::int32_t TRTTIEnabler::CollectProps(const TTypeInfo* typeInfo, TTypeKinds kinds,
                                        std::vector<const TPropInfo*>* output) {
  std::int32_t count = 0;
  for (const TPropInfo* prop : GetPropInfos(typeInfo)) {
    if ((kinds & KindBit(prop->Kind())) == 0) continue;
    if (output != nullptr) output->push_back(prop);
    ++count;
  }
  return count;
}

AnsiString TRTTIEnabler::GetPropName(std::int32_t index) const {
  ARBEL_ASSERT(index >= 0 && index < GetPropCount(), rttimsg::RTTIAccessUnit);
  return FPropList[static_cast<std::size_t>(index)].Name;
}

TTypeKind TRTTIEnabler::GetPropKind(std::int32_t index) const {
  ARBEL_ASSERT(index >= 0 && index < GetPropCount(), rttimsg::RTTIAccessUnit);
  return FPropList[static_cast<std::size_t>(index)].Info->Kind();
}

TPersistent* TRTTIEnabler::FindPropObject(std::string_view name) const {
  for (const TObjectPropEntry& entry : FObjectPropList) {
    if (SameText(entry.Name, name)) return entry.RTTI->RTTIObject();
  }
  return nullptr;
}

AnsiString TRTTIEnabler::GetPropText(std::string_view name) const {
  if (FRTTIObject == nullptr) return {};
  return VarToStr(GetPropValue(FRTTIObject, name, true));
}

void TRTTIEnabler::SetPropText(std::string_view name, std::string_view text) {
  if (FRTTIObject == nullptr) return;
  if (!text.empty()) {
    SetPropValue(FRTTIObject, name, Variant(AnsiString(text)));
    return;
  }
  switch (PropType(FRTTIObject, name)) {
    case tkEnumeration:
      SetPropValue(FRTTIObject, name, Variant(std::int32_t{0}));
      break;
    case tkSet:
      SetPropValue(FRTTIObject, name, Variant("[]"));
      break;
    default:
      SetPropValue(FRTTIObject, name, Variant(AnsiString()));
      break;
  }
}

// --- TCustomXMLRTTI ---

TCustomXMLRTTI::TCustomXMLRTTI() = default;
TCustomXMLRTTI::~TCustomXMLRTTI() = default;

AnsiString TCustomXMLRTTI::GetXML() const { throw EAbstractError(rttimsg::AbstractError); }
void TCustomXMLRTTI::SetXML(const AnsiString&) { throw EAbstractError(rttimsg::AbstractError); }
AnsiString TCustomXMLRTTI::GetSchema() const { throw EAbstractError(rttimsg::AbstractError); }
void TCustomXMLRTTI::SetSchema(const AnsiString&) { throw EAbstractError(rttimsg::AbstractError); }

}  // namespace arbel
