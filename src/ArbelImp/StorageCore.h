// The core of a storage: its document, the current key and the value cursor, the resolution of
// a path to its key, the slot that a read or a write of a key addresses, and the changes of the
// tree. Every change goes through the core, which tells the change log what it is about to change
// and marks the storage modified in one place (Changing), so that no way of writing can forget
// either. The units of TXMLArbel (the keys, the slots, the typed values) read and write through
// it; the life cycle, merging and watching hand it the documents they read.
//
// A key is an element "k" whose attribute "n" holds its name in held form (UTF-8, escaped once
// with EscapeXML); its value slots are its elements "v", whose texts hold one value each.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ArbelImp/Changes.h"
#include "ArbelImp/FileBytes.h"
#include "arbel/rtl/Types.h"
#include "xml/XMLArena.h"
#include "xml/XMLDocument.h"

namespace arbel {

// The unit name that the storage's consistency checks report.
inline constexpr const char* ArbelImpUnit = "ArbelImp";

// The neighbours of a key among the keys of the tree: its first and last sub-key, its previous
// and next sibling key; none when there is no such key.
TXMLItem* FirstChildKey(const TXMLItem* key);
TXMLItem* LastChildKey(const TXMLItem* key);
TXMLItem* PrevSiblingKey(const TXMLItem* key);
TXMLItem* NextSiblingKey(const TXMLItem* key);

class TStorageCore {
 public:
  // An empty core; keepChanges: whether the change log is kept (only a storage with a file
  // merges). UseReading gives it its first document.
  explicit TStorageCore(bool keepChanges) : FChanges(keepChanges) {}
  TStorageCore(const TStorageCore&) = delete;
  TStorageCore& operator=(const TStorageCore&) = delete;

  TXMLDocument* Document() const { return FDocument.get(); }
  TXMLItem* Root() const { return FDocument->Root(); }
  TXMLItem* CurrentKey() const { return FCurrentKey; }
  std::int32_t ValueIndex() const { return FValueIndex; }
  // Makes the key (of this tree) current, with the cursor on its first slot.
  void SetCurrentKey(TXMLItem* key) noexcept {
    FCurrentKey = key;
    FValueIndex = 0;
  }
  // Moves the cursor to the current key's next slot; false, the cursor unmoved, when it has none.
  bool NextValue();
  void FirstValue() noexcept { FValueIndex = 0; }

  // The key the path leads to from the current key (from the root when it begins with "\"),
  // making the keys it names that do not exist when CanCreate is set; none when it leads
  // nowhere. Special segments: "." the key itself, ".." its parent, "&=>" and "&<=" its first and
  // last sub-key, "&<<" and "&>>" its previous and next sibling key.
  TXMLItem* ResolvePath(const WideString& Path, bool CanCreate);
  // The same without creating anything, and the text of the key's first slot when the
  // document's index found the last step (the index holds it, so it is read without a look at
  // the key's element); firstSlot stays empty otherwise.
  TXMLItem* ResolvePath(const WideString& Path, std::optional<std::string_view>& firstSlot);
  // The sub-key of that held name (names compare as paths find them), or none.
  TXMLItem* FindChildKey(const TXMLItem* key, std::string_view heldName) const;

  // The number of the key's slots, and the text of one of them (empty when it has no such slot).
  static std::int32_t ValueCount(const TXMLItem* key);
  static AnsiString GetValueText(const TXMLItem* key, std::int32_t index);
  // The slot number that reads and non-appending writes use on the key: the cursor's on the
  // current key, 0 on every other.
  std::int32_t AddressedSlot(const TXMLItem* key) const;
  // The text of the slot a read of the path addresses; false when the key does not exist. A key
  // without that slot gives the empty text.
  bool ReadSlotText(const WideString& Path, AnsiString& text);
  AnsiString ReadRawValue(const WideString& Path);
  // Writes the text into the addressed slot of the key at the path, or into a new last slot when
  // Append is set, making the key when it does not exist; a path that leads nowhere writes
  // nothing.
  void WriteRawValue(const WideString& Path, std::string_view text, bool Append);

  // The changes, each through Changing. A slot number beyond the last adds exactly one slot at
  // the end; the largest number always does, without counting the slots already there.
  void SetSlot(TXMLItem* key, std::int32_t index, std::string_view text);
  // Adds the texts as new last slots of the key, or makes them its slots: the slots it has take
  // the first texts in order, slots beyond the texts go, and the rest of the texts are added
  // after its last child; its type goes, and the cursor to the first slot when it is the current
  // key.
  void AppendSlots(TXMLItem* key, const std::vector<AnsiString>& texts);
  void SetSlots(TXMLItem* key, const std::vector<AnsiString>& texts);
  // Deletes the addressed slot of the key, or all its slots when all is set; a key left without
  // slots loses its type. The cursor goes to the first slot when it is the current key.
  void DeleteValue(TXMLItem* key, bool all);
  // Deletes the key with its subtree, or only its sub-keys; the caller moves the current key off
  // what goes.
  void DeleteKey(TXMLItem* key);
  void DeleteSubKeys(TXMLItem* key);

  // Whether a flush writes: the tree changed since it was read or written, or it is a new
  // document that no flush has written yet.
  bool Modified() const { return FModified || FNew; }
  bool TreeChanged() const { return FModified; }
  // What the tree changed since the file was last read or written, for a flush that merges.
  const TChangeLog& Changes() const { return FChanges; }
  // The bytes of the file the tree was read from, as the file held them, while the tree is
  // exactly what that reading made of them: no change since, as every change goes through the
  // core. Only an update keeps them (UseUpdate); none otherwise.
  const TFileBytes* FileBytes() const { return FAsRead ? &FFileBytes : nullptr; }

  // Takes a document read from the file: the root current, no changes recorded, unchanged, new
  // as given (there was no file, or one without any element).
  void UseReading(std::unique_ptr<TXMLDocument> document, bool isNew) noexcept;
  // The tree is what the file holds now: no changes recorded, unchanged, not new.
  void Saved() noexcept;
  // Takes a merged document, once written, with the key that is current in it.
  void UseMerged(std::unique_ptr<TXMLDocument> document, TXMLItem* current) noexcept;
  // Takes the file's newer document with this storage's changes applied to it, and the changes
  // relative to it; the storage stays modified or not as it was, and is no new document. The
  // cursor stays where it was when keepCursor is set. bytes: the change of FileBytes to the
  // file's bytes this document was read from, when it is exactly their reading.
  void UseUpdate(std::unique_ptr<TXMLDocument> document, TXMLItem* current, bool keepCursor,
                 TChangeLog changes, std::optional<TFileBytes::TChange> bytes) noexcept;

 private:
  TXMLItem* ResolvePath(const WideString& Path, bool CanCreate, TXMLArena::TKeyEntry** lastEntry);
  // Adds a key of that held name as the key's last sub-key.
  TXMLItem* AddKey(TXMLItem* key, std::string_view heldName);
  // The one way of every change: marks the storage modified and returns the change log, to be
  // told of the change before it is made (of a key made, just after).
  TChangeLog& Changing() noexcept {
    Changed();
    return FChanges;
  }
  // A change the log is told of otherwise, or needs no report of: the removal of a key's type,
  // which DeleteValue and SetSlots report with the key's slots.
  void Changed() noexcept {
    FModified = true;
    FAsRead = false;
  }
  void SetType(TXMLItem* key, std::string_view type);
  void ForgetFileBytes() noexcept;

  std::unique_ptr<TXMLDocument> FDocument;
  TXMLItem* FCurrentKey = nullptr;  // an element of FDocument's tree; not owned
  std::int32_t FValueIndex = 0;
  TChangeLog FChanges;
  bool FModified = false;  // the tree changed since it was read or written
  bool FNew = false;       // a new document that no flush has written yet
  // FFileBytes hold the bytes the tree was read from, and the tree is their reading.
  bool FAsRead = false;
  TFileBytes FFileBytes;
};

}  // namespace arbel
