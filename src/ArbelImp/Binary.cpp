// Binary buffers and streams as hexadecimal text.
#include "ArbelImp.h"

namespace arbel {

std::int32_t TXMLArbel::ReadBuffer(const WideString&, void*, std::int32_t) {
  throw EArbelvault(messages::NotImplemented);
}
void TXMLArbel::WriteBuffer(const WideString&, const void*, std::int32_t, bool) {
  throw EArbelvault(messages::NotImplemented);
}
std::int32_t TXMLArbel::ReadStream(const WideString&, TStream*) {
  throw EArbelvault(messages::NotImplemented);
}
void TXMLArbel::WriteStream(const WideString&, TStream*, bool) {
  throw EArbelvault(messages::NotImplemented);
}

}  // namespace arbel
