// The text routines that fix the textual form of an element: escaping and unescaping of the four
// markup characters, the character references of the bytes that reading would otherwise change,
// the tag name and the attributes of a tag text, and the attribute list itself (ordered
// name=value lines, looked up without regard to case). Every routine is one pass over its input.
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLConsts.h"
#include "xml/XMLDocument.h"

namespace arbel {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';
// Character references are decoded for the bytes 0 to 32 only: exactly what the writer encodes.
constexpr unsigned MaxCharRef = 32;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses the reference starting at text[pos] == '&'. On success returns its length and the byte;
// 0 when the text there is not a reference of a byte up to MaxCharRef.
std::size_t ParseCharRef(std::string_view text, std::size_t pos, char& byte) {
  std::size_t i = pos + 1;
  if (i >= text.size() || text[i] != '#') return 0;
  ++i;
  const bool hex = i < text.size() && text[i] == 'x';
  if (hex) ++i;
  const std::size_t digitsStart = i;
  unsigned value = 0;
  for (; i < text.size(); ++i) {
    const int digit = hex ? HexDigit(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0) break;
    // Saturate: any value above MaxCharRef stays literal, however many digits it has.
    value = std::min(value * (hex ? 16u : 10u) + static_cast<unsigned>(digit), MaxCharRef + 1);
  }
  if (i == digitsStart || i >= text.size() || text[i] != ';' || value > MaxCharRef) return 0;
  byte = static_cast<char>(value);
  return i + 1 - pos;
}

// The entity starting at text[pos] == '&' and its character; 0 when there is none.
std::size_t MatchEntity(std::string_view text, std::size_t pos, char& c) {
  struct Entity {
    std::string_view Name;
    char Char;
  };
  static constexpr Entity Entities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&amp;", '&'}};
  const std::string_view rest = text.substr(pos);
  for (const Entity& entity : Entities) {
    if (rest.starts_with(entity.Name)) {
      c = entity.Char;
      return entity.Name.size();
    }
  }
  return 0;
}

void AppendCharRef(AnsiString& out, unsigned char c) {
  out += "&#";
  if (c >= 10) out += static_cast<char>('0' + c / 10);
  out += static_cast<char>('0' + c % 10);
  out += ';';
}

// The ">" that closes a tag text: the first outside double quotes (counted from the first space,
// where the attributes begin), which the tokenizer ends a tag at when a ">" stands in a quoted
// value; else the first.
std::size_t TagClose(std::string_view tag) {
  // The usual tag holds one ">", its last byte.
  const std::size_t first = tag.find('>');
  if (first == std::string_view::npos || first == tag.rfind('>')) return first;
  bool quoted = false;
  for (std::size_t i = tag.find(' '); i < tag.size(); ++i) {
    if (tag[i] == '"') quoted = !quoted;
    if (tag[i] == '>' && !quoted) return i;
  }
  return first;
}

// The attribute text between the first space and the closing ">" (or "/>"), with every space
// outside double quotes turned into a line break; the last byte is never looked at.
AnsiString AttributeLinesText(std::string_view tag) {
  const std::size_t space = tag.find(' ');
  if (space == std::string_view::npos) return {};
  std::size_t close = TagClose(tag);
  if (close == std::string_view::npos) close = 0;
  if (close >= 1 && tag[close - 1] == '/') --close;
  if (close <= space) return {};
  const std::string_view s = tag.substr(space + 1, close - space - 1);
  AnsiString out;
  out.reserve(s.size() + s.size() / 4);
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool examined = i + 1 < s.size();
    if (examined && s[i] == '"') quoted = !quoted;
    if (examined && s[i] == ' ' && !quoted) {
      out += "\r\n";
    } else {
      out += s[i];
    }
  }
  return out;
}

// An attribute value as it stands in a tag, without its enclosing quotes and references, with one
// level of escaping removed.
AnsiString AttributeValueFromTag(std::string_view value) {
  if (value.size() > 2) {
    if (value.front() == '"') value.remove_prefix(1);
    if (value.back() == '"') value.remove_suffix(1);
  }
  return DecodeXML(value);
}

}  // namespace

AnsiString EscapeXML(std::string_view text) {
  AnsiString out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The four entities cannot overlap, and none of the characters they stand for starts an entity,
// so one left-to-right pass gives what four replace-all passes ("&amp;" last) would give.
AnsiString UnescapeXML(std::string_view text) {
  AnsiString out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    const std::size_t length = c == '&' ? MatchEntity(text, i, c) : 0;
    out += c;
    i += length ? length : 1;
  }
  return out;
}

AnsiString DecodeCharRefs(std::string_view text) {
  AnsiString out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    const std::size_t length = c == '&' ? ParseCharRef(text, i, c) : 0;
    out += c;
    i += length ? length : 1;
  }
  return out;
}

// Escaping never turns a space into anything else, nor anything else into a space, so the bytes
// that need a reference in the escaped text are found on the text itself: bytes below 32, and a
// space at either end or next to another space. Runs of bytes that need nothing are appended
// whole.
void AppendEscapedForFile(AnsiString& out, std::string_view text) {
  // The bytes that may need more than themselves: blanks, controls and the markup characters.
  static constexpr auto Special = [] {
    std::array<bool, 256> special{};
    for (unsigned c = 0; c <= ' '; ++c) special[c] = true;
    for (unsigned char c : {'&', '<', '>', '"'}) special[c] = true;
    return special;
  }();
  const std::size_t n = text.size();
  std::size_t run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!Special[c]) continue;
    if (c == ' ' && i != 0 && i + 1 != n && text[i - 1] != ' ' && text[i + 1] != ' ') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        AppendCharRef(out, c);
    }
  }
  out.append(text.data() + run, n - run);
}

// A reference decodes to a byte up to 32, which no entity holds, and an entity never holds a
// reference, so the two decodings can take turns at each "&" in one pass.
AnsiString DecodeXML(std::string_view text) {
  AnsiString out;
  out.reserve(text.size());
  std::size_t run = 0;
  for (std::size_t i = text.find('&'); i != std::string_view::npos; i = text.find('&', run)) {
    out.append(text.data() + run, i - run);
    char c = '&';
    std::size_t length = ParseCharRef(text, i, c);
    if (length == 0) length = MatchEntity(text, i, c);
    out += c;
    run = i + (length ? length : 1);
  }
  out.append(text.data() + run, text.size() - run);
  return out;
}

AnsiString EscapeXMLForFile(std::string_view text) {
  AnsiString out;
  out.reserve(text.size());
  AppendEscapedForFile(out, text);
  return out;
}

AnsiString ExtractTagName(std::string_view tag) {
  if (tag.empty()) return {};
  const std::string_view rest = tag.substr(1);
  std::size_t end = rest.find(' ');
  if (end == std::string_view::npos) end = rest.find('/');
  if (end != std::string_view::npos) return AnsiString(rest.substr(0, end));
  return AnsiString(rest.substr(0, rest.empty() ? 0 : rest.size() - 1));
}

namespace {

// Finishes an attribute line as it stands in a tag: false when its value is empty (the line
// goes), else its value loses its enclosing quotes and one level of escaping.
bool FinishLine(AnsiString& line) {
  const std::size_t equals = line.find('=');
  if (equals + 1 == line.size()) return false;
  line.replace(equals + 1, AnsiString::npos,
               AttributeValueFromTag(std::string_view(line).substr(equals + 1)));
  return true;
}

// Each line is looked up by its name once, as the format has it, but finished at most once: the
// first line of a name takes the lookups of the later ones, and finishing it again would remove a
// second level of escaping. A line with an empty value goes, and the next line of that name takes
// the following lookup. Lookups of different names touch different lines, so the names are taken
// one after the other, grouped by their folded case: linear in the number of attributes.
void FinishLines(std::vector<AnsiString>& lines, std::vector<bool>& deleted) {
  struct Group {
    std::vector<std::size_t> Lines;  // lines holding "=", in order
    std::size_t Lookups = 0;         // lines whose name folds to this group's
  };
  std::unordered_map<AnsiString, Group> groups;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t equals = lines[i].find('=');
    Group& group = groups[AnsiFoldCase(
        std::string_view(lines[i]).substr(0, equals == AnsiString::npos ? 0 : equals))];
    ++group.Lookups;
    if (equals != AnsiString::npos) group.Lines.push_back(i);
  }
  for (const auto& [name, group] : groups) {
    std::size_t current = 0;
    for (std::size_t lookup = 0; lookup < group.Lookups && current < group.Lines.size(); ++lookup) {
      const std::size_t line = group.Lines[current];
      if (!FinishLine(lines[line])) {
        deleted[line] = true;
        ++current;
      } else {
        current = group.Lines.size();
      }
    }
  }
}

}  // namespace

namespace {

// The attribute text of a tag (see AttributeLinesText) when it makes exactly one line: no space
// outside quotes among the bytes examined, and no line break. Empty otherwise.
std::optional<std::string_view> SingleAttributeLine(std::string_view tag) {
  const std::size_t space = tag.find(' ');
  if (space == std::string_view::npos) return std::string_view();
  std::size_t close = TagClose(tag);
  if (close == std::string_view::npos) close = 0;
  if (close >= 1 && tag[close - 1] == '/') --close;
  if (close <= space) return std::string_view();
  const std::string_view s = tag.substr(space + 1, close - space - 1);
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r' || c == '\n') return std::nullopt;
    if (i + 1 == s.size()) break;  // the last byte is never examined
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) return std::nullopt;
  }
  return s;
}

// The one line finished as FinishLine finishes it; false when it goes (an empty value).
bool FinishSingleLine(std::string_view line, AnsiString& out) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    out.assign(line);
    return true;
  }
  if (equals + 1 == line.size()) return false;
  std::string_view value = line.substr(equals + 1);
  if (value.size() > 2) {
    if (value.front() == '"') value.remove_prefix(1);
    if (value.back() == '"') value.remove_suffix(1);
  }
  out.assign(line.substr(0, equals + 1));
  if (value.find('&') == std::string_view::npos) {
    out.append(value);
  } else {
    out.append(DecodeXML(value));
  }
  return true;
}

}  // namespace

// Most tags hold one attribute or none: their line is made straight from the tag. Others go
// through the lines of the whole attribute text.
void ParseAttributes(std::string_view tag, TXMLAttributes& attributes) {
  if (const std::optional<std::string_view> single = SingleAttributeLine(tag)) {
    if (!attributes.Empty()) attributes.Clear();
    AnsiString line;
    if (!single->empty() && FinishSingleLine(*single, line)) attributes.Add(std::move(line));
    return;
  }
  attributes.SetText(AttributeLinesText(tag));
  const std::int32_t count = attributes.Count();
  if (count == 0) return;
  std::vector<AnsiString> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) lines.push_back(attributes.Line(i));
  std::vector<bool> deleted(lines.size(), false);
  if (count == 1) {
    deleted[0] = lines[0].find('=') != AnsiString::npos && !FinishLine(lines[0]);
  } else {
    FinishLines(lines, deleted);
  }
  attributes.Clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!deleted[i]) attributes.Add(std::move(lines[i]));
  }
}

// --- TXMLAttributes --------------------------------------------------------------------------

namespace {

[[noreturn]] void ListIndexError(std::int32_t index) {
  throw EListError(Format(SListIndexError, {index}));
}

}  // namespace

// Keeps the index of the owner's parent exact across one change of the lines: when that index
// holds the owner under the value of its attribute, the value before the change is kept, and
// the owner is moved when the value after the change differs.
class TXMLAttributes::TNameWatch {
 public:
  explicit TNameWatch(TXMLAttributes& list) : FList(list) {
    TXMLItem* parent = list.FOwner ? list.FOwner->FParent : nullptr;
    if (parent && parent->NameIndexed(list.FOwner, FAttribute)) {
      FBefore = AnsiString(list.Value(FAttribute));
      FParent = parent;
    }
  }
  ~TNameWatch() {
    if (!FParent) return;
    const std::string_view after = FList.Value(FAttribute);
    if (after != FBefore) FParent->Reindex(FList.FOwner, FBefore, after);
  }
  TNameWatch(const TNameWatch&) = delete;
  TNameWatch& operator=(const TNameWatch&) = delete;

 private:
  TXMLAttributes& FList;
  TXMLItem* FParent = nullptr;  // set while the parent's index holds the owner
  std::string_view FAttribute;
  AnsiString FBefore;
};

TXMLAttributes::TLines::TLines(const TLines& other)
    : FCount(other.FCount),
      FFirst(other.FFirst),
      FMore(other.FMore ? std::make_unique<std::vector<AnsiString>>(*other.FMore) : nullptr) {}

TXMLAttributes::TLines& TXMLAttributes::TLines::operator=(const TLines& other) {
  if (this != &other) {
    TLines copy(other);
    FCount = copy.FCount;
    FFirst.swap(copy.FFirst);
    FMore.swap(copy.FMore);
  }
  return *this;
}

void TXMLAttributes::TLines::push_back(AnsiString line) {
  if (FCount == 0) {
    FFirst = std::move(line);
  } else {
    if (!FMore) FMore = std::make_unique<std::vector<AnsiString>>();
    FMore->push_back(std::move(line));
  }
  ++FCount;
}

void TXMLAttributes::TLines::erase(std::size_t i) {
  if (FCount == 1) {
    clear();
    return;
  }
  if (i == 0) {
    FFirst = std::move(FMore->front());
    i = 1;
  }
  FMore->erase(FMore->begin() + static_cast<std::ptrdiff_t>(i - 1));
  --FCount;
}

void TXMLAttributes::TLines::clear() noexcept {
  FCount = 0;
  AnsiString().swap(FFirst);
  FMore.reset();
}

bool TXMLAttributes::TLines::Equals(const TLines& other) const {
  if (FCount != other.FCount) return false;
  for (std::size_t i = 0; i < FCount; ++i) {
    if ((*this)[i] != other[i]) return false;
  }
  return true;
}

TXMLAttributes& TXMLAttributes::operator=(const TXMLAttributes& other) {
  if (this != &other) {
    TNameWatch watch(*this);
    FLines = other.FLines;
  }
  return *this;
}

void TXMLAttributes::Add(AnsiString line) {
  TNameWatch watch(*this);
  FLines.push_back(std::move(line));
}

void TXMLAttributes::Clear() {
  TNameWatch watch(*this);
  FLines.clear();
}

const AnsiString& TXMLAttributes::Line(std::int32_t index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return FLines[static_cast<std::size_t>(index)];
}

std::string_view TXMLAttributes::Name(std::int32_t index) const {
  const std::string_view line = Line(index);
  const std::size_t equals = line.find('=');
  return equals == std::string_view::npos ? std::string_view() : line.substr(0, equals);
}

std::int32_t TXMLAttributes::IndexOfName(std::string_view name) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const std::string_view line = FLines[static_cast<std::size_t>(i)];
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // The same bytes are the same name; only other bytes need the comparison.
    const std::string_view lineName = line.substr(0, equals);
    if (lineName == name || AnsiCompareText(lineName, name) == 0) return i;
  }
  return -1;
}

std::string_view TXMLAttributes::Value(std::string_view name) const {
  const std::int32_t index = IndexOfName(name);
  if (index < 0) return {};
  const std::string_view line = FLines[static_cast<std::size_t>(index)];
  return line.substr(line.find('=') + 1);
}

void TXMLAttributes::SetValue(std::string_view name, std::string_view value) {
  const std::int32_t index = IndexOfName(name);
  TNameWatch watch(*this);
  if (value.empty()) {
    if (index >= 0) FLines.erase(static_cast<std::size_t>(index));
    return;
  }
  AnsiString line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append(1, '=').append(value);
  if (index >= 0) {
    FLines[static_cast<std::size_t>(index)] = std::move(line);
  } else {
    FLines.push_back(std::move(line));
  }
}

void TXMLAttributes::Delete(std::int32_t index) {
  if (index < 0 || index >= Count()) ListIndexError(index);
  TNameWatch watch(*this);
  FLines.erase(static_cast<std::size_t>(index));
}

AnsiString TXMLAttributes::GetText() const {
  std::size_t size = 0;
  for (std::size_t i = 0; i < FLines.size(); ++i) size += FLines[i].size() + 2;
  AnsiString text;
  text.reserve(size);
  for (std::size_t i = 0; i < FLines.size(); ++i) text.append(FLines[i]).append("\r\n");
  return text;
}

void TXMLAttributes::SetText(std::string_view text) {
  TNameWatch watch(*this);
  FLines.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != CR && text[i] != LF) continue;
    FLines.push_back(AnsiString(text.substr(start, i - start)));
    if (text[i] == CR && i + 1 < text.size() && text[i + 1] == LF) ++i;
    start = i + 1;
  }
  if (start < text.size()) FLines.push_back(AnsiString(text.substr(start)));
}

}  // namespace arbel
