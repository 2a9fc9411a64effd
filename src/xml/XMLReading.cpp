// The steps of a reading (XMLReading.h): what each token does to the tree, the notes and the
// fault record, and the token loop that is the reading's definition.
#include "xml/XMLReading.h"

#include <algorithm>
#include <span>

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLSaveOrder.h"

namespace arbel {

namespace {

constexpr std::string_view StyleSheetMark = "XML-STYLESHEET";
constexpr std::string_view HrefMark = "HREF=\"";
// Where the href is taken from when the instruction names no HREF: right after the "xml" its
// target begins with.
constexpr std::size_t HrefFallbackStart = 3;
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// How many bytes of a tag or an instruction a fault shows.
constexpr std::size_t ShownMarkup = 40;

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

// Whether the processing instruction (its bytes between "<?" and "?>", as its note holds them)
// is the stylesheet instruction; if so, its href. Only an instruction whose target begins "xml"
// can be: other instructions are passed over whatever they hold. The href ends before the first
// double quote, and never takes the instruction's closing "?>": held with it, the stylesheet line
// the writer makes would end early and leave the rest as text.
bool StyleSheetHref(std::string_view instruction, AnsiString& href) {
  if (!StartsWithIgnoringCase(instruction, "xml")) return false;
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
    if (item->TagName() != vocabulary::KeyTag) continue;
    if (keys.size() < TXMLFault::MaxKeys) {
      AnsiString path;
      for (const TXMLItem* e = item; e && e->TagName() == vocabulary::KeyTag; e = e->Parent()) {
        path.insert(0, "\\" + AnsiString(e->Attributes().Value(vocabulary::NameAttribute)));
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

// The start tag an element is described by in a message: its name, and a key's name.
AnsiString StartTagOf(const TXMLItem& item) {
  AnsiString tag = "<" + AnsiString(item.TagName());
  if (item.TagName() == vocabulary::KeyTag) {
    tag += " " + AnsiString(vocabulary::NameAttribute) + "=\"" +
           AnsiString(item.Attributes().Value(vocabulary::NameAttribute)) + "\"";
  }
  return tag + ">";
}

}  // namespace

TXMLReading::TXMLReading(TXMLItem& root, TXMLTokenizer& tokens, char* data)
    : Root(root),
      Arena(root.Arena()),
      Tokens(tokens),
      Data(data),
      Start(std::string_view(data, tokens.Size()).starts_with(ByteOrderMark) ? ByteOrderMark.size()
                                                                             : 0) {}

// --- Faults ---------------------------------------------------------------------------------

void TXMLReading::Note(TXMLFaultKind kind, std::size_t offset, AnsiString subject) {
  if (!Wants(offset)) return;
  Fault.emplace();
  Fault->Kind = kind;
  Fault->Offset = offset;
  Fault->Subject = std::move(subject);
  FaultElement = nullptr;
}

void TXMLReading::TagFault(const TTagFaults& faults, std::size_t begin) {
  const std::size_t first = faults.First();
  const TXMLFaultKind kind = first == faults.DuplicateAttribute ? TXMLFaultKind::DuplicateAttribute
                             : first == faults.StrayAmpersand   ? TXMLFaultKind::StrayAmpersand
                             : first == faults.BadReference     ? TXMLFaultKind::BadReference
                                                                : TXMLFaultKind::BadAttribute;
  Note(kind, begin + first, faults.Attribute);
}

// --- Notes ----------------------------------------------------------------------------------

// Texts next to each other are one text, as the writer's text of them reads: joined by CR LF.
TXMLNote TXMLReading::Joined(const TXMLNote& first, std::string_view second) {
  char* bytes = Arena.AllocateKept(first.Bytes.size() + 2 + second.size());
  std::memcpy(bytes, first.Bytes.data(), first.Bytes.size());
  bytes[first.Bytes.size()] = '\r';
  bytes[first.Bytes.size() + 1] = '\n';
  std::memcpy(bytes + first.Bytes.size() + 2, second.data(), second.size());
  return {TXMLNoteKind::Text, std::string_view(bytes, first.Bytes.size() + 2 + second.size())};
}

void TXMLReading::AddText(std::vector<TXMLNote>& notes, std::string_view text) {
  if (!notes.empty() && notes.back().Kind == TXMLNoteKind::Text) {
    notes.back() = Joined(notes.back(), text);
  } else {
    notes.push_back({TXMLNoteKind::Text, text});
  }
}

void TXMLReading::AttachPending(TXMLItem& element, TXMLNotePlace place) {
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

// --- Elements -------------------------------------------------------------------------------

// An element or a text after the root's end is read into the root again.
void TXMLReading::Reopen(std::size_t offset, std::string_view what) {
  Note(TXMLFaultKind::ContentAfterRoot, offset, AnsiString(what));
  if (!Reopened) {
    Reopened = true;
    ReopenedAfter = Root.LastChild();
  }
  Current = &Root;
  Open.push_back({offset, Root.TagName(), TXMLArena::NoTag, {}});
  if (const TXMLItem* last = Root.LastChild()) KeepLastChild(Open.back(), *last);
  Count(Root.FTagId, +1);
}

// Closes the open element that the end tag at offset (or the end of the input, for none) does
// not name.
void TXMLReading::CloseUnnamed(std::string_view closer, std::size_t offset) {
  if (Wants(offset)) {
    Note(TXMLFaultKind::ElementNotClosed, offset, StartTagOf(*Current));
    Fault->Closer = AnsiString(closer);
    Fault->OpenedAt = Open.back().Start;
    FaultElement = Current;
  }
  Close();
}

void TXMLReading::StartTag(bool empty) {
  const std::size_t begin = Tokens.TokenBegin();
  TXMLItem* parent = Current;
  if (!parent && RootOpened) {
    Reopen(begin, Tokens.TokenBytes().substr(0, ShownMarkup));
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
  const std::string_view name = ParseTagInPlace(tag, Tokens.TokenEnd() - begin, TagLines, &faults);
  element->FTagId = Arena.TagId(name);
  for (const TAttributeSpan& line : TagLines) {
    element->FAttributes.AppendView(tag + line.Start, line.Size, line.Equals);
  }
  if (faults.First() != NoOffset) TagFault(faults, begin);
  if (element->FTagId == vocabulary::KeyTagId) {
    // The first line named "n" in any case, as lookups find it; only a value that may hold
    // markup can differ from its held form.
    std::size_t index = 0;
    for (; index < TagLines.size(); ++index) {
      const TAttributeSpan& span = TagLines[index];
      if (span.Equals == 1 && (tag[span.Start] | 0x20) == 'n') break;
    }
    if (index < TagLines.size() && TagLines[index].Markup) HoldKeyName(*element, index);
  }
  // What the reading sees of the save-time order spares the first flush a walk of the tree.
  if (parent) {
    parent->MarkOrderOfLastChild();
    KeepLastChild(Open.back(), *element);
  }
  Attach(*element, TXMLNotePlace::Before);
  if (!empty) Push(*element, begin, name);
}

// The held form of a key's name is escaped once, whatever the file holds.
void TXMLReading::HoldKeyName(TXMLItem& key, std::size_t index) {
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

bool TXMLReading::KeepsOrder(const TOpen& open, std::uint32_t tag, std::string_view keyName) {
  const TOrderAfter order = OrderAfter(open.LastTag, tag);
  return order == TOrderAfter::Kept ||
         (order == TOrderAfter::ByName && CompareKeyNames(open.LastKey, keyName) <= 0);
}

void TXMLReading::EndTag() {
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
  if (!Current || id == TXMLArena::NoTag || !IsOpen(id)) {
    Note(TXMLFaultKind::StrayEndTag, Tokens.TokenBegin(), AnsiString(tag));
    return;
  }
  Attach(*Current, TXMLNotePlace::End);
  while (Current->FTagId != id) CloseUnnamed(tag, Tokens.TokenBegin());
  Close();
}

// The counts begin with the open elements, once; from then on every opening and closing counts.
bool TXMLReading::IsOpen(std::uint32_t tag) {
  if (!Counting) {
    Counting = true;
    for (const TXMLItem* element = Current; element; element = element->FParent) {
      Count(element->FTagId, +1);
      if (element == &Root) break;
    }
  }
  return tag < OpenByTag.size() && OpenByTag[tag] != 0;
}

// --- Texts ----------------------------------------------------------------------------------

void TXMLReading::AddToRun() {
  if (Tokens.Token() == toCData && !Tokens.Closed()) {
    Note(TXMLFaultKind::UnclosedCData, Tokens.TokenBegin());
  }
  if (Tokens.Token() == toText) TextFaults();
  Run.push_back({Tokens.GapBegin(), Tokens.TokenBegin(), Tokens.TokenEnd(),
                 Tokens.Token() == toCData, Tokens.Closed(), Tokens.MayHoldAmpersand(),
                 Tokens.Token() == toText && Tokens.Plain()});
}

void TXMLReading::TextFaults() {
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

void TXMLReading::BuildText() {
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
  PlaceText(begin, text, size);
}

void TXMLReading::PlaceText(std::size_t begin, char* text, std::size_t size) {
  if (size == 0) return;
  if (!Current && RootOpened) Reopen(begin, "text");
  TXMLItem& target = Current ? *Current : Root;
  if (!RootOpened) Note(TXMLFaultKind::TextBeforeRoot, begin);
  if (Joins(target)) {
    AppendText(target, text, size);
  } else {
    AddText(Pending, std::string_view(text, size));
  }
}

// A text with CDATA sections: its bytes gathered, each marked whether references count in it,
// normalised as one, trimmed, then decoded where they count.
void TXMLReading::BuildRun(char*& text, std::size_t& size) {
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
void TXMLReading::AppendText(TXMLItem& element, char* piece, std::size_t size) {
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
std::string_view TXMLReading::Inner(std::size_t opener, std::size_t closer) const {
  const std::string_view bytes = Tokens.TokenBytes();
  const std::size_t close = Tokens.Closed() ? closer : 1;
  return bytes.substr(opener, bytes.size() - opener - close);
}

void TXMLReading::Comment() {
  const std::string_view bytes = Inner(4, 3);
  if (!Tokens.Closed()) Note(TXMLFaultKind::UnclosedComment, Tokens.TokenBegin());
  if (!IsWellFormedComment(bytes)) Note(TXMLFaultKind::BadComment, Tokens.TokenBegin());
  Pending.push_back({TXMLNoteKind::Comment, bytes});
}

// Only an instruction at the very start of the input can be the XML declaration: no token
// stands before it.
void TXMLReading::Instruction() {
  std::string_view bytes = Inner(2, 2);
  if (!Tokens.Closed()) {
    Note(TXMLFaultKind::UnclosedInstruction, Tokens.TokenBegin());
    if (bytes.ends_with('?')) bytes.remove_suffix(1);
  }
  const std::string_view target = InstructionTarget(bytes);
  if (target == "xml") {
    if (Tokens.TokenBegin() != Start) {
      Note(TXMLFaultKind::MisplacedDeclaration, Tokens.TokenBegin());
    } else if (!IsWellFormedDeclaration(bytes)) {
      Note(TXMLFaultKind::BadDeclaration, Tokens.TokenBegin());
    }
    return;
  }
  if (!IsInstructionTarget(target)) {
    Note(TXMLFaultKind::BadInstruction, Tokens.TokenBegin(),
         AnsiString(Tokens.TokenBytes().substr(0, ShownMarkup)));
    return;
  }
  // The stylesheet comes from the instructions kept, which the writer writes as they are (or
  // as its stylesheet line): reading the file written finds it again.
  AnsiString href;
  if (StyleSheetHref(bytes, href) && Arena.Document()) {
    Arena.Document()->StyleSheet = href;
  }
  Pending.push_back({TXMLNoteKind::Instruction, bytes});
}

// The notes at the root's end are written after every element read into the root again: the
// last stylesheet instruction of the written text, which a reading of it takes, is the last among
// them unless one follows the root, and the document's stylesheet is that one's.
void TXMLReading::TakeStyleSheetOfRootEnd() {
  if (!Arena.Document()) return;
  for (const TXMLNotePlace place : {TXMLNotePlace::After, TXMLNotePlace::End}) {
    const std::span<const TXMLNote> notes = Root.Notes(place);
    for (auto note = notes.rbegin(); note != notes.rend(); ++note) {
      AnsiString href;
      if (note->Kind == TXMLNoteKind::Instruction && StyleSheetHref(note->Bytes, href)) {
        Arena.Document()->StyleSheet = href;
        return;
      }
    }
  }
}

void TXMLReading::Doctype() {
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

// --- The walk -------------------------------------------------------------------------------

void TXMLReading::Dispatch() {
  const TXMLToken kind = Tokens.Token();
  if (kind == toText || kind == toCData) {
    Content = true;
    AddToRun();
    return;
  }
  FlushRun();
  switch (kind) {
    case toComment:
      Comment();
      break;
    case toProcessing:
      Instruction();
      break;
    case toDoctype:
      Doctype();
      break;
    case toDeclaration:
      Content = true;
      Note(TXMLFaultKind::UnknownDeclaration, Tokens.TokenBegin(),
           AnsiString(Tokens.TokenBytes().substr(0, ShownMarkup)));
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

void TXMLReading::Read() {
  for (; Tokens.Token() != toEOF; Tokens.NextToken()) Dispatch();
  Finish();
}

std::size_t TXMLReading::ReadTokenAt(std::size_t gapBegin, bool& ended) {
  ended = Tokens.ScanFrom(gapBegin) == toEOF;
  if (!ended) Dispatch();
  return Tokens.Position();
}

void TXMLReading::Finish() {
  FlushRun();
  End();
  Arena.Cursor = {};
}

void TXMLReading::End() {
  if (Tokens.EndedAtByteZero()) {
    Content = true;
    Note(TXMLFaultKind::ByteZero, Tokens.TokenBegin());
  }
  if (Tokens.EndedInsideMarkup()) {
    const std::size_t begin = Tokens.EndedMarkupBegin();
    const std::string_view rest(Data + begin, Tokens.Size() - begin);
    Content = Content || Tokens.EndedInsideTag();
    const TXMLFaultKind kind = rest.starts_with("<!--")        ? TXMLFaultKind::UnclosedComment
                               : rest.starts_with("<?")        ? TXMLFaultKind::UnclosedInstruction
                               : rest.starts_with("<![CDATA[") ? TXMLFaultKind::UnclosedCData
                               : StartsWithIgnoringCase(rest, "<!doctype")
                                   ? TXMLFaultKind::UnclosedDoctype
                               : rest.starts_with("<!") ? TXMLFaultKind::UnknownDeclaration
                                                        : TXMLFaultKind::UnclosedTag;
    Note(kind, begin, AnsiString(rest.substr(0, ShownMarkup)));
  }
  if (Current) Attach(*Current, TXMLNotePlace::End);
  while (Current) CloseUnnamed({}, Tokens.TokenBegin());
  if (RootOpened) Attach(Root, TXMLNotePlace::After);
  Pending.clear();
  if (Reopened) TakeStyleSheetOfRootEnd();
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

}  // namespace arbel
