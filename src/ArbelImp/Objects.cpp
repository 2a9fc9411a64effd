// Objects by their published properties: a persistent object's text, made by the object
// serializer, held in one value slot.
//
// Each call makes its own serializer. Its FindTypes leaves out event handlers, interfaces and
// the unknown kind, and is set before the object is bound, because binding collects the
// properties of those kinds. The other settings keep their defaults, so the text's element is
// named after the object (its class, or a component's name).
#include <memory>

#include "ArbelImp/XMLArbel.h"
#include "rtti/SimpleXMLRTTI.h"

namespace arbel {

namespace {

// Every kind but tkUnknown, tkMethod and tkInterface.
constexpr TTypeKinds PersistentFindTypes = 0x37EFE;
static_assert(PersistentFindTypes == (tkAny & ~KindBit(tkMethod) & ~KindBit(tkInterface)));

std::unique_ptr<TSimpleXMLRTTI> BoundSerializer(TPersistent* Obj) {
  auto serializer = std::make_unique<TSimpleXMLRTTI>();
  serializer->SetFindTypes(PersistentFindTypes);
  serializer->SetRTTIObject(Obj);
  return serializer;
}

}  // namespace

bool TXMLArbel::ReadPersistent(const WideString& Path, TPersistent* Obj) {
  const std::unique_ptr<TSimpleXMLRTTI> serializer = BoundSerializer(Obj);
  // A missing key or slot gives the empty text, which the serializer reads like any other.
  serializer->SetXML(FCore.ReadRawValue(Path));
  return Obj != nullptr;
}

void TXMLArbel::WritePersistent(const WideString& Path, TPersistent* Obj, bool Append) {
  const std::unique_ptr<TSimpleXMLRTTI> serializer = BoundSerializer(Obj);
  FCore.WriteRawValue(Path, serializer->GetXML(), Append);
}

}  // namespace arbel
