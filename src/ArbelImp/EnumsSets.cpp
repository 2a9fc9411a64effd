// Enumerations and sets by their identifiers.
#include "ArbelImp.h"

namespace arbel {

void TXMLArbel::ReadEnum(const WideString&, const TTypeInfo*, void*) {
  throw EArbelvault(messages::NotImplemented);
}
void TXMLArbel::WriteEnum(const WideString&, const TTypeInfo*, const void*, bool) {
  throw EArbelvault(messages::NotImplemented);
}
void TXMLArbel::ReadSet(const WideString&, const TTypeInfo*, void*) {
  throw EArbelvault(messages::NotImplemented);
}
void TXMLArbel::WriteSet(const WideString&, const TTypeInfo*, const void*, bool) {
  throw EArbelvault(messages::NotImplemented);
}

}  // namespace arbel
