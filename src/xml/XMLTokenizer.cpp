// The tokenizer (XMLTokenizer.h): every run of blanks, text and tag is walked byte by byte, and
// the closers of comments, instructions and CDATA sections are searched with the standard
// library. It is the plain definition that the scanner (XMLScanner.h) must agree with, and does
// not look at several bytes at a time.
#include "xml/XMLTokenizer.h"

#include <cstring>

namespace arbel {

namespace {

constexpr std::size_t npos = std::string_view::npos;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool StartsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    if (AsciiLower(text[i]) != lowerPrefix[i]) return false;
  }
  return true;
}

// The scans below stop at the latest at the 0 after the input.

// The number of bytes from p on before the first that is above blank or 0.
std::size_t BlankRunLength(const char* const start) {
  const char* p = start;
  while (static_cast<unsigned char>(*p) <= ' ' && *p != 0) ++p;
  return static_cast<std::size_t>(p - start);
}

// The number of bytes from p on before the first "<" or 0; last is set to the offset of the last
// byte above blank among them, and left as it is when there is none; ampersand and bracket are
// set when a "&" or a "]" stands among them.
// normalise is set to the offset of the first CR, LF or space before a space among them, when it
// is not set yet.
std::size_t TextRunLength(const char* const start, std::size_t& last, bool& ampersand,
                          bool& bracket, std::size_t& normalise) {
  const char* p = start;
  for (; *p != '<' && *p != 0; ++p) {
    if (static_cast<unsigned char>(*p) > ' ') last = static_cast<std::size_t>(p - start);
    ampersand = ampersand || *p == '&';
    bracket = bracket || *p == ']';
    if (normalise == npos && (*p == '\r' || *p == '\n' || (*p == ' ' && p[1] == ' '))) {
      normalise = static_cast<std::size_t>(p - start);
    }
  }
  return static_cast<std::size_t>(p - start);
}

// The offset from p of the first a, b or 0.
std::size_t BytesOrZero(const char* const start, char a, char b) {
  const char* p = start;
  while (*p != a && *p != b && *p != 0) ++p;
  return static_cast<std::size_t>(p - start);
}

// The offset from p of the first c or 0.
std::size_t ByteOrZero(const char* const start, char c) {
  const char* p = start;
  while (*p != c && *p != 0) ++p;
  return static_cast<std::size_t>(p - start);
}

}  // namespace

TXMLTokenizer::TXMLTokenizer(const char* data, std::size_t size)
    : TXMLTokenizer(data, size, Deferred) {
  NextToken();
}

TXMLTokenizer::TXMLTokenizer(const char* data, std::size_t size, TDeferred)
    : FData(data), FSize(size) {
  FPos = InputStart();
}

TXMLTokenizer::TXMLTokenizer(std::string_view bytes)
    : FOwned(new char[bytes.size() + Slack]()), FData(FOwned.get()), FSize(bytes.size()) {
  if (!bytes.empty()) std::memcpy(FOwned.get(), bytes.data(), bytes.size());
  FPos = InputStart();
  NextToken();
}

std::size_t TXMLTokenizer::InputStart() const {
  return std::string_view(FData, FSize).starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

TXMLToken TXMLTokenizer::NextToken() {
  FGap = FPos;
  FPos += BlankRunLength(FData + FPos);
  FBegin = FPos;
  FClosed = true;
  FQuoteGaveUp = false;
  FStray = NoStray;
  const char c = FData[FPos];
  if (c == 0) {
    FEnd = FPos;
    FToken = toEOF;
  } else if (c == '<') {
    // Start tags first: most markup is one.
    FToken = IsXMLNameByte(static_cast<unsigned char>(FData[FPos + 1]), true) ? ScanStartTag()
                                                                              : ScanMarkup();
  } else {
    FToken = ScanText();
  }
  return FToken;
}

TXMLToken TXMLTokenizer::ScanMarkup() {
  const char* const tag = FData + FPos;
  const auto next = static_cast<unsigned char>(tag[1]);
  // A "<" that the end of the input cuts off may have begun any tag.
  if (next == 0 || (next == '/' && tag[2] == 0)) return InputEndsInside(true);
  if (next == '/') {
    if (!IsXMLNameByte(static_cast<unsigned char>(tag[2]), true)) return ScanText();
    const std::size_t close = FPos + 2 + ByteOrZero(tag + 2, '>');
    if (FData[close] == 0) return InputEndsInside(true);
    FEnd = FPos = close + 1;
    return toEndTag;
  }
  if (next == '!') {
    const std::string_view rest(tag, FSize - FPos);
    if (rest.starts_with("<!--")) return EndAt(toComment, "-->", FPos + 4, FNoCommentEnd);
    if (rest.starts_with("<![CDATA[")) return EndAt(toCData, "]]>", FPos + 9, FNoCDataEnd);
    if (StartsWithIgnoringCase(rest, "<!doctype")) {
      const std::size_t end = FNoDoctypeEnd ? npos : DoctypeEnd();
      if (end != npos) {
        FEnd = FPos = end;
        return toDoctype;
      }
      FClosed = false;
      return EndAtFirstClose(toDoctype, FPos + 2);
    }
    return EndAtFirstClose(toDeclaration, FPos + 2);
  }
  if (next == '?') return EndAt(toProcessing, "?>", FPos + 2, FNoInstructionEnd);
  if (IsXMLNameByte(next, true)) return ScanStartTag();
  return ScanText();
}

// The walk passes names and blanks byte by byte and quoted values with a search for their quote.
__attribute__((always_inline)) inline TXMLToken TXMLTokenizer::ScanStartTag() {
  std::size_t i = FPos + 1;
  for (;;) {
    i += BytesOrZero(FData + i, '>', '=');
    const char c = FData[i];
    if (c == 0) return InputEndsInside(true);
    if (c == '>') break;
    ++i;
    while (IsXMLSpace(FData[i])) ++i;
    const char quote = FData[i];
    if (quote != '"' && quote != '\'') continue;
    const std::size_t j = i + 1 + BytesOrZero(FData + i + 1, quote, '<');
    if (FData[j] == quote) {
      i = j + 1;
      continue;
    }
    // A quote that does not close before a "<" was no quote: the tag ends at its first ">".
    FQuoteGaveUp = true;
    i = FPos + 1 + ByteOrZero(FData + FPos + 1, '>');
    if (FData[i] == 0) return InputEndsInside(true);
    break;
  }
  FEnd = FPos = i + 1;
  std::size_t last = i;
  while (last > FBegin + 1 && IsXMLSpace(FData[last - 1])) --last;
  return FData[last - 1] == '/' && last - 1 > FBegin + 1 ? toEmptyTag : toStartTag;
}

// A "<" that begins no markup is part of the text, which goes on after it.
TXMLToken TXMLTokenizer::ScanText() {
  std::size_t last = 0;
  std::size_t at = FPos;
  FAmpersand = FBracket = false;
  std::size_t normalise = npos;
  for (;;) {
    std::size_t lastInRun = npos;
    std::size_t normaliseInRun = npos;
    const std::size_t run =
        TextRunLength(FData + at, lastInRun, FAmpersand, FBracket, normaliseInRun);
    if (lastInRun != npos) last = at + lastInRun;
    if (normalise == npos && normaliseInRun != npos) normalise = at + normaliseInRun;
    at += run;
    if (FData[at] != '<') break;
    const auto next = static_cast<unsigned char>(FData[at + 1]);
    const auto after = static_cast<unsigned char>(next == '/' ? FData[at + 2] : 1);
    const bool markup = next == '!' || next == '?' || next == 0 || IsXMLNameByte(next, true) ||
                        (next == '/' && (after == 0 || IsXMLNameByte(after, true)));
    if (markup) break;
    if (FStray == NoStray) FStray = at;
    last = at;
    ++at;
  }
  FEnd = FPos = last + 1;
  // Only what stands before the last byte above blank is the text's.
  FPlain = normalise == npos || normalise >= last;
  return toText;
}

// A byte 0 before the closer ends the input there, as everywhere.
std::size_t TXMLTokenizer::Find(std::string_view closer, std::size_t from) {
  const std::string_view rest(FData + from, FSize - from);
  const std::size_t found = rest.find(closer);
  FSearched += found == npos ? rest.size() : found;
  const std::size_t zero =
      std::string_view(FData + from, found == npos ? rest.size() : found).find('\0');
  if (found == npos || zero != npos) return npos;
  return from + found + closer.size();
}

TXMLToken TXMLTokenizer::EndAt(TXMLToken kind, std::string_view closer, std::size_t from,
                               bool& unended) {
  if (!unended) {
    const std::size_t end = Find(closer, from);
    if (end != npos) {
      FEnd = FPos = end;
      return kind;
    }
    unended = true;
  }
  FClosed = false;
  return EndAtFirstClose(kind, from);
}

TXMLToken TXMLTokenizer::EndAtFirstClose(TXMLToken kind, std::size_t from) {
  const std::size_t close = from + ByteOrZero(FData + from, '>');
  if (FData[close] == 0) return InputEndsInside(false);
  FEnd = FPos = close + 1;
  return kind;
}

TXMLToken TXMLTokenizer::InputEndsInside(bool insideTag) {
  FEndedInsideTag = insideTag;
  FEndedInsideMarkup = true;
  FPos += std::strlen(FData + FPos);
  FEnd = FPos;
  FClosed = false;
  return toEOF;
}

// "<!DOCTYPE name ids [subset]>": the end (after the ">") that follows the internal subset,
// outside quotes. Within the subset, quoted literals, comments and instructions may hold "]" and
// ">"; outside it, a "<" means the declaration was never closed. npos when there is no end.
std::size_t TXMLTokenizer::DoctypeEnd() {
  enum class TPlace : std::uint8_t { Outside, Quoted, Subset, SubsetQuoted, Comment, Instruction };
  TPlace place = TPlace::Outside;
  char quote = 0;
  for (std::size_t i = FPos + 2; i < FSize; ++i, ++FSearched) {
    const char c = FData[i];
    if (c == 0) break;
    switch (place) {
      case TPlace::Outside:
        if (c == '>') return i + 1;
        if (c == '<') return npos;
        if (c == '[') place = TPlace::Subset;
        if (c == '"' || c == '\'') {
          quote = c;
          place = TPlace::Quoted;
        }
        break;
      case TPlace::Quoted:
        if (c == '<') return npos;
        if (c == quote) place = TPlace::Outside;
        break;
      case TPlace::Subset:
        if (c == ']') place = TPlace::Outside;
        if (c == '"' || c == '\'') {
          quote = c;
          place = TPlace::SubsetQuoted;
        }
        if (std::string_view(FData + i, FSize - i).starts_with("<!--")) {
          place = TPlace::Comment;
          i += 3;
        } else if (c == '<' && FData[i + 1] == '?') {
          place = TPlace::Instruction;
          ++i;
        }
        break;
      case TPlace::SubsetQuoted:
        if (c == quote) place = TPlace::Subset;
        break;
      case TPlace::Comment:
        if (std::string_view(FData + i, FSize - i).starts_with("-->")) {
          place = TPlace::Subset;
          i += 2;
        }
        break;
      case TPlace::Instruction:
        if (c == '?' && FData[i + 1] == '>') {
          place = TPlace::Subset;
          ++i;
        }
        break;
    }
  }
  // The input ended first: no later declaration can end either.
  FNoDoctypeEnd = true;
  return npos;
}

}  // namespace arbel
