// Published-property access for the object serializer: binding to an object, the collected
// property lists, values as text, and the settings of the XML form.
//
// Binding is eager, as the XML form needs it: every object reachable through class properties
// of the collected kinds gets its own sub-serializer, bound when the host object is bound. The
// walk stops at an object already on the path, so a graph with cycles binds in finite time; the
// path is a counted set of the objects above, so that the check costs the same at any depth.
#include "rtti/RTTIAccess.h"

#include <algorithm>
#include <utility>

#include "arbel/rtl/Components.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "rtti/RTTIMessages.h"
#include "rtti/SerializerWork.h"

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

TRTTIEnabler::~TRTTIEnabler() {
  std::vector<std::unique_ptr<TRTTIEnabler>> owned;
  ReleaseOwned(owned, true);
  FreeAll(std::move(owned));
}

namespace {

// The default tag name of a bound object: a component's name, else the class name without its
// first character.
AnsiString DefaultTagName(const TPersistent& object) {
  if (const auto* component = dynamic_cast<const TComponent*>(&object)) return component->Name();
  const AnsiString className = object.ClassName();
  return className.empty() ? className : className.substr(1);
}

}  // namespace

void TRTTIEnabler::TObjectPath::Leave(const TObject* object) {
  const auto it = FCounts.find(object);
  if (it != FCounts.end() && --it->second == 0) FCounts.erase(it);
}

void TRTTIEnabler::SetRTTIObject(TPersistent* value) {
  TObjectPath path = PathAbove();
  Bind(value, path);
}

TRTTIEnabler::TObjectPath TRTTIEnabler::PathAbove() const {
  TObjectPath path;
  for (const TRTTIEnabler* s = FOuter; s != nullptr; s = s->FOuter) {
    if (s->FRTTIObject != nullptr) path.Enter(s->FRTTIObject);
  }
  return path;
}

// Depth first, with the serializers whose properties are still to be collected on a stack; a
// null entry marks where the path leaves the object of the serializer below it.
void TRTTIEnabler::Bind(TPersistent* value, TObjectPath& path) {
  BindOne(value);
  if (value == nullptr) return;
  std::vector<TRTTIEnabler*> pending{this};
  std::vector<const TObject*> entered;
  while (!pending.empty()) {
    TRTTIEnabler* next = pending.back();
    pending.pop_back();
    if (next == nullptr) {
      path.Leave(entered.back());
      entered.pop_back();
      continue;
    }
    path.Enter(next->FRTTIObject);
    entered.push_back(next->FRTTIObject);
    pending.push_back(nullptr);
    next->CollectBoundProps(path, pending);
  }
}

void TRTTIEnabler::BindOne(TPersistent* value) {
  FTagClassType = "nil";
  if (value == nullptr) {
    if (FTagName.empty()) FTagName = "NULL";
    Unbind();
    return;
  }
  detail::CountWork(detail::SerializerBound, 1);
  if (FTagName.empty()) FTagName = DefaultTagName(*value);
  FTagClassType = value->ClassName();
  if (!FNestedRTTI) FNestedRTTI = MakeSerializer();
  Unbind();
  FRTTIObject = value;
}

void TRTTIEnabler::Unbind() noexcept {
  FRTTIObject = nullptr;
  std::vector<std::unique_ptr<TRTTIEnabler>> owned;
  ReleaseOwned(owned, false);
  FPropList.clear();
  FreeAll(std::move(owned));
}

void TRTTIEnabler::ReleaseOwned(std::vector<std::unique_ptr<TRTTIEnabler>>& out,
                                bool nested) noexcept {
  for (TPropEntry& entry : FPropList) {
    if (entry.RTTI) MoveOrFree(out, entry.RTTI);
  }
  if (nested && FNestedRTTI) MoveOrFree(out, FNestedRTTI);
}

// Without memory for the list, the serializer is freed at once (its own destructor then frees
// what it owns the same way).
void TRTTIEnabler::MoveOrFree(std::vector<std::unique_ptr<TRTTIEnabler>>& out,
                              std::unique_ptr<TRTTIEnabler>& serializer) noexcept {
  try {
    out.push_back(std::move(serializer));
  } catch (...) {
    serializer.reset();
  }
}

void TRTTIEnabler::FreeAll(std::vector<std::unique_ptr<TRTTIEnabler>> serializers) noexcept {
  while (!serializers.empty()) {
    std::unique_ptr<TRTTIEnabler> last = std::move(serializers.back());
    serializers.pop_back();
    last->ReleaseOwned(serializers, true);
  }
}

void TRTTIEnabler::CollectBoundProps(const TObjectPath& path, std::vector<TRTTIEnabler*>& pending) {
  std::vector<const TPropInfo*> props;
  CollectProps(FRTTIObject->ClassInfo(), FFindTypes, &props);
  const std::size_t firstPending = pending.size();
  for (const TPropInfo* prop : props) {
    TPropEntry entry{UpperCase(prop->Name), prop, nullptr};
    if (prop->Kind() == tkClass) {
      auto* held = dynamic_cast<TPersistent*>(GetObjectProp(FRTTIObject, prop->Name));
      if (held != nullptr && path.Contains(held)) held = nullptr;
      entry.RTTI = MakeSerializer();
      entry.RTTI->SetTagName(entry.Name);
      entry.RTTI->BindOne(held);
      if (held != nullptr) pending.push_back(entry.RTTI.get());
    }
    FPropList.push_back(std::move(entry));
  }
  std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstPending), pending.end());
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

TTypeKind TRTTIEnabler::GetPropKind(std::int32_t index) const { return PropInfoAt(index).Kind(); }

const TPropInfo& TRTTIEnabler::PropInfoAt(std::int32_t index) const {
  ARBEL_ASSERT(index >= 0 && index < GetPropCount(), rttimsg::RTTIAccessUnit);
  return *FPropList[static_cast<std::size_t>(index)].Info;
}

TRTTIEnabler* TRTTIEnabler::PropRTTI(std::int32_t index) const {
  ARBEL_ASSERT(index >= 0 && index < GetPropCount(), rttimsg::RTTIAccessUnit);
  return FPropList[static_cast<std::size_t>(index)].RTTI.get();
}

TPersistent* TRTTIEnabler::FindPropObject(std::string_view name) const {
  for (const TPropEntry& entry : FPropList) {
    if (entry.RTTI && SameText(entry.Name, name)) return entry.RTTI->RTTIObject();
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
