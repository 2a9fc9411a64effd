// String lists, one value slot per line.
#include "ArbelImp.h"

namespace arbel {

std::int32_t TXMLArbel::ReadStrings(const WideString&, TStrings*, bool) {
  throw EArbelvault(messages::NotImplemented);
}
void TXMLArbel::WriteStrings(const WideString&, TStrings*, bool) {
  throw EArbelvault(messages::NotImplemented);
}

}  // namespace arbel
