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

// The text being written, appended to a string through a pointer: Room(n) makes sure that n
// bytes can be put, and the Put functions put them without a look at the string. An element's
// text is a few small pieces, and a check of the string's size before each would cost more than
// copying them. The string grows a window at a time (zero bytes, which the text then
// overwrites) and is cut back to what was written when the TTextOut goes; Slack bytes past the
// room may be overwritten too, so that indentation goes 16 bytes at a time.
class TTextOut {
 public:
  explicit TTextOut(AnsiString& text) : FText(text), FAt(text.data() + text.size()), FEnd(FAt) {}
  TTextOut(const TTextOut&) = delete;
  TTextOut& operator=(const TTextOut&) = delete;
  ~TTextOut() { FText.resize(Size()); }

  void Room(std::size_t size) {
    if (static_cast<std::size_t>(FEnd - FAt) < size) Grow(size);
  }
  void Put(char c) { *FAt++ = c; }
  // Names and the like are short: up to 16 bytes go in two moves of a fixed size, which may
  // overlap, rather than a call of memcpy.
  void Put(std::string_view bytes) {
    const char* const in = bytes.data();
    const std::size_t n = bytes.size();
    if (n >= 8 && n <= 16) {
      std::memcpy(FAt, in, 8);
      std::memcpy(FAt + n - 8, in + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(FAt, in, 4);
      std::memcpy(FAt + n - 4, in + n - 4, 4);
    } else if (n > 0 && n < 4) {
      FAt[0] = in[0];
      FAt[n / 2] = in[n / 2];
      FAt[n - 1] = in[n - 1];
    } else if (n > 16) {
      std::memcpy(FAt, in, n);
    }
    FAt += n;
  }
  // Needs room for MaxEscapedBytes bytes per byte of the text.
  void PutEscaped(std::string_view text) { FAt = CopyEscapedForFile(text, FAt); }
  void PutIndent(std::int32_t indent) {
    static constexpr char Spaces[] = "                ";
    if (indent <= 0) return;
    for (std::int32_t i = 0; i < indent; i += SpaceRun) std::memcpy(FAt + i, Spaces, SpaceRun);
    FAt += indent;
  }
  // The same, making room first.
  void Append(std::string_view bytes) {
    Room(bytes.size());
    Put(bytes);
  }
  void AppendEscaped(std::string_view text) {
    Room(MaxEscapedBytes * text.size());
    PutEscaped(text);
  }
  void AppendIndent(std::int32_t indent) {
    Room(static_cast<std::size_t>(std::max(indent, 0)));
    PutIndent(indent);
  }

  // The size of the text so far, and going back to an earlier size.
  std::size_t Size() const { return static_cast<std::size_t>(FAt - FText.data()); }
  void Cut(std::size_t size) { FAt = FText.data() + size; }

 private:
  static constexpr std::int32_t SpaceRun = 16;
  static constexpr std::size_t Slack = SpaceRun;
  static constexpr std::size_t MinWindow = 4096;
  static constexpr std::size_t MaxWindow = 65536;

  void Grow(std::size_t size) {
    const std::size_t written = Size();
    const std::size_t window = std::max(size, std::clamp(written, MinWindow, MaxWindow));
    FText.resize(written + window + Slack);
    FAt = FText.data() + written;
    FEnd = FAt + window;
  }

  AnsiString& FText;
  char* FAt;
  char* FEnd;
};

// An attribute line as name="value", after a space.
void PutLine(TTextOut& out, std::string_view name, std::string_view value) {
  out.Room(name.size() + 4 + MaxEscapedBytes * value.size());
  out.Put(' ');
  out.Put(name);
  out.Put("=\"");
  out.PutEscaped(value);
  out.Put('"');
}

// The open tag without its "<" and ">": the element's name and its lines, as it is held when it
// is plain, else in its form; end: the name of its close tag. name: the element's tag name. False
// when the element is left out.
bool PutOpenTag(TTextOut& out, const TXMLItem& item, std::string_view name, bool top,
                std::string_view& end) {
  const TXMLAttributes& attributes = item.Attributes();
  if (xmlforms::IsWritten(name) && xmlforms::PlainLines(attributes)) {
    end = name;
    out.Append(name);
    for (const TXMLAttributes::TLine& line : attributes.Lines()) {
      PutLine(out, line.Name(), line.Value());
    }
    return true;
  }
  const xmlforms::TElementForm form = xmlforms::FormOf(item, top);
  if (!form.Written) return false;
  end = top && form.Name != name ? ReplacementRootName : name;
  out.Append(form.Name);
  for (const std::int32_t index : form.Lines) {
    const TXMLAttributes::TLine& line = attributes.Lines()[static_cast<std::size_t>(index)];
    PutLine(out, line.Name(), line.Value());
  }
  return true;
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

void AppendNotes(TTextOut& out, const std::vector<xmlforms::TWrittenNote>& notes,
                 std::int32_t indent) {
  for (const xmlforms::TWrittenNote& note : notes) {
    out.AppendIndent(indent);
    switch (note.Kind) {
      case TXMLNoteKind::Comment:
        out.Append("<!--");
        out.Append(note.Bytes);
        out.Append("-->");
        break;
      case TXMLNoteKind::Instruction:
        out.Append("<?");
        out.Append(note.Bytes);
        out.Append("?>");
        break;
      case TXMLNoteKind::Doctype:
        out.Append("<!DOCTYPE");
        out.Append(note.Bytes);
        out.Append(">");
        break;
      case TXMLNoteKind::Text:
        out.AppendEscaped(note.Bytes);
        break;
    }
    out.Append(LineEnd);
  }
}

// Writes an element tree as a walk with an explicit stack, one frame per element whose close tag
// is still to come.
class TTreeWriter {
 public:
  // Appends to text.
  TTreeWriter(AnsiString& text, bool styleSheetLine)
      : FOut(text), FStyleSheetLine(styleSheetLine) {}
  TTextOut& Out() { return FOut; }

  // The element and its subtree; its notes before and after it belong to the document around
  // it, and are the caller's to write.
  void Write(const TXMLItem& top, std::int32_t indent) {
    if (!Start(top, top.TagName(), true, indent)) return;
    while (!FStack.empty()) {
      TFrame& frame = FStack.back();
      const TXMLItem* child = frame.Next;
      if (!child) {
        End(frame);
        FStack.pop_back();
        continue;
      }
      frame.Next = child->NextSibling();
      // The walk is bound by the latency of memory, not by the work per element: while this
      // child's subtree is written, the sibling after next is fetched, and the next sibling's
      // text and first child, which it points to.
      if (const TXMLItem* next = frame.Next) {
        if (next->NextSibling()) PrefetchItem(next->NextSibling());
        __builtin_prefetch(next->Text().data());
        if (next->FirstChild()) PrefetchItem(next->FirstChild());
      }
      const std::string_view name = child->TagName();
      if (!xmlforms::IsWritten(name)) continue;
      const std::int32_t childIndent = ChildIndent(frame.Indent);
      if (child->HasNotes()) {
        std::vector<xmlforms::TWrittenNote> notes =
            xmlforms::WrittenNotes(child->Notes(TXMLNotePlace::Before), false, FStyleSheetLine);
        if (child == frame.LeadOf) TakeTexts(notes);
        AppendNotes(FOut, notes, childIndent);
      }
      Start(*child, name, false, childIndent);
    }
  }

 private:
  struct TFrame {
    const TXMLItem* Next;  // the next child to write
    std::int32_t Indent;
    std::string_view End;  // the name of the close tag
    // The notes before the close tag, as written; the child whose texts the element's text took.
    std::vector<xmlforms::TWrittenNote> EndNotes;
    const TXMLItem* LeadOf;
  };

  static const TXMLItem* FirstWrittenChild(const TXMLItem& item) {
    const TXMLItem* child = item.FirstChild();
    while (child && !xmlforms::IsWritten(*child)) child = child->NextSibling();
    return child;
  }

  // Writes the element's first lines: the whole element when it is one line, else its open tag
  // and its text, and then pushes its frame. False when the element is left out.
  bool Start(const TXMLItem& item, std::string_view name, bool top, std::int32_t indent) {
    const std::size_t mark = FOut.Size();
    FOut.Room(static_cast<std::size_t>(std::max(indent, 0)) + 1);
    FOut.PutIndent(indent);
    FOut.Put('<');
    std::string_view end;
    if (!PutOpenTag(FOut, item, name, top, end)) {
      FOut.Cut(mark);
      return false;
    }
    const TXMLItem* first = FirstWrittenChild(item);
    if (item.HasNotes() || (first && first->HasNotes())) {
      StartWithNotes(item, first, indent, end);
      return true;
    }
    const std::string_view text = item.Text();
    if (text.empty() && !first) {
      FOut.Append("/>\r\n");
      return true;
    }
    FOut.Append(">\r\n");
    if (!text.empty()) PutTextLine(text, indent);
    FStack.push_back({first, indent, end, {}, nullptr});
    return true;
  }

  // The same for an element with notes at its end or before its first child written. The
  // texts among them that follow its text with nothing between (before its first child written,
  // or at its end when it has none), which reading the file would join to that text, are written
  // with it, as one, joined by CR LF.
  void StartWithNotes(const TXMLItem& item, const TXMLItem* first, std::int32_t indent,
                      std::string_view end) {
    std::vector<xmlforms::TWrittenNote> endNotes;
    if (item.HasNotes()) {
      endNotes = xmlforms::WrittenNotes(item.Notes(TXMLNotePlace::End), false, FStyleSheetLine);
    }
    AnsiString lead;
    const TXMLItem* leadOf = nullptr;
    if (!first) {
      lead = TakeTexts(endNotes);
    } else if (first->HasNotes()) {
      std::vector<xmlforms::TWrittenNote> before =
          xmlforms::WrittenNotes(first->Notes(TXMLNotePlace::Before), false, FStyleSheetLine);
      lead = TakeTexts(before);
      if (!lead.empty()) leadOf = first;
    }
    AnsiString text(item.Text());
    if (!lead.empty()) {
      if (!text.empty()) text += "\r\n";
      text += lead;
    }
    if (text.empty() && endNotes.empty() && !first) {
      FOut.Append("/>\r\n");
      return;
    }
    FOut.Append(">\r\n");
    if (!text.empty()) PutTextLine(text, indent);
    FStack.push_back({first, indent, end, std::move(endNotes), leadOf});
  }

  void PutTextLine(std::string_view text, std::int32_t indent) {
    const std::int32_t textIndent = indent + IndentStep;
    FOut.Room(static_cast<std::size_t>(std::max(textIndent, 0)) + MaxEscapedBytes * text.size() +
              LineEnd.size());
    FOut.PutIndent(textIndent);
    FOut.PutEscaped(text);
    FOut.Put(LineEnd);
  }

  void End(const TFrame& frame) {
    if (!frame.EndNotes.empty()) AppendNotes(FOut, frame.EndNotes, ChildIndent(frame.Indent));
    FOut.Room(static_cast<std::size_t>(std::max(frame.Indent, 0)) + frame.End.size() + 5);
    FOut.PutIndent(frame.Indent);
    FOut.Put("</");
    FOut.Put(frame.End);
    FOut.Put(">\r\n");
  }

  TTextOut FOut;
  const bool FStyleSheetLine;
  std::vector<TFrame> FStack;
};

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
  AnsiString text;
  {
    TTextOut out(text);  // cuts the text to what was written when it goes
    std::string_view end;
    PutOpenTag(out, *this, TagName(), true, end);
  }
  return text;
}

AnsiString TXMLItem::GetXMLText(std::int32_t indent) const {
  AnsiString out;
  AppendXMLText(out, indent);
  return out;
}

void TXMLItem::AppendXMLText(AnsiString& out, std::int32_t indent) const {
  out.reserve(out.size() + EstimateSize(*this, indent));
  TTreeWriter(out, false).Write(*this, indent);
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
  TTreeWriter writer(out, styleSheetLine);
  if (FRoot->HasNotes()) {
    AppendNotes(writer.Out(),
                xmlforms::WrittenNotes(FRoot->Notes(TXMLNotePlace::Before), true, styleSheetLine),
                IndentStep);
  }
  writer.Write(*FRoot, IndentStep);
  if (FRoot->HasNotes()) {
    AppendNotes(writer.Out(),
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
