// TXMLArbel: the storage object behind IArbel. Its core (StorageCore.h) holds the document, whose
// root element is the root key, the current key and the value cursor, and takes every change of
// the tree; its file system (file/FileSystem.h) does everything with the file.
//
// The methods are spread over src/ArbelImp/ by concern: Lifecycle (construction, Flush, Reload),
// Keys (navigation), Slots (value slots and the cursor), Scalars, Binary, Geometry (points,
// rectangles, forms), EnumsSets, StringLists and Objects; Changes records what the storage
// changed and Merge applies that to the file's newer content when a flush merges; Watch takes in
// other writers' changes for a host that watches the file. The order a flush writes the tree in
// belongs to the format's tree (xml/XMLSaveOrder.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "ArbelImp/Changes.h"
#include "ArbelImp/StorageCore.h"
#include "ArbelImp/Watch.h"
#include "arbel/Arbel.h"
#include "arbel/ArbelMerge.h"
#include "arbel/ArbelReading.h"
#include "arbel/ArbelWatch.h"
#include "file/FileSystem.h"
#include "xml/XMLDocument.h"

namespace arbel {

// The message texts of the storage's errors (Format patterns).
namespace messages {
inline constexpr const char* ReadFileError =
    "Occur an error while read xml file:\"%s\",\r\n Error details:\"%s\"";
inline constexpr const char* FlushError =
    "Occur an error while flush storage.\r\nError details:\"%s\"";
inline constexpr const char* FormStateError =
    "Unable to set form(\"%s\") state.\r\nErrDesc:\"%s\".";
inline constexpr const char* InvalidType = "Invalid type.";
inline constexpr const char* InvalidEnumElement = "invalid enum element.";
// WriteStream of a stream whose size does not fit a 32-bit count (EArbelvault).
inline constexpr const char* StreamTooLarge = "Stream too large: %d bytes";
// A binary value whose hexadecimal text would not fit a 32-bit length (EIntOverflow).
inline constexpr const char* BinaryTooLarge = "Binary value too large for its text: %d bytes";
// No memory for a binary value or its text (EOutOfMemory).
inline constexpr const char* BinaryOutOfMemory = "Out of memory for a binary value of %d bytes";
// The details of the read-file error for a file name that holds a zero byte (its offset).
inline constexpr const char* ZeroByteInFileName =
    "The file name holds a zero byte (at byte %d), where the system would end it";
// A merge whose reading of the locked file met another version than the one locked (the file's
// name): a program that does not take the lock wrote it in place meanwhile.
inline constexpr const char* ChangedWhileRead =
    "The file \"%s\" was changed in place while it was read for the merge";
// Update of a watched storage whose file's folder is gone (the file's name).
inline constexpr const char* WatchFolderGone = "The folder of the settings file \"%s\" is gone";
// A flush that refuses to write over a file that is not XML: the fault, and the keys it placed.
inline constexpr const char* BrokenFileRefused =
    "The file is not XML, and a write would replace it with what a lenient reading made of it "
    "(%s%s). Repair the file, or write it with the refusal off.";
inline constexpr const char* BrokenFileKeys = "; that reading placed the keys %s";
inline constexpr const char* MoreKeys = " and %d more";
}  // namespace messages

// The storage implements IArbel and, for hosts that ask for them, IArbelMerge, IArbelWatch and
// IArbelReading.
class TXMLArbel final : public TInterfacedObject,
                        public IArbel,
                        public IArbelMerge,
                        public IArbelWatch,
                        public IArbelReading {
 public:
  // Opens the file, or makes a new document when it does not exist (or the name is empty).
  // EArbelvault with the read-file message when an existing file cannot be read. Every file
  // operation goes through files, which must outlive the storage.
  explicit TXMLArbel(const AnsiString& fileName, TFileSystem& files = TFileSystem::Default());
  TXMLArbel(const TXMLArbel&) = delete;
  TXMLArbel& operator=(const TXMLArbel&) = delete;

  // IInterface
  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  std::int32_t AddRef() override;
  std::int32_t Release() override;

  // IArbel, in the interface's order.
  bool CreateKey(const WideString& Path) override;
  void DeleteKey(const WideString& Path, bool DeleteSelf) override;
  bool KeyExists(const WideString& Path) override;
  bool OpenKey(const WideString& Path, bool CanCreate) override;
  WideString GetCurrentPath() override;
  bool HasSubKeys(const WideString& Path) override;
  void GetKeyNames(TStrings* Strings, const WideString& Path) override;
  std::int32_t GetSubKeyCount(const WideString& Path) override;
  bool OpenParentKey() override;
  bool OpenPrevSiblingKey() override;
  bool OpenNextSiblingKey() override;
  bool OpenLastChildKey() override;
  bool OpenFirstChildKey() override;
  bool ValueExists(const WideString& Path) override;
  bool NextValue() override;
  void FirstValue() override;
  void DeleteValue(const WideString& Path, bool All) override;
  TArbelvaultDataType GetValueType(const WideString& Path) override;
  Variant ReadValue(const WideString& Path) override;
  void Flush() override;
  void Reload() override;
  bool ReadBool(const WideString& Path, bool Default) override;
  void WriteBool(const WideString& Path, bool Value, bool Append) override;
  TDateTime ReadDateTime(const WideString& Path, TDateTime Default) override;
  void WriteDateTime(const WideString& Path, TDateTime Value, bool Append) override;
  double ReadFloat(const WideString& Path, double Default) override;
  void WriteFloat(const WideString& Path, double Value, bool Append) override;
  std::int32_t ReadInteger(const WideString& Path, std::int32_t Default) override;
  void WriteInteger(const WideString& Path, std::int32_t Value, bool Append) override;
  std::int64_t ReadInt64(const WideString& Path, std::int64_t Default) override;
  void WriteInt64(const WideString& Path, std::int64_t Value, bool Append) override;
  AnsiString ReadString(const WideString& Path, const AnsiString& Default) override;
  void WriteString(const WideString& Path, const AnsiString& Value, bool Append) override;
  WideString ReadWideString(const WideString& Path, const WideString& Default) override;
  void WriteWideString(const WideString& Path, const WideString& Value, bool Append) override;
  Currency ReadCurrency(const WideString& Path, Currency Default) override;
  void WriteCurrency(const AnsiString& Path, Currency Value, bool Append) override;
  std::int32_t ReadBuffer(const WideString& Path, void* Buffer, std::int32_t Size) override;
  void WriteBuffer(const WideString& Path, const void* Buffer, std::int32_t Size,
                   bool Append) override;
  std::int32_t ReadStream(const WideString& Path, TStream* Stream) override;
  void WriteStream(const WideString& Path, TStream* Stream, bool Append) override;
  TPoint ReadPoint(const WideString& Path) override;
  void WritePoint(const WideString& Path, const TPoint& Value, bool Append) override;
  TRect ReadRect(const WideString& Path) override;
  void WriteRect(const WideString& Path, const TRect& Value, bool Append) override;
  bool ReadFormState(const WideString& Path, TCustomForm* Form, bool ApplySize) override;
  void WriteFormState(const WideString& Path, TCustomForm* Form, bool Append) override;
  bool ReadPersistent(const WideString& Path, TPersistent* Obj) override;
  void WritePersistent(const WideString& Path, TPersistent* Obj, bool Append) override;
  void ReadEnum(const WideString& Path, const TTypeInfo* TypeInfo, void* Value) override;
  void WriteEnum(const WideString& Path, const TTypeInfo* TypeInfo, const void* Value,
                 bool Append) override;
  void ReadSet(const WideString& Path, const TTypeInfo* TypeInfo, void* Value) override;
  void WriteSet(const WideString& Path, const TTypeInfo* TypeInfo, const void* Value,
                bool Append) override;
  std::int32_t ReadStrings(const WideString& Path, TStrings* Strings, bool ClearFirst) override;
  void WriteStrings(const WideString& Path, TStrings* Strings, bool Append) override;
  TColor ReadColor(const WideString& Path, TColor Default) override;
  void WriteColor(const WideString& Path, TColor Value, bool Append) override;

  // IArbelMerge
  void SetMerging(bool Merge) override { FMerging = Merge; }
  bool GetMerging() override { return FMerging; }
  bool FileChanged() override;
  std::int32_t GetConflictCount() override { return FConflicts; }
  void DiscardChanges() override { FCore.Saved(); }

  // IArbelWatch (Watch.cpp)
  std::int32_t GetWatchHandle() override;
  std::int32_t Update() override;
  std::int32_t GetChangeCount() override;
  WideString GetChangePath(std::int32_t Index) override;
  TArbelChange GetChangeKind(std::int32_t Index) override;
  bool GetWatchPolling() override;

  // IArbelReading (Lifecycle.cpp)
  bool HasFault() override { return FCore.Document()->Fault() != nullptr; }
  std::int32_t GetFaultLine() override;
  std::int32_t GetFaultColumn() override;
  WideString GetFaultText() override;
  std::int32_t GetFaultKeys(TStrings* Paths) override;
  void SetRefuseBroken(bool Refuse) override { FRefuseBroken = Refuse; }
  bool GetRefuseBroken() override { return FRefuseBroken; }

  // The core of the storage (the tree, the current key and cursor, paths, slots and the
  // bookkeeping of changes), for the tests and benchmarks that look inside.
  TStorageCore& Core() { return FCore; }

 protected:
  // Flushes before the last reference's release deletes the object; an error reaches the
  // releasing code and the object is freed all the same.
  void BeforeDestruction() override;

 private:
  ~TXMLArbel() override;
  // What reading the file gives: the document, the version of the file read, and whether the
  // document is new (there was no file, or one without any element).
  struct TReading {
    std::unique_ptr<TXMLDocument> Document;
    TFileVersion Version;
    bool New = false;
  };
  // Reads the storage's file, or the locked file when a lock is given; EArbelvault with the
  // read-file message, naming the storage's file, when it cannot be read. Bytes, when given, is
  // shown the bytes read before the reading changes them.
  using TBytesRead = std::function<void(std::string_view bytes)>;
  TReading ReadFile(const TFileLock* lock = nullptr, const TBytesRead& bytes = {}) const;
  // Makes what was read the storage's tree (TStorageCore::UseReading), and its version the file's.
  void UseReading(TReading reading) noexcept;
  // The write of a flush to the file, under its lock; merges when merging is on and the file
  // changed.
  void SaveUnderLock();
  // What a merge makes: the locked file's tree with this storage's changes applied, the number
  // of conflicts, the current key in that tree (none when it is not there), and what the tree
  // takes in from the file for a watching host.
  struct TMerged {
    std::unique_ptr<TXMLDocument> Document;
    std::int32_t Conflicts = 0;
    TXMLItem* Current = nullptr;
    TKeyChanges TakenIn;
  };
  // Reads the locked file as opening reads a file and applies this storage's changes to it, the
  // tree in its save-time order; the storage is left as it was. EArbelvault with the read-file
  // message when the file is no settings document.
  TMerged MergeWithFile(const TFileLock& lock) const;
  // Makes the merged tree, once written, the storage's.
  void UseMerged(TMerged merged) noexcept;
  // EArbelvault when the refusal is on and the document was read from a file with a fault.
  void RefuseBroken(const TXMLDocument& document) const;

  // Watching (Watch.cpp). What an Update takes in: the file read with this storage's changes
  // applied, those changes relative to it, what differs from the storage's tree, and where the
  // current key is in it.
  struct TUpdate {
    TReading Reading;
    TChangeLog Changes{true};
    TKeyChanges Found;
    TXMLItem* Current = nullptr;
    bool KeepCursor = false;
    // When the document is exactly the reading of the file's bytes: the change of the bytes
    // the storage keeps to those.
    std::optional<TFileBytes::TChange> Bytes;
  };
  TWatchState& WatchState();
  TUpdate ReadUpdate() const;
  void UseUpdate(TUpdate update) noexcept;
  // The index of a change found; EListError outside the list.
  std::int32_t FoundChange(std::int32_t index) const;
  // For a merging flush while the storage is watched: what the merged tree holds that the
  // storage's does not, added to what earlier merges took in (none while not watched); kept
  // once the merged tree is written.
  TKeyChanges ChangesTakenIn(const TXMLItem& merged) const;
  void KeepTakenIn(TKeyChanges changes) noexcept;

  TFileSystem& FFiles;
  AnsiString FFileName;
  TStorageCore FCore;
  TFileVersion FFileVersion;  // of the file as last read or written
  bool FMerging = false;
  std::int32_t FConflicts = 0;  // of the last flush
  bool FRefuseBroken = false;
  std::unique_ptr<TWatchState> FWatch;  // from the first GetWatchHandle or Update
};

}  // namespace arbel
