// The tokenizer: hands out the XML text of a stream as tags, comments, processing instructions
// and runs of character data. It reads through a buffer whose usable part always ends at the
// start of a line (a 0 end marker stands there, the byte it replaced is kept aside), so a text
// token never ends in the middle of a line unless the stream is exhausted. A tag that crosses the
// end of the usable part is kept whole by refilling the buffer from the tag's start. A byte 0 in
// the input ends it.
//
// A tag is first scanned to its first ">" 16 bytes at a time. Only comments, instructions,
// document type declarations and tags whose first ">" stands inside double quotes are then
// walked on, byte by byte, to their real end; what the storage writes has none of them but its
// declaration, whose first ">" is its end.
#include "xml/XMLTokenizer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLConsts.h"

namespace arbel {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiLower(text[i]) != prefix[i]) return false;
  }
  return true;
}

#if !defined(__SSE2__)
bool IsAboveBlank(char c) { return static_cast<unsigned char>(c) > ' '; }

// Whether the blank at p changes in TokenString: a CR, an LF, or a space before a space. The byte
// after p is always readable: the scans stop at the 0 that ends the usable bytes.
bool NeedsNormalising(const char* p) {
  return *p == '\r' || *p == '\n' || (*p == ' ' && p[1] == ' ');
}
#endif

// The scans below look at 16 bytes at a time. They stop at the latest at the 0 that ends the
// usable bytes, and the buffer has ScanSlack readable bytes after its end, so every 16 bytes they
// read lie within it.
#if defined(__SSE2__)

__m128i Load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

unsigned Mask(__m128i bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); }

// The bytes above blank (unsigned).
__m128i AboveBlankBytes(__m128i v) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i blank = _mm_set1_epi8(static_cast<char>(' ' ^ 0x80));
  return _mm_cmpgt_epi8(_mm_xor_si128(v, bias), blank);
}

// The bytes that end a run of blanks: above blank, or 0.
unsigned AboveBlankOrZero(__m128i v) {
  return Mask(_mm_or_si128(AboveBlankBytes(v), _mm_cmpeq_epi8(v, _mm_setzero_si128())));
}

unsigned EqualTo(__m128i v, char c) { return Mask(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))); }

// The bytes that NeedsNormalising finds: a CR, an LF, a space before a space (next holds the
// bytes one further on).
unsigned ToNormalise(__m128i v, __m128i next) {
  const __m128i space = _mm_set1_epi8(' ');
  return Mask(_mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
      _mm_and_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(next, space))));
}

unsigned Below(unsigned index) { return (1u << index) - 1; }

// The number of bits set; a run of blanks holds one or two line feeds, seldom more.
std::int32_t BitCount(unsigned bits) {
  std::int32_t count = 0;
  for (; bits != 0; bits &= bits - 1) ++count;
  return count;
}

#endif

// The number of bytes from p on before the first that is above blank or 0; the line feeds among
// them are added to lines.
std::size_t BlankRunLength(const char* const start, std::int32_t& lines) {
  const char* p = start;
#if defined(__SSE2__)
  for (;; p += 16) {
    const __m128i v = Load16(p);
    const unsigned stop = AboveBlankOrZero(v);
    const unsigned feeds = EqualTo(v, '\n');
    if (stop != 0) {
      const int at = __builtin_ctz(stop);
      lines += BitCount(feeds & Below(static_cast<unsigned>(at)));
      return static_cast<std::size_t>(p + at - start);
    }
    lines += BitCount(feeds);
  }
#else
  for (; !IsAboveBlank(*p) && *p != 0; ++p) lines += *p == '\n';
  return static_cast<std::size_t>(p - start);
#endif
}

// The number of bytes from p on before the first ">" or 0; plain is cleared when one of them
// needs normalising, spaced is set at the first space among them, quoted is flipped by each
// double quote after the first space (where attributes begin), and references is set when one
// of them is a "&".
std::size_t TagLength(const char* const start, bool& plain, bool& spaced, bool& quoted,
                      bool& references) {
  const char* p = start;
#if defined(__SSE2__)
  for (;; p += 16) {
    const __m128i v = Load16(p);
    const unsigned stop = EqualTo(v, '>') | EqualTo(v, 0);
    const unsigned normalise = ToNormalise(v, Load16(p + 1));
    const unsigned before = stop != 0 ? Below(static_cast<unsigned>(__builtin_ctz(stop))) : ~0u;
    unsigned quotes = EqualTo(v, '"') & before;
    if (!spaced) {
      const unsigned spaces = EqualTo(v, ' ') & before;
      // Only the quotes after the first space count.
      quotes = spaces != 0 ? quotes & ~Below(static_cast<unsigned>(__builtin_ctz(spaces))) : 0;
      spaced = spaces != 0;
    }
    if (BitCount(quotes) % 2 != 0) quoted = !quoted;
    if (normalise & before) plain = false;
    if (EqualTo(v, '&') & before) references = true;
    if (stop != 0) return static_cast<std::size_t>(p + __builtin_ctz(stop) - start);
  }
#else
  for (; *p != '>' && *p != 0; ++p) {
    if (static_cast<unsigned char>(*p) <= ' ' && NeedsNormalising(p)) plain = false;
    if (*p == ' ') spaced = true;
    if (*p == '"' && spaced) quoted = !quoted;
    if (*p == '&') references = true;
  }
  return static_cast<std::size_t>(p - start);
#endif
}

// The number of bytes from p on before the first "<" or 0, the offset of the first of them
// that needs normalising (the length when none does), the offset of the last of them above blank
// (0 when there is none), and whether one of them is a "&".
std::size_t TextLength(const char* const start, std::size_t& normalise, std::size_t& last,
                       bool& references) {
  const char* p = start;
  normalise = std::string_view::npos;
  last = 0;
  references = false;
#if defined(__SSE2__)
  for (;; p += 16) {
    const __m128i v = Load16(p);
    const unsigned stop = EqualTo(v, '<') | EqualTo(v, 0);
    const unsigned before = stop != 0 ? Below(static_cast<unsigned>(__builtin_ctz(stop))) : ~0u;
    const unsigned above = Mask(AboveBlankBytes(v)) & before;
    if (above != 0) last = static_cast<std::size_t>(p + 31 - __builtin_clz(above) - start);
    if (EqualTo(v, '&') & before) references = true;
    if (normalise == std::string_view::npos) {
      const unsigned found = ToNormalise(v, Load16(p + 1));
      if (found != 0) normalise = static_cast<std::size_t>(p + __builtin_ctz(found) - start);
    }
    if (stop != 0) {
      const auto length = static_cast<std::size_t>(p + __builtin_ctz(stop) - start);
      normalise = std::min(normalise, length);
      return length;
    }
  }
#else
  for (; *p != '<' && *p != 0; ++p) {
    if (IsAboveBlank(*p)) last = static_cast<std::size_t>(p - start);
    if (*p == '&') references = true;
    if (normalise == std::string_view::npos && static_cast<unsigned char>(*p) <= ' ' &&
        NeedsNormalising(p)) {
      normalise = static_cast<std::size_t>(p - start);
    }
  }
  const auto length = static_cast<std::size_t>(p - start);
  normalise = std::min(normalise, length);
  return length;
#endif
}

}  // namespace

TXMLTokenizer::TXMLTokenizer(TStream& stream) : TXMLTokenizer(stream, DefaultBufferSize) {}

TXMLTokenizer::TXMLTokenizer(TStream& stream, std::int64_t bufferSize)
    : FStream(&stream),
      FBuffer(
          new char[static_cast<std::size_t>(std::max<std::int64_t>(bufferSize, 1)) + ScanSlack]()),
      FBufferSize(std::max<std::int64_t>(bufferSize, 1)) {
  FWindow = FBuffer.get();
  FWindow[0] = 0;
  Init();
}

// The window starts empty at the first byte, which the end marker stands on as the stream
// tokenizer's marker stands on its empty buffer; the first refill puts the byte back.
TXMLTokenizer::TXMLTokenizer(char* data, std::size_t size, bool large)
    : FBufferSize(large ? static_cast<std::int64_t>(size) + 1 : DefaultBufferSize) {
  FWindow = data;
  FDataEnd = data + size;
  Init();
}

TXMLTokenizer::~TXMLTokenizer() {
  if (!FStream) {
    *FSourceEnd = FSaveChar;
    return;
  }
  try {
    FStream->Seek(FTokenPtr - FBufPtr, TSeekOrigin::soCurrent);
  } catch (...) {
    // A destructor must not throw; the stream's position is then simply left where it is.
  }
}

void TXMLTokenizer::Init() {
  FBufPtr = FSourcePtr = FSourceEnd = FTokenPtr = FWindow;
  FBufEnd = FWindow + FBufferSize;
  FSourceLine = 1;
  FSaveChar = *FWindow;
  *FWindow = 0;
  SkipByteOrderMark();
  NextToken();
}

// The first refill, which the first SkipBlanks would make, is made here so that the mark can be
// seen; a mark cut by the end of the usable bytes is no mark.
void TXMLTokenizer::SkipByteOrderMark() {
  RefillBuffer();
  constexpr std::string_view Mark = "\xEF\xBB\xBF";
  if (std::string_view(FSourcePtr, static_cast<std::size_t>(FSourceEnd - FSourcePtr))
          .starts_with(Mark)) {
    FSourcePtr += Mark.size();
  }
}

void TXMLTokenizer::LineTooLong() const {
  throw EParserError(Format(SParseError, {SLineTooLong, FSourceLine}));
}

// Keeps the bytes from FSourcePtr on, reads as much as fits behind them, and moves the end of the
// usable bytes back to the start of the last line when the buffer is full.
void TXMLTokenizer::RefillBuffer() {
  *FSourceEnd = FSaveChar;
  if (FStream) {
    ReadIntoBuffer();
  } else {
    // Over memory the window moves to the bytes kept, and holds what a read would have added.
    FWindow = FTokenPtr = FSourcePtr;
    FBufEnd = FWindow + FBufferSize;
    FBufPtr = FDataEnd - FWindow < FBufferSize ? FDataEnd : FBufEnd;
  }
  FSourceEnd = FBufPtr;
  if (FSourceEnd == FBufEnd) {
    // The last line feed between the buffer's second byte and its last-but-one byte.
    char* lineFeed = nullptr;
    for (char* p = FBufEnd - 2; p > FWindow; --p) {
      if (*p == '\n') {
        lineFeed = p;
        break;
      }
    }
    FSourceEnd = lineFeed ? lineFeed + 1 : FBufEnd - 1;
    FSaveChar = *FSourceEnd;
    *FSourceEnd = 0;
    if (!lineFeed) LineTooLong();
    return;
  }
  FSaveChar = *FSourceEnd;
  *FSourceEnd = 0;
}

// Keeps the bytes from FSourcePtr on at the start of the buffer and reads as much as fits behind
// them.
void TXMLTokenizer::ReadIntoBuffer() {
  const std::int64_t kept = FBufPtr - FSourcePtr;
  if (kept > 0 && FSourcePtr != FBuffer.get()) {
    std::memmove(FBuffer.get(), FSourcePtr, static_cast<std::size_t>(kept));
  }
  FBufPtr = FBuffer.get() + kept;
  FSourcePtr = FTokenPtr = FBuffer.get();
  try {
    while (FBufPtr < FBufEnd) {
      const std::int64_t read = FStream->Read(FBufPtr, FBufEnd - FBufPtr);
      if (read <= 0) break;
      FBufPtr += read;
    }
  } catch (...) {
    // The buffer is left consistent, with nothing usable in it.
    FSourceEnd = FBuffer.get();
    FSaveChar = *FSourceEnd;
    *FSourceEnd = 0;
    throw;
  }
}

// The position and the line count are kept in locals while the blanks are passed, and stored
// before a refill, which reads them (and names the line in its error).
void TXMLTokenizer::SkipBlanks() {
  char* p = FSourcePtr;
  std::int32_t line = FSourceLine;
  for (;;) {
    p += BlankRunLength(p, line);
    // A byte 0 before the end marker is part of the input, and ends it.
    if (*p != 0 || p != FSourceEnd) break;
    FSourcePtr = p;
    FSourceLine = line;
    RefillBuffer();
    p = FSourcePtr;
    if (*p == 0) break;
  }
  FSourcePtr = p;
  FSourceLine = line;
}

TXMLToken TXMLTokenizer::NextToken() {
  SkipBlanks();
  FPlain = false;
  FReferences = true;
  FTokenPtr = FSourcePtr;
  const char c = *FSourcePtr;
  if (c == '<') {
    FToken = ScanTag();
  } else if (c == 0) {
    FToken = toEOF;
  } else {
    FToken = ScanText();
  }
  return FToken;
}

TXMLToken TXMLTokenizer::ScanTag() {
  std::int64_t close = 0;
  bool quoted = false;
  if (!FindFirstClose(close, quoted)) return toEOF;
  const std::int64_t end = TagEnd(close, quoted);
  if (end != close) {
    FPlain = false;
    FReferences = true;
  }
  FSourcePtr = FTokenPtr + end + 1;
  return TagKind(FTokenPtr, FSourcePtr);
}

// The scan notes on the way whether the tag needs normalising (a CR, an LF, two spaces in a
// row) and whether it holds a "&"; a tag scanned across a refill is left for TokenText to look
// at again, and is taken to hold one.
bool TXMLTokenizer::FindFirstClose(std::int64_t& close, bool& quoted) {
  std::int64_t offset = 1;
  bool plain = true;
  bool spaced = false;
  bool references = false;
  quoted = false;
  for (;;) {
    char* p = FTokenPtr + offset;
    p += TagLength(p, plain, spaced, quoted, references);
    if (*p == '>') {
      close = p - FTokenPtr;
      FPlain = plain;
      FReferences = references;
      return true;
    }
    plain = false;
    references = true;
    offset = p - FTokenPtr;
    // A 0 before the end marker ends the input; so does a tag the stream ends inside.
    if (p != FSourceEnd || !RefillInToken(offset)) {
      FEndedInsideTag = offset < 2 || (FTokenPtr[1] != '!' && FTokenPtr[1] != '?');
      FTokenPtr = FSourcePtr = FTokenPtr + offset;
      return false;
    }
  }
}

// The search first reads what lies behind the usable bytes (the rest of the buffer, then the
// stream, which is moved back after), so that a tag without a later end leaves the buffer exactly
// as it was: the rest of the input is then read with the refills it always had.
template <class Step>
std::optional<std::int64_t> TXMLTokenizer::FindEnd(std::int64_t close, Step step, bool& ended) {
  std::int64_t offset = close + 1;
  TRecent recent;
  for (std::int64_t i = std::max<std::int64_t>(offset - 3, 0); i < offset; ++i) {
    recent.Push(FTokenPtr[i]);
  }
  std::optional<TFound> found;
  auto feed = [&](char c) {
    // A 0 ends the input, as everywhere.
    if (c == 0) return TFound::InputEnded;
    ++FBytesWalked;
    const TStep answer = step(offset, c, recent);
    if (answer == TStep::End) return TFound::End;
    if (answer == TStep::GiveUp) return TFound::GaveUp;
    recent.Push(c);
    ++offset;
    return TFound::Next;
  };
  for (const char* p = FTokenPtr + offset; p < FBufPtr && !found; ++p) {
    const TFound answer = feed(p == FSourceEnd ? FSaveChar : *p);
    if (answer != TFound::Next) found = answer;
  }
  // Over memory, what lies behind the buffer is the rest of the bytes.
  for (const char* p = FBufPtr; !FStream && p < FDataEnd && !found; ++p) {
    const TFound answer = feed(*p);
    if (answer != TFound::Next) found = answer;
  }
  std::int64_t readAhead = 0;
  std::unique_ptr<char[]> chunk;
  while (FStream && !found) {
    if (!chunk) chunk.reset(new char[LookAheadChunk]);
    const std::int64_t read = FStream->Read(chunk.get(), LookAheadChunk);
    if (read <= 0) break;
    readAhead += read;
    for (std::int64_t i = 0; i < read && !found; ++i) {
      const TFound answer = feed(chunk[static_cast<std::size_t>(i)]);
      if (answer != TFound::Next) found = answer;
    }
  }
  if (readAhead > 0) FStream->Seek(-readAhead, TSeekOrigin::soCurrent);
  ended = !found || *found == TFound::InputEnded;
  if (found != TFound::End) return std::nullopt;
  return offset;
}

// An end beyond the usable bytes is brought into them by refilling the buffer from the tag's
// start, as a tag that crosses them is.
std::int64_t TXMLTokenizer::EndWithin(std::int64_t close, std::optional<std::int64_t> end) {
  if (!end) return close;
  while (FTokenPtr + *end >= FSourceEnd) {
    if (!RefillInToken(FSourceEnd - FTokenPtr)) return close;
  }
  return *end;
}

// Most tags end at their first ">": an element's tag whose first ">" stands outside quotes (which
// count from the first space on, where the attributes begin: a quote in the element's name,
// which no XML name holds, is no quote).
std::int64_t TXMLTokenizer::TagEnd(std::int64_t close, bool quoted) {
  const char second = FTokenPtr[1];
  if (second != '!' && second != '?' && !quoted) return close;
  const std::string_view head(FTokenPtr, static_cast<std::size_t>(close + 1));
  if (head.starts_with("<!--")) return CloserEnd(close, "-->", 6, FNoCommentEnd);
  if (head.starts_with("<?")) return CloserEnd(close, "?>", 3, FNoInstructionEnd);
  if (StartsWithIgnoringCase(head, "<!doctype")) return DeclarationEnd(close);
  if (head.starts_with("<!")) return close;
  // In well-formed XML a tag holds no "<": one that does is read as it always was.
  if (head.find('<', 1) != std::string_view::npos) return close;
  return QuotedTagEnd(close);
}

// The closer of a comment ("-->") or an instruction ("?>") ends it at offset 6 or 3 at the
// earliest, so that it shares no byte with the "<!--" or the "<?".
std::int64_t TXMLTokenizer::CloserEnd(std::int64_t close, std::string_view closer,
                                      std::int64_t earliest, bool& unended) {
  const std::string_view before = closer.substr(0, closer.size() - 1);
  const bool here = close >= earliest &&
                    std::string_view(FTokenPtr + close - static_cast<std::int64_t>(before.size()),
                                     before.size()) == before;
  if (here || unended) return close;
  bool ended = false;
  const auto end = FindEnd(
      close,
      [&](std::int64_t at, char c, const TRecent& recent) {
        return c == '>' && at >= earliest && recent.EndsWith(before) ? TStep::End : TStep::Next;
      },
      ended);
  if (ended) unended = true;
  return EndWithin(close, end);
}

// The first ">" outside double quotes, provided no "<" comes first: an attribute value never
// holds one, so a quote that has not closed by then was no quote.
std::int64_t TXMLTokenizer::QuotedTagEnd(std::int64_t close) {
  bool quoted = true;
  bool ended = false;
  const auto end = FindEnd(
      close,
      [&quoted](std::int64_t, char c, const TRecent&) {
        if (c == '<') return TStep::GiveUp;
        if (c == '"') quoted = !quoted;
        return c == '>' && !quoted ? TStep::End : TStep::Next;
      },
      ended);
  return EndWithin(close, end);
}

// "<!DOCTYPE name ids [subset]>": the ">" after the internal subset, outside quotes. Within the
// subset, quoted literals, comments and instructions may hold "]" and ">"; outside it, a "<"
// means the declaration was never closed.
std::int64_t TXMLTokenizer::DeclarationEnd(std::int64_t close) {
  if (FNoDeclarationEnd) return close;
  enum class TPlace : std::uint8_t {
    Outside,
    Quoted,  // a literal of the external identifier
    Subset,
    SubsetQuoted,   // a literal inside the subset
    SubsetComment,  // "<!-- ... -->" inside the subset
    SubsetInstruction,
  };
  // The search starts over after the "<!": the first ">" may stand in a literal or the subset.
  TPlace place = TPlace::Outside;
  char quote = 0;
  std::int64_t since = 2;  // where the bytes of the current place begin
  auto enter = [&](TPlace next, std::int64_t at) {
    place = next;
    since = at + 1;
    return TStep::Next;
  };
  // Whether the bytes before at, all of the current place, are the text.
  auto after = [&](std::int64_t at, const TRecent& recent, std::string_view text) {
    return at - static_cast<std::int64_t>(text.size()) >= since && recent.EndsWith(text);
  };
  auto step = [&](std::int64_t at, char c, const TRecent& recent) {
    switch (place) {
      case TPlace::Outside:
        if (c == '>') return TStep::End;
        if (c == '<') return TStep::GiveUp;
        if (c == '[') return enter(TPlace::Subset, at);
        if (c == '"' || c == '\'') {
          quote = c;
          return enter(TPlace::Quoted, at);
        }
        return TStep::Next;
      case TPlace::Quoted:
        if (c == '<') return TStep::GiveUp;
        return c == quote ? enter(TPlace::Outside, at) : TStep::Next;
      case TPlace::Subset:
        if (c == ']') return enter(TPlace::Outside, at);
        if (c == '"' || c == '\'') {
          quote = c;
          return enter(TPlace::SubsetQuoted, at);
        }
        if (c == '-' && after(at, recent, "<!-")) return enter(TPlace::SubsetComment, at);
        if (c == '?' && after(at, recent, "<")) return enter(TPlace::SubsetInstruction, at);
        return TStep::Next;
      case TPlace::SubsetQuoted:
        return c == quote ? enter(TPlace::Subset, at) : TStep::Next;
      case TPlace::SubsetComment:
        return c == '>' && after(at, recent, "--") ? enter(TPlace::Subset, at) : TStep::Next;
      case TPlace::SubsetInstruction:
        return c == '>' && after(at, recent, "?") ? enter(TPlace::Subset, at) : TStep::Next;
    }
    return TStep::Next;
  };
  bool ended = false;
  const auto end = FindEnd(1, step, ended);
  if (ended) FNoDeclarationEnd = true;
  return EndWithin(close, end);
}

bool TXMLTokenizer::RefillInToken(std::int64_t offset) {
  FSourcePtr = FTokenPtr;
  RefillBuffer();
  if (FSourceEnd > FTokenPtr + offset) return true;
  // Nothing new behind the scan position: the stream is exhausted, or the tag fills the buffer.
  if (FBufPtr == FBufEnd) LineTooLong();
  return false;
}

// Only what needs normalising before the token's last byte counts: blanks after it are not the
// token's. The scan starts at a byte above blank, and finds the last one with the length.
TXMLToken TXMLTokenizer::ScanText() {
  const char* const start = FSourcePtr;
  std::size_t normalise = 0;
  std::size_t lastAbove = 0;
  bool references = false;
  TextLength(start, normalise, lastAbove, references);
  const char* last = start + lastAbove;
  // Found with the length: the first byte that needs normalising, which counts before the last.
  FPlain = start + normalise >= last;
  FReferences = references;
  FSourcePtr += last - start + 1;
  return toText;
}

TXMLToken TXMLTokenizer::TagKind(const char* begin, const char* end) {
  const std::string_view tag(begin, static_cast<std::size_t>(end - begin));
  if (tag.starts_with("<?")) return toProcessing;
  if (tag.starts_with("<!--")) return toComment;
  if (StartsWithIgnoringCase(tag, "<!doctype")) return toProcessing;
  if (tag.size() >= 2 && tag.ends_with("/>")) return toEmptyTag;
  if (tag.starts_with("</")) return toEndTag;
  return toStartTag;
}

// A token without CR, LF and two spaces in a row is its own normalised text.
std::string_view TXMLTokenizer::TokenText(AnsiString& scratch) const {
  const char* const end = FSourcePtr;
  if (FPlain) return std::string_view(FTokenPtr, static_cast<std::size_t>(end - FTokenPtr));
  for (const char* p = FTokenPtr; p < end; ++p) {
    const char c = *p;
    if (static_cast<unsigned char>(c) > ' ') continue;
    if (c == '\r' || c == '\n' || (c == ' ' && p + 1 < end && p[1] == ' ')) {
      TokenString(scratch);
      return scratch;
    }
  }
  return std::string_view(FTokenPtr, static_cast<std::size_t>(end - FTokenPtr));
}

AnsiString TXMLTokenizer::TokenString() const {
  AnsiString out;
  TokenString(out);
  return out;
}

// Three filters in a row, each holding back at most one byte: the first deletes CR LF pairs, the
// second deletes the LF CR pairs of what the first lets through, the third drops a space that
// follows a space. This gives exactly what deleting every CR LF pair, then every LF CR pair, then
// shortening runs of spaces would give, in one pass.
void TXMLTokenizer::TokenString(AnsiString& out) const {
  out.clear();
  out.reserve(static_cast<std::size_t>(FSourcePtr - FTokenPtr));
  bool heldCR = false;
  bool heldLF = false;
  auto collapseSpaces = [&out](char c) {
    if (c == ' ' && !out.empty() && out.back() == ' ') return;
    out += c;
  };
  auto deleteLFCR = [&](char c) {
    if (heldLF) {
      heldLF = false;
      if (c == '\r') return;
      collapseSpaces('\n');
    }
    if (c == '\n') {
      heldLF = true;
    } else {
      collapseSpaces(c);
    }
  };
  for (const char* p = FTokenPtr; p < FSourcePtr; ++p) {
    const char c = *p;
    if (heldCR) {
      heldCR = false;
      if (c == '\n') continue;
      deleteLFCR('\r');
    }
    if (c == '\r') {
      heldCR = true;
    } else {
      deleteLFCR(c);
    }
  }
  if (heldCR) deleteLFCR('\r');
  if (heldLF) collapseSpaces('\n');
}

// The same three filters as TokenString, writing behind the byte they read.
char* TXMLTokenizer::TokenInPlace(std::size_t& size) {
  char* const begin = FTokenPtr;
  const char* const end = FSourcePtr;
  size = static_cast<std::size_t>(end - begin);
  if (FPlain) return begin;
  const char* p = begin;
  for (; p < end; ++p) {
    const char c = *p;
    if (static_cast<unsigned char>(c) > ' ') continue;
    if (c == '\r' || c == '\n' || (c == ' ' && p + 1 < end && p[1] == ' ')) break;
  }
  if (p == end) return begin;
  char* out = begin;
  bool heldCR = false;
  bool heldLF = false;
  auto collapseSpaces = [&out, begin](char c) {
    if (c == ' ' && out != begin && out[-1] == ' ') return;
    *out++ = c;
  };
  auto deleteLFCR = [&](char c) {
    if (heldLF) {
      heldLF = false;
      if (c == '\r') return;
      collapseSpaces('\n');
    }
    if (c == '\n') {
      heldLF = true;
    } else {
      collapseSpaces(c);
    }
  };
  for (const char* q = begin; q < end; ++q) {
    const char c = *q;
    if (heldCR) {
      heldCR = false;
      if (c == '\n') continue;
      deleteLFCR('\r');
    }
    if (c == '\r') {
      heldCR = true;
    } else {
      deleteLFCR(c);
    }
  }
  if (heldCR) deleteLFCR('\r');
  if (heldLF) collapseSpaces('\n');
  size = static_cast<std::size_t>(out - begin);
  return begin;
}

TXMLLargeTokenizer::TXMLLargeTokenizer(TStream& stream)
    : TXMLTokenizer(stream, std::max<std::int64_t>(stream.Size() - stream.Position(), 0) + 1) {}

}  // namespace arbel
