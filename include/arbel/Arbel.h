// The storage interface IArbel and the declarations shared by hosts and the storage library:
// the value kinds, the path constants and the entry point, with the storage's exception class
// EArbelvault (from arbel/rtl/Exceptions.h) and the typed helpers of arbel/ArbelHelpers.h.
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

// EArbelvault, the exception of every error the storage reports itself, is declared with the
// platform layer's exceptions (arbel/rtl/Exceptions.h, included above).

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
// A storage object is used from one thread at a time.
//
// Paths. A path is a wide string of key names separated by "\": from the root when it starts
// with "\", else from the current key; the empty path is the current key. Names match without
// regard to case. The special segments (the tokens above) move to the key itself, its parent,
// a sibling or a child key and never create anything; an empty segment ends the path ("\A\\B"
// is "\A"). Reads never create keys. A path that leads nowhere is never an error: reads give
// their Default (or 0, false, nothing), deletes do nothing, and writes create the missing keys,
// failing silently only where a special segment leads nowhere (the keys made before it stay).
//
// The current key and the value cursor. The current key is where relative paths start; the
// value cursor is a slot number of the current key. Whenever the current key is set, also to
// the key it already was, the cursor goes back to 0, the first slot. No method moves either
// unless its comment below says so.
//
// Slots, Append and Default. Every typed value is the text of one slot. Reads, and writes with
// Append clear, use the addressed slot of their key: the slot at the cursor when the key is the
// current key (however the path names it), the first slot on any other key; a write adds the
// slot when the key has none there. Append set adds a new slot after the key's last. A read
// gives its Default when the key is missing or its text is no value of the read's type, never
// a partial value.
//
// Changes. Every write, every key a path creates, and every delete that finds its key mark the
// storage modified, even when the content ends up the same; reads and moves never do. Only
// Flush, and the release of the last reference, write the file.
//
// Errors. The storage's own errors are EArbelvault with a message; errors of the objects a
// host passes in (lists, streams, forms, objects) reach the caller unchanged; a null pointer
// where an object is required raises EAssertionFailed. Objects passed in are used during the
// call only, never kept or freed.
//
// The order of the virtual functions below is the binary contract with hosts: it is frozen.
// Functions are only ever appended after the last one, never reordered or removed. After
// IInterface's QueryInterface (IID_IArbel and IID_IInterface), AddRef and Release come:
//   1-13 keys and navigation      14-19 value slots and the cursor    20-21 the file
//   22-37 scalar values           38-41 binary values                 42-47 points, rectangles
//   48-49 objects                 50-53 enumerations and sets                and forms
//   54-55 string lists            56-57 colours
class IArbel : public IInterface {
 public:
  // --- Keys and navigation (1-13) ---

  // Makes sure the key at Path exists, creating the missing keys. The current key stays where
  // it was and, on success, the cursor is 0. False only when a special segment leads nowhere.
  virtual bool CreateKey(const WideString& Path) = 0;
  // DeleteSelf set: deletes the key with its whole subtree (the root itself stays, losing every
  // sub-key). Clear: deletes only its sub-keys; its slots stay. When the current key lay at or
  // below the key that lost children, that key becomes the current key (cursor 0).
  virtual void DeleteKey(const WideString& Path, bool DeleteSelf) = 0;
  // True when Path leads to a key. Creates nothing.
  virtual bool KeyExists(const WideString& Path) = 0;
  // Makes the key at Path the current key (cursor 0); CanCreate set creates the missing keys.
  // False when the path leads nowhere: the current key and the cursor stay as they were.
  virtual bool OpenKey(const WideString& Path, bool CanCreate) = 0;
  // The full path of the current key, "\" for the root, with the names as they were given, so
  // the path opens the key again. EIntOverflow for a name read from a file that is no UTF-8.
  virtual WideString GetCurrentPath() = 0;
  // True when the key at Path has at least one sub-key (slots do not count).
  virtual bool HasSubKeys(const WideString& Path) = 0;
  // Empties Strings, then adds the names of the key's sub-keys in their order (by name after a
  // flush, else as they were made), as given and in the ANSI code page. Empty when the path
  // leads nowhere. Errors of the list's Add (a sorted list refusing duplicates) reach the caller.
  virtual void GetKeyNames(TStrings* Strings, const WideString& Path) = 0;
  // The number of sub-keys of the key at Path (slots do not count); 0 when it leads nowhere.
  virtual std::int32_t GetSubKeyCount(const WideString& Path) = 0;
  // The five moves make a key next to the current key the current key (cursor 0) and return
  // true; when there is no such key they return false and nothing moves. Slots are passed over.

  // The parent; false at the root.
  virtual bool OpenParentKey() = 0;
  // The nearest sibling key before the current key.
  virtual bool OpenPrevSiblingKey() = 0;
  // The nearest sibling key after the current key.
  virtual bool OpenNextSiblingKey() = 0;
  // The current key's last sub-key.
  virtual bool OpenLastChildKey() = 0;
  // The current key's first sub-key.
  virtual bool OpenFirstChildKey() = 0;

  // --- Value slots and the cursor (14-19) ---

  // True when the key at Path exists and holds at least one slot, wherever the cursor is.
  virtual bool ValueExists(const WideString& Path) = 0;
  // Moves the cursor to the current key's next slot and returns true; false, the cursor
  // unmoved, when the cursor is on the last slot or the key has none.
  virtual bool NextValue() = 0;
  // Moves the cursor back to the current key's first slot.
  virtual void FirstValue() = 0;
  // All set: deletes every slot of the key at Path; clear: its addressed slot, if there is one.
  // A key left without slots loses its recorded data type. Sub-keys stay. When the key is the
  // current key, the cursor goes back to 0.
  virtual void DeleteValue(const WideString& Path, bool All) = 0;
  // The data type that the key's "type" attribute names, ignoring case; such attributes come
  // only from files written elsewhere (no write records one). dtBuffer when there is none, the
  // path leads nowhere, or the name is no member of TArbelvaultDataType.
  virtual TArbelvaultDataType GetValueType(const WideString& Path) = 0;
  // The addressed slot's text exactly as held, as a string Variant: string values still escaped
  // once ("a&b" as "a&amp;b"), no typed decoding. Empty when there is no key or no such slot.
  virtual Variant ReadValue(const WideString& Path) = 0;

  // --- The file (20-21) ---

  // Writes the document when the storage is modified (else does nothing; a new document that
  // nothing changed is written only where the file is still missing or empty under the lock,
  // so a storage that only read never writes over another's first flush): every key's slots
  // first, in their order, then its sub-keys sorted by name; then, under the file's lock (a wait
  // of up to 5 s for another writer's), the whole file goes to a temporary file in the same
  // folder that replaces the file by a rename (nothing is written for an empty file name).
  // Slots keep their order, so the current key and the cursor keep their meaning. With merging
  // on (arbel/ArbelMerge.h) and the file changed on disk since this storage read or wrote it,
  // the storage holds the merged tree afterwards: the current key stays where its path still
  // leads (else the root is current) and the cursor is 0. EArbelvault "Occur an error while
  // flush storage..." when the file cannot be written or stays locked (or "Occur an error while
  // read xml file..." when a merge finds no settings document): the old file is intact, no
  // temporary is left, and the storage stays as it was, modified, so a later Flush tries again.
  virtual void Flush() = 0;
  // Gives up unsaved changes and reads the file again (a new, modified document when the file
  // is gone); the root becomes the current key, cursor 0. With an empty file name it only
  // clears the modified state: the tree and the current key stay. EArbelvault "Occur an error
  // while read xml file..." when the file cannot be read (or is no settings document): the
  // storage keeps its tree, its unsaved changes and its modified state, and the root is current.
  virtual void Reload() = 0;

  // --- Scalar values (22-37) ---
  // Numbers, date-times and Booleans are the texts of the platform layer's conversions under
  // FormatSettings() at the time of the call (arbel/rtl/Conversions.h); every text a write stores
  // reads back as the same value. The writes raise nothing of their own but WriteDateTime's.

  // "True" or "False" (FormatSettings' words); also reads those words in any case, and
  // integers, 0 being false.
  virtual bool ReadBool(const WideString& Path, bool Default) = 0;
  virtual void WriteBool(const WideString& Path, bool Value, bool Append) = 0;
  // "2026-12-22 14:30:05.250": the date, then the time unless it is midnight, with
  // milliseconds unless they are zero. WriteDateTime raises EConvertError "Invalid date-time
  // value (...): it lies outside the years 1 to 9999" for a value that is no date of those
  // years (NaN and the infinities included), and stores nothing.
  virtual TDateTime ReadDateTime(const WideString& Path, TDateTime Default) = 0;
  virtual void WriteDateTime(const WideString& Path, TDateTime Value, bool Append) = 0;
  // The shortest text that reads back as the same double: "1.5", "1E20", "INF", "NAN".
  virtual double ReadFloat(const WideString& Path, double Default) = 0;
  virtual void WriteFloat(const WideString& Path, double Value, bool Append) = 0;
  // Decimal text; reads also take "$1F" and "0x1F". A number out of range reads as Default.
  virtual std::int32_t ReadInteger(const WideString& Path, std::int32_t Default) = 0;
  virtual void WriteInteger(const WideString& Path, std::int32_t Value, bool Append) = 0;
  virtual std::int64_t ReadInt64(const WideString& Path, std::int64_t Default) = 0;
  virtual void WriteInt64(const WideString& Path, std::int64_t Value, bool Append) = 0;
  // Strings are held as UTF-8, escaped once. ReadString gives the text in the ANSI code page
  // (under 1252 a character it lacks becomes "?"); Default only when the key is missing, the
  // empty string when the key has no such slot. WriteString takes Value in the ANSI code page.
  virtual AnsiString ReadString(const WideString& Path, const AnsiString& Default) = 0;
  virtual void WriteString(const WideString& Path, const AnsiString& Value, bool Append) = 0;
  // As ReadString and WriteString, in UTF-16. EIntOverflow for a held text whose bytes are no
  // UTF-8 (only a file written elsewhere holds one).
  virtual WideString ReadWideString(const WideString& Path, const WideString& Default) = 0;
  virtual void WriteWideString(const WideString& Path, const WideString& Value, bool Append) = 0;
  // Up to four decimals, no trailing zeros: "1.2345", "-7".
  virtual Currency ReadCurrency(const WideString& Path, Currency Default) = 0;
  // The only 8-bit path: widened through the ANSI code page, then used like every other path.
  virtual void WriteCurrency(const AnsiString& Path, Currency Value, bool Append) = 0;

  // --- Binary values (38-41) ---
  // Bytes are held as hexadecimal text, two capital digits per byte and CR LF after every 40
  // digits. Reads also take lower-case digits and texts without the breaks, pass over every pair
  // that is not two digits, and do not check that the key exists (a missing key gives 0 bytes).

  // Stores at most Size bytes of the addressed slot into Buffer and returns the number stored;
  // the rest of Buffer stays as it was. Buffer may be null only when Size is 0 or less.
  virtual std::int32_t ReadBuffer(const WideString& Path, void* Buffer, std::int32_t Size) = 0;
  // Stores Size bytes of Buffer; a Size of 0 or less stores the empty text. EIntOverflow when
  // the text would pass a 32-bit length, EOutOfMemory without room for it: nothing is stored.
  virtual void WriteBuffer(const WideString& Path, const void* Buffer, std::int32_t Size,
                           bool Append) = 0;
  // Writes the stored bytes at the stream's position and returns their number; writes nothing
  // for a missing key or slot.
  virtual std::int32_t ReadStream(const WideString& Path, TStream* Stream) = 0;
  // Stores the whole content of the stream from its start, whatever its position, as far as
  // the stream delivers it; the position is then where the reading stopped. EArbelvault for a
  // stream of 2 GiB or more, EIntOverflow and EOutOfMemory as WriteBuffer: nothing is stored.
  virtual void WriteStream(const WideString& Path, TStream* Stream, bool Append) = 0;

  // --- Points, rectangles and the placement of a form (42-47) ---
  // Decimal integers separated by commas. Reads take the numbers off the front of the text and
  // do not check that the key exists; a number that is missing or does not convert takes a
  // default, so they never raise for a bad text.

  // "x,y"; missing numbers are 0, so a missing key gives (0, 0).
  virtual TPoint ReadPoint(const WideString& Path) = 0;
  virtual void WritePoint(const WideString& Path, const TPoint& Value, bool Append) = 0;
  // "left,top,right,bottom"; missing numbers are 0, numbers after the fourth are ignored.
  virtual TRect ReadRect(const WideString& Path) = 0;
  virtual void WriteRect(const WideString& Path, const TRect& Value, bool Append) = 0;
  // Applies "left,top,width,height,state" to Form, in that order: the position always, the size
  // and window state (0 normal, 1 minimised, 2 maximised; others ignored) only when ApplySize
  // is set. A missing number keeps the form's value. Returns true. EArbelvault "Unable to set
  // form(...) state..." when a setter raises a platform exception; what was set before stays.
  virtual bool ReadFormState(const WideString& Path, TCustomForm* Form, bool ApplySize) = 0;
  // Stores the form's "left,top,width,height,state"; a form that is not normal stores the
  // rectangle it returns to when restored (all zeros when the platform cannot report it).
  virtual void WriteFormState(const WideString& Path, TCustomForm* Form, bool Append) = 0;

  // --- Objects by their published properties (48-49) ---

  // Sets Obj's published properties (event handlers and interfaces left out) from the object
  // text in the addressed slot. A property the text lacks keeps Obj's value, so a missing key
  // (the empty text) changes nothing. True once applied; false for a null Obj, which reads
  // nothing. EConvertError "Cannot read property <name> of <class>: ..." for a text that does
  // not convert; errors of the properties' setters reach the caller; the properties set before
  // stay set.
  virtual bool ReadPersistent(const WideString& Path, TPersistent* Obj) = 0;
  // Stores Obj's published properties, with nested objects, string lists, collection items and
  // owned components, as XML-like text in one slot, values escaped so that any value reads back;
  // a null Obj stores the nil element. Errors of the properties' getters reach the caller, and
  // EPropertyConvertError (arbel/rtl/Properties.h) for a short string longer than its type holds:
  // nothing is stored.
  virtual void WritePersistent(const WideString& Path, TPersistent* Obj, bool Append) = 0;

  // --- Enumerations and sets by their identifiers (50-53) ---
  // TypeInfo describes Value's type; the helpers of arbel/ArbelHelpers.h take both from a C++
  // type. Value is read and written in the width the type information gives.

  // Sets Value to the enumeration value whose identifier the text is, ignoring case. Leaves it
  // as it was when the key or slot is missing, the text names no identifier, or TypeInfo is no
  // enumeration; never raises for the text.
  virtual void ReadEnum(const WideString& Path, const TTypeInfo* TypeInfo, void* Value) = 0;
  // Stores Value's identifier. EArbelvault "Invalid type." when TypeInfo is no enumeration,
  // "invalid enum element." when Value has no identifier; nothing is stored then.
  virtual void WriteEnum(const WideString& Path, const TTypeInfo* TypeInfo, const void* Value,
                         bool Append) = 0;
  // Sets the set Value from the text "[A,B]": brackets anywhere are ignored, and so are empty
  // names and the blanks around a name (in a set of characters, where a blank is an element,
  // each element stands as it is); the empty set for a missing key or an empty text. EArbelvault
  // "invalid enum element." at an element that is none of the type's, the elements before it set;
  // "Invalid type." when TypeInfo is no set.
  virtual void ReadSet(const WideString& Path, const TTypeInfo* TypeInfo, void* Value) = 0;
  // Stores "[" and the elements' identifiers (numbers, characters) by ascending ordinal joined
  // by ",", then "]". EArbelvault "Invalid type." when TypeInfo is no set of elements in 0..255,
  // "invalid enum element." for a bit beyond the element type's range: nothing stored.
  virtual void WriteSet(const WideString& Path, const TTypeInfo* TypeInfo, const void* Value,
                        bool Append) = 0;

  // --- String lists, one slot per line (54-55) ---
  // A list takes all the slots of its key, whatever the cursor; lines are held escaped once and
  // otherwise as the bytes they are (no code page conversion).

  // Clears Strings first when ClearFirst is set (also for a missing key), then adds the text of
  // every slot of the key. Returns the list's count, lines it held before included; 0 when the
  // path leads nowhere. Errors of the list's Add reach the caller.
  virtual std::int32_t ReadStrings(const WideString& Path, TStrings* Strings, bool ClearFirst) = 0;
  // Append clear: the lines replace all the key's slots (an empty list deletes them and creates
  // no key; on the current key the cursor goes back to 0). Append set: the lines are added
  // after the key's last slot.
  virtual void WriteStrings(const WideString& Path, TStrings* Strings, bool Append) = 0;

  // --- Colours (56-57) ---

  // An identifier ("clRed", "clBtnFace") or "$" and eight hexadecimal digits ("$00FF8000");
  // reads also take any integer text. Default for a text that is neither.
  virtual TColor ReadColor(const WideString& Path, TColor Default) = 0;
  virtual void WriteColor(const WideString& Path, TColor Value, bool Append) = 0;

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

// Enumerations and sets by their C++ type, over ReadEnum, WriteEnum, ReadSet and WriteSet.
#include "arbel/ArbelHelpers.h"
