// The check command. The file is read twice: through the storage, as every host reads it (the
// keys and the held texts of their value slots, walked with the interface's moves, and the first
// place where the file is not XML, from IArbelReading), and with expat. On a file that is not
// XML, check tells where, and what the storage reads there. On XML, the two readings of the keys
// and values are walked side by side, and every element's attributes and texts are looked at for
// what the format reads otherwise than XML (blanks, line breaks, entities it does not expand,
// texts split by comments) and what a write would change; each finding is reported at its line
// and column, with the construct and what to write instead.
#include "Check.h"

#include <expat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Errors.h"
#include "TreeWalk.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

namespace {

// The exit status when the readings differ.
constexpr int ExitReadingsDiffer = 1;

// What check says, in words for a person who edits the file.
namespace says {
constexpr std::string_view CannotOpen = "cannot open file \"%s\"";
constexpr std::string_view Place = "line %d, column %d: %s";
constexpr std::string_view NotWellFormed =
    "the file is not well-formed XML (%s), so other programs cannot read it";
constexpr std::string_view StorageReads =
    "the storage reads the file leniently here, and a write (set, rm, import) refuses it unless "
    "given --force: %s";
constexpr std::string_view StoragePlaces =
    "the storage reads the keys %s where that reading puts them, and a write keeps them there";
constexpr std::string_view MoreKeys = " and %d more";
constexpr std::string_view NameDiffers =
    "%s (the key's name reads as \"%s\" here, as \"%s\" in XML)";
constexpr std::string_view ValueDiffers = "%s (the value reads as \"%s\" here, as \"%s\" in XML)";
constexpr std::string_view KeyNotRead = "this format does not read the key \"%s\" here";
constexpr std::string_view KeyNotInXML =
    "this format reads a key \"%s\" under \"%s\" that XML does not see";
constexpr std::string_view ValueNotRead = "%s: this format does not read this value of \"%s\"";
constexpr std::string_view ValueNotInXML =
    "this format reads a value \"%s\" in \"%s\" that XML does not see";
constexpr std::string_view InAttribute = "in the value of %s, %s";
constexpr std::string_view InText = "in the text of <%s>, %s";
constexpr std::string_view Blanks =
    "a tab or a line break is a space in XML and stays as it is in this format; write a space, "
    "or &#9; for a tab and &#10; for a line break";
constexpr std::string_view Entity =
    "this format does not expand %s, which the document type declares; write its text itself";
constexpr std::string_view Pieces =
    "a comment, an instruction or an element inside a text splits it, and this format joins the "
    "pieces with a line break";
constexpr std::string_view LineBreak =
    "a line break inside a value is dropped in this format; write &#13;&#10; where it breaks";
constexpr std::string_view SpaceRun =
    "runs of spaces are read as one space in this format; write &#32; for each space beyond the "
    "first";
constexpr std::string_view CaseOfName =
    "attribute names are matched without regard to case in this format, so N=\"...\" names "
    "the key; write n=\"...\"";
constexpr std::string_view Differs = "the readings differ";
constexpr std::string_view Refused =
    "%s is not XML, and is not written: %s. Repair it (arbel FILE check shows where it and XML "
    "differ), or give --force to write what the storage reads";
}  // namespace says

// --- Places in the file -------------------------------------------------------------------------

// Line and column (in characters: the bytes that begin one in UTF-8) of every offset, from an
// index of the lines' starts.
class LineIndex {
 public:
  explicit LineIndex(std::string_view file) : FFile(file) {
    FStarts.push_back(0);
    for (std::size_t i = 0; i < file.size(); ++i) {
      if (file[i] == '\n') FStarts.push_back(i + 1);
    }
  }
  std::pair<std::int64_t, std::int64_t> At(std::size_t offset) const {
    offset = std::min(offset, FFile.size());
    const auto after = std::upper_bound(FStarts.begin(), FStarts.end(), offset);
    const std::size_t start = *std::prev(after);
    const std::string_view line = FFile.substr(start, offset - start);
    const auto column = std::count_if(line.begin(), line.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    return {static_cast<std::int64_t>(after - FStarts.begin()), column + 1};
  }

 private:
  std::string_view FFile;
  std::vector<std::size_t> FStarts;
};

struct Finding {
  std::size_t Offset;  // in the file
  std::string Text;
};

// --- The two readings of the keys ---------------------------------------------------------------

struct Value {
  std::string Text;
  std::size_t Offset = 0;   // XML's reading only: where the value's element begins
  std::string_view Inside;  // XML's reading only: the bytes between the tags
};

struct Key {
  std::string Name;
  std::vector<Value> Values;
  std::vector<std::size_t> Children;  // indexes into the tree
  std::size_t Offset = 0;             // XML's reading only
  std::string_view Tag;               // XML's reading only: the start tag's bytes
};

// A tree of keys in one vector (index 0 the root), so that neither making nor freeing it
// recurses as deep as the keys are nested.
using Tree = std::vector<Key>;

class StorageReader final : public KeyVisitor {
 public:
  StorageReader(Settings& settings, Tree& tree) : FSettings(settings), FTree(tree) {}

  void Enter(std::string_view name, std::size_t depth) override {
    FPath.resize(depth);
    const std::size_t index = FTree.size();
    FTree.push_back(Key{std::string(name), {}, {}, 0, {}});
    if (depth > 0) FTree[FPath.back()].Children.push_back(index);
    FPath.push_back(index);
    // The texts as held (ReadValue), which the XML reading gives too.
    IArbel& storage = FSettings.storage();
    storage.FirstValue();
    for (bool more = storage.ValueExists(WideString()); more; more = storage.NextValue()) {
      FTree[index].Values.push_back({storage.ReadValue(WideString()).AsString(), 0, {}});
    }
  }
  void Leave(std::size_t) override {}

 private:
  Settings& FSettings;
  Tree& FTree;
  std::vector<std::size_t> FPath;  // the keys from the root to the one entered last
};

// The four entities of the format's held form, "&amp;" last: what a key's name is once its held
// form is read (the interface hands out names so).
std::string UnescapedName(std::string_view held) {
  static constexpr std::pair<std::string_view, char> Entities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&amp;", '&'}};
  std::string text(held);
  for (const auto& [entity, c] : Entities) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      if (text.compare(i, entity.size(), entity) == 0) {
        out += c;
        i += entity.size();
      } else {
        out += text[i++];
      }
    }
    text = std::move(out);
  }
  return text;
}

bool IsXMLBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The storage writes the bytes below 32 but tab, LF and CR as character references, which XML
// 1.0 refuses. So that expat reads a file the storage wrote, each such reference is given to it
// as one to the noncharacter U+FDD0 plus the byte, which the XML reading turns back into the
// byte (a file that holds those noncharacters themselves is read as if it held the bytes).
constexpr std::int64_t ByteStandIn = 0xFDD0;

// The length of the reference of a byte at text[at], as the storage reads one; 0 when none.
std::size_t ByteReference(std::string_view text, std::size_t at, unsigned& byte) {
  if (text.substr(at, 2) != "&#") return 0;
  std::size_t i = at + 2;
  const bool hex = i < text.size() && text[i] == 'x';
  if (hex) ++i;
  const std::size_t digits = i;
  unsigned value = 0;
  for (; i < text.size() && value <= 32; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'          ? c - '0'
                      : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                    : -1;
    if (digit < 0) break;
    value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
  }
  if (i == digits || i >= text.size() || text[i] != ';' || value > 32) return 0;
  byte = value;
  return i + 1 - at;
}

bool XMLRefuses(unsigned byte) { return byte < 32 && byte != '\t' && byte != '\n' && byte != '\r'; }

// The bytes expat reads, and where each stands in the file.
class PreparedBytes {
 public:
  explicit PreparedBytes(std::string_view file) : FFile(file) {
    for (std::size_t at = 0; at < file.size();) {
      unsigned byte = 0;
      const std::size_t length = file[at] == '&' ? ByteReference(file, at, byte) : 0;
      if (length == 0 || !XMLRefuses(byte)) {
        FBytes += file[at++];
        continue;
      }
      FBytes += Format("&#%d;", {ByteStandIn + byte});
      at += length;
      FShifts.emplace_back(FBytes.size(), at);
    }
  }

  std::string_view Bytes() const { return FBytes; }
  // The offset in the file of an offset in the prepared bytes.
  std::size_t FileOffset(std::size_t offset) const { return InFile(offset); }

  // The file's bytes that the prepared bytes of view were made from.
  std::string_view InFile(std::string_view view) const {
    const auto begin = static_cast<std::size_t>(view.data() - FBytes.data());
    const std::size_t first = InFile(begin);
    return FFile.substr(first, InFile(begin + view.size()) - first);
  }

  // A text expat read, with the stand-ins turned back into their bytes: U+FDD0 to U+FDEF are
  // EF B7 90 to EF B7 AF in UTF-8.
  static std::string WithBytes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto last = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
      if (text.substr(i, 2) == "\xEF\xB7" && last >= 0x90 && last <= 0xAF) {
        out += static_cast<char>(last - 0x90);
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  }

 private:
  std::size_t InFile(std::size_t offset) const {
    const auto after =
        std::upper_bound(FShifts.begin(), FShifts.end(), offset,
                         [](std::size_t value, const std::pair<std::size_t, std::size_t>& shift) {
                           return value < shift.first;
                         });
    if (after == FShifts.begin()) return offset;
    const auto& [prepared, file] = *std::prev(after);
    return file + (offset - prepared);
  }

  std::string_view FFile;
  std::string FBytes;
  // After each stand-in: its end in the prepared bytes and the end of its reference in the file.
  std::vector<std::pair<std::size_t, std::size_t>> FShifts;
};

// --- What the format reads otherwise than XML -------------------------------------------------

// The bytes without the blanks at their ends.
std::string_view Trimmed(std::string_view bytes) {
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = bytes.find_last_not_of(" \t\r\n");
  return bytes.substr(first, last - first + 1);
}

// The first entity reference that names no entity XML predefines, and where it stands; empty
// when there is none.
std::string_view OtherEntity(std::string_view bytes, std::size_t& at) {
  for (at = bytes.find('&'); at != std::string_view::npos; at = bytes.find('&', at + 1)) {
    const std::size_t end = bytes.find(';', at);
    if (end == std::string_view::npos) break;
    const std::string_view reference = bytes.substr(at, end + 1 - at);
    if (reference.starts_with("&#")) continue;
    if (reference == "&amp;" || reference == "&lt;" || reference == "&gt;" ||
        reference == "&quot;" || reference == "&apos;") {
      continue;
    }
    return reference;
  }
  return {};
}

// Why the format reads other bytes than XML from a text as it stands (between two tags, the
// blanks at its ends aside): the reason and where in the bytes it stands; empty when they read
// alike but for the pieces (told apart by the caller).
std::string TextReason(std::string_view raw, std::size_t& at) {
  const std::string_view text = Trimmed(raw);
  const std::size_t base = text.empty() ? 0 : static_cast<std::size_t>(text.data() - raw.data());
  std::size_t entity = 0;
  const std::string_view reference = OtherEntity(text, entity);
  const std::size_t breaks = std::min(text.find("\r\n"), text.find("\n\r"));
  const std::size_t spaces = text.find("  ");
  at = std::min({breaks, spaces, reference.empty() ? std::string_view::npos : entity});
  if (at == std::string_view::npos) return {};
  const std::size_t found = at;
  at += base;
  if (found == breaks) return std::string(says::LineBreak);
  if (found == spaces) return std::string(says::SpaceRun);
  return Format(says::Entity, {reference});
}

// The same for an attribute value as it stands between its quotes: XML makes every tab and line
// break a space, the format keeps them (a CR LF pair it deletes).
std::string ValueReason(std::string_view raw, std::size_t& at) {
  std::size_t entity = 0;
  const std::string_view reference = OtherEntity(raw, entity);
  const std::size_t blanks = raw.find_first_of("\t\r\n");
  const std::size_t spaces = raw.find("  ");
  at = std::min({blanks, spaces, reference.empty() ? std::string_view::npos : entity});
  if (at == std::string_view::npos) return {};
  if (at == blanks) return std::string(says::Blanks);
  if (at == spaces) return std::string(says::SpaceRun);
  return Format(says::Entity, {reference});
}

// The attributes of a well-formed start tag as they stand: name, and the bytes between the
// quotes with where they begin in the tag.
struct RawAttribute {
  std::string_view Name;
  std::string_view Value;
};

std::vector<RawAttribute> RawAttributes(std::string_view tag) {
  std::vector<RawAttribute> attributes;
  std::size_t i = 1;
  while (i < tag.size() && !IsXMLBlank(tag[i]) && tag[i] != '>' && tag[i] != '/') ++i;
  for (;;) {
    while (i < tag.size() && IsXMLBlank(tag[i])) ++i;
    if (i >= tag.size() || tag[i] == '>' || tag[i] == '/') break;
    const std::size_t nameStart = i;
    while (i < tag.size() && !IsXMLBlank(tag[i]) && tag[i] != '=') ++i;
    const std::string_view name = tag.substr(nameStart, i - nameStart);
    while (i < tag.size() && tag[i] != '"' && tag[i] != '\'') ++i;
    if (i >= tag.size()) break;
    const std::size_t close = tag.find(tag[i], i + 1);
    if (close == std::string_view::npos) break;
    attributes.push_back({name, tag.substr(i + 1, close - i - 1)});
    i = close + 1;
  }
  return attributes;
}

// Builds XML's reading with expat: the tree of keys and values, and the findings about the
// attributes and texts of every element. Character data comes in pieces, each with the bytes it
// was read from, so that blanks written as they are (the layout's) can be told from blanks
// written as references (the value's own): only the former are dropped at the ends of a value.
class XMLReader {
 public:
  XMLReader(const PreparedBytes& bytes, Tree& tree, std::vector<Finding>& findings)
      : FPrepared(bytes), FBytes(bytes.Bytes()), FTree(tree), FFindings(findings) {}

  // The reason expat gives, and where, when the bytes are not well-formed.
  std::optional<std::pair<std::size_t, std::string>> Read() {
    XML_Parser parser = XML_ParserCreate(nullptr);
    FParser = parser;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &XMLReader::OnStart, &XMLReader::OnEnd);
    XML_SetCharacterDataHandler(parser, &XMLReader::OnText);
    XML_SetCommentHandler(parser, &XMLReader::OnMarkup);
    XML_SetProcessingInstructionHandler(parser, &XMLReader::OnInstruction);
    bool done = true;
    for (std::size_t at = 0; done;) {
      const std::size_t length = std::min(FBytes.size() - at, ParseChunk);
      const bool last = at + length == FBytes.size();
      done = XML_Parse(parser, FBytes.data() + at, static_cast<int>(length), last) == XML_STATUS_OK;
      at += length;
      if (last) break;
    }
    std::optional<std::pair<std::size_t, std::string>> error;
    if (!done) {
      const XML_Index index = XML_GetCurrentByteIndex(parser);
      error.emplace(FPrepared.FileOffset(index < 0 ? 0 : static_cast<std::size_t>(index)),
                    XML_ErrorString(XML_GetErrorCode(parser)));
    }
    XML_ParserFree(parser);
    return error;
  }

 private:
  // expat takes its input in pieces whose size fits an int.
  static constexpr std::size_t ParseChunk = std::size_t{1} << 30;
  enum class Kind { Key, Value, Other };
  struct Open {
    Kind What;
    std::size_t Index;  // the key; for a value, the key it belongs to
    std::string Name;
    // A text of an element other than a key or a value: its bytes as they stand in the file
    // since the last markup, and whether a comment or an instruction stood after a text before
    // the first child (the format joins the texts on both sides).
    std::string_view Run;
    bool TextSeen = false;
    bool Commented = false;
    bool HadChild = false;
    bool SplitReported = false;
  };
  struct Piece {
    std::string Text;
    bool Literal;  // written as it is, not as a reference or an entity
  };

  std::string_view EventBytes() const {
    const XML_Index at = XML_GetCurrentByteIndex(FParser);
    const int count = XML_GetCurrentByteCount(FParser);
    if (at < 0 || count < 0 ||
        static_cast<std::size_t>(at) + static_cast<std::size_t>(count) > FBytes.size())
      return {};
    return FBytes.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
  }
  std::size_t EventOffset() const {
    const XML_Index at = XML_GetCurrentByteIndex(FParser);
    return FPrepared.FileOffset(at < 0 ? 0 : static_cast<std::size_t>(at));
  }

  static void OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<XMLReader*>(self)->Start(name, attributes);
  }
  static void OnEnd(void* self, const XML_Char*) { static_cast<XMLReader*>(self)->End(); }
  static void OnText(void* self, const XML_Char* text, int length) {
    static_cast<XMLReader*>(self)->Text(std::string_view(text, static_cast<std::size_t>(length)));
  }
  static void OnMarkup(void* self, const XML_Char*) { static_cast<XMLReader*>(self)->Markup(); }
  static void OnInstruction(void* self, const XML_Char*, const XML_Char*) {
    static_cast<XMLReader*>(self)->Markup();
  }

  void Report(std::size_t offset, std::string text) {
    FFindings.push_back({offset, std::move(text)});
  }

  // The attributes other than a key's name: what the format reads otherwise than XML in them.
  void LookAtAttributes(std::string_view tag, std::string_view element, bool key) {
    for (const RawAttribute& attribute : RawAttributes(tag)) {
      if (key && (attribute.Name == "n" || attribute.Name == "N")) continue;
      std::size_t at = 0;
      const std::string reason = ValueReason(attribute.Value, at);
      if (reason.empty()) continue;
      Report(FPrepared.FileOffset(static_cast<std::size_t>(attribute.Value.data() - FBytes.data()) +
                                  at),
             Format(says::InAttribute,
                    {std::string(element) + " " + std::string(attribute.Name), reason}));
    }
  }

  // The text of an element other than a key or a value, when the format reads it otherwise.
  void LookAtRun(Open& open) {
    if (open.Run.empty()) return;
    std::size_t at = 0;
    const std::string reason = TextReason(open.Run, at);
    const std::size_t offset =
        FPrepared.FileOffset(static_cast<std::size_t>(open.Run.data() - FBytes.data()) + at);
    if (!reason.empty()) Report(offset, Format(says::InText, {open.Name, reason}));
    open.Run = {};
  }

  void Start(std::string_view name, const XML_Char** attributes) {
    const std::size_t offset = EventOffset();
    const std::string_view tagRead = EventBytes();
    const std::string_view tag = FPrepared.InFile(tagRead);
    if (!FOpen.empty()) {
      LookAtRun(FOpen.back());
      FOpen.back().HadChild = true;
    }
    const bool key = name == "k";
    LookAtAttributes(tagRead, name, key);
    if (FOpen.empty()) {
      FTree.push_back(Key{{}, {}, {}, offset, tag});
      FOpen.push_back({Kind::Key, 0, std::string(name), {}});
      return;
    }
    const Open& parent = FOpen.back();
    if (parent.What != Kind::Key || (name != "k" && name != "v")) {
      FOpen.push_back({Kind::Other, parent.Index, std::string(name), {}});
      return;
    }
    if (name == "v") {
      FTree[parent.Index].Values.push_back(Value{{}, offset, {}});
      FPieces.clear();
      FInsideStart = tagRead.data() + tagRead.size();
      FOpen.push_back({Kind::Value, parent.Index, std::string(name), {}});
      return;
    }
    std::string keyName;
    for (const XML_Char** a = attributes; *a; a += 2) {
      if (std::string_view(a[0]) == "n") {
        keyName = UnescapedName(PreparedBytes::WithBytes(a[1]));
      }
    }
    const std::size_t index = FTree.size();
    FTree.push_back(Key{std::move(keyName), {}, {}, offset, tag});
    FTree[parent.Index].Children.push_back(index);
    FOpen.push_back({Kind::Key, index, std::string(name), {}});
  }

  void End() {
    Open closed = std::move(FOpen.back());
    FOpen.pop_back();
    if (closed.What == Kind::Other) {
      LookAtRun(closed);
      return;
    }
    if (closed.What != Kind::Value) return;
    Value& value = FTree[closed.Index].Values.back();
    value.Text = PreparedBytes::WithBytes(TrimmedText());
    const std::string_view end = EventBytes();
    if (!end.empty() && end.data() >= FInsideStart) {
      value.Inside = FPrepared.InFile(
          std::string_view(FInsideStart, static_cast<std::size_t>(end.data() - FInsideStart)));
    }
  }

  // A comment or an instruction inside a text: where the text stands on both sides, the format
  // joins the pieces with a line break.
  void Markup() {
    if (FOpen.empty() || FOpen.back().What != Kind::Other) return;
    Open& open = FOpen.back();
    LookAtRun(open);
    if (open.TextSeen && !open.HadChild) open.Commented = true;
  }

  void Text(std::string_view text) {
    if (FOpen.empty()) return;
    Open& open = FOpen.back();
    const std::string_view source = EventBytes();
    if (open.What == Kind::Other) {
      // The bytes of the run, in one piece from its first event to this one.
      if (open.Run.empty()) {
        open.Run = source;
      } else {
        open.Run = std::string_view(
            open.Run.data(),
            static_cast<std::size_t>(source.data() + source.size() - open.Run.data()));
      }
      if (!Trimmed(source).empty()) {
        if (open.Commented && !open.HadChild && !open.SplitReported) {
          Report(EventOffset(), Format(says::InText, {open.Name, std::string(says::Pieces)}));
          open.SplitReported = true;
        }
        open.TextSeen = true;
      }
      return;
    }
    if (open.What != Kind::Value) return;
    const bool literal = source == text || (text == "\n" && (source == "\r\n" || source == "\r"));
    FPieces.push_back({std::string(text), literal});
  }

  // The value's text without the blanks written as they are at its ends.
  std::string TrimmedText() const {
    std::string text;
    std::vector<bool> literal;
    for (const Piece& piece : FPieces) {
      text += piece.Text;
      literal.insert(literal.end(), piece.Text.size(), piece.Literal);
    }
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && literal[first] && IsXMLBlank(text[first])) ++first;
    while (last > first && literal[last - 1] && IsXMLBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
  }

  const PreparedBytes& FPrepared;
  std::string_view FBytes;
  Tree& FTree;
  std::vector<Finding>& FFindings;
  XML_Parser FParser = nullptr;
  std::vector<Open> FOpen;
  std::vector<Piece> FPieces;          // of the value being read
  const char* FInsideStart = nullptr;  // where the value being read begins in the bytes
};

// Why the format reads another text than XML from a value's bytes.
std::string ValueTextReason(const Value& value) {
  const std::string_view inside = Trimmed(value.Inside);
  if (inside.find("<!--") != std::string_view::npos ||
      inside.find("<?") != std::string_view::npos ||
      (inside.find('<') != std::string_view::npos &&
       inside.find("<![CDATA[") == std::string_view::npos)) {
    return std::string(says::Pieces);
  }
  std::size_t at = 0;
  if (std::string reason = TextReason(inside, at); !reason.empty()) return reason;
  return std::string(says::Differs);
}

// Why the format reads another name than XML from the key's start tag.
std::string NameReason(const Key& key) {
  for (const RawAttribute& attribute : RawAttributes(key.Tag)) {
    if (attribute.Name == "N") return std::string(says::CaseOfName);
    if (attribute.Name != "n") continue;
    std::size_t at = 0;
    return ValueReason(attribute.Value, at);
  }
  return {};
}

// A text as a message shows it: control bytes as escapes, so that a finding stays on its line.
std::string Shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32) {
      out += c;
    } else {
      out += c == '\r'   ? std::string("\\r")
             : c == '\n' ? std::string("\\n")
             : c == '\t' ? std::string("\\t")
                         : Format("\\x%x", {static_cast<std::int64_t>(byte)});
    }
  }
  return out;
}

// --- The comparison ---------------------------------------------------------------------------

class Comparison {
 public:
  Comparison(const Tree& stored, const Tree& parsed, std::vector<Finding>& findings)
      : FStored(stored), FParsed(parsed), FFindings(findings) {}

  void Run() {
    struct Pair {
      std::size_t Stored, Parsed;
      std::string Path;
    };
    std::vector<Pair> pending{{0, 0, "\\"}};
    while (!pending.empty()) {
      const Pair pair = pending.back();
      pending.pop_back();
      CompareValues(FStored[pair.Stored], FParsed[pair.Parsed], pair.Path);
      for (const auto& [s, p] :
           MatchChildren(FStored[pair.Stored], FParsed[pair.Parsed], pair.Path)) {
        const std::string base = pair.Path == "\\" ? pair.Path : pair.Path + "\\";
        pending.push_back({s, p, base + FParsed[p].Name});
      }
    }
  }

 private:
  // The most sub-keys of one key whose two readings are aligned by their names.
  static constexpr std::size_t MaxAligned = 2000;

  void Report(std::size_t offset, std::string text) {
    FFindings.push_back({offset, std::move(text)});
  }

  void CompareValues(const Key& stored, const Key& parsed, const std::string& path) {
    const std::size_t common = std::min(stored.Values.size(), parsed.Values.size());
    for (std::size_t i = 0; i < common; ++i) {
      const Value& value = parsed.Values[i];
      if (stored.Values[i].Text == value.Text) continue;
      Report(value.Offset,
             Format(says::ValueDiffers,
                    {ValueTextReason(value), Shown(stored.Values[i].Text), Shown(value.Text)}));
    }
    for (std::size_t i = common; i < parsed.Values.size(); ++i) {
      Report(parsed.Values[i].Offset,
             Format(says::ValueNotRead, {ValueTextReason(parsed.Values[i]), path}));
    }
    for (std::size_t i = common; i < stored.Values.size(); ++i) {
      Report(parsed.Offset, Format(says::ValueNotInXML, {Shown(stored.Values[i].Text), path}));
    }
  }

  // Pairs the sub-keys of both readings in order, and reports each pair whose names differ and
  // each key only one reading has.
  std::vector<std::pair<std::size_t, std::size_t>> MatchChildren(const Key& stored,
                                                                 const Key& parsed,
                                                                 const std::string& path) {
    const std::vector<std::size_t>& s = stored.Children;
    const std::vector<std::size_t>& p = parsed.Children;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (const auto& [i, j] : Align(s, p)) {
      if (i && j) {
        pairs.emplace_back(s[*i], p[*j]);
        const Key& key = FParsed[p[*j]];
        const std::string& name = FStored[s[*i]].Name;
        if (name != key.Name) {
          Report(key.Offset, Format(says::NameDiffers,
                                    {Explained(NameReason(key)), Shown(name), Shown(key.Name)}));
        }
      } else if (j) {
        ReportMissing(FParsed[p[*j]]);
      } else {
        Report(parsed.Offset, Format(says::KeyNotInXML, {Shown(FStored[s[*i]].Name), path}));
      }
    }
    return pairs;
  }

  // The places of s and p in order, paired where both have a key: lists of the same length pair
  // by place; others by the fewest changes (a key renamed costs less than one left out and one
  // added). Lists longer than a settings file holds by hand pair by place, so that the work
  // stays linear in the file.
  using Place = std::optional<std::size_t>;
  std::vector<std::pair<Place, Place>> Align(const std::vector<std::size_t>& s,
                                             const std::vector<std::size_t>& p) const {
    std::vector<std::pair<Place, Place>> steps;
    if (s.size() == p.size() || s.size() > MaxAligned || p.size() > MaxAligned) {
      for (std::size_t k = 0; k < std::max(s.size(), p.size()); ++k) {
        steps.emplace_back(k < s.size() ? Place(k) : Place(), k < p.size() ? Place(k) : Place());
      }
      return steps;
    }
    constexpr std::uint32_t Renamed = 2;
    constexpr std::uint32_t Alone = 3;
    const std::size_t width = p.size() + 1;
    // cost[i * width + j]: the fewest changes that pair s[i..] with p[j..].
    std::vector<std::uint32_t> cost((s.size() + 1) * width, 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return cost[i * width + j]; };
    for (std::size_t i = s.size() + 1; i-- > 0;) {
      for (std::size_t j = p.size() + 1; j-- > 0;) {
        if (i == s.size() || j == p.size()) {
          at(i, j) = static_cast<std::uint32_t>((s.size() - i) + (p.size() - j)) * Alone;
          continue;
        }
        const std::uint32_t pair = FStored[s[i]].Name == FParsed[p[j]].Name ? 0 : Renamed;
        at(i, j) = std::min({at(i + 1, j + 1) + pair, at(i + 1, j) + Alone, at(i, j + 1) + Alone});
      }
    }
    for (std::size_t i = 0, j = 0; i < s.size() || j < p.size();) {
      if (i < s.size() && j < p.size() &&
          at(i, j) == at(i + 1, j + 1) + (FStored[s[i]].Name == FParsed[p[j]].Name ? 0 : Renamed)) {
        steps.emplace_back(i++, j++);
      } else if (i < s.size() && (j == p.size() || at(i, j) == at(i + 1, j) + Alone)) {
        steps.emplace_back(i++, Place());
      } else {
        steps.emplace_back(Place(), j++);
      }
    }
    return steps;
  }

  static std::string Explained(const std::string& reason) {
    return reason.empty() ? std::string(says::Differs) : reason;
  }

  void ReportMissing(const Key& key) {
    Report(key.Offset, Format(says::KeyNotRead, {Shown(key.Name)}));
  }

  const Tree& FStored;
  const Tree& FParsed;
  std::vector<Finding>& FFindings;
};

std::string ReadWholeFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw Exception(Format(says::CannotOpen, {fileName}));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The keys the storage's lenient reading placed, as a message lists them.
std::string KeysText(const Settings::BrokenFile& broken) {
  std::string keys;
  for (const std::string& key : broken.keys) {
    if (!keys.empty()) keys += ", ";
    keys += key;
  }
  const auto more = broken.key_count - static_cast<std::int32_t>(broken.keys.size());
  if (more > 0) keys += Format(says::MoreKeys, {more});
  return keys;
}

void Print(std::ostream& out, const LineIndex& lines, std::size_t offset, std::string_view text) {
  const auto [line, column] = lines.At(offset);
  out << Format(says::Place, {line, column, text}) << '\n';
}

}  // namespace

void RefuseBrokenFile(Settings& settings, const std::string& fileName) {
  settings.set_refuse_broken(true);
  const std::optional<Settings::BrokenFile> broken = settings.broken();
  if (!broken) return;
  std::string text = broken->text;
  if (!broken->keys.empty()) text += "; " + Format(says::StoragePlaces, {KeysText(*broken)});
  throw Exception(Format(says::Refused, {fileName, text}));
}

int RunCheck(CommandContext& c) {
  const std::string bytes = ReadWholeFile(c.Call.File);
  Tree stored;
  Settings& settings = c.Settings.Storage();
  settings.open("\\");
  StorageReader storageReader(settings, stored);
  WalkKeys(settings, storageReader);

  const LineIndex lines(bytes);
  Tree parsed;
  std::vector<Finding> findings;
  const PreparedBytes prepared(bytes);
  if (const auto error = XMLReader(prepared, parsed, findings).Read()) {
    Print(c.Out, lines, error->first, Format(says::NotWellFormed, {error->second}));
    if (const std::optional<Settings::BrokenFile> broken = settings.broken()) {
      // The fault's text begins with its place, which the line begins with already.
      const std::size_t place = broken->text.find(": ");
      const std::string what =
          place == std::string::npos ? broken->text : broken->text.substr(place + 2);
      c.Out << Format(says::Place,
                      {broken->line, broken->column, Format(says::StorageReads, {what})})
            << '\n';
      if (!broken->keys.empty()) {
        c.Out << Format(says::Place, {broken->line, broken->column,
                                      Format(says::StoragePlaces, {KeysText(*broken)})})
              << '\n';
      }
    }
    return ExitReadingsDiffer;
  }
  if (parsed.empty()) parsed.push_back(Key{});
  Comparison(stored, parsed, findings).Run();
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.Offset < b.Offset; });
  for (const Finding& finding : findings) Print(c.Out, lines, finding.Offset, finding.Text);
  return findings.empty() ? ExitOk : ExitReadingsDiffer;
}

}  // namespace arbel::tool
