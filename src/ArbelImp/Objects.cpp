// Objects by their published properties.
#include "ArbelImp.h"

namespace arbel {

bool TXMLArbel::ReadPersistent(const WideString&, TPersistent*) {
  throw EArbelvault(messages::NotImplemented);
}
void TXMLArbel::WritePersistent(const WideString&, TPersistent*, bool) {
  throw EArbelvault(messages::NotImplemented);
}

}  // namespace arbel
