// The settings format's tree (see README.md of this folder): the element tree (TXMLItem), the
// document that owns it (TXMLDocument), and the text routines that fix the textual form of an
// element: EscapeXML, UnescapeXML, ExtractTagName and ParseAttributes.
//
// All strings here are byte strings; nothing is converted. The elements of a document live in its
// arena (XMLArena.h): compact nodes linked by parent, first child and next sibling, whose names,
// texts and attribute lines are views into the bytes of the file read while they are unchanged,
// and copies in the arena once changed. The tree never recurses as deep as it is: destruction,
// writing, reading and SetDocument walk it with explicit stacks, so a tree of a million nested
// elements is read, written and freed without exhausting the stack.
//
// Besides its children an element may have notes: the comments, processing instructions and the
// document type declaration of the file, each kept where it stood (before the element, or before
// its end tag), and in other programs' elements the texts that stood after a child. Notes are no
// children: no path reaches them, no count includes them, and sorting the children moves each
// element with the notes before it.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Types.h"
#include "file/FileSystem.h"
#include "xml/XMLVocabulary.h"

namespace arbel {

class TXMLArena;
class TXMLDocument;
class TXMLItem;

// A note of an element (see the top of this file).
enum class TXMLNoteKind : std::uint8_t {
  Comment,      // Bytes: what stands between "<!--" and "-->"
  Instruction,  // Bytes: what stands between "<?" and "?>", its target first
  Doctype,      // Bytes: what stands between "<!DOCTYPE" and its closing ">"
  Text,         // Bytes: the text as held, unescaped like an element's Text
};
struct TXMLNote {
  TXMLNoteKind Kind;
  std::string_view Bytes;
};
// Where an element's notes stand: before it, before its end tag, or (the root's) after the root.
enum class TXMLNotePlace : std::uint8_t { Before, End, After };

// The first place where a reading found the input not to be XML, and what it read there instead.
enum class TXMLFaultKind : std::uint8_t {
  ElementNotClosed,      // an element closed by the end of the input or an outer end tag
  StrayEndTag,           // an end tag of no open element
  ContentAfterRoot,      // an element or a text after the root's end: read into the root
  TextBeforeRoot,        // a text before the root: read as the root's text
  StrayLessThan,         // a "<" that begins no markup: read as text
  StrayAmpersand,        // a "&" that begins no reference: read as text
  BadReference,          // a character reference of no XML character: read as text
  UnclosedComment,       // a comment without "-->": ended at its first ">"
  UnclosedInstruction,   // an instruction without "?>": ended at its first ">"
  UnclosedCData,         // a CDATA section without "]]>": ended at its first ">"
  UnclosedDoctype,       // a document type declaration without its end: left out
  UnclosedTag,           // the input ends inside a tag: the tag is left out
  BadAttribute,          // an attribute not written name="value" (or with a "<" in it)
  DuplicateAttribute,    // an attribute name twice in a tag: the second is left out
  BadEndTag,             // an end tag that holds more than a name
  BadDeclaration,        // an XML declaration that is not well-formed
  MisplacedDeclaration,  // an XML declaration after the start of the input: left out
  MisplacedDoctype,      // a document type declaration after the root's start, or a second
  BadDoctype,            // a document type declaration that is not well-formed: left out
  UnknownDeclaration,    // "<!" markup XML does not have: left out
  BadComment,            // a comment holding "--" or ending with "-"
  BadInstruction,        // an instruction whose target is no name or is "xml": left out
  ByteZero,              // a byte 0 before the end: the rest of the input is not read
  CDataEndInText,        // "]]>" in a text
};
struct TXMLFault {
  TXMLFaultKind Kind = TXMLFaultKind::ElementNotClosed;
  std::size_t Offset = 0;   // in the bytes read (converted to UTF-8 when the file declared Latin-1)
  std::int32_t Line = 1;    // from 1
  std::int32_t Column = 1;  // in characters, from 1
  AnsiString Subject;       // the markup it concerns, as written (a tag, an attribute)
  AnsiString Closer;        // ElementNotClosed: the end tag that closed it; empty at the end
  std::size_t OpenedAt = 0;     // ElementNotClosed: where its start tag stands
  std::int32_t OpenedLine = 1;  // and on which line
  // The held paths of the keys whose place the lenient reading decided (the keys read inside an
  // element not closed, the keys read after the root's end), the first MaxKeys of KeyCount.
  std::vector<AnsiString> Keys;
  std::size_t KeyCount = 0;
  static constexpr std::size_t MaxKeys = 20;
  // "line L, column C: what is wrong (what was read instead)".
  AnsiString Describe() const;
};

// The attribute list of an element: ordered lines "name=value", never sorted. The name of a line
// is the text before its first "="; a line without "=" has an empty name and is never found by
// name. Names are matched ignoring case (AnsiCompareText). Holds no allocation while empty.
//
// An element's list keeps its lines in the element's arena; a free-standing list (made on its
// own, or a copy) keeps them on the heap.
class TXMLAttributes {
 public:
  TXMLAttributes() = default;
  // A copy holds the same lines and belongs to no element.
  TXMLAttributes(const TXMLAttributes& other);
  // Takes the other list's lines; this list stays its element's.
  TXMLAttributes& operator=(const TXMLAttributes& other);
  ~TXMLAttributes();

  std::int32_t Count() const { return static_cast<std::int32_t>(Size()); }
  bool Empty() const { return Size() == 0; }
  // The line at index; EListError when out of bounds.
  std::string_view Line(std::int32_t index) const;
  // The name of line index (text before its first "="; empty without "=").
  std::string_view Name(std::int32_t index) const;
  // The value of the first line with "=" whose name matches; empty when there is none.
  std::string_view Value(std::string_view name) const;
  // A non-empty value replaces the first matching line by name=value, or appends one; an empty
  // value deletes the first matching line (nothing when there is none).
  void SetValue(std::string_view name, std::string_view value);
  void Add(std::string_view line);
  void Delete(std::int32_t index);
  // Empties the list and frees its storage.
  void Clear();
  // Every line followed by CR LF.
  AnsiString GetText() const;
  // Replaces the lines by the text split at CR LF, a lone CR and a lone LF; two breaks in a row
  // give an empty line; a break at the very end gives no extra line.
  void SetText(std::string_view text);
  friend bool operator==(const TXMLAttributes& a, const TXMLAttributes& b);

  // One line: its bytes and the position of its first "=" (NoEquals when it has none).
  struct TLine {
    const char* Data;
    std::uint32_t Size;
    std::uint32_t Equals;
    std::string_view Text() const { return {Data, Size}; }
    // The text before the first "=" (empty without "="), and the text after it.
    std::string_view Name() const {
      return Equals == NoEquals ? std::string_view() : std::string_view(Data, Equals);
    }
    std::string_view Value() const {
      return Equals == NoEquals ? std::string_view() : Text().substr(Equals + 1);
    }
  };
  static constexpr std::uint32_t NoEquals = 0xFFFFFFFF;
  // The lines in one block: a count, a capacity and the lines themselves.
  struct TBlock {
    std::uint32_t Count;
    std::uint32_t Capacity;
    TLine* Lines() { return reinterpret_cast<TLine*>(this + 1); }
    const TLine* Lines() const { return reinterpret_cast<const TLine*>(this + 1); }
  };
  // The lines in order, for a walk over all of them.
  std::span<const TLine> Lines() const {
    return Block() ? std::span<const TLine>(Block()->Lines(), Block()->Count)
                   : std::span<const TLine>();
  }

 private:
  friend class TXMLItem;
  friend class TXMLArena;
  friend class TXMLDocument;
  friend struct TXMLReading;
  class TNameWatch;
  static constexpr std::uintptr_t MemberBit = 1;
  // An element's own list: its lines live in the element's arena.
  struct TMember {};
  explicit TXMLAttributes(TMember) : FBits(MemberBit) {}

  // FBits is the block's address with the member flag in its low bit, which alignment leaves free.
  TBlock* Block() const {
    return reinterpret_cast<TBlock*>(FBits & ~MemberBit);  // NOLINT(performance-no-int-to-ptr)
  }
  bool Member() const { return FBits & MemberBit; }
  std::size_t Size() const { return Block() ? Block()->Count : 0; }
  const TLine& At(std::size_t i) const { return Block()->Lines()[i]; }
  TXMLItem* Owner() const;
  std::int32_t IndexOfName(std::string_view name) const;
  // The storage primitives every change goes through.
  void ReplaceLine(std::size_t index, std::string_view text);  // index == Size() appends
  void EraseLine(std::size_t index);
  void FreeLines() noexcept;
  // Appends a line whose bytes stay where they are (the reader's views into its arena).
  void AppendView(const char* data, std::size_t size, std::size_t equals);
  void SetBlock(TBlock* block) {
    FBits = reinterpret_cast<std::uintptr_t>(block) | (FBits & MemberBit);
  }

  std::uintptr_t FBits = 0;  // the block, and MemberBit for an element's list
};

// One element: name, attributes, unescaped text, and owned, ordered children. Made by AddChild in
// the parent's arena, or free-standing (on the stack, or with new), when it makes an arena of its
// own for its children and texts once it needs one.
class alignas(8) TXMLItem {
 public:
  TXMLItem() noexcept;
  // Frees the whole subtree without recursion.
  ~TXMLItem();
  TXMLItem(const TXMLItem&) = delete;
  TXMLItem& operator=(const TXMLItem&) = delete;
  // A free-standing element comes from the heap; an element of a tree from its arena. Deleting
  // either (through std::unique_ptr) gives its memory back where it came from.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(TXMLItem* item, std::destroying_delete_t) noexcept;
  static void operator delete(void*, void*) noexcept {}
  // For a constructor that throws; none does.
  static void operator delete(void* memory) noexcept;

  // Character content, unescaped.
  std::string_view Text() const { return {FText, FTextSize}; }
  void SetText(std::string_view text);
  // Empty only for a root that has not been named yet.
  std::string_view TagName() const {
    if (FTagId == vocabulary::KeyTagId) return vocabulary::KeyTag;
    if (FTagId == vocabulary::SlotTagId) return vocabulary::SlotTag;
    return FTagId == vocabulary::EmptyTagId ? std::string_view() : ArenaTagName();
  }
  void SetTagName(std::string_view name);
  TXMLAttributes& Attributes() { return FAttributes; }
  const TXMLAttributes& Attributes() const { return FAttributes; }

  TXMLItem* Parent() const { return FParent; }
  TXMLDocument* Document() const;
  // The arena of the element's tree, made when the element has none yet.
  TXMLArena& Arena();

  // The children as a range, in order: for (TXMLItem* child : item.Children()).
  class TChildren {
   public:
    class iterator {
     public:
      using value_type = TXMLItem*;
      using difference_type = std::ptrdiff_t;
      using iterator_category = std::forward_iterator_tag;
      iterator() = default;
      explicit iterator(TXMLItem* item) : FItem(item) {}
      TXMLItem* operator*() const { return FItem; }
      iterator& operator++() {
        FItem = FItem->FNextSibling;
        return *this;
      }
      iterator operator++(int) {
        iterator before = *this;
        ++*this;
        return before;
      }
      friend bool operator==(iterator a, iterator b) { return a.FItem == b.FItem; }

     private:
      TXMLItem* FItem = nullptr;
    };
    explicit TChildren(TXMLItem* first) : FFirst(first) {}
    iterator begin() const { return iterator(FFirst); }
    iterator end() const { return iterator(); }

   private:
    TXMLItem* FFirst;
  };
  TChildren Children() const { return TChildren(FFirstChild); }
  TXMLItem* FirstChild() const { return FFirstChild; }
  TXMLItem* LastChild() const { return FFirstChild ? FFirstChild->PrevLink() : nullptr; }
  TXMLItem* NextSibling() const { return FNextSibling; }
  TXMLItem* PrevSibling() const {
    return FParent && FParent->FFirstChild != this ? PrevLink() : nullptr;
  }

  // Destroys every child with its subtree, empties Attributes, TagName and Text. Parent and
  // Document stay.
  void Clear();
  std::int32_t ChildCount() const { return static_cast<std::int32_t>(FChildCount); }
  // The child at index; EListError "List index out of bounds (<index>)" outside 0..ChildCount-1.
  // Walks from the nearer end, or from the child last reached in this parent, so a walk over
  // the children by index costs a step per child.
  TXMLItem* Child(std::int32_t index) const;
  // Position of the element among the children, -1 when it is none of them. Linear in the
  // position; Child and DeleteChild at the position found then take no walk.
  std::int32_t IndexOfChild(const TXMLItem* item) const;
  // The first child whose TagName is tagName and whose attribute of that name has a value that
  // AnsiSameText finds equal to value (a surrogate pair in either of its UTF-8 forms: the 4-byte
  // sequence, or the two 3-byte sequences files written before hold); none when there is none.
  // For the attribute "n" this costs the same whatever the number of children and whatever their
  // names: beyond a handful, the children are in the document's index of keys by parent, tag and
  // folded name (one entry per name, under a hash keyed for each process), taken in at the first
  // lookup and kept exact through every change of the children and of their attributes. Any
  // other attribute is looked for by a scan.
  TXMLItem* FindChild(std::string_view tagName, std::string_view attribute,
                      std::string_view value) const;
  // The number of children whose TagName is tagName.
  std::int32_t CountChildren(std::string_view tagName) const;
  // The child that is number n (from 0) of those whose TagName is tagName, in child order;
  // none when there are n or fewer. Constant time once the children are listed by tag.
  TXMLItem* NthChild(std::string_view tagName, std::int32_t n) const;
  // Forgets what the lookups remember of the children. Renaming a child keeps them exact by
  // itself; kept for callers that want the memory back.
  void InvalidateIndexes() const noexcept;
  // Appends a new, empty child with this element's Document and returns it.
  TXMLItem* AddChild();
  // Attaches a detached element (and its subtree, whose Document becomes this element's) at
  // newIndex; the children from there on shift towards the end. newIndex must lie in
  // 0..ChildCount()-1 counted after the element is appended, else EListError and the element stays
  // appended at the end. EAssertionFailed when the element is this one or one of its ancestors.
  void InsertChild(std::unique_ptr<TXMLItem> item, std::int32_t newIndex);
  // Destroy set: destroys the child at index with its subtree and returns nothing. Clear:
  // detaches it (its Parent becomes none, its Document stays) and hands it to the caller.
  // EListError when the index is out of bounds.
  std::unique_ptr<TXMLItem> DeleteChild(std::int32_t index, bool Destroy);
  // Destroys every child for which the predicate holds, in one pass; the others keep their
  // order. Returns the number destroyed.
  std::int32_t DeleteChildren(const std::function<bool(const TXMLItem&)>& predicate);
  // Sets Document on this element and every descendant.
  void SetDocument(TXMLDocument* document);
  // Orders the children by the comparison (<0, 0, >0); first every child's own children when
  // recursive is set. Children that compare equal keep their relative order. The comparison need
  // not be a strict weak order, but must answer alike whenever it is asked about the same two
  // elements. When it throws, the children of the element being sorted stay as they were.
  using TCompare = std::function<int(const TXMLItem&, const TXMLItem&)>;
  void SortChildren(const TCompare& compare, bool recursive);
  // Reorders the children by a permutation: the new child i is the old child order[i]. Used by
  // callers that sort part of the children themselves; order must be a permutation.
  void ReorderChildren(const std::vector<std::int32_t>& order);
  // The same with the children themselves in their new order (a permutation of them).
  void ReorderChildren(const std::vector<TXMLItem*>& order);
  // Whether the arena's index of keys holds its children.
  bool ChildrenIndexed() const { return FFlags & fIndexed; }

  // The save-time order (the storage's flush): an element's value slots ("v") first, then its
  // other children with the keys ("k") among them sorted by name (CompareKeyNames). Every change
  // of an element's children, of their names or of their attributes marks the element, and its
  // ancestors as holding a marked element, so that a flush visits and sorts only what changed.
  // Reading marks the elements whose children it finds out of that order (MarkOrderOfLastChild)
  // under the ANSI code page in force, which it leaves in the arena's OrderCodePage.
  // ClearOrderMarks takes both marks off this element.
  bool OrderMarked() const { return FFlags & fOrderMarked; }
  bool SubtreeMarked() const { return FFlags & fSubtreeMarked; }
  void ClearOrderMarks() { FFlags &= ~(fOrderMarked | fSubtreeMarked); }
  void MarkOrder();
  // Marks the element unless its last child, just linked in with its tag and attributes, keeps
  // its children in the save-time order as far as a look at the child before it tells: a slot
  // after a slot, a key after a slot or after a key whose name comes no later, any other element
  // after anything. Otherwise (a key after another element, say) it marks.
  void MarkOrderOfLastChild();

  // Writing (the layout of TXMLDocument::SaveToStream): this element and its subtree at the given
  // indentation, each line ending with CR LF.
  AnsiString GetXMLText(std::int32_t indent) const;
  // Appends the same text to out.
  void AppendXMLText(AnsiString& out, std::int32_t indent) const;
  // The tag name and the attributes, as written inside "<" and ">".
  AnsiString GetOpenTagText() const;

  // The notes at a place (see the top of this file), in order.
  std::span<const TXMLNote> Notes(TXMLNotePlace place) const;
  bool HasNotes() const { return FFlags & fHasNotes; }
  // Adds a note at the end of the place's notes; its bytes are copied.
  void AddNote(TXMLNotePlace place, TXMLNoteKind kind, std::string_view bytes);
  // Removes every note of the element.
  void ClearNotes() noexcept;

  // Reading: rebuilds this element, as a root, from the rest of the stream, read whole (XMLReader
  // has the rules). Returns whether the input held more than blanks, comments and declarations: a
  // text, a tag (also one the input ends inside), or a byte 0 that ended it. EParserError for an
  // input that declares an encoding other than UTF-8, ISO-8859-1 and US-ASCII.
  bool LoadFromStream(TStream& stream);
  // The same from bytes in memory.
  bool LoadFromText(std::string_view text);

 private:
  friend class TXMLAttributes;
  friend class TXMLArena;
  friend class TXMLDocument;
  friend struct TXMLReading;
  // An element made by its arena, which needs no look at how it was allocated.
  struct TInArena {};
  explicit TXMLItem(TInArena) noexcept {}
  enum : std::uint32_t {
    fHeap = 1,            // the memory came from operator new, not from an arena
    fOwnsArenaRef = 2,    // holds a reference on its arena: a free-standing or detached root
    fIndexed = 4,         // its children are in the arena's index of keys
    fOrderMarked = 8,     // its children may be out of the save-time order
    fSubtreeMarked = 16,  // it or an element below it is marked
    fSlotHeld = 32,       // an entry of the arena's index may hold the text of its first slot
    fHasNotes = 64,       // the arena holds notes of it
  };
  // A destroyed child's notes before it go to the element after it (or the end of its parent):
  // they stood between the elements that remain.
  void KeepNotesOfDeleted(TXMLItem* child);
  // The previous sibling; the first child's is the last child.
  TXMLItem* PrevLink() const { return FPrevSibling; }
  [[noreturn]] static void ChildIndexError(std::int32_t index);
  std::string_view ArenaTagName() const;
  // Links a detached element in before next (at the end when next is none).
  void Link(TXMLItem* child, TXMLItem* next) noexcept;
  // Takes the child out of the list; its Parent becomes none.
  void Unlink(TXMLItem* child) noexcept;
  // Destroys the child's subtree and frees its memory.
  static void Destroy(TXMLItem* item) noexcept;
  // Frees the children of this element (and theirs) without touching their links from outside.
  void DestroyChildren() noexcept;
  // Frees the element's own text and lines.
  void ReleaseContent() noexcept;
  // Relinks the children in the given order (a permutation of the present children).
  void Relink(const std::vector<TXMLItem*>& children) noexcept;
  // Writing without reserving the room first; styleSheetLine: the header holds the stylesheet
  // line, which stands for the stylesheet instructions.
  void WriteXMLText(AnsiString& out, std::int32_t indent, bool styleSheetLine) const;
  static void MoveToArena(TXMLItem* root, TXMLArena& arena);
  // The value of the "n" attribute.
  std::string_view KeyName() const;

  TXMLItem* FParent = nullptr;
  TXMLItem* FFirstChild = nullptr;
  TXMLItem* FNextSibling = nullptr;
  TXMLItem* FPrevSibling = nullptr;
  TXMLArena* FArena = nullptr;
  const char* FText = nullptr;
  TXMLAttributes FAttributes{TXMLAttributes::TMember{}};
  std::uint32_t FTextSize = 0;
  std::uint32_t FTagId = 0;
  std::uint32_t FChildCount = 0;
  std::uint32_t FFlags = 0;
};

// The document: owns the root element and the arena of its tree, and remembers the stylesheet of
// the last file read.
class TXMLDocument {
 public:
  TXMLDocument();
  // Frees the arena in a few large blocks, whatever the number of elements.
  ~TXMLDocument();
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  TXMLItem* Root() const { return FRoot; }
  // The href of the xml-stylesheet instruction of the last reading that met one: of its last
  // instruction whose href the stylesheet line can hold (xmlforms::WritesStyleSheet), or of its
  // last when none can.
  AnsiString StyleSheet;

  // Clears the root (children, attributes, name and text); StyleSheet stays. The arena keeps its
  // blocks for the next reading.
  void Clear();
  // The reading of a whole file, which the file system does (file/FileSystem.h): read puts the
  // file's bytes into the buffer it is given, the arena's, and the root is read from them, the
  // tree's names and texts staying views into those bytes. Returns what read returned; when
  // nothing was at the path, the root is left empty and unnamed. Whatever read raises goes
  // through. A file that is no settings document fails with EParserError, whose message says
  // what the file holds, and leaves the root empty: a UTF-16 file, a file that declares another
  // encoding than UTF-8, ISO-8859-1 and US-ASCII (the last two are read as UTF-8), and a file
  // that holds more than blanks, comments and declarations but no element. A file that holds no
  // more than those leaves the root empty and unnamed.
  using TFileReading = std::function<TFileRead(TReadBuffer& buffer)>;
  TFileRead LoadFromFile(const TFileReading& read);
  // The same with the operating system's reading of the file at the path; EFOpenError also when
  // nothing is there.
  void LoadFromFile(const AnsiString& fileName);
  // Reads from the stream's position to its end, as LoadFromFile reads a file but without its
  // refusals.
  void LoadFromStream(TStream& stream);
  // The first place where the last reading found the input not to be XML; none when it was
  // (the format's own character references of the bytes 0 to 32 and bytes that are not UTF-8
  // aside, which it keeps as they are).
  const TXMLFault* Fault() const { return FFault ? &*FFault : nullptr; }
  // After the tree was written to the file, which is XML then.
  void ForgetFault() noexcept { FFault.reset(); }
  // The notes after the root's end tag.
  std::span<const TXMLNote> NotesAfterRoot() const { return FRoot->Notes(TXMLNotePlace::After); }
  // The text of the document for a file of that name: GetXMLText with the stylesheet line
  // exactly when the name's extension, upper-cased, is ".XSL". Its size is the writer's hint for
  // the next text.
  AnsiString FileText(const AnsiString& fileName);
  // Writes the declaration (and the stylesheet line when styleSheet is set and StyleSheet is not
  // blank), then the root at indentation 2.
  void SaveToStream(TStream& stream, bool styleSheet);
  // The whole text that SaveToStream writes.
  AnsiString GetXMLText(bool styleSheet) const;

  TXMLArena& Arena() const { return *FArena; }

 private:
  friend class TXMLArena;
  // The text the root becomes with the prolog and epilog around it, reserved at once when the
  // size is known well enough; styleSheetLine: the header holds the stylesheet line.
  void AppendRootText(AnsiString& out, bool styleSheetLine) const;
  // Gives the root an empty arena for a new reading: the present one when nothing else holds
  // it, else a new one.
  void ResetArena();

  TXMLArena* FArena = nullptr;  // one reference held
  TXMLItem* FRoot = nullptr;    // from the heap, in FArena
  // The size of the text last read or written: the writer reserves its buffer from it instead of
  // walking the tree once more to estimate it. 0 while there has been neither.
  std::size_t FSizeHint = 0;
  std::optional<TXMLFault> FFault;
};

// The work of the tables keyed by names since counting was last turned on (the children's name
// index, the tag names, the attribute names of a tag or of a list): table slots looked at and
// names compared. For tests that check that lookups cost the same whatever the names; counted
// process-wide, and only while on.
struct TXMLIndexWork {
  std::uint64_t Probes = 0;
  std::uint64_t Comparisons = 0;
};
// Turns counting on or off; either way the counts start again from 0.
void CountXMLIndexWork(bool on);
TXMLIndexWork XMLIndexWork();

// The order of key names in the save-time order: AnsiCompareStr, with names that are ASCII up
// to where they differ compared without decoding them.
int CompareKeyNames(std::string_view a, std::string_view b);

// "&", "<", ">" and the double quote as "&amp;", "&lt;", "&gt;", "&quot;"; nothing else changes.
AnsiString EscapeXML(std::string_view text);
// The four entities back to their characters, "&amp;" last; no other entity is known.
AnsiString UnescapeXML(std::string_view text);
// The element name of a tag text "<...>": up to the first blank, else the first "/", else all
// but the final ">".
std::string_view ExtractTagName(std::string_view tag);
// Fills the list with the attributes of a tag text (the list is emptied first). Character
// references of bytes 0 to 32 are decoded before the one level of unescaping.
void ParseAttributes(std::string_view tag, TXMLAttributes& attributes);
// Decodes the character references "&#N;" and "&#xN;" for N up to 32; everything else stays.
AnsiString DecodeCharRefs(std::string_view text);
// UnescapeXML(DecodeCharRefs(text)), in one pass: what reading makes of a text or value.
AnsiString DecodeXML(std::string_view text);
// The same in place: the decoded text never is longer. Returns its size.
std::size_t DecodeXMLInPlace(char* text, std::size_t size);
// EscapeXML, then the bytes that reading would change as character references: every byte below
// 32, and a space at the start or end of the text or next to another space.
AnsiString EscapeXMLForFile(std::string_view text);
// Appends EscapeXMLForFile(text) to out.
void AppendEscapedForFile(AnsiString& out, std::string_view text);
// The most bytes EscapeXMLForFile makes of one byte ("&quot;").
inline constexpr std::size_t MaxEscapedBytes = 6;
// Writes EscapeXMLForFile(text) at out, which has room for MaxEscapedBytes * text.size() bytes;
// returns the end of what it wrote.
char* CopyEscapedForFile(std::string_view text, char* out);

}  // namespace arbel
