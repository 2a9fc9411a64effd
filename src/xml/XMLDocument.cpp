// The document: owns the root element and its arena, and makes the text of a file; the file
// itself is the file system's (file/FileSystem.h).
#include "xml/XMLDocument.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLArena.h"

namespace arbel {

namespace {

constexpr std::string_view StyleSheetExtension = ".XSL";

}  // namespace

TXMLDocument::TXMLDocument() : FArena(TXMLArena::Create(this)) {
  try {
    FRoot = new TXMLItem;
  } catch (...) {
    FArena->Release();
    throw;
  }
  FRoot->FArena = FArena;
}

// The tree goes with its arena, in a few blocks. Only when detached subtrees or other documents
// still hold the arena are the elements freed one by one, so that the arena holds no dead tree.
TXMLDocument::~TXMLDocument() {
  if (FArena->Shared()) {
    FRoot->Clear();
  } else {
    FRoot->FFirstChild = nullptr;
    FRoot->FChildCount = 0;
    FRoot->FAttributes.SetBlock(nullptr);
    FRoot->FText = nullptr;
    FRoot->FTextSize = 0;
  }
  FArena->SetDocument(nullptr);
  delete FRoot;
  FArena->Release();
}

void TXMLDocument::Clear() { FRoot->Clear(); }

// The root has been cleared: an arena that nothing else holds is empty already; one that is
// still held (by a detached subtree) is left to its holders.
void TXMLDocument::ResetArena() {
  if (!FArena->Shared()) return;
  TXMLArena* fresh = TXMLArena::Create(this);
  FArena->Release();
  FArena = fresh;
  FRoot->FArena = fresh;
}

AnsiString TXMLDocument::FileText(const AnsiString& fileName) {
  const bool styleSheet = UpperCase(ExtractFileExt(fileName)) == StyleSheetExtension;
  AnsiString text = GetXMLText(styleSheet);
  FSizeHint = text.size();
  return text;
}

}  // namespace arbel
