// The writer: turns an element tree into the indented XML layout the reader is built for. Every
// line ends with CR LF; an element without children and text is one line "<tag .../>", any other
// element has its open tag, its text on a line of its own, its children two spaces further in,
// and its close tag. Texts and attribute values go through EscapeXMLForFile so that reading gives
// them back byte for byte. The whole text is built in one buffer by a walk with an explicit stack.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "arbel/rtl/Strings.h"
#include "xml/XMLDocument.h"

namespace arbel {

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
constexpr std::string_view StyleSheetStart = "<?xml-stylesheet type=\"text/xsl\" href=\"";
constexpr std::string_view StyleSheetEnd = "\"?>";
constexpr std::int32_t IndentStep = 2;
// Indentation grows by IndentStep for the first 64 levels and stays there below: reading passes
// leading blanks over, so the tree is the same, and a file of a very deep tree stays linear in
// its number of elements.
constexpr std::int32_t MaxIndentDepth = 64;
constexpr std::int32_t MaxIndent = MaxIndentDepth * IndentStep;
// Up to this many attributes each value is looked up by a scan of the list; beyond, through a
// table of folded names, so that an element with many attributes is written in linear time.
constexpr std::int32_t DirectLookupLimit = 8;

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

bool IsBlank(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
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

// For every line, the value that looking up the line's name gives: the value of the first line
// holding "=" whose name matches, ignoring case.
std::vector<std::string_view> LookedUpValues(const TXMLAttributes& attributes) {
  const std::int32_t count = attributes.Count();
  std::vector<std::string_view> values(static_cast<std::size_t>(count));
  if (count <= DirectLookupLimit) {
    for (std::int32_t i = 0; i < count; ++i) {
      values[static_cast<std::size_t>(i)] = attributes.Value(attributes.Name(i));
    }
    return values;
  }
  std::unordered_map<AnsiString, std::string_view> first;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string_view line = attributes.Line(i);
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
      first.try_emplace(AnsiFoldCase(line.substr(0, equals)), line.substr(equals + 1));
    }
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const auto found = first.find(AnsiFoldCase(attributes.Name(i)));
    if (found != first.end()) values[static_cast<std::size_t>(i)] = found->second;
  }
  return values;
}

void AppendAttribute(AnsiString& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendEscapedForFile(out, value);
  out += '"';
}

// A single line is its own first line of its name; a line without "=" has the empty name, which
// no line of one is found by.
void AppendOpenTagText(AnsiString& out, const TXMLItem& item) {
  out += item.TagName;
  const TXMLAttributes& attributes = item.Attributes;
  const std::int32_t count = attributes.Count();
  if (count == 0) return;
  if (count == 1) {
    const std::string_view line = attributes.Line(0);
    const std::size_t equals = line.find('=');
    AppendAttribute(
        out, attributes.Name(0),
        equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1));
    return;
  }
  const std::vector<std::string_view> values = LookedUpValues(attributes);
  for (std::int32_t i = 0; i < count; ++i) {
    AppendAttribute(out, attributes.Name(i), values[static_cast<std::size_t>(i)]);
  }
}

bool IsOneLine(const TXMLItem& item) { return item.ChildCount() == 0 && item.Text.empty(); }

// Writes the element's first lines: the whole element when it is one line, else its open tag and
// its text. Returns whether its children and close tag are still to come.
bool AppendElementStart(AnsiString& out, const TXMLItem& item, std::int32_t indent) {
  AppendIndent(out, indent);
  out += '<';
  AppendOpenTagText(out, item);
  if (IsOneLine(item)) {
    out += "/>\r\n";
    return false;
  }
  out += ">\r\n";
  if (!item.Text.empty()) {
    AppendIndent(out, indent + IndentStep);
    AppendEscapedForFile(out, item.Text);
    out += LineEnd;
  }
  return true;
}

void AppendElementEnd(AnsiString& out, const TXMLItem& item, std::int32_t indent) {
  AppendIndent(out, indent);
  out += "</";
  out += item.TagName;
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
  if (styleSheet && !IsBlank(href)) {
    out += StyleSheetStart;
    out += href;
    out += StyleSheetEnd;
    out += LineEnd;
  }
}

}  // namespace

AnsiString TXMLItem::GetOpenTagText() const {
  AnsiString out;
  AppendOpenTagText(out, *this);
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

void TXMLItem::WriteXMLText(AnsiString& out, std::int32_t indent) const {
  struct Frame {
    const TXMLItem* Item;
    std::size_t Next;
    std::int32_t Indent;
  };
  std::vector<Frame> stack;
  if (AppendElementStart(out, *this, indent)) stack.push_back({this, 0, indent});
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
      if (AppendElementStart(out, child, childIndent)) stack.push_back({&child, 0, childIndent});
    } else {
      AppendElementEnd(out, *frame.Item, frame.Indent);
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
