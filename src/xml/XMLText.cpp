// The text routines that fix the textual form of an element: escaping and unescaping of the four
// markup characters and the references of the bytes that reading would otherwise change, the
// format's normalisation of texts and values, the decoding of XML's references, and the parsing
// of a tag into its name and attribute lines (the list that holds them is XMLAttributes.cpp).
// Every routine is one pass over its input.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "arbel/rtl/Strings.h"
#include "xml/XMLDocument.h"
#include "xml/XMLNameHash.h"
#include "xml/XMLSyntax.h"
#include "xml/XMLTokenizer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace arbel {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';
// The writer's own character references stand for the bytes 0 to 32.
constexpr unsigned MaxByteRef = 32;
// Numeric references saturate here: no character lies above.
constexpr std::uint32_t BeyondUnicode = 0x110000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The characters XML allows, and the bytes the writer writes as references.
bool IsReferable(std::uint32_t code) {
  return code <= MaxByteRef || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code < BeyondUnicode);
}

std::size_t EncodeUTF8(std::uint32_t code, char* out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

// What stands at text[i] == '&'.
struct TReference {
  enum TKind : std::uint8_t { Stray, Character, BadCharacter, Entity, OtherEntity } Kind;
  std::size_t Length;  // of the reference, with its "&" and ";"
  std::uint32_t Code;  // Character: the code; Entity: the character
};

TReference ReferenceAt(std::string_view text, std::size_t i) {
  std::size_t j = i + 1;
  if (j < text.size() && text[j] == '#') {
    ++j;
    const bool hex = j < text.size() && text[j] == 'x';
    if (hex) ++j;
    const std::size_t digits = j;
    std::uint32_t code = 0;
    for (; j < text.size(); ++j) {
      const int digit = hex ? HexDigit(text[j]) : (IsDigit(text[j]) ? text[j] - '0' : -1);
      if (digit < 0) break;
      code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit),
                                     BeyondUnicode);
    }
    if (j == digits || j >= text.size() || text[j] != ';') return {TReference::Stray, 1, 0};
    return {IsReferable(code) ? TReference::Character : TReference::BadCharacter, j + 1 - i, code};
  }
  if (j >= text.size() || !IsXMLNameByte(static_cast<unsigned char>(text[j]), true)) {
    return {TReference::Stray, 1, 0};
  }
  while (j < text.size() && IsXMLNameByte(static_cast<unsigned char>(text[j]), false)) ++j;
  if (j >= text.size() || text[j] != ';') return {TReference::Stray, 1, 0};
  const std::string_view name = text.substr(i + 1, j - i - 1);
  static constexpr std::pair<std::string_view, char> Predefined[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [entity, c] : Predefined) {
    if (name == entity) return {TReference::Entity, j + 1 - i, static_cast<unsigned char>(c)};
  }
  return {TReference::OtherEntity, j + 1 - i, 0};
}

}  // namespace

namespace {

// The entity of the format's held form starting at text[pos] == '&' and its character; 0 when
// there is none.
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

namespace {

// The bytes that may need more than themselves in a file: blanks and control bytes, and the
// markup characters.
constexpr auto SpecialForFile = [] {
  std::array<bool, 256> special{};
  for (unsigned c = 0; c <= ' '; ++c) special[c] = true;
  for (const char c : {'&', '<', '>', '"'}) special[static_cast<unsigned char>(c)] = true;
  return special;
}();

// Writes what the special byte text[i] becomes at out; returns the end of what it wrote. A space
// becomes a reference only at either end of the text or next to another space.
char* CopySpecial(std::string_view text, std::size_t i, char* out) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::string_view entity;
  switch (c) {
    case '&':
      entity = "&amp;";
      break;
    case '<':
      entity = "&lt;";
      break;
    case '>':
      entity = "&gt;";
      break;
    case '"':
      entity = "&quot;";
      break;
    case ' ':
      if (i != 0 && i + 1 != text.size() && text[i - 1] != ' ' && text[i + 1] != ' ') {
        *out = ' ';
        return out + 1;
      }
      [[fallthrough]];
    default:
      *out++ = '&';
      *out++ = '#';
      if (c >= 10) *out++ = static_cast<char>('0' + c / 10);
      *out++ = static_cast<char>('0' + c % 10);
      *out = ';';
      return out + 1;
  }
  std::memcpy(out, entity.data(), entity.size());
  return out + entity.size();
}

// Copies the bytes from i on one at a time.
char* CopyBytesEscaped(std::string_view text, std::size_t i, char* out) {
  for (; i < text.size(); ++i) {
    if (SpecialForFile[static_cast<unsigned char>(text[i])]) {
      out = CopySpecial(text, i, out);
    } else {
      *out++ = text[i];
    }
  }
  return out;
}

#if defined(__SSE2__)

// The bytes of a block that need more than themselves, as a bit mask: the bytes below 32 and the
// markup characters, and the spaces at either end of the text or next to another space. before
// and after: whether the bytes just outside the block are spaces (or the text's ends).
[[gnu::always_inline]] inline unsigned NeedsMask(__m128i v, bool before, bool after,
                                                 unsigned bytes) {
  const __m128i biased = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
  const __m128i markup = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')), _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
  const unsigned all = (1u << bytes) - 1;
  const __m128i blank = _mm_cmplt_epi8(biased, _mm_set1_epi8(static_cast<char>((' ' + 1) ^ 0x80)));
  if ((static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(blank, markup))) & all) == 0) return 0;
  const __m128i low = _mm_cmplt_epi8(biased, _mm_set1_epi8(static_cast<char>(' ' ^ 0x80)));
  const auto others = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, markup))) & all;
  const auto spaces =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))) & all;
  const unsigned neighbours =
      ((spaces << 1) | (before ? 1u : 0u)) | ((spaces >> 1) | (after ? 1u << (bytes - 1) : 0u));
  return others | (spaces & neighbours);
}

__m128i Load(const char* bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); }

// A text of 4 to 16 bytes in two loads that may overlap; the bytes that need more, as a mask.
unsigned ShortNeedsMask(std::string_view text) {
  const std::size_t n = text.size();
  const std::size_t half = n >= 8 ? 8 : 4;
  __m128i first;
  __m128i last;
  if (half == 8) {
    first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text.data()));
    last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text.data() + n - 8));
  } else {
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::memcpy(&a, text.data(), 4);
    std::memcpy(&b, text.data() + n - 4, 4);
    first = _mm_cvtsi32_si128(a);
    last = _mm_cvtsi32_si128(b);
  }
  const auto bytes = static_cast<unsigned>(half);
  const std::size_t lastAt = n - half;
  return NeedsMask(first, true, half == n || text[half] == ' ', bytes) |
         NeedsMask(last, lastAt == 0 || text[lastAt - 1] == ' ', true, bytes) << lastAt;
}

#endif

}  // namespace

// Escaping never turns a space into anything else, nor anything else into a space, so the bytes
// that need a reference in the escaped text are found on the text itself: bytes below 32, and a
// space at either end or next to another space. Sixteen bytes at a time where the processor
// offers it: a block that needs nothing is stored whole, and one that needs something up to it.
// A block store never passes the room: at byte i at most MaxEscapedBytes * i bytes are written,
// and 16 more bytes of the text are left. The end of a text that has needed nothing so far,
// and a short text, are looked at in loads that overlap what came before, and stored whole when
// they need nothing: their bytes come out in the same places.
char* CopyEscapedForFile(std::string_view text, char* out) {
  const char* const data = text.data();
  const std::size_t n = text.size();
#if defined(__SSE2__)
  char* const start = out;
  if (n < 4) {
    // The first, the middle and the last byte are every byte of such a text.
    if (n == 0) return out;
    const std::size_t middle = n / 2;
    if (SpecialForFile[static_cast<unsigned char>(data[0])] ||
        SpecialForFile[static_cast<unsigned char>(data[middle])] ||
        SpecialForFile[static_cast<unsigned char>(data[n - 1])]) {
      return CopyBytesEscaped(text, 0, out);
    }
    out[0] = data[0];
    out[middle] = data[middle];
    out[n - 1] = data[n - 1];
    return out + n;
  }
  if (n <= 16) {
    if (ShortNeedsMask(text) != 0) return CopyBytesEscaped(text, 0, out);
    if (n >= 8) {
      std::memcpy(out, data, 8);
      std::memcpy(out + n - 8, data + n - 8, 8);
    } else {
      std::memcpy(out, data, 4);
      std::memcpy(out + n - 4, data + n - 4, 4);
    }
    return out + n;
  }
  std::size_t i = 0;
  while (i + 16 <= n) {
    const __m128i v = Load(data + i);
    const unsigned needs =
        NeedsMask(v, i == 0 || data[i - 1] == ' ', i + 16 == n || data[i + 16] == ' ', 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    if (needs == 0) {
      i += 16;
      out += 16;
      continue;
    }
    const auto plain = static_cast<std::size_t>(__builtin_ctz(needs));
    out = CopySpecial(text, i + plain, out + plain);
    i += plain + 1;
  }
  if (i < n && out - start == static_cast<std::ptrdiff_t>(i)) {
    const __m128i v = Load(data + n - 16);
    const auto done = static_cast<unsigned>(16 - (n - i));
    if ((NeedsMask(v, data[n - 17] == ' ', true, 16) >> done) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(start + n - 16), v);
      return start + n;
    }
  }
  return CopyBytesEscaped(text, i, out);
#else
  return CopyBytesEscaped(text, 0, out);
#endif
}

void AppendEscapedForFile(AnsiString& out, std::string_view text) {
  const std::size_t size = out.size();
  out.resize(size + MaxEscapedBytes * text.size());
  out.resize(static_cast<std::size_t>(CopyEscapedForFile(text, out.data() + size) - out.data()));
}

AnsiString EscapeXMLForFile(std::string_view text) {
  AnsiString out;
  AppendEscapedForFile(out, text);
  return out;
}

// Three filters in a row, each holding back at most one byte: the first deletes CR LF pairs, the
// second deletes the LF CR pairs of what the first lets through, the third drops a space that
// follows a space. This gives exactly what deleting every CR LF pair, then every LF CR pair, then
// shortening runs of spaces would give, in one pass that writes behind the byte it reads.
std::size_t NormaliseInPlace(char* const text, std::size_t size) {
  const char* const end = text + size;
  const char* p = text;
  for (; p < end; ++p) {
    const char c = *p;
    if (static_cast<unsigned char>(c) > ' ') continue;
    if (c == CR || c == LF || (c == ' ' && p + 1 < end && p[1] == ' ')) break;
  }
  if (p == end) return size;
  char* out = text;
  bool heldCR = false;
  bool heldLF = false;
  auto collapseSpaces = [&out, text](char c) {
    if (c == ' ' && out != text && out[-1] == ' ') return;
    *out++ = c;
  };
  auto deleteLFCR = [&](char c) {
    if (heldLF) {
      heldLF = false;
      if (c == CR) return;
      collapseSpaces(LF);
    }
    if (c == LF) {
      heldLF = true;
    } else {
      collapseSpaces(c);
    }
  };
  for (const char* q = text; q < end; ++q) {
    const char c = *q;
    if (heldCR) {
      heldCR = false;
      if (c == LF) continue;
      deleteLFCR(CR);
    }
    if (c == CR) {
      heldCR = true;
    } else {
      deleteLFCR(c);
    }
  }
  if (heldCR) deleteLFCR(CR);
  if (heldLF) collapseSpaces(LF);
  return static_cast<std::size_t>(out - text);
}

TReferenceFaults FindReferenceFaults(std::string_view raw) {
  TReferenceFaults faults;
  for (std::size_t i = raw.find('&'); i != std::string_view::npos; i = raw.find('&', i + 1)) {
    const TReference reference = ReferenceAt(raw, i);
    if (reference.Kind == TReference::Stray && faults.StrayAmpersand == NoOffset) {
      faults.StrayAmpersand = i;
    }
    if (reference.Kind == TReference::BadCharacter && faults.BadReference == NoOffset) {
      faults.BadReference = i;
    }
  }
  return faults;
}

// Every reference is longer than what it decodes to (a character of n UTF-8 bytes takes at
// least n + 3 bytes to write), so the text written never overtakes the text read.
std::size_t DecodeReferencesInPlace(char* text, std::size_t size) {
  const std::string_view view(text, size);
  std::size_t i = view.find('&');
  if (i == std::string_view::npos) return size;
  std::size_t out = i;
  while (i < size) {
    if (text[i] != '&') {
      text[out++] = text[i++];
      continue;
    }
    const TReference reference = ReferenceAt(view, i);
    switch (reference.Kind) {
      case TReference::Character:
        if (reference.Code <= MaxByteRef) {
          text[out++] = static_cast<char>(reference.Code);
        } else {
          out += EncodeUTF8(reference.Code, text + out);
        }
        i += reference.Length;
        break;
      case TReference::Entity:
        text[out++] = static_cast<char>(reference.Code);
        i += reference.Length;
        break;
      default:
        // Kept as it stands, whole, so that its bytes are not looked at again.
        std::memmove(text + out, text + i, reference.Length);
        out += reference.Length;
        i += reference.Length;
    }
  }
  return out;
}

AnsiString DecodeXML(std::string_view text) {
  AnsiString out(text);
  out.resize(DecodeReferencesInPlace(out.data(), out.size()));
  return out;
}

std::size_t DecodeXMLInPlace(char* text, std::size_t size) {
  return DecodeReferencesInPlace(text, size);
}

std::string_view ExtractTagName(std::string_view tag) {
  if (tag.size() < 2) return {};
  std::size_t end = 1;
  while (end < tag.size() && IsXMLNameByte(static_cast<unsigned char>(tag[end]), end == 1)) ++end;
  return tag.substr(1, end - 1);
}

std::size_t TTagFaults::First() const {
  return std::min({BadAttribute, DuplicateAttribute, StrayAmpersand, BadReference});
}

namespace {

// Up to this many attributes a name is compared with the names before it one by one; beyond,
// through a table of the keyed hash.
constexpr std::size_t PairwiseNames = 8;

enum TValueBytes : unsigned { vbAmpersand = 1, vbLessThan = 2, vbOtherMarkup = 4, vbNormalise = 8 };

// The offset from p of the first quote before end (end - p when there is none), and which of
// "&", "<", ">" and '"' stand before it, and whether a CR, an LF or a space does (vbNormalise:
// the value may need the format's normalisation).
std::size_t QuotedValueLength(const char* const p, const char* const end, char quote,
                              unsigned& bytes) {
  const auto size = static_cast<std::size_t>(end - p);
  std::size_t i = 0;
  for (; i < size && p[i] != quote; ++i) {
    if (p[i] == '&') bytes |= vbAmpersand;
    if (p[i] == '<') bytes |= vbLessThan;
    if (p[i] == '>' || p[i] == '"') bytes |= vbOtherMarkup;
    if (p[i] == '\r' || p[i] == '\n' || p[i] == ' ') bytes |= vbNormalise;
  }
  return i;
}

class TTagParser {
 public:
  TTagParser(char* tag, std::size_t size, std::vector<TAttributeSpan>& lines, TTagFaults* faults)
      : T(tag), FLines(lines), FFaults(faults) {
    FBodyEnd = size - 1;  // the ">"
    lines.clear();
  }

  std::string_view Parse() {
    std::size_t i = 1;
    while (i < FBodyEnd && IsXMLNameByte(static_cast<unsigned char>(T[i]), i == 1)) ++i;
    const std::string_view name(T + 1, i - 1);
    // An empty-element tag ends "/>"; a blank between the two is no XML.
    std::size_t last = FBodyEnd;
    while (last > i && IsXMLSpace(T[last - 1])) --last;
    if (last > i && T[last - 1] == '/') {
      if (last != FBodyEnd)
        Fault(FFaults ? &FFaults->BadAttribute : nullptr, last - 1, last - 1, FBodyEnd);
      FBodyEnd = last - 1;
    }
    while (i < FBodyEnd) i = Attribute(i);
    return name;
  }

 private:
  // Parses the attribute after the blanks at i; returns where the next one may begin.
  std::size_t Attribute(std::size_t i) {
    const std::size_t blanks = i;
    while (i < FBodyEnd && IsXMLSpace(T[i])) ++i;
    if (i >= FBodyEnd) return i;
    const std::size_t start = i;
    bool bad = i == blanks;  // attributes stand apart, and apart from the name, by blanks
    // A byte that begins no name is passed over.
    if (!IsXMLNameByte(static_cast<unsigned char>(T[i]), true)) {
      BadAttribute(start, i + 1);
      return i + 1;
    }
    const std::size_t nameStart = i;
    while (i < FBodyEnd && IsXMLNameByte(static_cast<unsigned char>(T[i]), false)) ++i;
    const std::size_t nameEnd = i;
    std::size_t k = i;
    while (k < FBodyEnd && IsXMLSpace(T[k])) ++k;
    if (k >= FBodyEnd || T[k] != '=') {
      BadAttribute(start, nameEnd);
      return nameEnd;
    }
    i = k + 1;
    const std::size_t afterEquals = i;
    while (i < FBodyEnd && IsXMLSpace(T[i])) ++i;
    // "x= y=..." : x has no value, and y begins the next attribute.
    if (i > afterEquals && StartsAttribute(i)) {
      BadAttribute(start, afterEquals);
      return i;
    }
    std::size_t valueStart;
    std::size_t valueEnd;
    unsigned bytes = 0;
    if (i < FBodyEnd && (T[i] == '"' || T[i] == '\'')) {
      const std::size_t close = i + 1 + QuotedValueLength(T + i + 1, T + FBodyEnd, T[i], bytes);
      valueStart = i + 1;
      if (close < FBodyEnd) {
        valueEnd = close;
        i = valueEnd + 1;
      } else {
        valueEnd = i = FBodyEnd;
        bad = true;
      }
    } else {
      valueStart = i;
      for (; i < FBodyEnd && !IsXMLSpace(T[i]); ++i) {
        if (T[i] == '&') bytes |= vbAmpersand;
        if (T[i] == '<') bytes |= vbLessThan;
        if (T[i] == '>' || T[i] == '"') bytes |= vbOtherMarkup;
        if (T[i] == '\r') bytes |= vbNormalise;
      }
      valueEnd = i;
      bad = true;
      if (valueEnd == valueStart) {
        BadAttribute(start, i);
        return i;
      }
    }
    const bool ampersand = bytes & vbAmpersand;
    const std::string_view name(T + nameStart, nameEnd - nameStart);
    if (Duplicate(name)) {
      if (FFaults) Fault(&FFaults->DuplicateAttribute, start, start, i);
      return i;
    }
    const std::string_view raw(T + valueStart, valueEnd - valueStart);
    if (bad || (bytes & vbLessThan)) BadAttribute(start, i);
    if (FFaults && ampersand) {
      const TReferenceFaults references = FindReferenceFaults(raw);
      if (references.StrayAmpersand != NoOffset) {
        Fault(&FFaults->StrayAmpersand, valueStart + references.StrayAmpersand, start, i);
      }
      if (references.BadReference != NoOffset) {
        Fault(&FFaults->BadReference, valueStart + references.BadReference, start, i);
      }
    }
    std::size_t size = valueEnd - valueStart;
    if (bytes & vbNormalise) size = NormaliseInPlace(T + valueStart, size);
    if (ampersand) size = DecodeReferencesInPlace(T + valueStart, size);
    // The name and its "=" move up to the value, which the line then continues.
    const std::size_t lineStart = valueStart - 1 - name.size();
    std::memmove(T + lineStart, T + nameStart, name.size());
    T[valueStart - 1] = '=';
    FLines.push_back({static_cast<std::uint32_t>(lineStart),
                      static_cast<std::uint32_t>(name.size() + 1 + size),
                      static_cast<std::uint32_t>(name.size()), (bytes & ~vbNormalise) != 0});
    // The set holds the names where they stand from now on.
    if (FNames) FNames->insert(std::string_view(T + lineStart, name.size()));
    return i;
  }

  // Whether a name followed by "=" stands at i.
  bool StartsAttribute(std::size_t i) const {
    if (i >= FBodyEnd || !IsXMLNameByte(static_cast<unsigned char>(T[i]), true)) return false;
    while (i < FBodyEnd && IsXMLNameByte(static_cast<unsigned char>(T[i]), false)) ++i;
    while (i < FBodyEnd && IsXMLSpace(T[i])) ++i;
    return i < FBodyEnd && T[i] == '=';
  }

  bool Duplicate(std::string_view name) {
    auto nameOf = [this](const TAttributeSpan& line) {
      return std::string_view(T + line.Start, line.Equals);
    };
    if (FLines.size() < PairwiseNames) {
      return std::any_of(FLines.begin(), FLines.end(),
                         [&](const TAttributeSpan& line) { return nameOf(line) == name; });
    }
    if (!FNames) {
      FNames = std::make_unique<std::unordered_set<std::string_view, TNameHash, TSameName>>();
      for (const TAttributeSpan& line : FLines) FNames->insert(nameOf(line));
    }
    return FNames->contains(name);
  }

  void BadAttribute(std::size_t start, std::size_t end) {
    if (FFaults) Fault(&FFaults->BadAttribute, start, start, end);
  }

  // Notes the offset in the field once, and the attribute as written with the first fault.
  void Fault(std::size_t* field, std::size_t at, std::size_t start, std::size_t end) {
    if (!field || *field != NoOffset) return;
    if (at < FFaults->First()) FFaults->Attribute.assign(T + start, end - start);
    *field = at;
  }

  char* T;
  std::size_t FBodyEnd;
  std::vector<TAttributeSpan>& FLines;
  TTagFaults* FFaults;
  // Made for a tag of many attributes only, keyed by the hash no file can make collide.
  std::unique_ptr<std::unordered_set<std::string_view, TNameHash, TSameName>> FNames;
};

}  // namespace

std::string_view ParseTagInPlace(char* tag, std::size_t size, std::vector<TAttributeSpan>& lines,
                                 TTagFaults* faults) {
  if (size < 2) {
    lines.clear();
    return {};
  }
  return TTagParser(tag, size, lines, faults).Parse();
}

void ParseAttributes(std::string_view tag, TXMLAttributes& attributes) {
  AnsiString copy(tag);
  if (!copy.ends_with('>')) copy += '>';
  const std::size_t size = copy.size();
  copy.append(16, '\0');
  std::vector<TAttributeSpan> lines;
  ParseTagInPlace(copy.data(), size, lines);
  attributes.Clear();
  for (const TAttributeSpan& line : lines) {
    attributes.Add(std::string_view(copy.data() + line.Start, line.Size));
  }
}

bool IsWellFormedComment(std::string_view bytes) {
  return bytes.find("--") == std::string_view::npos && !bytes.ends_with('-');
}

std::string_view InstructionTarget(std::string_view bytes) {
  std::size_t end = 0;
  while (end < bytes.size() && IsXMLNameByte(static_cast<unsigned char>(bytes[end]), end == 0)) {
    ++end;
  }
  if (end == 0 || (end < bytes.size() && !IsXMLSpace(bytes[end]))) return {};
  return bytes.substr(0, end);
}

bool IsInstructionTarget(std::string_view target) {
  if (!IsXMLName(target)) return false;
  return !(target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
           (target[2] | 0x20) == 'l');
}

namespace {

// A small reader of the pseudo-attributes of an XML declaration: name, blanks, "=", blanks, a
// quoted value.
struct TPseudoAttributes {
  std::string_view Rest;

  bool Next(std::string_view& name, std::string_view& value) {
    std::size_t i = 0;
    while (i < Rest.size() && IsXMLSpace(Rest[i])) ++i;
    if (i == 0 || i == Rest.size()) return false;
    const std::size_t nameStart = i;
    while (i < Rest.size() && IsXMLNameByte(static_cast<unsigned char>(Rest[i]), i == nameStart)) {
      ++i;
    }
    name = Rest.substr(nameStart, i - nameStart);
    while (i < Rest.size() && IsXMLSpace(Rest[i])) ++i;
    if (i == Rest.size() || Rest[i] != '=') return false;
    ++i;
    while (i < Rest.size() && IsXMLSpace(Rest[i])) ++i;
    if (i == Rest.size() || (Rest[i] != '"' && Rest[i] != '\'')) return false;
    const std::size_t close = Rest.find(Rest[i], i + 1);
    if (close == std::string_view::npos) return false;
    value = Rest.substr(i + 1, close - i - 1);
    Rest.remove_prefix(close + 1);
    return true;
  }
};

// XML parsers take any version of these bytes, and read it as 1.0.
bool IsVersion(std::string_view value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || IsDigit(c) || c == '_' || c == '.' ||
           c == ':' || c == '-';
  });
}

bool IsEncodingName(std::string_view value) {
  if (value.empty() || !((value[0] | 0x20) >= 'a' && (value[0] | 0x20) <= 'z')) return false;
  return std::all_of(value.begin(), value.end(), [](char c) {
    return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || IsDigit(c) || c == '.' || c == '_' ||
           c == '-';
  });
}

}  // namespace

bool IsWellFormedDeclaration(std::string_view bytes) {
  if (!bytes.starts_with("xml")) return false;
  TPseudoAttributes attributes{bytes.substr(3)};
  std::string_view name;
  std::string_view value;
  if (!attributes.Next(name, value) || name != "version" || !IsVersion(value)) return false;
  int stage = 0;  // 1 after encoding, 2 after standalone
  while (attributes.Next(name, value)) {
    if (name == "encoding" && stage == 0 && IsEncodingName(value)) {
      stage = 1;
    } else if (name == "standalone" && stage < 2 && (value == "yes" || value == "no")) {
      stage = 2;
    } else {
      return false;
    }
  }
  return std::all_of(attributes.Rest.begin(), attributes.Rest.end(), IsXMLSpace);
}

std::string_view DeclaredEncoding(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (!bytes.starts_with("<?xml") || bytes.size() < 6 || !IsXMLSpace(bytes[5])) return {};
  const std::size_t end = bytes.find("?>");
  if (end == std::string_view::npos) return {};
  TPseudoAttributes attributes{bytes.substr(5, end - 5)};
  std::string_view name;
  std::string_view value;
  while (attributes.Next(name, value)) {
    if (name == "encoding") return value;
  }
  return {};
}

}  // namespace arbel
