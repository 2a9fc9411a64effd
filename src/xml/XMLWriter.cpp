// The writer: turns an element tree into the indented XML layout the reader is built for. Every
// line ends with CR LF; an element with nothing between its tags (no text, no child written) is
// one line "<tag .../>", any other element has its open tag, its text on a line of its own, its
// children two spaces further in (down to 64 levels), and its close tag. Texts and attribute
// values go through EscapeXMLForFile so that reading gives them back byte for byte. Elements that
// do not follow the layout, which only foreign files bring, are written in the forms XMLForms
// finds, or left out. The whole text is built in one buffer by a walk with an explicit stack.
#include <algorithm>
#include <vector>

#include "arbel/rtl/Strings.h"
#include "xml/XMLDocument.h"
#include "xml/XMLForms.h"

namespace arbel {

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view OpenTagEnd = ">\r\n";
constexpr std::string_view Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
constexpr std::string_view StyleSheetStart = "<?xml-stylesheet type=\"text/xsl\" href=\"";
constexpr std::string_view StyleSheetEnd = "\"?>";
constexpr std::int32_t IndentStep = 2;
// Indentation grows by IndentStep for the first 64 levels and stays there below: reading passes
// leading blanks over, so the tree is the same, and a file of a very deep tree stays linear in
// its number of elements.
constexpr std::int32_t MaxIndentDepth = 64;
constexpr std::int32_t MaxIndent = MaxIndentDepth * IndentStep;
// Asks for the cache lines of an element (its text, name, attributes and children fields).
void PrefetchItem(const TXMLItem* item) {
  const char* bytes = reinterpret_cast<const char*>(item);
  for (std::size_t offset = 0; offset < sizeof(TXMLItem); offset += 64) {
    __builtin_prefetch(bytes + offset);
  }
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

// How an element was started: left out, written on one line, or opened (its text written, its
// children and end tag to come).
enum class TStart { LeftOut, OneLine, Opened };

// Writes the element's first lines: the whole element when nothing stands between its tags, else
// its open tag and its text. A plain element's open tag is written as it is checked; any other's
// comes from its form. end: the end tag's text, for an element opened. An element whose children
// all turn out to be left out is made one line when it is closed (OneLineAfterAll).
TStart AppendElementStart(AnsiString& out, const TXMLItem& item, xmlforms::TWriteForms& forms,
                          std::int32_t indent, std::string_view& end) {
  const std::size_t start = out.size();
  AppendIndent(out, indent);
  out += '<';
  const std::size_t tag = out.size();
  if (xmlforms::AppendPlainOpenTag(out, item)) {
    end = item.TagName;
  } else {
    out.resize(tag);
    const xmlforms::TElementForm& form = forms.Form(item);
    if (!form.Written) {
      out.resize(start);
      return TStart::LeftOut;
    }
    out += form.Open;
    end = form.End;
  }
  if (item.Text.empty() && item.ChildCount() == 0) {
    out += "/>\r\n";
    return TStart::OneLine;
  }
  out += OpenTagEnd;
  if (!item.Text.empty()) {
    AppendIndent(out, indent + IndentStep);
    AppendEscapedForFile(out, item.Text);
    out += LineEnd;
  }
  return TStart::Opened;
}

// Turns the open tag that ends the text into the whole element on one line.
void OneLineAfterAll(AnsiString& out) {
  out.resize(out.size() - OpenTagEnd.size());
  out += "/>\r\n";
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
    const TXMLItem* Item;
    std::int32_t Next;
    std::size_t Indent;
  };
  auto sizeOf = [](const TXMLItem& item, std::size_t itemIndent) {
    std::size_t size = 2 * (itemIndent + item.TagName.size() + 8) + item.Text.size();
    for (std::int32_t i = 0; i < item.Attributes.Count(); ++i) {
      size += item.Attributes.Line(i).size() + 4;
    }
    return size;
  };
  const auto rootIndent = static_cast<std::size_t>(std::max(indent, 0));
  std::size_t size = sizeOf(root, rootIndent);
  std::vector<Frame> stack{{&root, 0, rootIndent}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.Next == frame.Item->ChildCount()) {
      stack.pop_back();
      continue;
    }
    const TXMLItem& child = *frame.Item->Child(frame.Next++);
    const auto childIndent =
        static_cast<std::size_t>(ChildIndent(static_cast<std::int32_t>(frame.Indent)));
    size += sizeOf(child, childIndent);
    if (child.ChildCount() > 0) stack.push_back({&child, 0, childIndent});
  }
  // A little room for what escaping adds, so that the usual text never grows the buffer.
  return size + size / 32;
}

// The declaration, and the stylesheet instruction (its href as held) when asked for and set.
void AppendHeader(AnsiString& out, const AnsiString& href, bool styleSheet) {
  out += Declaration;
  out += LineEnd;
  if (styleSheet && xmlforms::WritesStyleSheet(href)) {
    out += StyleSheetStart;
    out += href;
    out += StyleSheetEnd;
    out += LineEnd;
  }
}

}  // namespace

AnsiString TXMLItem::GetOpenTagText() const {
  AnsiString out;
  if (!xmlforms::AppendPlainOpenTag(out, *this)) {
    xmlforms::TWriteForms forms(*this);
    out = forms.Form(*this).Open;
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
  WriteXMLText(out, indent);
}

// Between its tags an element holds its text and its written children: one that has neither
// after all (its children are all left out) is made one line as it is closed, rather than
// looked ahead for.
void TXMLItem::WriteXMLText(AnsiString& out, std::int32_t indent) const {
  struct Frame {
    const TXMLItem* Item;
    std::size_t Next;
    std::int32_t Indent;
    std::string_view End;
    bool Content;  // something stands between its tags
  };
  xmlforms::TWriteForms forms(*this);
  std::vector<Frame> stack;
  std::string_view end;
  if (AppendElementStart(out, *this, forms, indent, end) == TStart::Opened) {
    stack.push_back({this, 0, indent, end, !Text.empty()});
  }
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.Next < frame.Item->FChildren.size()) {
      const auto& siblings = frame.Item->FChildren;
      const TXMLItem& child = *siblings[frame.Next++];
      // The walk is bound by the latency of memory, not by the work per element: while this
      // child's subtree is written, the sibling after next is fetched, and the next sibling's
      // text, attributes and children, which it points to.
      if (frame.Next + 1 < siblings.size()) PrefetchItem(siblings[frame.Next + 1].get());
      if (frame.Next < siblings.size()) {
        const TXMLItem& next = *siblings[frame.Next];
        __builtin_prefetch(next.Text.data());
        __builtin_prefetch(next.FChildren.data());
        if (!next.Attributes.Empty()) __builtin_prefetch(&next.Attributes.Line(0));
      }
      const std::int32_t childIndent = ChildIndent(frame.Indent);
      const TStart started = AppendElementStart(out, child, forms, childIndent, end);
      if (started == TStart::LeftOut) continue;
      frame.Content = true;
      if (started == TStart::Opened) {
        stack.push_back({&child, 0, childIndent, end, !child.Text.empty()});
      }
    } else {
      if (frame.Content) {
        AppendElementEnd(out, frame.End, frame.Indent);
      } else {
        OneLineAfterAll(out);
      }
      stack.pop_back();
    }
  }
}

// The size of the text last read or written, with room for some growth, is reserved without a
// walk; a text that still outgrows it makes the buffer grow once or twice, as any string does.
void TXMLDocument::AppendRootText(AnsiString& out) const {
  if (FSizeHint == 0) {
    FRoot->AppendXMLText(out, IndentStep);
    return;
  }
  out.reserve(out.size() + FSizeHint + FSizeHint / 8);
  FRoot->WriteXMLText(out, IndentStep);
}

AnsiString TXMLDocument::GetXMLText(bool styleSheet) const {
  AnsiString out;
  AppendHeader(out, StyleSheet, styleSheet);
  AppendRootText(out);
  return out;
}

// The header lines go in one write and the root in a second, from the one buffer.
void TXMLDocument::SaveToStream(TStream& stream, bool styleSheet) {
  AnsiString text;
  AppendHeader(text, StyleSheet, styleSheet);
  const std::size_t headerSize = text.size();
  AppendRootText(text);
  FSizeHint = text.size();
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(headerSize));
  stream.WriteBuffer(text.data() + headerSize, static_cast<std::int64_t>(text.size() - headerSize));
}

}  // namespace arbel
