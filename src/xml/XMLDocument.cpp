// The document: owns the root element and writes it to a file without ever destroying the old
// file. The replacement itself (the lock, the links, the temporary, the rename) is FileReplace's;
// the document hands it the text.
#include "xml/XMLDocument.h"
#include "arbel/rtl/Strings.h"
#include "xml/FileReplace.h"

namespace arbel {

namespace {

constexpr std::string_view StyleSheetExtension = ".XSL";

}  // namespace

TXMLDocument::TXMLDocument() : FRoot(std::make_unique<TXMLItem>()) { FRoot->SetDocument(this); }

TXMLDocument::~TXMLDocument() = default;

void TXMLDocument::Clear() { FRoot->Clear(); }

void TXMLDocument::SaveToFile(const AnsiString& fileName) {
  TFileLock lock(fileName, DefaultLockWait);
  SaveToFile(lock);
}

TFileVersion TXMLDocument::SaveToFile(TFileLock& lock) {
  const bool styleSheet = UpperCase(ExtractFileExt(lock.FileName())) == StyleSheetExtension;
  lock.RemoveStaleTemporaries();
  const AnsiString text = GetXMLText(styleSheet);
  FSizeHint = text.size();
  return lock.Replace(text);
}

}  // namespace arbel
