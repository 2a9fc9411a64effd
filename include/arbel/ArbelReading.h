// IArbelReading: how a storage read its file, for hosts and tools that must not write over a
// settings file that a person broke by hand. A host asks the storage for it with QueryInterface;
// a host that does not ask sees IArbel's behaviour unchanged: every file is read, leniently where
// it is not XML, and a flush writes what was read.
//
//   IArbelPtr storage = CreateArbel("app.xml");
//   void* reading = nullptr;
//   if (storage->QueryInterface(IID_IArbelReading, &reading) == S_OK) {
//     IArbelReadingPtr r = IArbelReadingPtr::Adopt(static_cast<IArbelReading*>(reading));
//     if (r->HasFault()) { ... r->GetFaultLine(), r->GetFaultText() ... }
//     r->SetRefuseBroken(true);
//   }
//
// The reading is lenient where the file is not XML (an element not closed, an end tag of no open
// element, a second root, a "<" or "&" in a text, a comment, instruction or document type
// declaration without its end, an attribute not written name="value" or written twice, a byte 0;
// docs/file-format.md has the list). The first such place is the fault. What the storage then
// holds is what that reading made of the file; a flush writes it as XML, which can move keys to
// where the lenient reading put them (the keys read inside an element that was not closed, or
// after the root's end) or leave out what it could not read.
#pragma once

#include "arbel/rtl/Config.h"

#include <cstdint>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Interfaces.h"
#include "arbel/rtl/Types.h"

namespace arbel {

// {F2D0FB17-FBE6-4331-A717-0966F0C3957D}
constexpr TGUID IID_IArbelReading{
    0xF2D0FB17, 0xFBE6, 0x4331, {0xA7, 0x17, 0x09, 0x66, 0xF0, 0xC3, 0x95, 0x7D}};

// The order of the virtual functions below is a binary contract with hosts, like IArbel's: it is
// frozen, and functions are only ever appended.
class IArbelReading : public IInterface {
 public:
  // None of these moves the current key or the value cursor, marks the storage modified or
  // raises, but GetFaultKeys with a null list (EAssertionFailed).

  // Whether the file as the storage last read it (opening, Reload, or the reading of a flush
  // that merges) had a fault, and the storage has not written the file since. False for a
  // storage without a file and for a file that is XML.
  virtual bool HasFault() = 0;  // 1
  // The fault's place: line and column (in characters), from 1; 0 without a fault.
  virtual std::int32_t GetFaultLine() = 0;    // 2
  virtual std::int32_t GetFaultColumn() = 0;  // 3
  // What is wrong there and what the reading made of it, for example
  //   line 9, column 3: the element <k n="Window"> of line 4 is not closed (the end tag
  //   </ArbelDoc> closes it)
  // Empty without a fault.
  virtual WideString GetFaultText() = 0;  // 4
  // Fills the list (emptied first) with the paths of the keys whose place the lenient reading
  // decided, in the order of the file (at most 20, as GetCurrentPath writes paths, in the ANSI
  // code page) and returns the number of all of them: the keys read inside an element that was
  // not closed, or after the root's end. 0 for the other faults, and without one.
  virtual std::int32_t GetFaultKeys(TStrings* Paths) = 0;  // 5
  // Whether a Flush refuses to write the file while it has a fault: off when the storage is
  // made. A refused Flush raises EArbelvault with the flush message, whose details give the
  // fault, and leaves the file, the tree and the unsaved changes as they were; turned off, the
  // next Flush writes the file as read (and the fault is gone).
  virtual void SetRefuseBroken(bool Refuse) = 0;  // 6
  virtual bool GetRefuseBroken() = 0;             // 7

 protected:
  ~IArbelReading() = default;
};

using IArbelReadingPtr = TInterfacePtr<IArbelReading>;

}  // namespace arbel
