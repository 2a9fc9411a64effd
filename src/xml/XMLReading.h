// One reading of XML text into a root element: what the reading keeps while it builds the tree
// (the open elements, the notes waiting for the element after them, the text being gathered, the
// first place where the input is not XML), and what each piece of the input does to it.
//
// Two drivers feed it. Read takes every token from the tokenizer (XMLTokenizer.h), which walks
// the bytes one by one: it is the reading's definition, and the tests' reference. The one-pass
// scanner (XMLScanner.h) finds the usual markup itself, builds its elements, attributes and texts
// with the steps below that are marked for it, and hands whatever else it meets to the reading
// one token at a time (ReadTokenAt), as Read would take it. Both give the same tree, notes and
// fault record for every input.
//
// The rules, after the tokenizer's:
//
// - The first start tag names the element read into (the root); every later one makes a child
//   of the open element. An end tag closes the nearest open element of its name, and with it the
//   elements opened inside that are still open; an end tag of no open element is passed over.
//   The end of the input closes whatever is still open. After the root's end, an element or a
//   text is read into the root again.
// - Attributes as XML writes them (XMLSyntax.h): values normalised and decoded. A key's name (the
//   attribute "n" of an element "k") is held in the escaped form, EscapeXML(UnescapeXML(value)),
//   whatever the file holds, so that every name listed opens its key.
// - Character data and CDATA sections next to each other make one text: its bytes as they stand
//   (the sections' contents without their markers) lose their blanks at both ends, CR LF and LF
//   CR pairs and runs of spaces (the format's normalisation), and then the references outside
//   the sections are decoded. A text of only blanks is none.
// - The texts of an element "k" or "v", and of any element before its first child, are joined
//   into its Text by CR LF; in other elements a text after a child is a note (XMLDocument.h) in
//   its place. Comments, instructions and the document type declaration are notes, before the
//   element or the end tag that follows them, or after the root; the XML declaration is not
//   kept (the writer writes its own), nor what the reading cannot keep as XML has it.
// - The first place where the input is not XML is recorded with what was read instead
//   (TXMLFault), with the keys whose place that decided.
// - The reading marks the elements whose children it finds out of the save-time order
//   (TXMLItem::MarkOrderOfLastChild), so that the first flush sorts only those.
//
// The walk keeps only the open elements, so it reads a tree of any depth without recursion.
// Names, attribute lines and texts are views into the input, which the reading normalises and
// decodes in place (both only shorten what they work on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "xml/XMLArena.h"
#include "xml/XMLDocument.h"
#include "xml/XMLSyntax.h"
#include "xml/XMLTokenizer.h"

namespace arbel {

struct TXMLReading {
  // A reading of the tokenizer's bytes, which it changes in place (data is the tokenizer's
  // Data()), into root, which is empty.
  TXMLReading(TXMLItem& root, TXMLTokenizer& tokens, char* data);

  // --- The drivers --------------------------------------------------------------------------

  // Reads every token of the tokenizer, from the one it holds, and finishes.
  void Read();
  // Reads the one token that follows the blanks from gapBegin on (the end of the token before),
  // as Read reads it; returns where it ends, and sets ended when it was the end of the input.
  std::size_t ReadTokenAt(std::size_t gapBegin, bool& ended);
  // After the end of the input: the text still gathered, the elements still open, the fault's
  // place.
  void Finish();

  // --- What the scanner does itself ---------------------------------------------------------
  // For markup it has read whole and found to be XML: it calls them with no text gathered
  // (FlushRun first), and only where Read would do the same.

  // Whether an element may begin here without a note: inside the root, or as the root.
  bool OpensQuietly() const { return Current || !RootOpened; }
  // The element of a start tag at begin: a new child of the open element, or the root.
  TXMLItem* NewElement() {
    Content = true;
    TXMLItem* element = &Root;
    if (Current) {
      element = Arena.NewNode();
      Append(*Current, *element);
    } else {
      element->FAttributes.FreeLines();
    }
    RootOpened = true;
    return element;
  }
  void SetTag(TXMLItem& element, std::string_view name) { element.FTagId = Arena.TagId(name); }
  // Room for the element's count attribute lines, which the caller fills in order.
  TXMLAttributes::TLine* NewLines(TXMLItem& element, std::uint32_t count) {
    TXMLAttributes::TBlock* block = Arena.AllocateBlock(count);
    block->Count = count;
    element.FAttributes.SetBlock(block);
    return block->Lines();
  }
  // After the element's lines: the held form of a key's name (whose line is keyLine, NoLine for
  // none, and may hold markup), the save-time order of its parent, the notes before it, and the
  // element open when its tag is no empty-element tag.
  static constexpr std::size_t NoLine = ~std::size_t{0};
  void FinishElement(TXMLItem& element, std::size_t begin, std::string_view name, bool empty,
                     std::size_t keyLine, bool keyMarkup) {
    std::string_view keyName;
    if (element.FTagId == vocabulary::KeyTagId && keyLine != NoLine) {
      if (keyMarkup) HoldKeyName(element, keyLine);
      const TXMLAttributes::TLine& line = element.FAttributes.Block()->Lines()[keyLine];
      keyName = std::string_view(line.Data + 2, line.Size - 2);
    }
    if (&element != &Root) KeepOrder(*element.FParent, element.FTagId, keyName);
    Attach(element, TXMLNotePlace::Before);
    if (!empty) Push(element, begin, name);
  }
  // The name of the open element, which there must be.
  std::string_view CurrentName() const { return Open.back().Name; }
  void CloseCurrent() {
    Content = true;
    Attach(*Current, TXMLNotePlace::End);
    Close();
  }
  // Whether a text may be placed here without a note: inside an element, no text gathered.
  bool TakesTextQuietly() const { return Current && Run.empty(); }
  // A text at begin, as it stands (text, size), from its first byte above blank to its last;
  // plain when it needs no normalisation, ampersand when it may hold a reference, which is one
  // of XML's.
  void Text(std::size_t begin, char* text, std::size_t size, bool plain, bool ampersand) {
    Content = true;
    if (!plain) size = NormaliseInPlace(text, size);
    if (ampersand) size = DecodeReferencesInPlace(text, size);
    TXMLItem& target = *Current;
    if (target.FTextSize == 0 && size != 0 && Joins(target)) {
      target.FText = text;
      target.FTextSize = static_cast<std::uint32_t>(size);
    } else {
      PlaceText(begin, text, size);
    }
  }
  void FlushRun() {
    if (!Run.empty()) BuildText();
  }

  // --- State --------------------------------------------------------------------------------

  TXMLItem& Root;
  TXMLArena& Arena;
  TXMLTokenizer& Tokens;
  char* const Data;
  // Where the input starts: after a byte-order mark. The XML declaration may stand only there.
  const std::size_t Start;
  TXMLItem* Current = nullptr;  // the open element; none before the root and after its end
  bool RootOpened = false;
  bool DoctypeSeen = false;
  bool Content = false;           // the input held more than blanks, comments and declarations
  std::vector<TXMLNote> Pending;  // notes waiting for the element or end tag after them
  // The open elements, outermost first: where each start tag begins, its name (a view into the
  // input), and what its last child was, for the look at the save-time order.
  struct TOpen {
    std::size_t Start;
    std::string_view Name;
    std::uint32_t LastTag;     // NoTag while it has no child
    std::string_view LastKey;  // the last child's name when it is a key
  };
  std::vector<TOpen> Open;
  // How many open elements have each tag: counted from the first end tag that does not close the
  // open element on (most files have none), when Counting is set.
  std::vector<std::uint32_t> OpenByTag;
  bool Counting = false;
  std::vector<TAttributeSpan> TagLines;  // the lines of the tag being read
  // The text being gathered: its tokens (text and CDATA), as offsets.
  struct TRunToken {
    std::size_t Gap, Begin, End;
    bool CData, Closed, Ampersand, Plain;
  };
  std::vector<TRunToken> Run;
  std::optional<TXMLFault> Fault;
  const TXMLItem* FaultElement = nullptr;   // an element not closed: the keys read inside it
  const TXMLItem* ReopenedAfter = nullptr;  // the root's last child when it was read into again
  bool Reopened = false;

 private:
  // Names of up to 16 bytes are compared without a call.
  static bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return a.size() <= 16 ? SameBytes(a.data(), b) : a == b;
  }
  // Appends the element, made just now, to the parent's children. (The cursor of the children
  // reached by index is forgotten once, at the end of the reading.)
  static void Append(TXMLItem& parent, TXMLItem& child) {
    child.FParent = &parent;
    if (TXMLItem* first = parent.FFirstChild) {
      TXMLItem* last = first->FPrevSibling;
      last->FNextSibling = &child;
      child.FPrevSibling = last;
      first->FPrevSibling = &child;
    } else {
      parent.FFirstChild = &child;
      child.FPrevSibling = &child;
    }
    ++parent.FChildCount;
  }
  // Whether a text of the element goes into its Text, rather than into a note after its child.
  static bool Joins(const TXMLItem& element) {
    return element.FTagId == vocabulary::KeyTagId || element.FTagId == vocabulary::SlotTagId ||
           !element.FFirstChild;
  }

  // Faults.
  bool Wants(std::size_t offset) const { return !Fault || offset < Fault->Offset; }
  void Note(TXMLFaultKind kind, std::size_t offset, AnsiString subject = {});
  void TagFault(const TTagFaults& faults, std::size_t begin);

  // Notes.
  TXMLNote Joined(const TXMLNote& first, std::string_view second);
  void AddText(std::vector<TXMLNote>& notes, std::string_view text);
  void Attach(TXMLItem& element, TXMLNotePlace place) {
    if (!Pending.empty()) AttachPending(element, place);
  }
  void AttachPending(TXMLItem& element, TXMLNotePlace place);

  // Elements.
  void Reopen(std::size_t offset, std::string_view what);
  void Count(std::uint32_t tag, int change) {
    if (!Counting) return;
    if (tag >= OpenByTag.size()) OpenByTag.resize(tag + 1, 0);
    OpenByTag[tag] = static_cast<std::uint32_t>(static_cast<int>(OpenByTag[tag]) + change);
  }
  void Push(TXMLItem& element, std::size_t begin, std::string_view name) {
    Current = &element;
    Open.push_back({begin, name, TXMLArena::NoTag, {}});
    Count(element.FTagId, +1);
  }
  void Close() {
    TXMLItem* element = Current;
    Count(element->FTagId, -1);
    Open.pop_back();
    Current = element == &Root ? nullptr : element->FParent;
  }
  void CloseUnnamed(std::string_view closer, std::size_t offset);
  // Whether an element of the tag is open.
  bool IsOpen(std::uint32_t tag);
  void StartTag(bool empty);
  void HoldKeyName(TXMLItem& key, std::size_t line);
  // The look at the save-time order when a child of the tag (a key of the name) has been added
  // to parent, the open element: from what the reading keeps of the child before it.
  void KeepOrder(TXMLItem& parent, std::uint32_t tag, std::string_view keyName) {
    TOpen& open = Open.back();
    if (!(parent.FFlags & TXMLItem::fOrderMarked) && open.LastTag != TXMLArena::NoTag &&
        !KeepsOrder(open, tag, keyName)) {
      parent.MarkOrder();
    }
    open.LastTag = tag;
    open.LastKey = keyName;
  }
  static bool KeepsOrder(const TOpen& open, std::uint32_t tag, std::string_view keyName);
  static void KeepLastChild(TOpen& open, const TXMLItem& child) {
    open.LastTag = child.FTagId;
    open.LastKey = child.FTagId == vocabulary::KeyTagId ? child.KeyName() : std::string_view();
  }
  void EndTag();

  // Texts.
  void AddToRun();
  void TextFaults();
  void BuildText();
  void BuildRun(char*& text, std::size_t& size);
  void PlaceText(std::size_t begin, char* text, std::size_t size);
  void AppendText(TXMLItem& element, char* piece, std::size_t size);

  // Comments, instructions, declarations.
  std::string_view Inner(std::size_t opener, std::size_t closer) const;
  void Comment();
  void Instruction();
  void TakeStyleSheetOfRootEnd();
  void Doctype();

  void Dispatch();
  void End();
};

}  // namespace arbel
