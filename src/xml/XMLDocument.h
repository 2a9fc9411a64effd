// The XML element tree (TXMLItem), the document that owns it (TXMLDocument), and the text routines
// that fix the textual form of an element: EscapeXML, UnescapeXML, ExtractTagName and
// ParseAttributes.
//
// All strings here are byte strings; nothing is converted. The tree never recurses as deep as it
// is: destruction, writing, reading and SetDocument walk it with explicit stacks, so a tree of a
// million nested elements is read, written and freed without exhausting the stack.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Types.h"

namespace arbel {

class TFileLock;
class TXMLDocument;
class TXMLTokenizer;
struct TFileVersion;
class TXMLItem;

// The attribute list of an element: ordered lines "name=value", never sorted. The name of a line
// is the text before its first "="; a line without "=" has an empty name and is never found by
// name. Names are matched ignoring case (AnsiCompareText). Holds no allocation while empty.
class TXMLAttributes {
 public:
  TXMLAttributes() = default;
  // A copy holds the same lines and belongs to no element.
  TXMLAttributes(const TXMLAttributes& other) : FLines(other.FLines) {}
  // Takes the other list's lines; this list stays its element's.
  TXMLAttributes& operator=(const TXMLAttributes& other);
  ~TXMLAttributes() = default;

  std::int32_t Count() const { return static_cast<std::int32_t>(FLines.size()); }
  bool Empty() const { return FLines.empty(); }
  // The line at index; EListError when out of bounds.
  const AnsiString& Line(std::int32_t index) const;
  // The name of line index (text before its first "="; empty without "=").
  std::string_view Name(std::int32_t index) const;
  // The value of the first line with "=" whose name matches; empty when there is none.
  std::string_view Value(std::string_view name) const;
  // A non-empty value replaces the first matching line by name=value, or appends one; an empty
  // value deletes the first matching line (nothing when there is none).
  void SetValue(std::string_view name, std::string_view value);
  void Add(AnsiString line);
  void Delete(std::int32_t index);
  // Empties the list and frees its storage.
  void Clear();
  // Every line followed by CR LF.
  AnsiString GetText() const;
  // Replaces the lines by the text split at CR LF, a lone CR and a lone LF; two breaks in a row
  // give an empty line; a break at the very end gives no extra line.
  void SetText(std::string_view text);
  friend bool operator==(const TXMLAttributes& a, const TXMLAttributes& b) {
    return a.FLines == b.FLines;
  }

 private:
  friend class TXMLItem;
  class TNameWatch;
  // The lines, the first held in place: the usual element, with one attribute or none, needs no
  // allocation for its list, and a lookup of its name reads it from the element itself.
  class TLines {
   public:
    TLines() = default;
    TLines(const TLines& other);
    TLines& operator=(const TLines& other);
    ~TLines() = default;

    std::size_t size() const noexcept { return FCount; }
    bool empty() const noexcept { return FCount == 0; }
    const AnsiString& operator[](std::size_t i) const { return i == 0 ? FFirst : (*FMore)[i - 1]; }
    AnsiString& operator[](std::size_t i) { return i == 0 ? FFirst : (*FMore)[i - 1]; }
    void push_back(AnsiString line);
    void erase(std::size_t i);
    // Empties the list and frees its storage.
    void clear() noexcept;
    bool Equals(const TLines& other) const;
    friend bool operator==(const TLines& a, const TLines& b) { return a.Equals(b); }

   private:
    std::uint32_t FCount = 0;
    AnsiString FFirst;
    std::unique_ptr<std::vector<AnsiString>> FMore;  // the lines after the first; may be none
  };
  std::int32_t IndexOfName(std::string_view name) const;
  TLines FLines;
  // The element whose list this is; none for a free-standing list. Every change of the lines
  // goes through a TNameWatch, which keeps the parent's index of children by name exact.
  TXMLItem* FOwner = nullptr;
};

// One element: name, attributes, unescaped text, and owned, ordered children.
class TXMLItem {
 public:
  TXMLItem();
  // Frees the whole subtree without recursion.
  ~TXMLItem();
  TXMLItem(const TXMLItem&) = delete;
  TXMLItem& operator=(const TXMLItem&) = delete;
  // Elements are made in the slots of a pool of slabs (XMLItemPool.h), which reads and frees a
  // large tree faster than one heap block per element; owners hold them as always, through
  // std::unique_ptr.
  static void* operator new(std::size_t size);
  static void operator delete(void* item, std::size_t size) noexcept;

  AnsiString Text;  // character content, unescaped
  // Empty only for a root that has not been named yet. Name a new child before its parent's
  // children are next looked up (FindChild, CountChildren, NthChild): those lookups remember the
  // tag names they have seen. After renaming a child that was attached before such a lookup,
  // call InvalidateIndexes on its parent.
  AnsiString TagName;
  TXMLAttributes Attributes;

  TXMLItem* Parent() const { return FParent; }
  TXMLDocument* Document() const { return FDocument; }

  // Destroys every child with its subtree, empties Attributes, TagName and Text. Parent and
  // Document stay.
  void Clear();
  std::int32_t ChildCount() const { return static_cast<std::int32_t>(FChildren.size()); }
  // The child at index; EListError "List index out of bounds (<index>)" outside 0..ChildCount-1.
  TXMLItem* Child(std::int32_t index) const {
    if (index < 0 || index >= ChildCount()) ChildIndexError(index);
    return FChildren[static_cast<std::size_t>(index)].get();
  }
  // Position of the element among the children, -1 when it is none of them. Constant time.
  std::int32_t IndexOfChild(const TXMLItem* item) const;
  // The first child whose TagName is tagName and whose attribute of that name has a value that
  // AnsiSameText finds equal to value (a surrogate pair in either of its UTF-8 forms: the 4-byte
  // sequence, or the two 3-byte sequences files written before hold); none when there is none.
  // Costs the same whatever the number of children and whatever their names: beyond a handful,
  // the children are indexed by the folded value of that attribute, one entry per name under a
  // hash keyed for each process, built at the first lookup and kept exact through every change
  // of the children and of their attributes.
  TXMLItem* FindChild(std::string_view tagName, std::string_view attribute,
                      std::string_view value) const;
  // The number of children whose TagName is tagName.
  std::int32_t CountChildren(std::string_view tagName) const;
  // The child that is number n (from 0) of those whose TagName is tagName, in child order;
  // none when there are n or fewer. Constant time once the children are indexed by tag.
  TXMLItem* NthChild(std::string_view tagName, std::int32_t n) const;
  // Forgets what the lookups remember of the children; needed only after renaming a child.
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

  // Writing (the layout of TXMLDocument::SaveToStream): this element and its subtree at the given
  // indentation, each line ending with CR LF.
  AnsiString GetXMLText(std::int32_t indent) const;
  // Appends the same text to out.
  void AppendXMLText(AnsiString& out, std::int32_t indent) const;
  // The tag name and the attributes, as written inside "<" and ">".
  AnsiString GetOpenTagText() const;

  // Reading: rebuilds this element, as a root, from the tokens (the first token already scanned).
  // Returns whether the input held more than blanks, comments and declarations: a text, a tag
  // (also one the input ends inside), or a byte 0 that ended it.
  bool LoadFromTokenizer(TXMLTokenizer& tokenizer);
  // Reads with a TXMLTokenizer (4096-byte buffer); leaves the stream at the start of the token
  // where reading stopped. EParserError when a line is too long for the buffer. Returns what
  // LoadFromTokenizer does.
  bool LoadFromStream(TStream& stream);
  // The same with a TXMLLargeTokenizer, which holds the whole stream.
  bool LoadFromLargeStream(TStream& stream);

 private:
  friend class TXMLAttributes;
  friend class TXMLDocument;
  // AppendXMLText without reserving the room first.
  void WriteXMLText(AnsiString& out, std::int32_t indent) const;
  [[noreturn]] static void ChildIndexError(std::int32_t index);
  struct TIndexes;
  struct TIndexesDeleter {
    void operator()(TIndexes* indexes) const noexcept;
  };
  // Numbers FPosition of the children from index on.
  void Renumber(std::size_t from) noexcept;
  // The indexes, made when absent; brought up to date with the children appended since.
  TIndexes& NameIndex(std::string_view tagName, std::string_view attribute) const;
  // The first child of the name among the children [from, to).
  TXMLItem* ScanChildren(std::string_view tagName, std::string_view attribute,
                         std::string_view value, std::size_t from, std::size_t to) const;
  // Hands the entry the child holds for the name to the next covered child of that name.
  void ReleaseEntry(const TXMLItem* child, std::string_view name);
  TIndexes& TagIndex(std::string_view tagName) const;
  // Takes the child at index out of the indexes, before it is removed from FChildren.
  void Unindex(const TXMLItem* child, std::size_t index) noexcept;
  // Whether the name index covers the child; if so, the name of the attribute it is built on.
  bool NameIndexed(const TXMLItem* child, std::string_view& attribute) const noexcept;
  // Moves an indexed child to the entry of its attribute's new value.
  void Reindex(const TXMLItem* child, std::string_view before, std::string_view after) noexcept;

  TXMLItem* FParent = nullptr;        // not owned
  TXMLDocument* FDocument = nullptr;  // not owned
  std::vector<std::unique_ptr<TXMLItem>> FChildren;
  // Made by the first lookup that needs it, on elements with more than a handful of children.
  mutable std::unique_ptr<TIndexes, TIndexesDeleter> FIndexes;
  std::int32_t FPosition = 0;  // the position in the parent's FChildren
};

// The document: owns the root element and remembers the stylesheet of the last file read.
class TXMLDocument {
 public:
  TXMLDocument();
  ~TXMLDocument();
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  TXMLItem* Root() const { return FRoot.get(); }
  // The href of the xml-stylesheet instruction of the last reading that met one.
  AnsiString StyleSheet;

  // Clears the root (children, attributes, name and text); StyleSheet stays.
  void Clear();
  // Reads the file into the root, falling back to the large tokenizer when a line is too long.
  // Stream errors (EFOpenError, EReadError) go to the caller. A file that is no settings
  // document fails with EParserError, whose message says what the file holds, and leaves the
  // root empty: a UTF-16 file, and a file that holds more than blanks, comments and declarations
  // but no element. A file that holds no more than those leaves the root empty and unnamed.
  void LoadFromFile(const AnsiString& fileName);
  // Reads from the stream's position with the normal tokenizer, without fallback.
  void LoadFromStream(TStream& stream);
  // Replaces the file with the document's text atomically, under the file's lock (FileReplace.h):
  // the text goes to a temporary file in the target's folder (the folder of the file its links
  // lead to), which is forced to the disk and renamed over the target with the target's owner
  // and permissions. A target that exists but cannot be written fails, and the old file stays
  // intact after any failure. Writes the stylesheet line exactly when the extension, upper-cased,
  // is ".XSL".
  void SaveToFile(const AnsiString& fileName);
  // The same through a lock the caller holds (the stylesheet line by the lock's file name);
  // first removes the temporaries that dead writers left. Returns the version written.
  TFileVersion SaveToFile(TFileLock& lock);
  // Writes the declaration (and the stylesheet line when styleSheet is set and StyleSheet is not
  // blank), then the root at indentation 2.
  void SaveToStream(TStream& stream, bool styleSheet);
  // The whole text that SaveToStream writes.
  AnsiString GetXMLText(bool styleSheet) const;

 private:
  // The text the root becomes, reserved at once when the size is known well enough.
  void AppendRootText(AnsiString& out) const;

  std::unique_ptr<TXMLItem> FRoot;
  // The size of the text last read or written: the writer reserves its buffer from it instead of
  // walking the tree once more to estimate it. 0 while there has been neither.
  std::size_t FSizeHint = 0;
};

// The work of the children's name indexes since counting was last turned on: table slots looked
// at and names compared. For tests that check that lookups cost the same whatever the names;
// counted process-wide, and only while on.
struct TXMLIndexWork {
  std::uint64_t Probes = 0;
  std::uint64_t Comparisons = 0;
};
// Turns counting on or off; either way the counts start again from 0.
void CountXMLIndexWork(bool on);
TXMLIndexWork XMLIndexWork();

// "&", "<", ">" and the double quote as "&amp;", "&lt;", "&gt;", "&quot;"; nothing else changes.
AnsiString EscapeXML(std::string_view text);
// The four entities back to their characters, "&amp;" last; no other entity is known.
AnsiString UnescapeXML(std::string_view text);
// The element name of a tag text "<...>": up to the first blank, else the first "/", else all
// but the final ">".
AnsiString ExtractTagName(std::string_view tag);
// Fills the list with the attributes of a tag text (the list is emptied first). Character
// references of bytes 0 to 32 are decoded before the one level of unescaping.
void ParseAttributes(std::string_view tag, TXMLAttributes& attributes);
// Decodes the character references "&#N;" and "&#xN;" for N up to 32; everything else stays.
AnsiString DecodeCharRefs(std::string_view text);
// UnescapeXML(DecodeCharRefs(text)), in one pass: what reading makes of a text or value.
AnsiString DecodeXML(std::string_view text);
// EscapeXML, then the bytes that reading would change as character references: every byte below
// 32, and a space at the start or end of the text or next to another space.
AnsiString EscapeXMLForFile(std::string_view text);
// Appends EscapeXMLForFile(text) to out.
void AppendEscapedForFile(AnsiString& out, std::string_view text);

}  // namespace arbel
