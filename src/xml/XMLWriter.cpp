// The writer: turns an element tree into the indented XML layout the reader is built for. Every
// line ends with CR LF; an element with nothing between its tags (no text, no child written, no
// note before its end tag) is one line "<tag .../>", any other element has its open tag, its
// text on a line of its own, its children two spaces further in (down to 64 levels), and its
// close tag. Each note stands on a line of its own where it stood: before its element, or before
// the end tag, at the indentation of a child. Texts and attribute values go through
// EscapeXMLForFile so that reading gives them back byte for byte. What XML cannot hold, which
// only changes made through the element tree itself bring, is left out as XMLForms says. The
// whole text is built in one buffer by a walk with an explicit stack.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "arbel/rtl/Strings.h"
#include "xml/XMLDocument.h"
#include "xml/XMLForms.h"

namespace arbel {

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
constexpr std::string_view StyleSheetStart = "<?xml-stylesheet type=\"text/xsl\" href=\"";
constexpr std::string_view StyleSheetEnd = "\"?>";
constexpr std::int32_t IndentStep = 2;
constexpr std::string_view ReplacementRootName = vocabulary::RootTag;
// Indentation grows by IndentStep for the first 64 levels and stays there below: reading passes
// leading blanks over, so the tree is the same, and a file of a very deep tree stays linear in
// its number of elements.
constexpr std::int32_t MaxIndentDepth = 64;
constexpr std::int32_t MaxIndent = MaxIndentDepth * IndentStep;
// Asks for the cache lines of an element.
void PrefetchItem(const TXMLItem* item) {
  const char* bytes = reinterpret_cast<const char*>(item);
  __builtin_prefetch(bytes);
  __builtin_prefetch(bytes + sizeof(TXMLItem) - 1);
}

// The indentation of a child of an element indented by indent.
std::int32_t ChildIndent(std::int32_t indent) {
  return indent < MaxIndent ? std::min(indent + IndentStep, MaxIndent) : indent;
}

// The bytes of a line gathered on the stack and appended to the text at once, so that the usual
// element's line is one append; what does not fit goes to the text as it comes.
class TPieces {
 public:
  explicit TPieces(AnsiString& out) : FOut(out) {}
  TPieces(const TPieces&) = delete;
  TPieces& operator=(const TPieces&) = delete;
  ~TPieces() { Flush(); }

  void Put(char c) {
    if (FSize == Capacity) Flush();
    FBytes[FSize++] = c;
  }
  void Put(std::string_view bytes) {
    if (bytes.size() > Capacity - FSize) {
      Flush();
      if (bytes.size() > Capacity) {
        FOut.append(bytes);
        return;
      }
    }
    // A few bytes are copied without a call.
    char* const to = FBytes + FSize;
    if (bytes.size() <= 16) {
      for (std::size_t i = 0; i < bytes.size(); ++i) to[i] = bytes[i];
    } else {
      std::memcpy(to, bytes.data(), bytes.size());
    }
    FSize += bytes.size();
  }
  // Indentation: spaces, as many as indent.
  void Indent(std::int32_t indent) {
    auto n = static_cast<std::size_t>(std::max(indent, 0));
    while (n > 0) {
      if (FSize == Capacity) Flush();
      const std::size_t run = std::min(n, Capacity - FSize);
      std::memset(FBytes + FSize, ' ', run);
      FSize += run;
      n -= run;
    }
  }
  // The text escaped for the file: itself when escaping leaves it so.
  void Escaped(std::string_view text) {
    if (WrittenAsHeld(text)) {
      Put(text);
    } else {
      Flush();
      AppendEscapedForFile(FOut, text);
    }
  }
  void Flush() {
    FOut.append(FBytes, FSize);
    FSize = 0;
  }

 private:
  static constexpr std::size_t Capacity = 240;
  AnsiString& FOut;
  std::size_t FSize = 0;
  char FBytes[Capacity];
};

void AppendIndent(AnsiString& out, std::int32_t indent) {
  if (indent > 0) out.append(static_cast<std::size_t>(indent), ' ');
}

// A plain element's open tag: its name, and each line as name="value" (each name stands once).
void AppendPlainOpenTag(TPieces& out, const TXMLItem& item) {
  out.Put(item.TagName());
  for (const TXMLAttributes::TLine& line : item.Attributes().AllLines()) {
    // A plain line holds "=": its name is the text before the first.
    out.Put(' ');
    out.Put(std::string_view(line.Data, line.Equals + 1));
    out.Put('"');
    out.Escaped(std::string_view(line.Data + line.Equals + 1, line.Size - line.Equals - 1));
    out.Put('"');
  }
}

void AppendPlainOpenTag(AnsiString& out, const TXMLItem& item) {
  TPieces pieces(out);
  AppendPlainOpenTag(pieces, item);
}

// How an element's tags are written.
struct TTags {
  bool Written = true;
  bool OneLine = false;
  bool Plain = true;  // the open tag is the plain one
  AnsiString Open;    // otherwise: name and lines
  std::string_view End;
  // The texts among the notes that follow the element's text with nothing between (before its
  // first child written, or at its end when it has none), which reading the file would join to
  // that text: written with it, as one, joined by CR LF.
  AnsiString Lead;
  const TXMLItem* LeadOf = nullptr;  // the first child written, whose texts those are
};

bool IsWritten(const TXMLItem& child) {
  return xmlforms::IsPlain(child) || xmlforms::FormOf(child, false).Written;
}

const TXMLItem* FirstWrittenChild(const TXMLItem& item) {
  for (const TXMLItem* child : item.Children()) {
    if (IsWritten(*child)) return child;
  }
  return nullptr;
}

// Takes the texts out of the notes, joined by CR LF.
AnsiString TakeTexts(std::vector<xmlforms::TWrittenNote>& notes) {
  AnsiString texts;
  for (const xmlforms::TWrittenNote& note : notes) {
    if (note.Kind != TXMLNoteKind::Text) continue;
    if (!texts.empty()) texts += "\r\n";
    texts += note.Bytes;
  }
  std::erase_if(notes,
                [](const xmlforms::TWrittenNote& note) { return note.Kind == TXMLNoteKind::Text; });
  return texts;
}

TTags TagsOf(const TXMLItem& item, bool top, std::vector<xmlforms::TWrittenNote>& endNotes,
             bool styleSheetLine) {
  TTags tags;
  if (xmlforms::IsPlain(item)) {
    tags.End = item.TagName();
  } else {
    xmlforms::TElementForm form = xmlforms::FormOf(item, top);
    if (!form.Written) return {false, false, true, {}, {}, {}, nullptr};
    tags.Plain = false;
    tags.Open = form.Name;
    for (const std::int32_t index : form.Lines) {
      const std::string_view line = item.Attributes().Line(index);
      const std::size_t equals = line.find('=');
      tags.Open += ' ';
      tags.Open.append(line.data(), equals);
      tags.Open += "=\"";
      AppendEscapedForFile(tags.Open, line.substr(equals + 1));
      tags.Open += '"';
    }
    tags.End =
        top && form.Name != item.TagName() ? std::string_view(ReplacementRootName) : item.TagName();
  }
  endNotes.clear();
  if (item.HasNotes()) {
    endNotes = xmlforms::WrittenNotes(item.Notes(TXMLNotePlace::End), false, styleSheetLine);
  }
  const TXMLItem* first = item.FirstChild() ? FirstWrittenChild(item) : nullptr;
  if (!first) {
    tags.Lead = TakeTexts(endNotes);
  } else if (first->HasNotes()) {
    std::vector<xmlforms::TWrittenNote> before =
        xmlforms::WrittenNotes(first->Notes(TXMLNotePlace::Before), false, styleSheetLine);
    tags.Lead = TakeTexts(before);
    if (!tags.Lead.empty()) tags.LeadOf = first;
  }
  tags.OneLine = item.Text().empty() && tags.Lead.empty() && endNotes.empty() && !first;
  return tags;
}

void AppendNotes(AnsiString& out, const std::vector<xmlforms::TWrittenNote>& notes,
                 std::int32_t indent) {
  for (const xmlforms::TWrittenNote& note : notes) {
    AppendIndent(out, indent);
    switch (note.Kind) {
      case TXMLNoteKind::Comment:
        out += "<!--";
        out += note.Bytes;
        out += "-->";
        break;
      case TXMLNoteKind::Instruction:
        out += "<?";
        out += note.Bytes;
        out += "?>";
        break;
      case TXMLNoteKind::Doctype:
        out += "<!DOCTYPE";
        out += note.Bytes;
        out += '>';
        break;
      case TXMLNoteKind::Text:
        AppendEscapedForFile(out, note.Bytes);
        break;
    }
    out += LineEnd;
  }
}

// The notes before an element, when it has any; without their texts when its parent's text took
// them.
void AppendNotesBefore(AnsiString& out, const TXMLItem& item, std::int32_t indent,
                       bool styleSheetLine, bool textsTaken) {
  if (!item.HasNotes()) return;
  std::vector<xmlforms::TWrittenNote> notes =
      xmlforms::WrittenNotes(item.Notes(TXMLNotePlace::Before), false, styleSheetLine);
  if (textsTaken) TakeTexts(notes);
  AppendNotes(out, notes, indent);
}

// Writes the element's first lines: the whole element when it is one line, else its open tag and
// its text. Returns whether its children and close tag are still to come.
bool AppendElementStart(AnsiString& out, const TXMLItem& item, const TTags& tags,
                        std::int32_t indent) {
  TPieces pieces(out);
  pieces.Indent(indent);
  pieces.Put('<');
  if (tags.Plain) {
    AppendPlainOpenTag(pieces, item);
  } else {
    pieces.Put(tags.Open);
  }
  if (tags.OneLine) {
    pieces.Put("/>\r\n");
    return false;
  }
  pieces.Put(">\r\n");
  if (!item.Text().empty() || !tags.Lead.empty()) {
    pieces.Indent(indent + IndentStep);
    if (tags.Lead.empty()) {
      pieces.Escaped(item.Text());
    } else {
      AnsiString text(item.Text());
      if (!text.empty()) text += "\r\n";
      text += tags.Lead;
      pieces.Escaped(text);
    }
    pieces.Put(LineEnd);
  }
  return true;
}

// Copies the bytes to where to points, and moves it past them: a few without a call.
void Copy(char*& to, std::string_view bytes) {
  if (bytes.size() <= 16) {
    for (const char c : bytes) *to++ = c;
  } else {
    std::memcpy(to, bytes.data(), bytes.size());
    to += bytes.size();
  }
}

// Room at the end of the text for size bytes, filled with spaces (the indentation of a line).
char* Room(AnsiString& out, std::size_t size) {
  const std::size_t at = out.size();
  out.append(size, ' ');
  return out.data() + at;
}

// The usual element: plain, without notes, and so its first child when it has one; its first
// child is then the first written, and it takes no texts of notes.
bool IsUsual(const TXMLItem& item) {
  if (item.HasNotes() || !xmlforms::IsPlain(item)) return false;
  const TXMLItem* first = item.FirstChild();
  return !first || (!first->HasNotes() && xmlforms::IsPlain(*first));
}

// Writes the first lines of a usual element (as AppendElementStart does) in one piece, when its
// values and text are written as held; returns false, having written nothing, when they are not.
// open: whether its children and close tag are still to come.
bool AppendUsualStart(AnsiString& out, const TXMLItem& item, std::int32_t indent, bool& open) {
  const std::string_view tag = item.TagName();
  const std::span<const TXMLAttributes::TLine> lines = item.Attributes().AllLines();
  const std::string_view text = item.Text();
  const auto spaces = static_cast<std::size_t>(std::max(indent, 0));
  std::size_t size = spaces + 1 + tag.size();
  for (const TXMLAttributes::TLine& line : lines) {
    if (!WrittenAsHeld(
            std::string_view(line.Data + line.Equals + 1, line.Size - line.Equals - 1))) {
      return false;
    }
    size += line.Size + 3;  // a space and two quotes
  }
  if (!text.empty()) {
    if (!WrittenAsHeld(text)) return false;
    size += spaces + IndentStep + text.size() + LineEnd.size();
  }
  open = !text.empty() || item.FirstChild();
  size += open ? 3 : 4;
  char* to = Room(out, size) + spaces;
  *to++ = '<';
  Copy(to, tag);
  for (const TXMLAttributes::TLine& line : lines) {
    *to++ = ' ';
    Copy(to, std::string_view(line.Data, line.Equals + 1));
    *to++ = '"';
    Copy(to, std::string_view(line.Data + line.Equals + 1, line.Size - line.Equals - 1));
    *to++ = '"';
  }
  Copy(to, open ? std::string_view(">\r\n") : std::string_view("/>\r\n"));
  if (!text.empty()) {
    to += spaces + IndentStep;
    Copy(to, text);
    Copy(to, LineEnd);
  }
  return true;
}

void AppendElementEnd(AnsiString& out, std::string_view end, std::int32_t indent) {
  const auto spaces = static_cast<std::size_t>(std::max(indent, 0));
  char* to = Room(out, spaces + end.size() + 5) + spaces;
  Copy(to, "</");
  Copy(to, end);
  Copy(to, ">\r\n");
}

// The size of the written text, not counting what escaping adds: enough to reserve the buffer
// once for the usual tree. The walk keeps one frame per level, like the writer's.
std::size_t EstimateSize(const TXMLItem& root, std::int32_t indent) {
  struct Frame {
    const TXMLItem* Next;
    std::size_t Indent;
  };
  auto sizeOf = [](const TXMLItem& item, std::size_t itemIndent) {
    std::size_t size = 2 * (itemIndent + item.TagName().size() + 8) + item.Text().size();
    for (std::int32_t i = 0; i < item.Attributes().Count(); ++i) {
      size += item.Attributes().Line(i).size() + 4;
    }
    return size;
  };
  const auto rootIndent = static_cast<std::size_t>(std::max(indent, 0));
  std::size_t size = sizeOf(root, rootIndent);
  std::vector<Frame> stack{{root.FirstChild(), static_cast<std::size_t>(ChildIndent(
                                                   static_cast<std::int32_t>(rootIndent)))}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (!frame.Next) {
      stack.pop_back();
      continue;
    }
    const TXMLItem& child = *frame.Next;
    frame.Next = child.NextSibling();
    const std::size_t childIndent = frame.Indent;
    size += sizeOf(child, childIndent);
    if (child.FirstChild()) {
      stack.push_back({child.FirstChild(), static_cast<std::size_t>(ChildIndent(
                                               static_cast<std::int32_t>(childIndent)))});
    }
  }
  // A little room for what escaping adds, so that the usual text never grows the buffer.
  return size + size / 32;
}

// The declaration, and the stylesheet instruction (its href as held) when asked for and set;
// returns whether it wrote the latter.
bool AppendHeader(AnsiString& out, const AnsiString& href, bool styleSheet) {
  out += Declaration;
  out += LineEnd;
  if (!styleSheet || !xmlforms::WritesStyleSheet(href)) return false;
  out += StyleSheetStart;
  out += href;
  out += StyleSheetEnd;
  out += LineEnd;
  return true;
}

}  // namespace

AnsiString TXMLItem::GetOpenTagText() const {
  AnsiString out;
  if (xmlforms::IsPlain(*this)) {
    AppendPlainOpenTag(out, *this);
  } else {
    std::vector<xmlforms::TWrittenNote> ignored;
    out = TagsOf(*this, true, ignored, false).Open;
  }
  return out;
}

AnsiString TXMLItem::GetXMLText(std::int32_t indent) const {
  AnsiString out;
  AppendXMLText(out, indent);
  return out;
}

void TXMLItem::AppendXMLText(AnsiString& out, std::int32_t indent) const {
  out.reserve(out.size() + EstimateSize(*this, indent));
  WriteXMLText(out, indent, false);
}

// The element's notes before it and after it belong to the document around it (the prolog and
// the epilog of the root), and are written by the document; a subtree written on its own has
// none of them.
void TXMLItem::WriteXMLText(AnsiString& out, std::int32_t indent, bool styleSheetLine) const {
  // The notes before an element's end tag, of the elements on the stack that have any, stand on a
  // stack of their own: the usual element's frame holds none.
  struct Frame {
    const TXMLItem* Next;
    std::string_view End;
    const TXMLItem* LeadOf;  // the child whose texts the element's text took
    std::int32_t Indent;
    bool EndNotes;
  };
  std::vector<Frame> stack;
  std::vector<std::vector<xmlforms::TWrittenNote>> notesAtEnd;
  std::vector<xmlforms::TWrittenNote> endNotes;
  auto open = [&](const TXMLItem& element, std::int32_t elementIndent, const TTags& tags) {
    const bool notes = !endNotes.empty();
    if (notes) notesAtEnd.push_back(std::move(endNotes));
    stack.push_back({element.FFirstChild, tags.End, tags.LeadOf, elementIndent, notes});
  };
  const TTags top = TagsOf(*this, true, endNotes, styleSheetLine);
  if (AppendElementStart(out, *this, top, indent)) open(*this, indent, top);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.Next) {
      const TXMLItem& child = *frame.Next;
      frame.Next = child.FNextSibling;
      // The walk is bound by the latency of memory, not by the work per element: while this
      // child's subtree is written, the sibling after next is fetched, and the next sibling's
      // text and first child, which it points to.
      if (const TXMLItem* next = frame.Next) {
        if (next->FNextSibling) PrefetchItem(next->FNextSibling);
        __builtin_prefetch(next->FText);
        if (next->FFirstChild) PrefetchItem(next->FFirstChild);
      }
      const std::int32_t childIndent = ChildIndent(frame.Indent);
      bool childOpen = false;
      if (IsUsual(child) && AppendUsualStart(out, child, childIndent, childOpen)) {
        if (childOpen)
          stack.push_back({child.FFirstChild, child.TagName(), nullptr, childIndent, false});
        continue;
      }
      const TTags tags = TagsOf(child, false, endNotes, styleSheetLine);
      if (!tags.Written) continue;
      AppendNotesBefore(out, child, childIndent, styleSheetLine, &child == frame.LeadOf);
      if (AppendElementStart(out, child, tags, childIndent)) open(child, childIndent, tags);
    } else {
      if (frame.EndNotes) {
        AppendNotes(out, notesAtEnd.back(), ChildIndent(frame.Indent));
        notesAtEnd.pop_back();
      }
      AppendElementEnd(out, frame.End, frame.Indent);
      stack.pop_back();
    }
  }
}

// The size of the text last read or written, with room for some growth, is reserved without a
// walk; a text that still outgrows it makes the buffer grow once or twice, as any string does.
// The prolog (the notes before the root) and the epilog (after it) stand at the root's
// indentation.
void TXMLDocument::AppendRootText(AnsiString& out, bool styleSheetLine) const {
  if (FSizeHint == 0) {
    out.reserve(out.size() + EstimateSize(*FRoot, IndentStep));
  } else {
    out.reserve(out.size() + FSizeHint + FSizeHint / 8);
  }
  if (FRoot->HasNotes()) {
    AppendNotes(out,
                xmlforms::WrittenNotes(FRoot->Notes(TXMLNotePlace::Before), true, styleSheetLine),
                IndentStep);
  }
  FRoot->WriteXMLText(out, IndentStep, styleSheetLine);
  if (FRoot->HasNotes()) {
    AppendNotes(out,
                xmlforms::WrittenNotes(FRoot->Notes(TXMLNotePlace::After), false, styleSheetLine),
                IndentStep);
  }
}

AnsiString TXMLDocument::GetXMLText(bool styleSheet) const {
  AnsiString out;
  const bool line = AppendHeader(out, StyleSheet, styleSheet);
  AppendRootText(out, line);
  return out;
}

// The header lines go in one write and the root in a second, from the one buffer.
void TXMLDocument::SaveToStream(TStream& stream, bool styleSheet) {
  AnsiString text;
  const bool line = AppendHeader(text, StyleSheet, styleSheet);
  const std::size_t headerSize = text.size();
  AppendRootText(text, line);
  FSizeHint = text.size();
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(headerSize));
  stream.WriteBuffer(text.data() + headerSize, static_cast<std::int64_t>(text.size() - headerSize));
}

}  // namespace arbel
