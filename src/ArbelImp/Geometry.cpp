// Points, rectangles and the placement of a form.
#include "ArbelImp.h"

namespace arbel {

TPoint TXMLArbel::ReadPoint(const WideString&) { throw EArbelvault(messages::NotImplemented); }
void TXMLArbel::WritePoint(const WideString&, const TPoint&, bool) {
  throw EArbelvault(messages::NotImplemented);
}
TRect TXMLArbel::ReadRect(const WideString&) { throw EArbelvault(messages::NotImplemented); }
void TXMLArbel::WriteRect(const WideString&, const TRect&, bool) {
  throw EArbelvault(messages::NotImplemented);
}
bool TXMLArbel::ReadFormState(const WideString&, TCustomForm*, bool) {
  throw EArbelvault(messages::NotImplemented);
}
void TXMLArbel::WriteFormState(const WideString&, TCustomForm*, bool) {
  throw EArbelvault(messages::NotImplemented);
}

}  // namespace arbel
