// The life cycle of a storage: construction (a new document or the file read), reference
// counting, Flush with the save-time reordering of the tree (and, when merging is on, the merge
// with a file that changed meanwhile), Reload, and the flush when the last reference is released.
#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "ArbelImp.h"
#include "ArbelImp/Merge.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLArena.h"

namespace arbel {

namespace {

constexpr std::string_view KeyTag = "k";
constexpr std::string_view SlotTag = "v";
constexpr const char* RootTag = "ArbelDoc";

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
    : FFiles(files), FFileName(fileName), FChanges(!fileName.empty()) {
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
  *obj = nullptr;
  return E_NOINTERFACE;
}

std::int32_t TXMLArbel::AddRef() { return TInterfacedObject::AddRef(); }

std::int32_t TXMLArbel::Release() { return TInterfacedObject::Release(); }

// Reads the file, when there is one, into a document of its own; opening, Reload, an update and
// the merge all read through here, so a file is read with the same checks whoever reads it. A file
// that holds only blanks, comments and declarations has a nameless root, which would be written
// back as a nameless tag that no reader takes for the root: it gives a new document. A file that
// is no settings document (UTF-16, or bytes but no element) fails to load, so that no storage is
// made on it, and no flush writes over it. The version read is the one of the file read, taken
// from the descriptor it was read through before the reading, with no look at the path before
// or after: a writer that replaces the file meanwhile leaves the version read as it was.
TXMLArbel::TReading TXMLArbel::ReadFile(const TFileLock* lock) const {
  const auto read = [&](TReadBuffer& buffer) {
    return lock ? lock->Read(buffer) : FFiles.ReadWhole(FFileName, buffer);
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
  FDocument = std::move(reading.Document);
  SetCurrentKey(FDocument->Root());
  FChanges.Clear();
  FFileVersion = reading.Version;
  FModified = false;
  FNew = reading.New;
}

// A merge that finds a file it cannot read fails with the read-file message as it stands: the
// file is no settings document, and the flush wrote nothing.
void TXMLArbel::Flush() {
  if (!Modified()) return;
  try {
    if (FFileName.empty()) {
      PrepareForSave(FDocument->Root());
    } else {
      SaveUnderLock();
    }
  } catch (const EArbelvault&) {
    throw;
  } catch (const std::exception& error) {
    throw EArbelvault(Format(messages::FlushError, {MessageOf(error)}));
  }
  FModified = false;
  FNew = false;
  FChanges.Clear();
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
  const std::unique_ptr<TFileLock> lock = FFiles.Lock(FFileName, FLockWait);
  FConflicts = 0;
  const TFileVersion found = lock->Version();
  if (!FModified && found.Exists && found.Size > 0) return;
  std::optional<TMerged> merged;
  if (FModified && FMerging && !(found == FFileVersion)) {
    merged = MergeWithFile(*lock);
  } else {
    PrepareForSave(FDocument->Root());
  }
  TXMLDocument& document = merged ? *merged->Document : *FDocument;
  lock->RemoveStaleTemporaries();
  const AnsiString text = document.FileText(FFileName);
  const TFileVersion written = lock->Replace(text);
  if (merged) UseMerged(std::move(*merged));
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
  if (document.StyleSheet.empty()) document.StyleSheet = FDocument->StyleSheet;
  merged.Conflicts = MergeChanges(FChanges, *document.Root());
  PrepareForSave(document.Root());
  merged.Current = FindKey(*document.Root(), KeyPathOf(FCurrentKey));
  merged.TakenIn = ChangesTakenIn(*document.Root());
  return merged;
}

void TXMLArbel::UseMerged(TMerged merged) noexcept {
  KeepTakenIn(std::move(merged.TakenIn));
  FDocument = std::move(merged.Document);
  SetCurrentKey(merged.Current ? merged.Current : FDocument->Root());
  FConflicts = merged.Conflicts;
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
    FModified = false;
    FNew = false;
    FChanges.Clear();
    return;
  }
  SetCurrentKey(FDocument->Root());
  TReading reading = ReadFile();
  if (reading.Document->StyleSheet.empty()) reading.Document->StyleSheet = FDocument->StyleSheet;
  UseReading(std::move(reading));
}

int TXMLArbel::CompareKeys(const TXMLItem& x, const TXMLItem& y) {
  if (x.TagName() != KeyTag || y.TagName() != KeyTag) return 0;
  return AnsiCompareStr(x.Attributes().Value("n"), y.Attributes().Value("n"));
}

namespace {

// A key child of an element being sorted, with what the comparison needs taken once.
struct TSortKey {
  std::string_view Name;
  std::int32_t Index;
};

// CompareKeys of two key children.
bool KeyBefore(const TSortKey& a, const TSortKey& b) { return CompareKeyNames(a.Name, b.Name) < 0; }

// The new order of one element's children: its value slots first, in their order; then the other
// children, with the keys among them sorted by name into the places that keys held, so that
// children that are neither keys nor slots keep their places. False when the order is the
// present one. The lists are the caller's, reused from one element to the next.
bool SaveOrder(const TXMLItem& element, std::vector<TXMLItem*>& children,
               std::vector<TXMLItem*>& order, std::vector<TSortKey>& keys) {
  if (element.ChildCount() < 2) return false;
  children.clear();
  order.clear();
  keys.clear();
  std::int32_t i = 0;
  for (TXMLItem* child = element.FirstChild(); child; child = child->NextSibling(), ++i) {
    children.push_back(child);
    const std::string_view tag = child->TagName();
    if (tag == SlotTag) order.push_back(child);
    if (tag == KeyTag) {
      const std::string_view name = child->Attributes().Value("n");
      keys.push_back({name, i});
    }
  }
  if (!std::is_sorted(keys.begin(), keys.end(), KeyBefore)) {
    std::stable_sort(keys.begin(), keys.end(), KeyBefore);
  }
  auto nextKey = keys.begin();
  for (TXMLItem* child : children) {
    const std::string_view tag = child->TagName();
    if (tag == KeyTag) {
      order.push_back(children[static_cast<std::size_t>((nextKey++)->Index)]);
    } else if (tag != SlotTag) {
      order.push_back(child);
    }
  }
  return order != children;
}

}  // namespace

// Reorders the element and every key below it, walking the keys with an explicit stack. Only the
// elements marked since the last ordering are looked at (all of them when the code page, by which
// names compare, has changed): an unchanged subtree is passed over whole. Elements are moved,
// never copied, so CurrentKey and slot numbers keep their meaning.
std::size_t TXMLArbel::PrepareForSave(TXMLItem* element) {
  TXMLArena& arena = element->Arena();
  const int codePage = GetAnsiCodePage();
  const bool all = arena.OrderCodePage != codePage;
  arena.OrderCodePage = codePage;
  std::vector<TXMLItem*> pending{element};
  std::vector<TXMLItem*> visited;
  std::vector<TXMLItem*> children;
  std::vector<TXMLItem*> order;
  std::vector<TSortKey> keys;
  while (!pending.empty()) {
    TXMLItem* item = pending.back();
    pending.pop_back();
    visited.push_back(item);
    if ((all || item->OrderMarked()) && SaveOrder(*item, children, order, keys)) {
      item->ReorderChildren(order);
    }
    for (TXMLItem* child = item->FirstChild(); child; child = child->NextSibling()) {
      if (child->TagName() == KeyTag && (all || child->SubtreeMarked())) pending.push_back(child);
    }
  }
  // Reordering marks what it reorders; the order is now the save-time order everywhere.
  for (TXMLItem* item : visited) item->ClearOrderMarks();
  return visited.size();
}

}  // namespace arbel
