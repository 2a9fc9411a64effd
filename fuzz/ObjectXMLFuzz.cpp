// Fuzz target of the object XML reader: reads any input into fixture objects (a graph with every
// property kind, string lists and a collection whose derived item class is registered, a shape,
// a pair of nodes that refer to each other, and a component), then writes each object again.
// Reading must end without crashing, hanging or reading out of bounds; the platform layer's
// conversion errors are the only exceptions it may raise; writing afterwards must succeed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "arbel/rtl/Exceptions.h"
#include "rtti/SimpleXMLRTTI.h"
#include "support/ObjectFixtures.h"

namespace {

using namespace arbel;
using namespace fixtures;

void ReadThenWrite(TPersistent* object, const AnsiString& text) {
  TSimpleXMLRTTI rtti;
  rtti.SetFindTypes(0x37EFE);
  rtti.SetInTagProperties("Caption,Count");
  rtti.SetRTTIObject(object);
  try {
    rtti.SetXML(text);
  } catch (const EConvertError&) {
    // A value that does not convert ends the read, as it does for the storage.
  }
  try {
    (void)rtti.GetXML();
  } catch (...) {
    std::fprintf(stderr, "object xml fuzz: writing failed after a read\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    RegisterClass<TStarItem>();
    return true;
  }();
  (void)registered;
  const AnsiString text(reinterpret_cast<const char*>(data), size);

  TSettingsInfo settings;
  FillSettings(settings);
  ReadThenWrite(&settings, text);

  TShapeInfo shape;
  ReadThenWrite(&shape, text);

  TNodeInfo a;
  TNodeInfo b;
  a.Next = &b;
  b.Next = &a;
  ReadThenWrite(&a, text);

  TPanelInfo panel;
  panel.SetName("Main");
  new TPanelInfo(&panel);
  ReadThenWrite(&panel, text);
  return 0;
}
