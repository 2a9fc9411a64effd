// The canonical text of expat's reading and of the storage's tree (ExpatTree.h).
#include "support/ExpatTree.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace arbel::test {

namespace {

std::string AboveBlank(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > ' ') out += c;
  }
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20) &&
                  ((x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z') || x == y);
         });
}

bool JoinsAllText(std::string_view name) { return name == "k" || name == "v"; }

// One element as canonical text is built: its attribute line, then its content.
class TCanonWriter {
 public:
  std::string Out;

  void Open(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attrs) {
    Out += "<" + std::string(name);
    bool key = name == "k";
    for (const auto& [attribute, value] : attrs) {
      std::string shown = value;
      if (key && EqualsIgnoringCase(attribute, "n")) {
        shown = EscapeXML(UnescapeXML(value));
        key = false;
      }
      Out += " " + attribute + "=" + AboveBlank(shown);
    }
    Out += ">\n";
  }
  void Text(std::string_view text) {
    const std::string shown = AboveBlank(text);
    if (!shown.empty()) Out += "t " + shown + "\n";
  }
  void Comment(std::string_view text) { Out += "-- " + AboveBlank(text) + "\n"; }
  void Instruction(std::string_view target, std::string_view data) {
    Out += "? " + std::string(target) + " " + AboveBlank(data) + "\n";
  }
  void Doctype(std::string_view name) { Out += "! " + std::string(name) + "\n"; }
  void Close() { Out += "</>\n"; }
};

// --- expat's reading ----------------------------------------------------------------------------

struct TItem {
  enum TKind { Chars, Element, Comment, Instruction } Kind;
  std::string Text;    // text, comment, instruction data
  std::string Target;  // instruction
  std::size_t Child = 0;
};

struct TElement {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Attributes;
  std::vector<TItem> Content;
};

class TExpatReader {
 public:
  std::vector<TElement> Elements;  // in order of their start tags
  std::vector<TItem> Prolog;       // before the root, and after it (the root is an Element item)
  std::string DoctypeName;
  bool HasDoctype = false;

  bool Read(std::string_view bytes, std::string& error) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    FParser = parser;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(parser, &OnText);
    XML_SetCommentHandler(parser, &OnComment);
    XML_SetProcessingInstructionHandler(parser, &OnInstruction);
    XML_SetDoctypeDeclHandler(parser, &OnDoctype, &OnDoctypeEnd);
    // With a default handler, expat hands the references of entities it does not expand itself
    // over as they stand.
    XML_SetDefaultHandler(parser, &OnDefault);
    const bool done =
        XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    if (!done) {
      error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
              std::to_string(XML_GetCurrentColumnNumber(parser) + 1) + ": " +
              XML_ErrorString(XML_GetErrorCode(parser));
    }
    XML_ParserFree(parser);
    return done;
  }

 private:
  std::vector<TItem>& Content() { return FOpen.empty() ? Prolog : Elements[FOpen.back()].Content; }
  static TExpatReader& Self(void* data) { return *static_cast<TExpatReader*>(data); }
  static void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    TExpatReader& self = Self(data);
    TElement element{name, {}, {}};
    const int specified = XML_GetSpecifiedAttributeCount(self.FParser);
    for (int i = 0; i < specified; i += 2) {
      element.Attributes.emplace_back(attributes[i], attributes[i + 1]);
    }
    self.Content().push_back({TItem::Element, {}, {}, self.Elements.size()});
    self.FOpen.push_back(self.Elements.size());
    self.Elements.push_back(std::move(element));
  }
  static void OnEnd(void* data, const XML_Char*) { Self(data).FOpen.pop_back(); }
  static void OnText(void* data, const XML_Char* text, int length) {
    Self(data).AddText(std::string_view(text, static_cast<std::size_t>(length)));
  }
  static void OnDefault(void* data, const XML_Char* text, int length) {
    const std::string_view bytes(text, static_cast<std::size_t>(length));
    TExpatReader& self = Self(data);
    if (!self.FOpen.empty() && bytes.starts_with('&') && bytes.ends_with(';')) self.AddText(bytes);
  }
  // Comments and instructions inside the document type declaration are part of it, as the
  // storage keeps the declaration whole.
  static void OnComment(void* data, const XML_Char* text) {
    if (Self(data).FInDoctype) return;
    Self(data).Content().push_back({TItem::Comment, text, {}, 0});
  }
  static void OnInstruction(void* data, const XML_Char* target, const XML_Char* text) {
    if (Self(data).FInDoctype) return;
    Self(data).Content().push_back({TItem::Instruction, text, target, 0});
  }
  static void OnDoctype(void* data, const XML_Char* name, const XML_Char*, const XML_Char*, int) {
    Self(data).HasDoctype = true;
    Self(data).DoctypeName = name;
    Self(data).FInDoctype = true;
  }
  static void OnDoctypeEnd(void* data) { Self(data).FInDoctype = false; }
  void AddText(std::string_view text) {
    if (FOpen.empty()) return;
    std::vector<TItem>& content = Content();
    if (content.empty() || content.back().Kind != TItem::Chars) {
      content.push_back({TItem::Chars, {}, {}, 0});
    }
    content.back().Text += text;
  }

  XML_Parser FParser = nullptr;
  std::vector<std::size_t> FOpen;
  bool FInDoctype = false;
};

void WriteNotes(TCanonWriter& out, std::vector<const TItem*>& pending) {
  for (const TItem* item : pending) {
    if (item->Kind == TItem::Comment) {
      out.Comment(item->Text);
    } else {
      out.Instruction(item->Target, item->Text);
    }
  }
  pending.clear();
}

void WriteElements(TCanonWriter& out, const TExpatReader& reader, std::size_t top) {
  struct Frame {
    std::size_t Element;
    std::size_t Next;
    std::string Segment;
    std::vector<const TItem*> Pending;
  };
  std::vector<Frame> stack;
  auto open = [&](std::size_t index) {
    const TElement& element = reader.Elements[index];
    out.Open(element.Name, element.Attributes);
    if (JoinsAllText(element.Name)) {
      std::string all;
      for (const TItem& item : element.Content) {
        if (item.Kind == TItem::Chars) all += item.Text;
      }
      out.Text(all);
    }
    stack.push_back({index, 0, {}, {}});
  };
  open(top);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const TElement& element = reader.Elements[frame.Element];
    const bool joins = JoinsAllText(element.Name);
    if (frame.Next == element.Content.size()) {
      if (!joins) out.Text(frame.Segment);
      WriteNotes(out, frame.Pending);
      out.Close();
      stack.pop_back();
      continue;
    }
    const TItem& item = element.Content[frame.Next++];
    switch (item.Kind) {
      case TItem::Chars:
        frame.Segment += item.Text;
        break;
      case TItem::Comment:
      case TItem::Instruction:
        frame.Pending.push_back(&item);
        break;
      case TItem::Element:
        if (!joins) out.Text(frame.Segment);
        frame.Segment.clear();
        WriteNotes(out, frame.Pending);
        open(item.Child);
        break;
    }
  }
}

std::string CanonOfReader(const TExpatReader& reader) {
  TCanonWriter out;
  std::vector<const TItem*> pending;
  bool doctype = reader.HasDoctype;
  for (const TItem& item : reader.Prolog) {
    if (item.Kind != TItem::Element) {
      pending.push_back(&item);
      continue;
    }
    // The declaration stands before the root, among the prolog's notes; expat does not tell
    // where, so it comes first.
    if (doctype) out.Doctype(reader.DoctypeName);
    doctype = false;
    WriteNotes(out, pending);
    WriteElements(out, reader, item.Child);
    out.Out += "+\n";
  }
  WriteNotes(out, pending);
  return out.Out;
}

// Where the document type declaration at begin ends: after its first ">" outside its quoted
// literals and its internal subset, whose own literals, comments and instructions may hold "]"
// and ">" (the end of the bytes when it has none).
std::size_t DoctypeEnd(std::string_view bytes, std::size_t begin) {
  bool subset = false;
  for (std::size_t i = begin + std::string_view("<!DOCTYPE").size(); i < bytes.size(); ++i) {
    const char c = bytes[i];
    std::string_view close;
    if (c == '"' || c == '\'') {
      close = std::string_view(&bytes[i], 1);
    } else if (subset && bytes.substr(i).starts_with("<!--")) {
      close = "-->";
    } else if (subset && bytes.substr(i).starts_with("<?")) {
      close = "?>";
    }
    if (!close.empty()) {
      const std::size_t end = bytes.find(close, i + 1);
      if (end == std::string_view::npos) return bytes.size();
      i = end + close.size() - 1;
    } else if (c == '[') {
      subset = true;
    } else if (c == ']') {
      subset = false;
    } else if (c == '>' && !subset) {
      return i + 1;
    }
  }
  return bytes.size();
}

// Where the markup at i that holds no references of the writer's ends: a comment, an
// instruction, a CDATA section or the document type declaration (the end of the bytes when it is
// not closed); 0 when none begins there.
std::size_t VerbatimEnd(std::string_view bytes, std::size_t i) {
  static constexpr std::pair<std::string_view, std::string_view> Verbatim[] = {
      {"<!--", "-->"}, {"<?", "?>"}, {"<![CDATA[", "]]>"}};
  const std::string_view rest = bytes.substr(i);
  if (rest.starts_with("<!DOCTYPE")) return DoctypeEnd(bytes, i);
  for (const auto& [open, close] : Verbatim) {
    if (!rest.starts_with(open)) continue;
    const std::size_t end = bytes.find(close, i + open.size());
    return end == std::string_view::npos ? bytes.size() : end + close.size();
  }
  return 0;
}

// The references of the bytes XML 1.0 refuses, as the writer writes them ("&#N;", N in
// decimal), given as references of a space. The markup that holds none stays as it is (the
// written text has "<" nowhere else but in markup).
std::string WithStandIns(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (const std::size_t stop = VerbatimEnd(bytes, i)) {
      out += bytes.substr(i, stop - i);
      i = stop - 1;
      continue;
    }
    if (bytes.substr(i, 2) == "&#") {
      std::size_t j = i + 2;
      unsigned value = 0;
      while (j < bytes.size() && j < i + 5 && bytes[j] >= '0' && bytes[j] <= '9') {
        value = value * 10 + static_cast<unsigned>(bytes[j] - '0');
        ++j;
      }
      if (j > i + 2 && j < bytes.size() && bytes[j] == ';' && value < 32 && value != 9 &&
          value != 10 && value != 13) {
        out += "&#32;";
        i = j;
        continue;
      }
    }
    out += bytes[i];
  }
  return out;
}

// --- the storage's tree -------------------------------------------------------------------------

std::string DoctypeName(std::string_view bytes) {
  const std::size_t start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  const std::size_t end = bytes.find_first_of(" \t\r\n[", start);
  return std::string(bytes.substr(start, end == std::string_view::npos ? end : end - start));
}

// The notes of a place: its texts as one segment, then its comments and instructions.
void WriteNoteList(TCanonWriter& out, std::span<const TXMLNote> notes, bool texts,
                   bool prolog = false) {
  std::string segment;
  for (const TXMLNote& note : notes) {
    if (note.Kind == TXMLNoteKind::Text) segment += note.Bytes;
  }
  if (texts) out.Text(segment);
  for (const TXMLNote& note : notes) {
    if (note.Kind == TXMLNoteKind::Comment) out.Comment(note.Bytes);
    if (note.Kind == TXMLNoteKind::Doctype && prolog) out.Doctype(DoctypeName(note.Bytes));
    if (note.Kind == TXMLNoteKind::Instruction) {
      const std::size_t end = note.Bytes.find_first_of(" \t\r\n");
      const std::string_view target = note.Bytes.substr(0, end);
      const std::string_view data =
          end == std::string_view::npos ? std::string_view() : note.Bytes.substr(end);
      out.Instruction(target, data);
    }
  }
}

std::vector<std::pair<std::string, std::string>> AttributesOf(const TXMLItem& item) {
  std::vector<std::pair<std::string, std::string>> attributes;
  for (std::int32_t i = 0; i < item.Attributes().Count(); ++i) {
    const std::string_view line = item.Attributes().Line(i);
    const std::size_t equals = line.find('=');
    attributes.emplace_back(line.substr(0, equals),
                            equals == std::string_view::npos ? "" : line.substr(equals + 1));
  }
  return attributes;
}

}  // namespace

TExpatReading ReadWithExpat(std::string_view bytes, bool standInByteReferences) {
  TExpatReading reading;
  TExpatReader reader;
  const std::string prepared = standInByteReferences ? WithStandIns(bytes) : std::string(bytes);
  reading.WellFormed = reader.Read(prepared, reading.Error);
  if (reading.WellFormed) reading.Canon = CanonOfReader(reader);
  return reading;
}

// The doctype comes first among the prolog's notes, as expat's reading has it; the other notes
// keep their order.
std::string CanonOf(const TXMLItem& root) {
  TCanonWriter out;
  const std::span<const TXMLNote> prolog = root.Notes(TXMLNotePlace::Before);
  for (const TXMLNote& note : prolog) {
    if (note.Kind == TXMLNoteKind::Doctype) out.Doctype(DoctypeName(note.Bytes));
  }
  WriteNoteList(out, prolog, false);
  struct Frame {
    const TXMLItem* Element;
    const TXMLItem* Next;
  };
  std::vector<Frame> stack;
  auto open = [&](const TXMLItem& element) {
    out.Open(element.TagName(), AttributesOf(element));
    out.Text(element.Text());
    stack.push_back({&element, element.FirstChild()});
  };
  open(root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const bool joins = JoinsAllText(frame.Element->TagName());
    if (!frame.Next) {
      WriteNoteList(out, frame.Element->Notes(TXMLNotePlace::End), !joins);
      out.Close();
      stack.pop_back();
      continue;
    }
    const TXMLItem& child = *frame.Next;
    frame.Next = child.NextSibling();
    WriteNoteList(out, child.Notes(TXMLNotePlace::Before), !joins);
    open(child);
  }
  out.Out += "+\n";
  WriteNoteList(out, root.Notes(TXMLNotePlace::After), false);
  return out.Out;
}

bool IsXMLText(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      ++i;
      continue;
    }
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > bytes.size()) return false;
    std::uint32_t code = c & (0x3F >> (length - 1));
    for (std::size_t j = 1; j < length; ++j) {
      const auto next = static_cast<unsigned char>(bytes[i + j]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace arbel::test
