// The text routines that fix the textual form of an element: escaping and unescaping of the four
// markup characters, the character references of the bytes that reading would otherwise change,
// and the tag name and the attribute lines of a tag text (the list that holds them is
// XMLAttributes.cpp). Every routine is one pass over its input.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#include "arbel/rtl/Strings.h"
#include "xml/XMLArena.h"
#include "xml/XMLDocument.h"
#include "xml/XMLNameHash.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// The position of the first byte at or after from that may need more than itself: a blank or
// control byte, or one of the markup characters. Sixteen bytes at a time where the processor
// offers it.
std::size_t NextSpecial(const char* text, std::size_t from, std::size_t size) {
  static constexpr auto Special = [] {
    std::array<bool, 256> special{};
    for (unsigned c = 0; c <= ' '; ++c) special[c] = true;
    for (unsigned char c : {'&', '<', '>', '"'}) special[c] = true;
    return special;
  }();
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i blank = _mm_set1_epi8(static_cast<char>((' ' + 1) ^ 0x80));
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i low = _mm_cmplt_epi8(_mm_xor_si128(v, bias), blank);
    const __m128i markup = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')), _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, markup)));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < size; ++i) {
    if (Special[static_cast<unsigned char>(text[i])]) return i;
  }
  return size;
}

}  // namespace

// Escaping never turns a space into anything else, nor anything else into a space, so the bytes
// that need a reference in the escaped text are found on the text itself: bytes below 32, and a
// space at either end or next to another space. Runs of bytes that need nothing are appended
// whole.
void AppendEscapedForFile(AnsiString& out, std::string_view text) {
  const std::size_t n = text.size();
  const char* const data = text.data();
  std::size_t run = 0;
  for (std::size_t i = NextSpecial(data, 0, n); i < n; i = NextSpecial(data, i + 1, n)) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c == ' ' && i != 0 && i + 1 != n && data[i - 1] != ' ' && data[i + 1] != ' ') continue;
    out.append(data + run, i - run);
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
  out.append(data + run, n - run);
}

namespace {

// The byte a reference or an entity at text[i] == '&' stands for, and its length; 0 when there
// is none there.
std::size_t DecodeAt(std::string_view text, std::size_t i, char& c) {
  c = '&';
  const std::size_t length = ParseCharRef(text, i, c);
  return length ? length : MatchEntity(text, i, c);
}

}  // namespace

// A reference decodes to a byte up to 32, which no entity holds, and an entity never holds a
// reference, so the two decodings can take turns at each "&" in one pass.
AnsiString DecodeXML(std::string_view text) {
  AnsiString out;
  out.reserve(text.size());
  std::size_t run = 0;
  for (std::size_t i = text.find('&'); i != std::string_view::npos; i = text.find('&', run)) {
    out.append(text.data() + run, i - run);
    char c;
    const std::size_t length = DecodeAt(text, i, c);
    out += c;
    run = i + (length ? length : 1);
  }
  out.append(text.data() + run, text.size() - run);
  return out;
}

// Every reference or entity is longer than its byte, so the text written never overtakes the
// text read.
std::size_t DecodeXMLInPlace(char* text, std::size_t size) {
  const std::string_view view(text, size);
  std::size_t i = FindByte(view, '&');
  if (i == std::string_view::npos) return size;
  std::size_t out = i;
  while (i < size) {
    if (text[i] != '&') {
      text[out++] = text[i++];
      continue;
    }
    char c;
    const std::size_t length = DecodeAt(view, i, c);
    text[out++] = c;
    i += length ? length : 1;
  }
  return out;
}

AnsiString EscapeXMLForFile(std::string_view text) {
  AnsiString out;
  out.reserve(text.size());
  AppendEscapedForFile(out, text);
  return out;
}

std::string_view ExtractTagName(std::string_view tag) {
  if (tag.empty()) return {};
  const std::string_view rest = tag.substr(1);
  std::size_t end = FindByte(rest, ' ');
  if (end == std::string_view::npos) end = FindByte(rest, '/');
  if (end != std::string_view::npos) return rest.substr(0, end);
  return rest.substr(0, rest.empty() ? 0 : rest.size() - 1);
}

namespace {

// The ">" that closes a tag text: the first outside double quotes (counted from the first space,
// where the attributes begin), which the tokenizer ends a tag at when a ">" stands in a quoted
// value; else the first.
std::size_t TagClose(std::string_view tag, std::size_t space) {
  bool quoted = false;
  for (std::size_t i = space; i < tag.size(); ++i) {
    const char c = tag[i];
    if (c != '"' && c != '>') continue;
    if (c == '"') quoted = !quoted;
    if (c == '>' && !quoted) return i;
  }
  return FindByte(tag, '>');
}

// The attribute text of a tag: the bytes between its first space and its closing ">" (or "/>");
// empty when there is none.
std::string_view AttributeText(std::string_view tag, std::size_t& start) {
  const std::size_t space = FindByte(tag, ' ');
  if (space == std::string_view::npos) return {};
  std::size_t close = TagClose(tag, space);
  if (close == std::string_view::npos) close = 0;
  if (close >= 1 && tag[close - 1] == '/') --close;
  if (close <= space) return {};
  start = space + 1;
  return tag.substr(space + 1, close - space - 1);
}

// Finishes an attribute line in place, as it stands in a tag: false when its value is empty (the
// line goes), else its value loses its enclosing quotes and one level of escaping (when the tag
// may hold references).
bool FinishInPlace(char* tag, TAttributeSpan& line, bool references) {
  char* const text = tag + line.Start;
  const std::size_t equals = line.Equals;
  if (equals + 1 == line.Size) return false;
  std::size_t from = equals + 1;
  std::size_t end = line.Size;
  if (end - from > 2) {
    if (text[from] == '"') ++from;
    if (text[end - 1] == '"') --end;
  }
  // The name and its "=" move onto the quote, which is shorter to move than the value.
  char* lineText = text;
  if (from != equals + 1) {
    std::memmove(text + 1, text, equals + 1);
    lineText = text + 1;
    ++line.Start;
  }
  const std::size_t value =
      references ? DecodeXMLInPlace(lineText + equals + 1, end - from) : end - from;
  line.Size = static_cast<std::uint32_t>(equals + 1 + value);
  return true;
}

// Each line is looked up by its name once, as the format has it, but finished at most once: the
// first line of a name takes the lookups of the later ones, and finishing it again would remove a
// second level of escaping. A line with an empty value goes, and the next line of that name takes
// the following lookup. So of the lines of one name (as AnsiSameText compares names) that hold
// "=", those with an empty value go up to the first with a value, which is finished, and the
// lines after it stay as they stand. Lookups of different names touch different lines: the lines
// of each name are taken on their own, in order, found pair by pair among a few lines and by the
// keyed hash of their names among more, linear in the number of attributes whatever their names.
constexpr std::size_t PairwiseLines = 8;

std::string_view LineName(const char* tag, const TAttributeSpan& line) {
  return {tag + line.Start, line.Equals == TXMLAttributes::NoEquals ? 0 : line.Equals};
}

bool EmptyValue(const TAttributeSpan& line) { return line.Equals + 1 == line.Size; }

// What becomes of each line, decided from the lines of its name before the tag is changed.
enum class TLineFate : std::uint8_t { Stays, Finished, Deleted };

// The fates of the lines at the positions (ascending), which hold "=": each line is compared
// with the first line of each name before it (which it then belongs to), so a name is compared
// with each line after it at most once. For the lines of one hash, which are almost always of one
// name (written any number of times), and for a few lines. leaders and finished have room for as
// many entries as there are positions: for each, the position index of its name's first line,
// and whether a line of the name it leads has been finished.
void DecideFates(const char* tag, const std::vector<TAttributeSpan>& lines,
                 std::span<const std::uint32_t> positions, std::uint32_t* leaders,
                 std::uint8_t* finished, TLineFate* fates) {
  const TSameFoldedName same;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const TAttributeSpan& line = lines[positions[k]];
    const std::string_view name = LineName(tag, line);
    std::size_t leader = k;
    for (std::size_t earlier = 0; earlier < k; ++earlier) {
      if (leaders[earlier] == earlier && same(LineName(tag, lines[positions[earlier]]), name)) {
        leader = earlier;
        break;
      }
    }
    leaders[k] = static_cast<std::uint32_t>(leader);
    if (leader == k) finished[k] = 0;
    if (finished[leader]) continue;
    const bool empty = EmptyValue(line);
    fates[positions[k]] = empty ? TLineFate::Deleted : TLineFate::Finished;
    finished[leader] = empty ? 0 : 1;
  }
}

void ApplyFates(char* tag, std::vector<TAttributeSpan>& lines, const TLineFate* fates,
                bool references) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (fates[i] == TLineFate::Finished) FinishInPlace(tag, lines[i], references);
    if (fates[i] == TLineFate::Deleted) lines[i].Deleted = true;
  }
}

void FinishFewLines(char* tag, std::vector<TAttributeSpan>& lines, bool references) {
  std::array<std::uint32_t, PairwiseLines> positions{};
  std::array<std::uint32_t, PairwiseLines> leaders{};
  std::array<std::uint8_t, PairwiseLines> finished{};
  std::array<TLineFate, PairwiseLines> fates{};
  std::size_t count = 0;
  for (std::uint32_t i = 0; i < lines.size(); ++i) {
    if (lines[i].Equals != TXMLAttributes::NoEquals) positions[count++] = i;
  }
  DecideFates(tag, lines, std::span(positions).first(count), leaders.data(), finished.data(),
              fates.data());
  ApplyFates(tag, lines, fates.data(), references);
}

// The lines holding "=" are ordered by the keyed hash of their names, then by position: the
// lines of one name stand together and in order. Ordering them reads memory in runs, and the
// lines are then finished in the order they stand in the tag, where a table of a million names
// would be read at random. Whether a value is empty is in the ordered entry, so the usual line,
// the only one of its hash, needs no look at its bytes to be decided.
void FinishManyLines(char* tag, std::vector<TAttributeSpan>& lines, bool references) {
  constexpr std::uint32_t EmptyBit = 0x80000000;  // lines of a tag are far fewer
  std::vector<std::pair<std::uint64_t, std::uint32_t>> byHash;
  byHash.reserve(lines.size());
  for (std::uint32_t i = 0; i < lines.size(); ++i) {
    const TAttributeSpan& line = lines[i];
    if (line.Equals == TXMLAttributes::NoEquals) continue;
    byHash.emplace_back(FoldedKeyedHash(LineName(tag, line)),
                        i | (EmptyValue(line) ? EmptyBit : 0));
  }
  std::sort(byHash.begin(), byHash.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : (a.second & ~EmptyBit) < (b.second & ~EmptyBit);
  });
  std::vector<TLineFate> fates(lines.size(), TLineFate::Stays);
  std::vector<std::uint32_t> positions;
  std::vector<std::uint32_t> leaders;
  std::vector<std::uint8_t> finished;
  for (std::size_t first = 0; first < byHash.size();) {
    std::size_t next = first + 1;
    while (next < byHash.size() && byHash[next].first == byHash[first].first) ++next;
    if (next == first + 1) {
      const std::uint32_t entry = byHash[first].second;
      fates[entry & ~EmptyBit] = entry & EmptyBit ? TLineFate::Deleted : TLineFate::Finished;
    } else {
      positions.clear();
      for (std::size_t k = first; k < next; ++k) positions.push_back(byHash[k].second & ~EmptyBit);
      leaders.resize(positions.size());
      finished.resize(positions.size());
      DecideFates(tag, lines, positions, leaders.data(), finished.data(), fates.data());
    }
    first = next;
  }
  ApplyFates(tag, lines, fates.data(), references);
}

void FinishLines(char* tag, std::vector<TAttributeSpan>& lines, bool references) {
  if (lines.size() <= PairwiseLines) {
    FinishFewLines(tag, lines, references);
  } else {
    FinishManyLines(tag, lines, references);
  }
}

void AddSpan(std::vector<TAttributeSpan>& lines, const char* tag, std::size_t start,
             std::size_t end) {
  const std::string_view text(tag + start, end - start);
  const std::size_t equals = FindByte(text, '=');
  lines.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start),
                   equals == std::string_view::npos ? TXMLAttributes::NoEquals
                                                    : static_cast<std::uint32_t>(equals),
                   false});
}

#if defined(__SSE2__)

// Where the bytes of a tag of up to 64 bytes that the attribute parsing looks for stand, one bit a
// byte. The tag is read 16 bytes at a time: 64 bytes from its start must be readable.
struct TTagBytes {
  std::uint64_t Spaces = 0;
  std::uint64_t Quotes = 0;
  std::uint64_t Closes = 0;
  std::uint64_t Equals = 0;
  std::uint64_t Breaks = 0;  // CR and LF

  TTagBytes(const char* tag, std::size_t size) {
    for (std::size_t i = 0; i < size; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tag + i));
      const auto bits = [v](char c) {
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)))));
      };
      Spaces |= bits(' ') << i;
      Quotes |= bits('"') << i;
      Closes |= bits('>') << i;
      Equals |= bits('=') << i;
      Breaks |= (bits(CR) | bits(LF)) << i;
    }
    const std::uint64_t within = size == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
    Spaces &= within;
    Quotes &= within;
    Closes &= within;
    Equals &= within;
    Breaks &= within;
  }
};

// The bits from bit begin up to bit end (not included).
std::uint64_t Bits(std::size_t begin, std::size_t end) {
  const auto upTo = [](std::size_t n) {
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  };
  return upTo(end) & ~upTo(begin);
}

// What ParseAttributeSpans makes of a tag of at most 64 bytes whose attribute text is one line
// (no CR or LF in it, no space in it but at its last byte) and which holds at most one ">" (which
// is then its closing one, wherever the quotes stand): the lines, and true. False when the tag is
// not such a tag, for the general parsing.
bool ParseOneLine(char* tag, std::size_t size, std::vector<TAttributeSpan>& lines,
                  bool references) {
  const TTagBytes bytes(tag, size);
  if (bytes.Spaces == 0) return true;  // no attribute text
  if (bytes.Closes & (bytes.Closes - 1)) return false;
  const auto space = static_cast<std::size_t>(__builtin_ctzll(bytes.Spaces));
  std::size_t close = bytes.Closes ? static_cast<std::size_t>(__builtin_ctzll(bytes.Closes)) : 0;
  if (close >= 1 && tag[close - 1] == '/') --close;
  if (close <= space + 1) return true;  // an empty attribute text
  if ((bytes.Breaks & Bits(space + 1, close)) || (bytes.Spaces & Bits(space + 1, close - 1))) {
    return false;
  }
  const std::uint64_t equals = bytes.Equals & Bits(space + 1, close);
  lines.push_back({static_cast<std::uint32_t>(space + 1),
                   static_cast<std::uint32_t>(close - space - 1),
                   equals ? static_cast<std::uint32_t>(__builtin_ctzll(equals) - space - 1)
                          : TXMLAttributes::NoEquals,
                   false});
  if (lines[0].Equals != TXMLAttributes::NoEquals && !FinishInPlace(tag, lines[0], references)) {
    lines.clear();
  }
  return true;
}

#endif

}  // namespace

// The attribute text is split into lines at every space outside double quotes among the bytes
// examined (the last byte never is), and at every CR LF, lone CR and lone LF; two breaks in a
// row make an empty line, a break at the end none. Then every line is finished.
void ParseAttributeSpans(char* tag, std::size_t size, std::vector<TAttributeSpan>& lines,
                         bool references, std::size_t readable) {
  lines.clear();
#if defined(__SSE2__)
  if (size <= 64 && readable >= 64 && ParseOneLine(tag, size, lines, references)) return;
#endif
  std::size_t start = 0;
  const std::string_view s = AttributeText(std::string_view(tag, size), start);
  if (s.empty()) return;
  // The bytes that may end a line or toggle the quotes; all others are passed at once.
  static constexpr auto Splitting = [] {
    std::array<bool, 256> splitting{};
    for (unsigned char c : {' ', '"', '\r', '\n'}) splitting[c] = true;
    return splitting;
  }();
  std::size_t line = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (!Splitting[static_cast<unsigned char>(c)]) continue;
    const bool examined = i + 1 < s.size();
    if (examined && c == '"') quoted = !quoted;
    if ((examined && c == ' ' && !quoted) || c == CR || c == LF) {
      AddSpan(lines, tag, start + line, start + i);
      if (c == CR && i + 1 < s.size() && s[i + 1] == LF) ++i;
      line = i + 1;
    }
  }
  if (line < s.size()) AddSpan(lines, tag, start + line, start + s.size());
  if (lines.size() == 1) {
    if (lines[0].Equals != TXMLAttributes::NoEquals && !FinishInPlace(tag, lines[0], references)) {
      lines.clear();
    }
    return;
  }
  FinishLines(tag, lines, references);
}

void ParseAttributes(std::string_view tag, TXMLAttributes& attributes) {
  AnsiString copy(tag);
  std::vector<TAttributeSpan> lines;
  ParseAttributeSpans(copy.data(), copy.size(), lines);
  attributes.Clear();
  for (const TAttributeSpan& line : lines) {
    if (!line.Deleted) attributes.Add(std::string_view(copy.data() + line.Start, line.Size));
  }
}

}  // namespace arbel
