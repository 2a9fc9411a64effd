// The document: owns the root element and its arena, and makes the text of a file; the file
// itself is the file system's (file/FileSystem.h).
#include "xml/XMLDocument.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLArena.h"
#include "xml/XMLConsts.h"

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

void TXMLDocument::Clear() {
  FRoot->Clear();
  FFault.reset();
}

// The messages are the patterns of XMLConsts.h; those that name no markup take no argument.
AnsiString TXMLFault::Describe() const {
  using K = TXMLFaultKind;
  AnsiString what;
  switch (Kind) {
    case K::ElementNotClosed:
      what = Closer.empty() ? Format(SFaultElementNotClosed, {Subject, OpenedLine})
                            : Format(SFaultElementClosedBy, {Subject, OpenedLine, Closer});
      break;
    case K::StrayEndTag:
      what = Format(SFaultStrayEndTag, {Subject});
      break;
    case K::ContentAfterRoot:
      what = Format(SFaultContentAfterRoot, {Subject});
      break;
    case K::TextBeforeRoot:
      what = SFaultTextBeforeRoot;
      break;
    case K::StrayLessThan:
      what = SFaultStrayLessThan;
      break;
    case K::StrayAmpersand:
      what = SFaultStrayAmpersand;
      break;
    case K::BadReference:
      what = Format(SFaultBadReference, {Subject});
      break;
    case K::UnclosedComment:
      what = SFaultUnclosedComment;
      break;
    case K::UnclosedInstruction:
      what = SFaultUnclosedInstruction;
      break;
    case K::UnclosedCData:
      what = SFaultUnclosedCData;
      break;
    case K::UnclosedDoctype:
      what = SFaultUnclosedDoctype;
      break;
    case K::UnclosedTag:
      what = Format(SFaultUnclosedTag, {Subject});
      break;
    case K::BadAttribute:
      what = Format(SFaultBadAttribute, {Subject});
      break;
    case K::DuplicateAttribute:
      what = Format(SFaultDuplicateAttribute, {Subject});
      break;
    case K::BadEndTag:
      what = Format(SFaultBadEndTag, {Subject});
      break;
    case K::BadDeclaration:
      what = SFaultBadDeclaration;
      break;
    case K::MisplacedDeclaration:
      what = SFaultMisplacedDeclaration;
      break;
    case K::MisplacedDoctype:
      what = SFaultMisplacedDoctype;
      break;
    case K::BadDoctype:
      what = SFaultBadDoctype;
      break;
    case K::UnknownDeclaration:
      what = Format(SFaultUnknownDeclaration, {Subject});
      break;
    case K::BadComment:
      what = SFaultBadComment;
      break;
    case K::BadInstruction:
      what = Format(SFaultBadInstruction, {Subject});
      break;
    case K::ByteZero:
      what = SFaultByteZero;
      break;
    case K::CDataEndInText:
      what = SFaultCDataEndInText;
      break;
  }
  return Format(SFaultPlace, {Line, Column, what});
}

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
