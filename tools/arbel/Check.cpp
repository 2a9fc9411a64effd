// The check command. The file is read twice: through the storage, as every host reads it (the
// keys and the held texts of their value slots, walked with the interface's moves), and with
// expat, whose elements "k" and "v" are taken for keys and slots the same way. The two trees are
// walked side by side; each difference is reported at the line of the element XML sees, with the
// construct of that element's bytes that the format reads otherwise than XML, when there is one.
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
constexpr std::string_view Line = "line %d: %s";
constexpr std::string_view NotWellFormed =
    "the file is not well-formed XML (%s), so other programs cannot read it";
constexpr std::string_view NameDiffers =
    "%s (the key's name reads as \"%s\" here, as \"%s\" in XML)";
constexpr std::string_view ValueDiffers = "%s (the value reads as \"%s\" here, as \"%s\" in XML)";
constexpr std::string_view KeyNotRead = "this format does not read the key \"%s\" here";
constexpr std::string_view KeyNotInXML =
    "this format reads a key \"%s\" under \"%s\" that XML does not see";
constexpr std::string_view ValueNotRead = "%s: this format does not read this value of \"%s\"";
constexpr std::string_view ValueNotInXML =
    "this format reads a value \"%s\" in \"%s\" that XML does not see";
constexpr std::string_view Tabs =
    "attributes are separated by single spaces in this format, and a tab or a line break here "
    "is not one; write <k n=\"%s\">";
constexpr std::string_view NameRunsOn =
    "a tab or a line break after \"<k\" makes it part of the element's name in this format; "
    "write <k n=\"%s\">";
constexpr std::string_view SingleQuotes =
    "single quotes are not quotes in this format; write n=\"%s\"";
constexpr std::string_view SpacesAroundEquals =
    "spaces around \"=\" are not allowed in this format; write n=\"%s\"";
constexpr std::string_view BlankBeforeSlash =
    "a blank before \"/>\" is read as part of the name in this format; write <k n=\"%s\"/>";
constexpr std::string_view EmptyQuoted =
    "an empty value \"\" is read as two double quotes in this format";
constexpr std::string_view CaseOfName =
    "attribute names are matched without regard to case in this format, so %s=\"...\" names "
    "the key; write n=\"...\"";
constexpr std::string_view Reference =
    "this format knows only &amp; &lt; &gt; &quot; and references to the bytes 0 to 32, so %s "
    "stays as it is written; write the character itself";
constexpr std::string_view Entity =
    "this format does not expand %s, which the document type declares; write its text itself";
constexpr std::string_view Cdata =
    "a CDATA section is no text in this format (it reads as an element, and what follows it one "
    "level deeper); write the text with &lt; &gt; &amp; instead";
constexpr std::string_view Pieces =
    "a comment, an instruction or an element inside a value splits it, and this format joins the "
    "pieces with a line break";
constexpr std::string_view LineBreak =
    "a line break inside a value is dropped in this format; write &#13;&#10; where it breaks";
constexpr std::string_view SpaceRun =
    "runs of spaces are read as one space in this format; write &#32; for each space beyond the "
    "first";
constexpr std::string_view Differs = "the readings differ";
}  // namespace says

// --- The two readings -------------------------------------------------------------------------

struct Value {
  std::string Text;
  std::int64_t Line = 0;    // XML's reading only
  std::string_view Inside;  // XML's reading only: the bytes between the tags
};

struct Key {
  std::string Name;
  std::vector<Value> Values;
  std::vector<std::size_t> Children;  // indexes into the tree
  std::int64_t Line = 0;              // XML's reading only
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

// The four entities of the format, "&amp;" last: what a key's name is once its held form is
// read (the interface hands out names so).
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

// Builds XML's reading with expat. Character data comes in pieces, each with the bytes it was
// read from, so that blanks written as they are (the layout's) can be told from blanks written
// as references (the value's own): only the former are dropped at the ends of a value.
class XMLReader {
 public:
  XMLReader(const PreparedBytes& bytes, Tree& tree)
      : FPrepared(bytes), FBytes(bytes.Bytes()), FTree(tree) {}

  // The reason expat gives, and its line, when the bytes are not well-formed.
  std::optional<std::pair<std::int64_t, std::string>> Read() {
    XML_Parser parser = XML_ParserCreate(nullptr);
    FParser = parser;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &XMLReader::OnStart, &XMLReader::OnEnd);
    XML_SetCharacterDataHandler(parser, &XMLReader::OnText);
    bool done = true;
    for (std::size_t at = 0; done;) {
      const std::size_t length = std::min(FBytes.size() - at, ParseChunk);
      const bool last = at + length == FBytes.size();
      done = XML_Parse(parser, FBytes.data() + at, static_cast<int>(length), last) == XML_STATUS_OK;
      at += length;
      if (last) break;
    }
    std::optional<std::pair<std::int64_t, std::string>> error;
    if (!done) {
      error.emplace(static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser)),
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
  };
  struct Piece {
    std::string Text;
    bool Literal;  // written as it is, not as a reference or an entity
  };

  std::string_view EventBytes() const {
    const XML_Index at = XML_GetCurrentByteIndex(FParser);
    const int count = XML_GetCurrentByteCount(FParser);
    if (at < 0 || count < 0 || static_cast<std::size_t>(at) + count > FBytes.size()) return {};
    return FBytes.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
  }

  static void OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<XMLReader*>(self)->Start(name, attributes);
  }
  static void OnEnd(void* self, const XML_Char*) { static_cast<XMLReader*>(self)->End(); }
  static void OnText(void* self, const XML_Char* text, int length) {
    static_cast<XMLReader*>(self)->Text(std::string_view(text, static_cast<std::size_t>(length)));
  }

  void Start(std::string_view name, const XML_Char** attributes) {
    const std::int64_t line = static_cast<std::int64_t>(XML_GetCurrentLineNumber(FParser));
    const std::string_view tagRead = EventBytes();
    const std::string_view tag = FPrepared.InFile(tagRead);
    if (FOpen.empty()) {
      FTree.push_back(Key{{}, {}, {}, line, tag});
      FOpen.push_back({Kind::Key, 0});
      return;
    }
    const Open parent = FOpen.back();
    if (parent.What != Kind::Key || (name != "k" && name != "v")) {
      FOpen.push_back({Kind::Other, parent.Index});
      return;
    }
    if (name == "v") {
      FTree[parent.Index].Values.push_back(Value{{}, line, {}});
      FPieces.clear();
      FInsideStart = tagRead.data() + tagRead.size();
      FOpen.push_back({Kind::Value, parent.Index});
      return;
    }
    std::string keyName;
    for (const XML_Char** a = attributes; *a; a += 2) {
      if (std::string_view(a[0]) == "n") keyName = UnescapedName(PreparedBytes::WithBytes(a[1]));
    }
    const std::size_t index = FTree.size();
    FTree.push_back(Key{std::move(keyName), {}, {}, line, tag});
    FTree[parent.Index].Children.push_back(index);
    FOpen.push_back({Kind::Key, index});
  }

  void End() {
    const Open closed = FOpen.back();
    FOpen.pop_back();
    if (closed.What != Kind::Value) return;
    Value& value = FTree[closed.Index].Values.back();
    value.Text = PreparedBytes::WithBytes(TrimmedText());
    const std::string_view end = EventBytes();
    if (!end.empty() && end.data() >= FInsideStart) {
      value.Inside = FPrepared.InFile(
          std::string_view(FInsideStart, static_cast<std::size_t>(end.data() - FInsideStart)));
    }
  }

  void Text(std::string_view text) {
    if (FOpen.empty() || FOpen.back().What != Kind::Value) return;
    const std::string_view source = EventBytes();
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
  XML_Parser FParser = nullptr;
  std::vector<Open> FOpen;
  std::vector<Piece> FPieces;          // of the value being read
  const char* FInsideStart = nullptr;  // where the value being read begins in the bytes
};

// --- Explanations -----------------------------------------------------------------------------

// The spans of the tag outside double quotes, where the format looks for separators.
std::string Unquoted(std::string_view tag) {
  std::string out;
  bool quoted = false;
  for (char c : tag) {
    if (c == '"') {
      quoted = !quoted;
      out += '"';
    } else if (!quoted) {
      out += c;
    }
  }
  return out;
}

// A reference the format leaves as it is, in the bytes; empty when there is none. Its text
// stands in references, its kind in entity (a name no XML predefines).
std::string KeptReference(std::string_view bytes, bool& entity) {
  for (std::size_t at = bytes.find('&'); at != std::string_view::npos;
       at = bytes.find('&', at + 1)) {
    const std::size_t end = bytes.find(';', at);
    if (end == std::string_view::npos) break;
    const std::string_view reference = bytes.substr(at, end + 1 - at);
    if (reference == "&amp;" || reference == "&lt;" || reference == "&gt;" ||
        reference == "&quot;") {
      continue;
    }
    if (reference.starts_with("&#")) {
      const bool hex = reference.size() > 3 && reference[2] == 'x';
      const std::string digits(reference.substr(hex ? 3 : 2, reference.size() - (hex ? 4 : 3)));
      const long code = digits.empty() ? 0 : std::strtol(digits.c_str(), nullptr, hex ? 16 : 10);
      if (code <= 32) continue;
    }
    entity = reference != "&apos;" && !reference.starts_with("&#");
    return std::string(reference);
  }
  return {};
}

std::string ReferenceReason(std::string_view bytes) {
  bool entity = false;
  const std::string reference = KeptReference(bytes, entity);
  if (reference.empty()) return {};
  return Format(entity ? says::Entity : says::Reference, {reference});
}

// Why the format reads another name than XML from the key's start tag.
std::string NameReason(const Key& key) {
  const std::string_view tag = key.Tag;
  const std::string unquoted = Unquoted(tag);
  const std::string& name = key.Name;
  if (unquoted.find("= ") != std::string::npos || unquoted.find(" =") != std::string::npos) {
    return Format(says::SpacesAroundEquals, {name});
  }
  if (unquoted.find("='") != std::string::npos) return Format(says::SingleQuotes, {name});
  if (unquoted.find_first_of("\t\r\n") != std::string::npos) return Format(says::Tabs, {name});
  if (unquoted.ends_with(" />") || unquoted.ends_with("\t/>")) {
    return Format(says::BlankBeforeSlash, {name});
  }
  if (tag.find(" n=\"\"") != std::string_view::npos) return std::string(says::EmptyQuoted);
  if (unquoted.find(" N=") != std::string::npos) return Format(says::CaseOfName, {"N"});
  return ReferenceReason(tag);
}

// Whether a tab or a line break follows "<k": the format ends an element's name at a space only.
bool NameRunsOn(std::string_view tag) {
  return tag.size() > 2 && (tag[2] == '\t' || tag[2] == '\r' || tag[2] == '\n');
}

// Why the format does not read a key XML sees; empty when nothing in its tag tells.
std::string MissingKeyReason(const Key& key) {
  return NameRunsOn(key.Tag) ? Format(says::NameRunsOn, {key.Name}) : std::string();
}

bool HasRunInside(std::string_view inside, std::string_view run) {
  const std::size_t first = inside.find_first_not_of(" \t\r\n");
  const std::size_t last = inside.find_last_not_of(" \t\r\n");
  if (first == std::string_view::npos) return false;
  return inside.substr(first, last - first + 1).find_first_of(run) != std::string_view::npos;
}

// Why the format reads another text than XML from the value's bytes.
std::string ValueReason(const Value& value) {
  const std::string_view inside = value.Inside;
  if (inside.find("<![CDATA[") != std::string_view::npos) return std::string(says::Cdata);
  if (inside.find('<') != std::string_view::npos) return std::string(says::Pieces);
  if (HasRunInside(inside, "\r\n")) return std::string(says::LineBreak);
  if (inside.find("  ") != std::string_view::npos) return std::string(says::SpaceRun);
  if (std::string reason = ReferenceReason(inside); !reason.empty()) return reason;
  return std::string(says::Differs);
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

struct Finding {
  std::int64_t Line;
  std::string Text;
};

class Comparison {
 public:
  Comparison(const Tree& stored, const Tree& parsed) : FStored(stored), FParsed(parsed) {}

  std::vector<Finding> Run() {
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
    std::stable_sort(FFindings.begin(), FFindings.end(),
                     [](const Finding& a, const Finding& b) { return a.Line < b.Line; });
    return std::move(FFindings);
  }

 private:
  // The most sub-keys of one key whose two readings are aligned by their names.
  static constexpr std::size_t MaxAligned = 2000;

  void Report(std::int64_t line, const std::string& text) {
    FFindings.push_back({line, Format(says::Line, {line, text})});
  }

  void CompareValues(const Key& stored, const Key& parsed, const std::string& path) {
    const std::size_t common = std::min(stored.Values.size(), parsed.Values.size());
    for (std::size_t i = 0; i < common; ++i) {
      const Value& value = parsed.Values[i];
      if (stored.Values[i].Text == value.Text) continue;
      Report(value.Line,
             Format(says::ValueDiffers,
                    {ValueReason(value), Shown(stored.Values[i].Text), Shown(value.Text)}));
    }
    for (std::size_t i = common; i < parsed.Values.size(); ++i) {
      Report(parsed.Values[i].Line,
             Format(says::ValueNotRead, {ValueReason(parsed.Values[i]), path}));
    }
    for (std::size_t i = common; i < stored.Values.size(); ++i) {
      Report(parsed.Line, Format(says::ValueNotInXML, {Shown(stored.Values[i].Text), path}));
    }
  }

  // Pairs the sub-keys of both readings in order, and reports each pair whose names differ and
  // each key only one reading has.
  std::vector<std::pair<std::size_t, std::size_t>> MatchChildren(const Key& stored,
                                                                 const Key& parsed,
                                                                 const std::string& path) {
    const std::vector<std::size_t>& s = stored.Children;
    // A key whose element name runs on into its attributes is no key for the format.
    std::vector<std::size_t> p;
    for (const std::size_t key : parsed.Children) {
      if (NameRunsOn(FParsed[key].Tag)) {
        ReportMissing(FParsed[key]);
      } else {
        p.push_back(key);
      }
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (const auto& [i, j] : Align(s, p)) {
      if (i && j) {
        pairs.emplace_back(s[*i], p[*j]);
        const Key& key = FParsed[p[*j]];
        const std::string& name = FStored[s[*i]].Name;
        if (name != key.Name) {
          Report(key.Line, Format(says::NameDiffers,
                                  {Explained(NameReason(key)), Shown(name), Shown(key.Name)}));
        }
      } else if (j) {
        ReportMissing(FParsed[p[*j]]);
      } else {
        Report(parsed.Line, Format(says::KeyNotInXML, {Shown(FStored[s[*i]].Name), path}));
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
    const std::string reason = MissingKeyReason(key);
    const std::string missing = Format(says::KeyNotRead, {Shown(key.Name)});
    Report(key.Line, reason.empty() ? missing : reason + " (" + missing + ")");
  }

  const Tree& FStored;
  const Tree& FParsed;
  std::vector<Finding> FFindings;
};

std::string ReadWholeFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw Exception(Format(says::CannotOpen, {fileName}));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int RunCheck(CommandContext& c) {
  const std::string bytes = ReadWholeFile(c.Call.File);
  Tree stored;
  Settings& settings = c.Settings.Storage();
  settings.open("\\");
  StorageReader storageReader(settings, stored);
  WalkKeys(settings, storageReader);

  Tree parsed;
  const PreparedBytes prepared(bytes);
  if (const auto error = XMLReader(prepared, parsed).Read()) {
    c.Out << Format(says::Line, {error->first, Format(says::NotWellFormed, {error->second})})
          << '\n';
    return ExitReadingsDiffer;
  }
  if (parsed.empty()) parsed.push_back(Key{});
  const std::vector<Finding> findings = Comparison(stored, parsed).Run();
  for (const Finding& finding : findings) c.Out << finding.Text << '\n';
  return findings.empty() ? ExitOk : ExitReadingsDiffer;
}

}  // namespace arbel::tool
