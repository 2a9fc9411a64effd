// The reader: builds an element tree from the tokens of the whole input (XMLTokenizer.h), as XML
// reads it, with the format's own rules for texts and values and a lenient reading of what is
// not XML. The rules, after the tokenizer's:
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
//
// The walk keeps only the open element, so it reads a tree of any depth without recursion. Names,
// attribute lines and texts are views into the input, which the reading normalises and decodes
// in place (both only shorten what they work on).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "file/FileMessages.h"
#include "file/FileSystem.h"
#include "xml/XMLArena.h"
#include "xml/XMLConsts.h"
#include "xml/XMLDocument.h"
#include "xml/XMLSyntax.h"
#include "xml/XMLTokenizer.h"

namespace arbel {

namespace {

constexpr std::string_view StyleSheetMark = "XML-STYLESHEET";
constexpr std::string_view HrefMark = "HREF=\"";
// Where the href is taken from when the instruction names no HREF: its sixth character.
constexpr std::size_t HrefFallbackStart = 5;
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view KeyNameParam = "n";

bool StartsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c) != lowerPrefix[i]) {
      return false;
    }
  }
  return true;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && StartsWithIgnoringCase(text, lower);
}

// Whether the processing instruction is the stylesheet instruction; if so, its href. Only an
// instruction whose target begins "xml" can be: other instructions are passed over whatever they
// hold. The href ends before the first double quote, and never takes the instruction's closing
// "?>": held with it, the stylesheet line the writer makes would end early and leave the rest as
// text.
bool StyleSheetHref(std::string_view instruction, AnsiString& href) {
  if (!StartsWithIgnoringCase(instruction, "<?xml")) return false;
  if (instruction.ends_with('>')) instruction.remove_suffix(1);
  if (instruction.ends_with('?')) instruction.remove_suffix(1);
  const AnsiString upper = UpperCase(instruction);
  if (upper.find(StyleSheetMark) == AnsiString::npos) return false;
  const std::size_t mark = upper.find(HrefMark);
  const std::size_t start = mark == AnsiString::npos ? HrefFallbackStart : mark + HrefMark.size();
  std::string_view rest =
      start < instruction.size() ? instruction.substr(start) : std::string_view();
  href = AnsiString(rest.substr(0, rest.find('"')));
  return true;
}

// The held paths of the keys of the subtrees, first to last (the subtree's own top included when
// it is a key), at most TXMLFault::MaxKeys of them; count takes them all.
void ListKeys(const TXMLItem* top, std::vector<AnsiString>& keys, std::size_t& count) {
  std::vector<const TXMLItem*> pending{top};
  while (!pending.empty()) {
    const TXMLItem* item = pending.back();
    pending.pop_back();
    if (item->TagName() != "k") continue;
    if (keys.size() < TXMLFault::MaxKeys) {
      AnsiString path;
      for (const TXMLItem* e = item; e && e->TagName() == "k"; e = e->Parent()) {
        path.insert(0, "\\" + AnsiString(e->Attributes().Value(KeyNameParam)));
      }
      keys.push_back(std::move(path));
    }
    ++count;
    const std::size_t before = pending.size();
    for (const TXMLItem* child : item->Children()) pending.push_back(child);
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(before), pending.end());
  }
}

// Line and column (in characters: the bytes that begin one in UTF-8) of an offset.
void Place(std::string_view bytes, std::size_t offset, std::int32_t& lineNumber,
           std::int32_t& column) {
  const std::string_view before = bytes.substr(0, std::min(offset, bytes.size()));
  const std::size_t lineStart = before.rfind('\n');
  lineNumber = static_cast<std::int32_t>(std::count(before.begin(), before.end(), '\n') + 1);
  const std::string_view line =
      lineStart == std::string_view::npos ? before : before.substr(lineStart + 1);
  column = static_cast<std::int32_t>(
      std::count_if(line.begin(), line.end(),
                    [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }) +
      1);
}

// Names of one byte ("k", "v") are compared without a call.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.size() == 1 ? a[0] == b[0] : a == b;
}

// The start tag an element is described by in a message: its name, and a key's name.
AnsiString StartTagOf(const TXMLItem& item) {
  AnsiString tag = "<" + AnsiString(item.TagName());
  if (item.TagName() == "k")
    tag += " n=\"" + AnsiString(item.Attributes().Value(KeyNameParam)) + "\"";
  return tag + ">";
}

// One piece of a text that holds a CDATA section: its bytes, and whether references in it count.
struct TRunPiece {
  std::string_view Bytes;
  bool Decoded;
};

}  // namespace

// One reading into a root.
struct TXMLReading {
  TXMLItem& Root;
  TXMLArena& Arena;
  TXMLTokenizer& Tokens;
  char* const Data;
  TXMLItem* Current = nullptr;  // the open element; none before the root and after its end
  bool RootOpened = false;
  bool DoctypeSeen = false;
  bool Content = false;
  std::vector<TXMLNote> Pending;         // notes waiting for the element or end tag after them
  std::vector<std::size_t> OpenStarts;   // where each open element's start tag begins
  std::vector<std::uint32_t> OpenByTag;  // how many open elements have each tag
  std::vector<TAttributeSpan> Lines;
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

  TXMLReading(TXMLItem& root, TXMLTokenizer& tokens, char* data)
      : Root(root), Arena(root.Arena()), Tokens(tokens), Data(data) {}

  // --- Faults -------------------------------------------------------------------------------

  bool Wants(std::size_t offset) const { return !Fault || offset < Fault->Offset; }

  void Note(TXMLFaultKind kind, std::size_t offset, AnsiString subject = {}) {
    if (!Wants(offset)) return;
    Fault.emplace();
    Fault->Kind = kind;
    Fault->Offset = offset;
    Fault->Subject = std::move(subject);
    FaultElement = nullptr;
  }

  // --- Notes --------------------------------------------------------------------------------

  // Texts next to each other are one text, as the writer's text of them reads: joined by CR LF.
  TXMLNote Joined(const TXMLNote& first, std::string_view second) {
    char* bytes = Arena.AllocateKept(first.Bytes.size() + 2 + second.size());
    std::memcpy(bytes, first.Bytes.data(), first.Bytes.size());
    bytes[first.Bytes.size()] = '\r';
    bytes[first.Bytes.size() + 1] = '\n';
    std::memcpy(bytes + first.Bytes.size() + 2, second.data(), second.size());
    return {TXMLNoteKind::Text, std::string_view(bytes, first.Bytes.size() + 2 + second.size())};
  }

  void AddText(std::vector<TXMLNote>& notes, std::string_view text) {
    if (!notes.empty() && notes.back().Kind == TXMLNoteKind::Text) {
      notes.back() = Joined(notes.back(), text);
    } else {
      notes.push_back({TXMLNoteKind::Text, text});
    }
  }

  void Attach(TXMLItem& element, TXMLNotePlace place) {
    if (Pending.empty()) return;
    std::vector<TXMLNote>& notes = Arena.Notes[&element].At(place);
    for (const TXMLNote& note : Pending) {
      if (note.Kind == TXMLNoteKind::Text) {
        AddText(notes, note.Bytes);
      } else {
        notes.push_back(note);
      }
    }
    element.FFlags |= TXMLItem::fHasNotes;
    Pending.clear();
  }

  // --- Elements -----------------------------------------------------------------------------

  // An element or a text after the root's end is read into the root again.
  void Reopen(std::size_t offset, std::string_view what) {
    Note(TXMLFaultKind::ContentAfterRoot, offset, AnsiString(what));
    if (!Reopened) {
      Reopened = true;
      ReopenedAfter = Root.LastChild();
    }
    Current = &Root;
    OpenStarts.push_back(offset);
    Count(Root.FTagId, +1);
  }

  void Count(std::uint32_t tag, int change) {
    if (tag >= OpenByTag.size()) OpenByTag.resize(tag + 1, 0);
    OpenByTag[tag] = static_cast<std::uint32_t>(static_cast<int>(OpenByTag[tag]) + change);
  }

  void Close() {
    TXMLItem* element = Current;
    Count(element->FTagId, -1);
    OpenStarts.pop_back();
    Current = element == &Root ? nullptr : element->FParent;
  }

  // Closes the open element that the end tag at offset (or the end of the input, for none) does
  // not name.
  void CloseUnnamed(std::string_view closer, std::size_t offset) {
    if (Wants(offset)) {
      Note(TXMLFaultKind::ElementNotClosed, offset, StartTagOf(*Current));
      Fault->Closer = AnsiString(closer);
      Fault->OpenedAt = OpenStarts.back();
      FaultElement = Current;
    }
    Close();
  }

  void StartTag(bool empty) {
    const std::size_t begin = Tokens.TokenBegin();
    TXMLItem* parent = Current;
    if (!parent && RootOpened) {
      Reopen(begin, Tokens.TokenBytes().substr(0, 40));
      parent = &Root;
    }
    TXMLItem* element = &Root;
    if (parent) {
      element = Arena.NewNode();
      parent->Link(element, nullptr);
    } else {
      element->FAttributes.FreeLines();
    }
    RootOpened = true;
    char* const tag = Data + begin;
    TTagFaults faults;
    const std::string_view name = ParseTagInPlace(tag, Tokens.TokenEnd() - begin, Lines, &faults);
    element->FTagId = Arena.TagId(name);
    for (const TAttributeSpan& line : Lines) {
      element->FAttributes.AppendView(tag + line.Start, line.Size, line.Equals);
    }
    if (faults.First() != NoOffset) TagFault(faults, begin);
    if (element->FTagId == TXMLArena::KeyTag) HoldKeyName(*element, Lines);
    // What the reading sees of the save-time order spares the first flush a walk of the tree.
    if (parent) parent->MarkOrderOfLastChild();
    Attach(*element, TXMLNotePlace::Before);
    if (empty) return;
    Current = element;
    OpenStarts.push_back(begin);
    Count(element->FTagId, +1);
  }

  void TagFault(const TTagFaults& faults, std::size_t begin) {
    const std::size_t first = faults.First();
    const TXMLFaultKind kind = first == faults.DuplicateAttribute
                                   ? TXMLFaultKind::DuplicateAttribute
                               : first == faults.StrayAmpersand ? TXMLFaultKind::StrayAmpersand
                               : first == faults.BadReference   ? TXMLFaultKind::BadReference
                                                                : TXMLFaultKind::BadAttribute;
    Note(kind, begin + first, faults.Attribute);
  }

  // The held form of a key's name is escaped once, whatever the file holds.
  void HoldKeyName(TXMLItem& key, const std::vector<TAttributeSpan>& spans) {
    // The first line named "n" in any case, as lookups find it; only a value that may hold markup
    // can differ from its held form.
    std::size_t index = 0;
    for (; index < spans.size(); ++index) {
      const TAttributeSpan& span = spans[index];
      if (span.Equals == 1 && (key.FAttributes.Block()->Lines()[index].Data[0] | 0x20) == 'n')
        break;
    }
    if (index == spans.size() || !spans[index].Markup) return;
    TXMLAttributes::TLine* line = key.FAttributes.Block()->Lines() + index;
    const std::string_view value(line->Data + line->Equals + 1, line->Size - line->Equals - 1);
    const AnsiString held = EscapeXML(UnescapeXML(value));
    if (held == value) return;
    char* bytes = Arena.AllocateKept(line->Equals + 1 + held.size());
    char* const valueAt = std::copy_n(line->Data, line->Equals + 1, bytes);
    std::copy_n(held.data(), held.size(), valueAt);
    line->Data = bytes;
    line->Size = static_cast<std::uint32_t>(line->Equals + 1 + held.size());
  }

  void EndTag() {
    const std::string_view tag = Tokens.TokenBytes();
    std::size_t end = 2;
    while (end < tag.size() && IsXMLNameByte(static_cast<unsigned char>(tag[end]), end == 2)) {
      ++end;
    }
    const std::string_view name = tag.substr(2, end - 2);
    for (std::size_t i = end; i + 1 < tag.size(); ++i) {
      if (!IsXMLSpace(tag[i])) {
        Note(TXMLFaultKind::BadEndTag, Tokens.TokenBegin(), AnsiString(tag));
        break;
      }
    }
    // Most end tags close the open element.
    if (Current && SameName(Current->TagName(), name)) {
      Attach(*Current, TXMLNotePlace::End);
      Close();
      return;
    }
    const std::uint32_t id = Arena.FindTagId(name);
    if (!Current || id == TXMLArena::NoTag || id >= OpenByTag.size() || OpenByTag[id] == 0) {
      Note(TXMLFaultKind::StrayEndTag, Tokens.TokenBegin(), AnsiString(tag));
      return;
    }
    Attach(*Current, TXMLNotePlace::End);
    while (Current->FTagId != id) CloseUnnamed(tag, Tokens.TokenBegin());
    Close();
  }

  // --- Texts --------------------------------------------------------------------------------

  void AddToRun() {
    if (Tokens.Token() == toCData && !Tokens.Closed()) {
      Note(TXMLFaultKind::UnclosedCData, Tokens.TokenBegin());
    }
    if (Tokens.Token() == toText) TextFaults();
    Run.push_back({Tokens.GapBegin(), Tokens.TokenBegin(), Tokens.TokenEnd(),
                   Tokens.Token() == toCData, Tokens.Closed(), Tokens.MayHoldAmpersand(),
                   Tokens.Token() == toText && Tokens.Plain()});
  }

  void TextFaults() {
    const std::string_view text = Tokens.TokenBytes();
    const std::size_t begin = Tokens.TokenBegin();
    if (Tokens.HoldsStrayLessThan()) Note(TXMLFaultKind::StrayLessThan, Tokens.StrayLessThan());
    if (Tokens.MayHoldAmpersand()) {
      const TReferenceFaults faults = FindReferenceFaults(text);
      if (faults.StrayAmpersand != NoOffset) {
        Note(TXMLFaultKind::StrayAmpersand, begin + faults.StrayAmpersand);
      }
      if (faults.BadReference != NoOffset) {
        const std::string_view reference = text.substr(faults.BadReference);
        Note(TXMLFaultKind::BadReference, begin + faults.BadReference,
             AnsiString(reference.substr(0, reference.find(';') + 1)));
      }
    }
    if (Tokens.MayHoldBracket()) {
      const std::size_t end = text.find("]]>");
      if (end != std::string_view::npos) Note(TXMLFaultKind::CDataEndInText, begin + end);
    }
  }

  void FlushRun() {
    if (Run.empty()) return;
    char* text = nullptr;
    std::size_t size = 0;
    if (Run.size() == 1 && !Run[0].CData) {
      text = Data + Run[0].Begin;
      size = Run[0].End - Run[0].Begin;
      if (!Run[0].Plain) size = NormaliseInPlace(text, size);
      if (Run[0].Ampersand) size = DecodeReferencesInPlace(text, size);
    } else {
      BuildRun(text, size);
    }
    const std::size_t begin = Run[0].Begin;
    Run.clear();
    if (size == 0) return;
    if (!Current && RootOpened) Reopen(begin, "text");
    TXMLItem& target = Current ? *Current : Root;
    if (!RootOpened) Note(TXMLFaultKind::TextBeforeRoot, begin);
    const bool joins = target.FTagId == TXMLArena::KeyTag || target.FTagId == TXMLArena::SlotTag ||
                       !target.FFirstChild;
    if (joins) {
      AppendText(target, text, size);
    } else {
      AddText(Pending, std::string_view(text, size));
    }
  }

  // A text with CDATA sections: its bytes gathered, each marked whether references count in it,
  // normalised as one, trimmed, then decoded where they count.
  void BuildRun(char*& text, std::size_t& size) {
    std::vector<char> bytes;
    std::vector<bool> decoded;
    auto add = [&](std::string_view piece, bool references) {
      bytes.insert(bytes.end(), piece.begin(), piece.end());
      decoded.insert(decoded.end(), piece.size(), references);
    };
    for (std::size_t i = 0; i < Run.size(); ++i) {
      const TRunToken& token = Run[i];
      if (i > 0) add(std::string_view(Data + token.Gap, token.Begin - token.Gap), false);
      if (token.CData) {
        const std::size_t closer = token.Closed ? 3 : 1;
        add(std::string_view(Data + token.Begin + 9, token.End - token.Begin - 9 - closer), false);
      } else {
        add(std::string_view(Data + token.Begin, token.End - token.Begin), true);
      }
    }
    // The same three filters as NormaliseInPlace, on the bytes with their marks.
    std::vector<char> out;
    std::vector<bool> outDecoded;
    const auto emit = [&](char c, bool d) {
      if (c == ' ' && !out.empty() && out.back() == ' ') return;
      out.push_back(c);
      outDecoded.push_back(d);
    };
    bool heldLF = false;
    bool heldLFDecoded = false;
    const auto deleteLFCR = [&](char c, bool d) {
      if (heldLF) {
        heldLF = false;
        if (c == '\r') return;
        emit('\n', heldLFDecoded);
      }
      if (c == '\n') {
        heldLF = true;
        heldLFDecoded = d;
      } else {
        emit(c, d);
      }
    };
    bool heldCR = false;
    bool heldCRDecoded = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (heldCR) {
        heldCR = false;
        if (c == '\n') continue;
        deleteLFCR('\r', heldCRDecoded);
      }
      if (c == '\r') {
        heldCR = true;
        heldCRDecoded = decoded[i];
      } else {
        deleteLFCR(c, decoded[i]);
      }
    }
    if (heldCR) deleteLFCR('\r', heldCRDecoded);
    if (heldLF) emit('\n', heldLFDecoded);
    std::size_t first = 0;
    std::size_t last = out.size();
    while (first < last && static_cast<unsigned char>(out[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(out[last - 1]) <= ' ') --last;
    text = Arena.AllocateKept(last - first);
    size = 0;
    for (std::size_t i = first; i < last;) {
      std::size_t j = i;
      while (j < last && outDecoded[j] == outDecoded[i]) ++j;
      std::memcpy(text + size, out.data() + i, j - i);
      size += outDecoded[i] ? DecodeReferencesInPlace(text + size, j - i) : j - i;
      i = j;
    }
  }

  // Adds a piece of text to the element's text. Only an empty text is replaced: a text of blanks
  // is content written as references.
  void AppendText(TXMLItem& element, char* piece, std::size_t size) {
    if (size > 0xFFFFFFFFu - element.FTextSize - 2) throw EOutOfMemory("Text too long");
    if (element.FTextSize == 0) {
      element.FText = piece;
      element.FTextSize = static_cast<std::uint32_t>(size);
      return;
    }
    const std::size_t joined = element.FTextSize + 2 + size;
    char* text = Arena.AllocateBytes(joined);
    std::memcpy(text, element.FText, element.FTextSize);
    text[element.FTextSize] = '\r';
    text[element.FTextSize + 1] = '\n';
    std::memcpy(text + element.FTextSize + 2, piece, size);
    Arena.FreeBytes(element.FText, element.FTextSize);
    element.FText = text;
    element.FTextSize = static_cast<std::uint32_t>(joined);
  }

  // --- Comments, instructions, declarations ---------------------------------------------------

  // The bytes between the opener and the closer (or the first ">" of an unclosed one).
  std::string_view Inner(std::size_t opener, std::size_t closer) const {
    const std::string_view bytes = Tokens.TokenBytes();
    const std::size_t close = Tokens.Closed() ? closer : 1;
    return bytes.substr(opener, bytes.size() - opener - close);
  }

  void Comment() {
    const std::string_view bytes = Inner(4, 3);
    if (!Tokens.Closed()) Note(TXMLFaultKind::UnclosedComment, Tokens.TokenBegin());
    if (!IsWellFormedComment(bytes)) Note(TXMLFaultKind::BadComment, Tokens.TokenBegin());
    Pending.push_back({TXMLNoteKind::Comment, bytes});
  }

  void Instruction(bool first) {
    std::string_view bytes = Inner(2, 2);
    if (!Tokens.Closed()) {
      Note(TXMLFaultKind::UnclosedInstruction, Tokens.TokenBegin());
      if (bytes.ends_with('?')) bytes.remove_suffix(1);
    }
    const std::string_view target = InstructionTarget(bytes);
    if (target == "xml") {
      if (!first) {
        Note(TXMLFaultKind::MisplacedDeclaration, Tokens.TokenBegin());
      } else if (!IsWellFormedDeclaration(bytes)) {
        Note(TXMLFaultKind::BadDeclaration, Tokens.TokenBegin());
      }
      return;
    }
    if (!IsInstructionTarget(target)) {
      Note(TXMLFaultKind::BadInstruction, Tokens.TokenBegin(),
           AnsiString(Tokens.TokenBytes().substr(0, 40)));
      return;
    }
    // The stylesheet comes from the instructions kept, which the writer writes as they are (or
    // as its stylesheet line): reading the file written finds it again.
    AnsiString href;
    if (StyleSheetHref(Tokens.TokenBytes(), href) && Arena.Document()) {
      Arena.Document()->StyleSheet = href;
    }
    Pending.push_back({TXMLNoteKind::Instruction, bytes});
  }

  void Doctype() {
    const std::size_t begin = Tokens.TokenBegin();
    const std::string_view bytes = Inner(9, 1);
    if (!Tokens.Closed()) {
      Note(TXMLFaultKind::UnclosedDoctype, begin);
    } else if (RootOpened || DoctypeSeen) {
      Note(TXMLFaultKind::MisplacedDoctype, begin);
    } else if (!Tokens.TokenBytes().starts_with("<!DOCTYPE") || !IsWellFormedDoctype(bytes)) {
      Note(TXMLFaultKind::BadDoctype, begin);
    } else {
      Pending.push_back({TXMLNoteKind::Doctype, bytes});
    }
    DoctypeSeen = true;
  }

  // --- The walk -----------------------------------------------------------------------------

  void Read() {
    // The XML declaration stands at the very start, after a byte-order mark.
    const std::size_t start =
        std::string_view(Data, Tokens.Size()).starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
    for (bool first = true; Tokens.Token() != toEOF; Tokens.NextToken(), first = false) {
      const TXMLToken kind = Tokens.Token();
      if (kind == toText || kind == toCData) {
        Content = true;
        AddToRun();
        continue;
      }
      FlushRun();
      switch (kind) {
        case toComment:
          Comment();
          break;
        case toProcessing:
          Instruction(first && Tokens.TokenBegin() == start);
          break;
        case toDoctype:
          Doctype();
          break;
        case toDeclaration:
          Content = true;
          Note(TXMLFaultKind::UnknownDeclaration, Tokens.TokenBegin(),
               AnsiString(Tokens.TokenBytes().substr(0, 40)));
          break;
        case toStartTag:
        case toEmptyTag:
          Content = true;
          StartTag(kind == toEmptyTag);
          break;
        case toEndTag:
          Content = true;
          EndTag();
          break;
        default:
          break;
      }
    }
    FlushRun();
    End();
  }

  void End() {
    if (Tokens.EndedAtByteZero()) {
      Content = true;
      Note(TXMLFaultKind::ByteZero, Tokens.TokenBegin());
    }
    if (Tokens.EndedInsideMarkup()) {
      const std::size_t begin = Tokens.EndedMarkupBegin();
      const std::string_view rest(Data + begin, Tokens.Size() - begin);
      Content = Content || Tokens.EndedInsideTag();
      const TXMLFaultKind kind = rest.starts_with("<!--") ? TXMLFaultKind::UnclosedComment
                                 : rest.starts_with("<?") ? TXMLFaultKind::UnclosedInstruction
                                 : rest.starts_with("<![CDATA[") ? TXMLFaultKind::UnclosedCData
                                 : StartsWithIgnoringCase(rest, "<!doctype")
                                     ? TXMLFaultKind::UnclosedDoctype
                                 : rest.starts_with("<!") ? TXMLFaultKind::UnknownDeclaration
                                                          : TXMLFaultKind::UnclosedTag;
      Note(kind, begin, AnsiString(rest.substr(0, 40)));
    }
    if (Current) Attach(*Current, TXMLNotePlace::End);
    while (Current) CloseUnnamed({}, Tokens.TokenBegin());
    if (RootOpened) Attach(Root, TXMLNotePlace::After);
    Pending.clear();
    if (!Fault) return;
    const std::string_view bytes(Data, Tokens.Size());
    Place(bytes, Fault->Offset, Fault->Line, Fault->Column);
    std::int32_t column = 0;
    Place(bytes, Fault->OpenedAt, Fault->OpenedLine, column);
    if (Fault->Kind == TXMLFaultKind::ElementNotClosed && FaultElement) {
      for (const TXMLItem* child : FaultElement->Children()) {
        ListKeys(child, Fault->Keys, Fault->KeyCount);
      }
    }
    if (Fault->Kind == TXMLFaultKind::ContentAfterRoot && Reopened) {
      const TXMLItem* child = ReopenedAfter ? ReopenedAfter->NextSibling() : Root.FirstChild();
      for (; child; child = child->NextSibling()) ListKeys(child, Fault->Keys, Fault->KeyCount);
    }
  }
};

namespace {

// How many bytes of the file's start a refusal shows.
constexpr std::size_t ShownBytes = 40;

bool IsASCIICharacter(char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; }

[[noreturn]] void NotASettingsFile(const AnsiString& reason) {
  throw EParserError(Format(SNotASettingsFile, {reason}));
}

// A UTF-16 file holds a zero byte before or after each ASCII character, and the reader would
// take the first zero byte for the end of the input: it is refused before it is read.
void RefuseUTF16(std::string_view file) {
  const std::string_view start = file.substr(0, 4);
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) {
    NotASettingsFile(Format(SUTF16ByteOrderMark, {start.starts_with("\xFF") ? "FF FE" : "FE FF"}));
  }
  if (start.size() < 4) return;
  const bool littleEndian =
      IsASCIICharacter(start[0]) && start[1] == 0 && IsASCIICharacter(start[2]) && start[3] == 0;
  const bool bigEndian =
      start[0] == 0 && IsASCIICharacter(start[1]) && start[2] == 0 && IsASCIICharacter(start[3]);
  if (littleEndian || bigEndian) NotASettingsFile(SUTF16ZeroBytes);
}

bool IsBinary(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    return static_cast<unsigned char>(c) < ' ' && c != '\t' && c != '\r' && c != '\n';
  });
}

AnsiString HexBytes(std::string_view bytes) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  AnsiString out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += Digits[byte >> 4];
    out += Digits[byte & 15];
  }
  return out;
}

// The first line of the text, without the blanks around it.
AnsiString FirstLine(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  text = text.substr(start);
  text = text.substr(0, text.find_first_of("\r\n"));
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return AnsiString(text);
}

// A file that held more than blanks, comments and declarations (text, a byte 0, markup that
// names no element) but gave the root no name is no settings document; opening it as a new one
// would replace it at the next write.
[[noreturn]] void RefuseWithoutElement(std::string_view start) {
  if (IsBinary(start)) {
    NotASettingsFile(Format(SBinaryWithoutElement, {HexBytes(start.substr(0, 8))}));
  }
  NotASettingsFile(Format(STextWithoutElement, {FirstLine(start)}));
}

// What the declared encoding makes of the bytes: nothing for UTF-8 (declared, or not at all),
// their UTF-8 form for ISO-8859-1 and US-ASCII (a byte of US-ASCII's upper half is taken as
// ISO-8859-1's, as the file is read leniently anyway); EParserError for any other.
std::optional<AnsiString> InUTF8(std::string_view bytes) {
  const std::string_view encoding = DeclaredEncoding(bytes);
  if (encoding.empty() || EqualsIgnoringCase(encoding, "utf-8")) return std::nullopt;
  if (!EqualsIgnoringCase(encoding, "iso-8859-1") && !EqualsIgnoringCase(encoding, "us-ascii")) {
    NotASettingsFile(Format(SOtherEncoding, {AnsiString(encoding)}));
  }
  if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; })) {
    return std::nullopt;
  }
  AnsiString converted;
  converted.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      converted += c;
    } else {
      converted += static_cast<char>(0xC0 | (byte >> 6));
      converted += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return converted;
}

struct TReadResult {
  bool Content = false;
  std::optional<TXMLFault> Fault;
};

// Reads bytes in the arena (size, then TXMLTokenizer::Slack zero bytes) into the element, as a
// root. The element's name, attributes, texts and notes stay views into the bytes.
TReadResult ReadBytes(TXMLItem& item, char* data, std::size_t size) {
  TXMLTokenizer tokens(data, size);
  TXMLReading reading(item, tokens, data);
  reading.Read();
  return {reading.Content, std::move(reading.Fault)};
}

// Reads the bytes, which the element's arena keeps, into the cleared element.
TReadResult LoadItem(TXMLItem& item, std::string_view bytes) {
  TXMLArena& arena = item.Arena();
  char* data = arena.AllocateKept(bytes.size() + TXMLTokenizer::Slack);
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  std::memset(data + bytes.size(), 0, TXMLTokenizer::Slack);
  return ReadBytes(item, data, bytes.size());
}

AnsiString ReadRest(TStream& stream) {
  AnsiString bytes;
  const std::int64_t left = stream.Size() - stream.Position();
  if (left > 0) bytes.reserve(static_cast<std::size_t>(left));
  char chunk[65536];
  for (;;) {
    const std::int64_t read = stream.Read(chunk, sizeof chunk);
    if (read <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(read));
  }
  return bytes;
}

}  // namespace

// An element that is some tree's child leaves the index of its parent while it is rebuilt, and
// comes back with its new name.
bool TXMLItem::LoadFromText(std::string_view text) {
  const std::optional<AnsiString> converted = InUTF8(text);
  if (converted) text = *converted;
  Clear();
  if (FParent) FArena->KeyUnlinking(this);
  TReadResult result;
  try {
    result = LoadItem(*this, text);
  } catch (...) {
    if (FParent) FArena->KeyLinked(this);
    throw;
  }
  FFlags |= fOrderMarked | fSubtreeMarked;
  if (FParent) {
    FArena->KeyLinked(this);
    FArena->TagLists.erase(FParent);
    FParent->MarkOrder();
  }
  return result.Content;
}

bool TXMLItem::LoadFromStream(TStream& stream) { return LoadFromText(ReadRest(stream)); }

void TXMLDocument::LoadFromStream(TStream& stream) {
  const int codePage = GetAnsiCodePage();
  AnsiString bytes = ReadRest(stream);
  if (std::optional<AnsiString> converted = InUTF8(bytes)) bytes = std::move(*converted);
  FFault.reset();
  FRoot->Clear();
  ResetArena();
  FFault = LoadItem(*FRoot, bytes).Fault;
  FArena->OrderCodePage = codePage;
}

// The whole file is read into the arena and read in place.
void TXMLDocument::LoadFromFile(const AnsiString& fileName) {
  const TFileRead read = LoadFromFile(
      [&](TReadBuffer& buffer) { return TFileSystem::Default().ReadWhole(fileName, buffer); });
  if (!read.Exists) throw EFOpenError(Format(SFOpenErrorEx, {fileName, std::strerror(ENOENT)}));
}

namespace {

// The arena's file buffer, as the file system fills it.
class TArenaBuffer final : public TReadBuffer {
 public:
  explicit TArenaBuffer(TXMLArena& arena) : FArena(arena) {}
  char* Grow(std::size_t capacity, std::size_t kept) override {
    return FArena.FileBuffer(capacity, kept);
  }

 private:
  TXMLArena& FArena;
};

}  // namespace

TFileRead TXMLDocument::LoadFromFile(const TFileReading& readFile) {
  const int codePage = GetAnsiCodePage();
  FFault.reset();
  // Nothing of an earlier reading is left: its views would point into the bytes read again.
  FRoot->Clear();
  ResetArena();
  TArenaBuffer buffer(*FArena);
  const TFileRead read = readFile(buffer);
  if (!read.Exists) return read;
  FArena->Expect(read.Size);
  std::size_t size = read.Size;
  std::string_view file(FArena->FileData(), size);
  RefuseUTF16(file);
  if (const std::optional<AnsiString> converted = InUTF8(file)) {
    size = converted->size();
    char* data = FArena->FileBuffer(size, 0);
    std::memcpy(data, converted->data(), size);
    FArena->FileBuffer(size, size);
    file = std::string_view(data, size);
  }
  // The reading changes the bytes in place: a refusal shows them as they were, from the first
  // that is not blank.
  std::string_view shown = file.starts_with(ByteOrderMark) ? file.substr(3) : file;
  shown.remove_prefix(std::min(shown.size(), shown.find_first_not_of(" \t\r\n")));
  const AnsiString start(shown.substr(0, ShownBytes));
  TReadResult result = ReadBytes(*FRoot, FArena->FileData(), size);
  if (result.Content && FRoot->TagName().empty()) {
    FRoot->Clear();
    RefuseWithoutElement(start);
  }
  FFault = std::move(result.Fault);
  FArena->OrderCodePage = codePage;
  FSizeHint = size;
  return read;
}

}  // namespace arbel
