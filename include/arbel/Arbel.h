// The storage interface IArbel and the declarations shared by hosts and the storage library:
// the value kinds, the storage's exception class, the path constants and the entry point.
#pragma once

#include "arbel/rtl/Config.h"

#include <cstdint>
#include <string_view>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Interfaces.h"
#include "arbel/rtl/TypInfo.h"
#include "arbel/rtl/Types.h"
#include "arbel/rtl/Variants.h"

namespace arbel {

class TCustomForm;

// The kinds of value, stored in one byte.
enum TArbelvaultDataType : std::uint8_t {
  dtBuffer = 0,
  dtBoolean = 1,
  dtDateTime = 2,
  dtFloat = 3,
  dtInteger = 4,
  dtString = 5,
  dtWideString = 6,
  dtInt64 = 7,
  dtCurrency = 8,
  dtPoint = 9,
  dtRect = 10,
  dtFormState = 11,
  dtPersistent = 12,
  dtEnumeration = 13,
  dtSet = 14,
  dtStrings = 15,
};

// Every error that the storage reports itself.
class ARBEL_RTL_API EArbelvault : public Exception {
 public:
  using Exception::Exception;
  ~EArbelvault() override;
};

// Path syntax: "\" separates key names and, at the start, starts at the root key.
inline constexpr std::u16string_view PathDelimiter = u"\\";
inline constexpr std::u16string_view CurrentKeyToken = u".";     // the key reached so far
inline constexpr std::u16string_view ParentKeyToken = u"..";     // its parent
inline constexpr std::u16string_view PrevSiblingToken = u"&<<";  // its previous sibling key
inline constexpr std::u16string_view NextSiblingToken = u"&>>";  // its next sibling key
inline constexpr std::u16string_view LastChildToken = u"&<=";    // its last child key
inline constexpr std::u16string_view FirstChildToken = u"&=>";   // its first child key

// {ABDAC77D-821B-433B-9ED5-B4973E5790C8}
constexpr TGUID IID_IArbel{
    0xABDAC77D, 0x821B, 0x433B, {0x9E, 0xD5, 0xB4, 0x97, 0x3E, 0x57, 0x90, 0xC8}};

// The storage: a tree of keys, each holding an ordered list of value slots, kept in one XML file.
//
// Paths are wide strings of key names separated by "\"; relative paths start at the current key.
// Reads never create keys and return their Default when there is nothing usable; writes create
// the missing keys. Append set adds a value slot at the end of the key's slots; clear replaces the
// addressed slot (the slot at the value cursor on the current key, the first slot otherwise).
//
// The order of the virtual functions below is the binary contract with hosts: it is frozen.
// Functions are only ever appended after the last one, never reordered or removed.
class IArbel : public IInterface {
 public:
  // --- Keys ---
  virtual bool CreateKey(const WideString& Path) = 0;                       // 1
  virtual void DeleteKey(const WideString& Path, bool DeleteSelf) = 0;      // 2
  virtual bool KeyExists(const WideString& Path) = 0;                       // 3
  virtual bool OpenKey(const WideString& Path, bool CanCreate) = 0;         // 4
  virtual WideString GetCurrentPath() = 0;                                  // 5
  virtual bool HasSubKeys(const WideString& Path) = 0;                      // 6
  virtual void GetKeyNames(TStrings* Strings, const WideString& Path) = 0;  // 7
  virtual std::int32_t GetSubKeyCount(const WideString& Path) = 0;          // 8
  virtual bool OpenParentKey() = 0;                                         // 9
  virtual bool OpenPrevSiblingKey() = 0;                                    // 10
  virtual bool OpenNextSiblingKey() = 0;                                    // 11
  virtual bool OpenLastChildKey() = 0;                                      // 12
  virtual bool OpenFirstChildKey() = 0;                                     // 13
  // --- Value slots ---
  virtual bool ValueExists(const WideString& Path) = 0;                  // 14
  virtual bool NextValue() = 0;                                          // 15
  virtual void FirstValue() = 0;                                         // 16
  virtual void DeleteValue(const WideString& Path, bool All) = 0;        // 17
  virtual TArbelvaultDataType GetValueType(const WideString& Path) = 0;  // 18
  virtual Variant ReadValue(const WideString& Path) = 0;                 // 19
  // --- The file ---
  virtual void Flush() = 0;   // 20
  virtual void Reload() = 0;  // 21
  // --- Scalar values ---
  virtual bool ReadBool(const WideString& Path, bool Default) = 0;                         // 22
  virtual void WriteBool(const WideString& Path, bool Value, bool Append) = 0;             // 23
  virtual TDateTime ReadDateTime(const WideString& Path, TDateTime Default) = 0;           // 24
  virtual void WriteDateTime(const WideString& Path, TDateTime Value, bool Append) = 0;    // 25
  virtual double ReadFloat(const WideString& Path, double Default) = 0;                    // 26
  virtual void WriteFloat(const WideString& Path, double Value, bool Append) = 0;          // 27
  virtual std::int32_t ReadInteger(const WideString& Path, std::int32_t Default) = 0;      // 28
  virtual void WriteInteger(const WideString& Path, std::int32_t Value, bool Append) = 0;  // 29
  virtual std::int64_t ReadInt64(const WideString& Path, std::int64_t Default) = 0;        // 30
  virtual void WriteInt64(const WideString& Path, std::int64_t Value, bool Append) = 0;    // 31
  virtual AnsiString ReadString(const WideString& Path, const AnsiString& Default) = 0;    // 32
  virtual void WriteString(const WideString& Path, const AnsiString& Value, bool Append) = 0;
  virtual WideString ReadWideString(const WideString& Path, const WideString& Default) = 0;
  virtual void WriteWideString(const WideString& Path, const WideString& Value,
                               bool Append) = 0;                                // 35
  virtual Currency ReadCurrency(const WideString& Path, Currency Default) = 0;  // 36
  // The only 8-bit path: widened through the ANSI code page, then used like every other path.
  virtual void WriteCurrency(const AnsiString& Path, Currency Value, bool Append) = 0;  // 37
  // --- Binary values, as hexadecimal text ---
  // Stores at most Size bytes into Buffer; returns the number stored.
  virtual std::int32_t ReadBuffer(const WideString& Path, void* Buffer, std::int32_t Size) = 0;
  virtual void WriteBuffer(const WideString& Path, const void* Buffer, std::int32_t Size,
                           bool Append) = 0;  // 39
  // Writes the stored bytes at the stream's position; returns their number.
  virtual std::int32_t ReadStream(const WideString& Path, TStream* Stream) = 0;  // 40
  // Stores the whole content of the stream, whatever its position.
  virtual void WriteStream(const WideString& Path, TStream* Stream, bool Append) = 0;  // 41
  // --- Points, rectangles and the placement of a form ---
  virtual TPoint ReadPoint(const WideString& Path) = 0;                                   // 42
  virtual void WritePoint(const WideString& Path, const TPoint& Value, bool Append) = 0;  // 43
  virtual TRect ReadRect(const WideString& Path) = 0;                                     // 44
  virtual void WriteRect(const WideString& Path, const TRect& Value, bool Append) = 0;    // 45
  virtual bool ReadFormState(const WideString& Path, TCustomForm* Form, bool ApplySize) = 0;
  virtual void WriteFormState(const WideString& Path, TCustomForm* Form, bool Append) = 0;
  // --- Objects by their published properties ---
  virtual bool ReadPersistent(const WideString& Path, TPersistent* Obj) = 0;  // 48
  virtual void WritePersistent(const WideString& Path, TPersistent* Obj, bool Append) = 0;
  // --- Enumerations and sets by their identifiers ---
  virtual void ReadEnum(const WideString& Path, const TTypeInfo* TypeInfo, void* Value) = 0;
  virtual void WriteEnum(const WideString& Path, const TTypeInfo* TypeInfo, const void* Value,
                         bool Append) = 0;  // 51
  virtual void ReadSet(const WideString& Path, const TTypeInfo* TypeInfo, void* Value) = 0;
  virtual void WriteSet(const WideString& Path, const TTypeInfo* TypeInfo, const void* Value,
                        bool Append) = 0;  // 53
  // --- String lists, one slot per line ---
  virtual std::int32_t ReadStrings(const WideString& Path, TStrings* Strings,
                                   bool ClearFirst) = 0;                                  // 54
  virtual void WriteStrings(const WideString& Path, TStrings* Strings, bool Append) = 0;  // 55
  // --- Colours ---
  virtual TColor ReadColor(const WideString& Path, TColor Default) = 0;            // 56
  virtual void WriteColor(const WideString& Path, TColor Value, bool Append) = 0;  // 57

 protected:
  ~IArbel() = default;
};

using IArbelPtr = TInterfacePtr<IArbel>;

}  // namespace arbel

// The library's one export. Makes a storage on the file (created at the first flush when it does
// not exist; never written when the name is empty) and returns it with one reference, which the
// caller owns. Raises EArbelvault when an existing file cannot be read.
extern "C" __attribute__((visibility("default"))) arbel::IArbel* CreateArbelFromFile(
    const arbel::AnsiString& FileName);

namespace arbel {

// The entry point for C++ hosts: the storage held by a smart pointer.
inline IArbelPtr CreateArbel(const AnsiString& FileName) {
  return IArbelPtr::Adopt(::CreateArbelFromFile(FileName));
}

}  // namespace arbel

#include "arbel/ArbelHelpers.h"
