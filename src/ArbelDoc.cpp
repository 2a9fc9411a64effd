// The library's one export: makes a storage object and hands it out as IArbel.
#include "ArbelImp/XMLArbel.h"

extern "C" arbel::IArbel* CreateArbelFromFile(const arbel::AnsiString& FileName) {
  arbel::IArbel* storage = new arbel::TXMLArbel(FileName);
  storage->AddRef();
  return storage;
}
