// Watching the file (IArbelWatch): the descriptor, and the update that takes in the file's newer
// version with the storage's unsaved changes kept and tells what changed in the tree.
#include <optional>
#include <utility>

#include "ArbelImp/Merge.h"
#include "ArbelImp/Rebase.h"
#include "ArbelImp/XMLArbel.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "text/Unicode.h"
#include "xml/XMLConsts.h"

namespace arbel {

TWatchState& TXMLArbel::WatchState() {
  if (!FWatch) FWatch = std::make_unique<TWatchState>();
  return *FWatch;
}

std::int32_t TXMLArbel::GetWatchHandle() {
  if (FFileName.empty()) return -1;
  TWatchState& watch = WatchState();
  if (!watch.Descriptor) {
    watch.Descriptor = FFiles.Watch(FFileName, std::chrono::milliseconds(WatchPollIntervalMs));
  }
  return watch.Descriptor->Handle();
}

bool TXMLArbel::GetWatchPolling() {
  return FWatch && FWatch->Descriptor && FWatch->Descriptor->Polling();
}

// Everything that may fail comes before the storage changes: the reading, the merge into the
// document read, the comparison of the trees and the list of what changed.
std::int32_t TXMLArbel::Update() {
  if (FFileName.empty()) return 0;
  TWatchState& watch = WatchState();
  const bool folder =
      watch.Descriptor ? watch.Descriptor->Refresh() : FFiles.FolderOfFileExists(FFileName);
  if (!folder) throw EArbelvault(Format(messages::WatchFolderGone, {FFileName}));
  std::optional<TUpdate> update;
  if (!(FFiles.VersionOf(FFileName) == FFileVersion)) update = ReadUpdate();
  TKeyChanges found = watch.TakenIn;
  if (update) found.Combine(update->Found);
  TKeyChanges none;
  if (update) UseUpdate(std::move(*update));
  watch.TakenIn = std::move(none);
  watch.Found = std::move(found);
  return watch.Found.Count();
}

namespace {

// Whether a document is exactly the reading of the bytes it was read from, so that a later
// update may compare those with the file's next version: a settings document (not a new one),
// found to be XML, and not converted to UTF-8.
bool ReadAsTheyAre(const TXMLDocument& document, bool isNew, std::size_t bytes) {
  return !isNew && !document.Fault() && document.Arena().FileSize() == bytes;
}

std::string_view BufferOf(const TXMLDocument& document) {
  return {document.Arena().FileData(), document.Arena().FileSize()};
}

}  // namespace

// The file's content with this storage's changes applied, compared with the tree the storage
// holds: what differs is what the other writers changed. Without unsaved changes there is
// nothing to apply: the document is the file's as read, and the storage keeps the bytes read, so
// that the next update, while the tree is still that reading, compares only the keys around the
// bytes that differ from those.
TXMLArbel::TUpdate TXMLArbel::ReadUpdate() const {
  TUpdate update;
  const TChangeLog& changes = FCore.Changes();
  const bool logged = !changes.Changes().empty() || !changes.Deletions().empty();
  const TFileBytes* before = FCore.FileBytes();
  std::optional<TFileBytes::TChange> bytes;
  TBytesRead seeBytes;
  if (!logged) seeBytes = [&](std::string_view read) { bytes = TFileBytes::Compare(before, read); };
  update.Reading = ReadFile(nullptr, seeBytes);
  TXMLDocument& read = *update.Reading.Document;
  TXMLItem& theirs = *read.Root();
  const TXMLItem* current = FCore.CurrentKey();
  if (logged) update.Changes = MergeKeepingChanges(changes, theirs);
  if (bytes && !ReadAsTheyAre(read, update.Reading.New, bytes->Size)) bytes.reset();
  if (bytes && before) {
    const TReadingsAlike alike{BufferOf(*FCore.Document()), before->View(), BufferOf(read),
                               bytes->Prefix, bytes->Suffix};
    update.Found = DiffReadings(*FCore.Root(), theirs, alike);
  } else {
    update.Found = DiffTrees(*FCore.Root(), theirs);
  }
  update.Bytes = std::move(bytes);
  update.Current = FindKey(theirs, KeyPathOf(current));
  update.KeepCursor = update.Current && TKeyValue::Of(update.Current) == TKeyValue::Of(current);
  if (update.Reading.Document->StyleSheet.empty()) {
    update.Reading.Document->StyleSheet = FCore.Document()->StyleSheet;
  }
  return update;
}

// The storage stays modified, or not, as it was: its unsaved changes are still to be written.
// Its document is the file's now, not a new one, so that a file the others deleted is not
// written again unless this storage changes something.
void TXMLArbel::UseUpdate(TUpdate update) noexcept {
  FCore.UseUpdate(std::move(update.Reading.Document), update.Current, update.KeepCursor,
                  std::move(update.Changes), std::move(update.Bytes));
  FFileVersion = update.Reading.Version;
}

TKeyChanges TXMLArbel::ChangesTakenIn(const TXMLItem& merged) const {
  if (!FWatch) return {};
  TKeyChanges changes = FWatch->TakenIn;
  changes.Combine(DiffTrees(*FCore.Root(), merged));
  return changes;
}

void TXMLArbel::KeepTakenIn(TKeyChanges changes) noexcept {
  if (FWatch) FWatch->TakenIn = std::move(changes);
}

std::int32_t TXMLArbel::GetChangeCount() { return FWatch ? FWatch->Found.Count() : 0; }

std::int32_t TXMLArbel::FoundChange(std::int32_t index) const {
  if (index < 0 || index >= (FWatch ? FWatch->Found.Count() : 0)) {
    throw EListError(Format(SListIndexError, {index}));
  }
  return index;
}

// Names unescaped, as GetCurrentPath gives them.
WideString TXMLArbel::GetChangePath(std::int32_t Index) {
  const std::int32_t index = FoundChange(Index);
  const std::vector<std::string_view> names = FWatch->Found.Names(index);
  if (names.empty()) return WideString(PathDelimiter);
  UTF8String path;
  for (const std::string_view name : names) {
    path += '\\';
    path += UnescapeXML(name);
  }
  return UTF8ToWideString(path);
}

TArbelChange TXMLArbel::GetChangeKind(std::int32_t Index) {
  const std::int32_t index = FoundChange(Index);
  return FWatch->Found.Kind(index);
}

}  // namespace arbel
