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

// Indentation comes from a run of spaces, copied rather than filled.
void AppendIndent(AnsiString& out, std::int32_t indent) {
  static const AnsiString Spaces(256, ' ');
  if (indent <= 0) return;
  if (static_cast<std::size_t>(indent) <= Spaces.size()) {
    out.append(Spaces.data(), static_cast<std::size_t>(indent));
  } else {
    out.append(static_cast<std::size_t>(indent), ' ');
  }
}

// A plain element's open tag: its name, and each line as name="value" (each name stands once).
void AppendPlainOpenTag(AnsiString& out, const TXMLItem& item) {
  out += item.TagName();
  const TXMLAttributes& attributes = item.Attributes();
  for (std::int32_t i = 0; i < attributes.Count(); ++i) {
    // A plain line holds "=": its name is the text before the first.
    const std::string_view line = attributes.Line(i);
    const std::size_t equals = attributes.Name(i).size();
    out += ' ';
    out.append(line.data(), equals);
    out += "=\"";
    AppendEscapedForFile(out, line.substr(equals + 1));
    out += '"';
  }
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
  AppendIndent(out, indent);
  out += '<';
  if (tags.Plain) {
    AppendPlainOpenTag(out, item);
  } else {
    out += tags.Open;
  }
  if (tags.OneLine) {
    out += "/>\r\n";
    return false;
  }
  out += ">\r\n";
  if (!item.Text().empty() || !tags.Lead.empty()) {
    AppendIndent(out, indent + IndentStep);
    if (tags.Lead.empty()) {
      AppendEscapedForFile(out, item.Text());
    } else {
      AnsiString text(item.Text());
      if (!text.empty()) text += "\r\n";
      text += tags.Lead;
      AppendEscapedForFile(out, text);
    }
    out += LineEnd;
  }
  return true;
}

void AppendElementEnd(AnsiString& out, std::string_view end, std::int32_t indent) {
  AppendIndent(out, indent);
  out += "</";
  out += end;
  out += ">\r\n";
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
  struct Frame {
    const TXMLItem* Element;
    const TXMLItem* Next;
    std::int32_t Indent;
    std::string_view End;
    std::vector<xmlforms::TWrittenNote> EndNotes;
    const TXMLItem* LeadOf;  // the child whose texts the element's text took
  };
  std::vector<Frame> stack;
  std::vector<xmlforms::TWrittenNote> endNotes;
  const TTags top = TagsOf(*this, true, endNotes, styleSheetLine);
  if (AppendElementStart(out, *this, top, indent)) {
    stack.push_back({this, FFirstChild, indent, top.End, std::move(endNotes), top.LeadOf});
  }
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
      const TTags tags = TagsOf(child, false, endNotes, styleSheetLine);
      if (!tags.Written) continue;
      const std::int32_t childIndent = ChildIndent(frame.Indent);
      AppendNotesBefore(out, child, childIndent, styleSheetLine, &child == frame.LeadOf);
      if (AppendElementStart(out, child, tags, childIndent)) {
        stack.push_back(
            {&child, child.FFirstChild, childIndent, tags.End, std::move(endNotes), tags.LeadOf});
      }
    } else {
      AppendNotes(out, frame.EndNotes, ChildIndent(frame.Indent));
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
