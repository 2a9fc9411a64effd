// The life cycle of a storage: construction (a new document or the file read), reference
// counting, Flush with the save-time reordering of the tree (and, when merging is on, the merge
// with a file that changed meanwhile), Reload, and the flush when the last reference is released.
#include <exception>
#include <optional>

#include "ArbelImp/Merge.h"
#include "ArbelImp/XMLArbel.h"
#include "arbel/rtl/Strings.h"
#include "text/Unicode.h"
#include "xml/XMLSaveOrder.h"
#include "xml/XMLVocabulary.h"

namespace arbel {

namespace {

using vocabulary::RootTag;

// The message of any error, for the storage's wrapping messages.
AnsiString MessageOf(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message;
  return error.what();
}

// The file name as a message shows it: a zero byte as "\\0".
AnsiString PrintableName(const AnsiString& fileName) {
  AnsiString shown;
  for (const char c : fileName) c == '\0' ? shown.append("\\0") : shown.append(1, c);
  return shown;
}

// The system takes a name to end at its first zero byte: a name that holds one would open and
// write another file than the one named.
void CheckFileName(const AnsiString& fileName) {
  const std::size_t zero = fileName.find('\0');
  if (zero == AnsiString::npos) return;
  throw EArbelvault(Format(messages::ReadFileError,
                           {PrintableName(fileName), Format(messages::ZeroByteInFileName,
                                                            {static_cast<std::int64_t>(zero)})}));
}

}  // namespace

TXMLArbel::TXMLArbel(const AnsiString& fileName, TFileSystem& files)
    : FFiles(files), FFileName(fileName), FCore(!fileName.empty()) {
  CheckFileName(fileName);
  UseReading(ReadFile());
}

TXMLArbel::~TXMLArbel() = default;

void TXMLArbel::BeforeDestruction() { Flush(); }

HRESULT TXMLArbel::QueryInterface(const TGUID& iid, void** obj) {
  if (!obj) return E_NOINTERFACE;
  if (iid == IID_IArbel || iid == IID_IInterface) {
    *obj = static_cast<IArbel*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_IArbelMerge) {
    *obj = static_cast<IArbelMerge*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_IArbelWatch) {
    *obj = static_cast<IArbelWatch*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_IArbelReading) {
    *obj = static_cast<IArbelReading*>(this);
    AddRef();
    return S_OK;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

std::int32_t TXMLArbel::AddRef() { return TInterfacedObject::AddRef(); }

std::int32_t TXMLArbel::Release() { return TInterfacedObject::Release(); }

namespace {

// A reading's buffer, and where its bytes are.
class TSeenBuffer final : public TReadBuffer {
 public:
  explicit TSeenBuffer(TReadBuffer& buffer) : FBuffer(buffer) {}
  char* Grow(std::size_t capacity, std::size_t kept) override {
    FData = FBuffer.Grow(capacity, kept);
    return FData;
  }
  const char* Data() const { return FData; }

 private:
  TReadBuffer& FBuffer;
  char* FData = nullptr;
};

}  // namespace

// Reads the file, when there is one, into a document of its own; opening, Reload, an update and
// the merge all read through here, so a file is read with the same checks whoever reads it. A file
// that holds only blanks, comments and declarations has a nameless root, which would be written
// back as a nameless tag that no reader takes for the root: it gives a new document. A file that
// is no settings document (UTF-16, or bytes but no element) fails to load, so that no storage is
// made on it, and no flush writes over it. The version read is the one of the file read, taken
// from the descriptor it was read through before the reading, with no look at the path before
// or after: a writer that replaces the file meanwhile leaves the version read as it was.
TXMLArbel::TReading TXMLArbel::ReadFile(const TFileLock* lock, const TBytesRead& bytes) const {
  const auto read = [&](TReadBuffer& buffer) {
    TSeenBuffer seen(buffer);
    const TFileRead file = lock ? lock->Read(seen) : FFiles.ReadWhole(FFileName, seen);
    if (bytes && file.Exists) bytes(std::string_view(seen.Data(), file.Size));
    return file;
  };
  TReading reading{std::make_unique<TXMLDocument>(), {}, false};
  TXMLDocument& document = *reading.Document;
  try {
    reading.Version = document.LoadFromFile(read).Version;
    if (document.Root()->TagName().empty()) {
      document.Clear();
      document.Root()->SetTagName(RootTag);
      reading.New = true;
    }
  } catch (const std::exception& error) {
    throw EArbelvault(Format(messages::ReadFileError, {FFileName, MessageOf(error)}));
  }
  return reading;
}

// The document is new when there was no file or one without any element: it is then only marked
// new, not changed, so that a release that changed nothing writes it only over a file that is
// still missing or empty.
void TXMLArbel::UseReading(TReading reading) noexcept {
  FCore.UseReading(std::move(reading.Document), reading.New);
  FFileVersion = reading.Version;
}

// A merge that finds a file it cannot read fails with the read-file message as it stands: the
// file is no settings document, and the flush wrote nothing.
void TXMLArbel::Flush() {
  if (!FCore.Modified()) return;
  try {
    if (FFileName.empty()) {
      PrepareForSave(FCore.Root());
    } else {
      SaveUnderLock();
    }
  } catch (const EArbelvault&) {
    throw;
  } catch (const std::exception& error) {
    throw EArbelvault(Format(messages::FlushError, {MessageOf(error)}));
  }
  FCore.Saved();
}

// A flush under the file's lock, in this order: the lock, taken before anything is decided, so
// that the version compared is the one the write replaces; the merge with the file's newer
// content, when merging is on and another writer changed the file; the text of the tree in its
// save-time order; the replacement of the file by that text. Everything that may fail comes
// before the replacement, so that a flush that replaced the file never reports a failure, and a
// merged tree becomes the storage's only once it is written. A storage that changed nothing
// writes its new document only where the file is still missing or empty: another writer's first
// flush may have filled it since this storage read it.
void TXMLArbel::SaveUnderLock() {
  const std::unique_ptr<TFileLock> lock = FFiles.Lock(FFileName, DefaultLockWait);
  FConflicts = 0;
  const TFileVersion found = lock->Version();
  const bool changed = FCore.TreeChanged();
  if (!changed && found.Exists && found.Size > 0) return;
  std::optional<TMerged> merged;
  if (changed && FMerging && !(found == FFileVersion)) {
    merged = MergeWithFile(*lock);
  } else {
    RefuseBroken(*FCore.Document());
    PrepareForSave(FCore.Root());
  }
  TXMLDocument& document = merged ? *merged->Document : *FCore.Document();
  lock->RemoveStaleTemporaries();
  const AnsiString text = document.FileText(FFileName);
  const TFileVersion written = lock->Replace(text);
  if (merged) UseMerged(std::move(*merged));
  FCore.Document()->ForgetFault();
  FFileVersion = written;
}

// The merge reads the locked file, through its descriptor, as opening reads a file, into a
// document of its own, applies this storage's changes and puts the tree into the save-time order
// the flush writes; finding the current key in it and what it takes in come before the write.
TXMLArbel::TMerged TXMLArbel::MergeWithFile(const TFileLock& lock) const {
  TMerged merged;
  if (lock.Version().Exists) {
    TReading reading = ReadFile(&lock);
    if (!(reading.Version == lock.Version())) {
      throw EReadError(Format(messages::ChangedWhileRead, {FFileName}));
    }
    merged.Document = std::move(reading.Document);
  } else {
    merged.Document = std::make_unique<TXMLDocument>();
    merged.Document->Root()->SetTagName(RootTag);
  }
  TXMLDocument& document = *merged.Document;
  RefuseBroken(document);
  if (document.StyleSheet.empty()) document.StyleSheet = FCore.Document()->StyleSheet;
  merged.Conflicts = MergeChanges(FCore.Changes(), *document.Root());
  PrepareForSave(document.Root());
  merged.Current = FindKey(*document.Root(), KeyPathOf(FCore.CurrentKey()));
  merged.TakenIn = ChangesTakenIn(*document.Root());
  return merged;
}

void TXMLArbel::UseMerged(TMerged merged) noexcept {
  KeepTakenIn(std::move(merged.TakenIn));
  FCore.UseMerged(std::move(merged.Document), merged.Current);
  FConflicts = merged.Conflicts;
}

namespace {

// The held paths of the keys become paths as GetCurrentPath gives them: held names are escaped
// once, and a "\" is never escaped, so the whole path unescapes name by name.
AnsiString FaultKeysText(const TXMLFault& fault) {
  if (fault.Keys.empty()) return {};
  AnsiString keys;
  for (const AnsiString& key : fault.Keys) {
    if (!keys.empty()) keys += ", ";
    keys += UnescapeXML(key);
  }
  if (fault.KeyCount > fault.Keys.size()) {
    keys +=
        Format(messages::MoreKeys, {static_cast<std::int64_t>(fault.KeyCount - fault.Keys.size())});
  }
  return Format(messages::BrokenFileKeys, {keys});
}

}  // namespace

void TXMLArbel::RefuseBroken(const TXMLDocument& document) const {
  const TXMLFault* fault = document.Fault();
  if (!FRefuseBroken || !fault) return;
  throw EArbelvault(
      Format(messages::BrokenFileRefused, {fault->Describe(), FaultKeysText(*fault)}));
}

std::int32_t TXMLArbel::GetFaultLine() {
  const TXMLFault* fault = FCore.Document()->Fault();
  return fault ? fault->Line : 0;
}

std::int32_t TXMLArbel::GetFaultColumn() {
  const TXMLFault* fault = FCore.Document()->Fault();
  return fault ? fault->Column : 0;
}

WideString TXMLArbel::GetFaultText() {
  const TXMLFault* fault = FCore.Document()->Fault();
  return fault ? UTF8ToWideString(fault->Describe()) : WideString();
}

std::int32_t TXMLArbel::GetFaultKeys(TStrings* Paths) {
  ARBEL_ASSERT(Paths, ArbelImpUnit);
  Paths->Clear();
  const TXMLFault* fault = FCore.Document()->Fault();
  if (!fault) return 0;
  for (const AnsiString& key : fault->Keys) Paths->Add(Utf8ToAnsi(UnescapeXML(key)));
  return static_cast<std::int32_t>(fault->KeyCount);
}

bool TXMLArbel::FileChanged() {
  return !FFileName.empty() && !(FFiles.VersionOf(FFileName) == FFileVersion);
}

// The file is read into a new document, which replaces the storage's only once it has been read
// whole: a reading that fails (the file became a folder or no settings document, memory ran out)
// leaves the tree, its unsaved changes and the modified state as they were, so that no later
// flush can write a partly read tree over the file. The root is the current key either way, as
// after every Reload. A style sheet that the file no longer names stays, as a merge keeps it.
void TXMLArbel::Reload() {
  if (FFileName.empty()) {
    FCore.Saved();
    return;
  }
  FCore.SetCurrentKey(FCore.Root());
  TReading reading = ReadFile();
  TXMLDocument& read = *reading.Document;
  if (read.StyleSheet.empty()) read.StyleSheet = FCore.Document()->StyleSheet;
  UseReading(std::move(reading));
}

}  // namespace arbel
