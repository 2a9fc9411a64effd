// The XML tokenizer: hands out the bytes of a whole file, held in memory, as markup and runs of
// character data. It reads the markup of XML and nothing of its grammar beyond (the reader,
// XMLReader.cpp, builds the tree and checks the nesting). The rules, byte by byte:
//
// - Blanks (the bytes 1 to 32) between tokens are passed over; a byte 0 ends the input, where it
//   stands (toEOF, EndedAtByteZero).
// - "<" followed by a name character (ASCII letters, "_", ":", any byte above ASCII) begins a
//   start tag, which ends at the first ">" outside the quotes of its attribute values. A quote
//   is one where a value may begin: after "=" and the blanks after it. A quote that does not
//   close before the next "<" (or the end of the input) is no quote, and the tag ends at its
//   first ">". A tag whose last byte before ">" (blanks aside) is "/" is an empty-element tag.
// - "</" followed by a name character begins an end tag, which ends at its first ">".
// - "<!--" begins a comment, ending at the first "-->" after it; "<?" an instruction, ending at
//   the first "?>" after it; "<![CDATA[" a CDATA section, ending at the first "]]>" after it;
//   "<!DOCTYPE" (in any case) a document type declaration, ending at the first ">" outside its
//   quoted literals and its internal subset ("[...]", whose own literals, comments and
//   instructions may hold "]" and ">"); any other "<!" a declaration XML does not have, ending
//   at its first ">". Each of them that the input gives no such end ends at its first ">"
//   instead (Closed() is false then), and a search that has met the end of the input once is not
//   made again, so a file of many unclosed ones is read in linear time.
// - A tag that the input ends inside ends the input (toEOF, EndedInsideTag).
// - Anything else is character data, up to the next "<" that begins markup; a "<" that begins
//   none is part of the text. A text token runs from its first byte above blank to its last.
// - A UTF-8 byte-order mark at the start is passed over.
//
// Nothing is ever split: the whole input is one buffer, so what the tokens are does not depend on
// how the file was read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "arbel/rtl/Types.h"

namespace arbel {

enum TXMLToken : std::uint8_t {
  toEOF = 0,
  toComment = 6,      // "<!--" ... "-->"
  toProcessing = 8,   // "<?" ... "?>": the XML declaration and processing instructions
  toText = 9,         // character data
  toStartTag = 10,    // "<name ...>"
  toEndTag = 11,      // "</name>"
  toEmptyTag = 12,    // "<name .../>"
  toDoctype = 13,     // "<!DOCTYPE ...>"
  toCData = 14,       // "<![CDATA[" ... "]]>"
  toDeclaration = 15  // any other "<!...>", which XML does not have
};

namespace detail {
// Per byte: 1 when it may begin a name, 2 when it may stand in one.
inline constexpr auto NameBytes = [] {
  struct {
    std::uint8_t Flags[256];
  } table{};
  for (unsigned c = 0; c < 256; ++c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool start = letter || c == '_' || c == ':' || c >= 0x80;
    const bool inside = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    table.Flags[c] = static_cast<std::uint8_t>((start ? 1 : 0) | (inside ? 2 : 0));
  }
  return table;
}();
}  // namespace detail

// Whether the byte may stand in an XML name (first: at its start). Bytes above ASCII always may:
// the format takes any of them for a name character, as it does not decode names.
inline bool IsXMLNameByte(unsigned char c, bool first) {
  return detail::NameBytes.Flags[c] & (first ? 1 : 2);
}
// Whether the text is a name of those bytes.
inline bool IsXMLName(std::string_view name) {
  if (name.empty() || !IsXMLNameByte(static_cast<unsigned char>(name[0]), true)) return false;
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (!IsXMLNameByte(static_cast<unsigned char>(name[i]), false)) return false;
  }
  return true;
}
// Whether the byte is a blank between the parts of a tag: space, tab, CR or LF.
inline bool IsXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class TXMLTokenizer {
 public:
  // Zero bytes that must be readable after the input's end, so that the scanner (XMLScanner.h)
  // may read a block of them at a time; the first of them ends the input.
  static constexpr std::size_t Slack = 64;

  // A tokenizer over the bytes in place: data[0..size) followed by Slack zero bytes, which must
  // outlive it. Scans the first token.
  TXMLTokenizer(const char* data, std::size_t size);
  // The same, scanning nothing until asked (ScanFrom).
  enum TDeferred { Deferred };
  TXMLTokenizer(const char* data, std::size_t size, TDeferred);
  // A tokenizer over its own copy of the bytes.
  explicit TXMLTokenizer(std::string_view bytes);
  TXMLTokenizer(const TXMLTokenizer&) = delete;
  TXMLTokenizer& operator=(const TXMLTokenizer&) = delete;

  // Scans the next token and returns its kind; toEOF repeats at the end.
  TXMLToken NextToken();
  // Scans the token that follows the blanks from position on, as if the token before had ended
  // there (the start of the input is where a byte-order mark ends).
  TXMLToken ScanFrom(std::size_t position) {
    FPos = position;
    return NextToken();
  }
  // Where the next token's blanks begin: the end of the current token.
  std::size_t Position() const { return FPos; }
  // Where the input begins: after a UTF-8 byte-order mark.
  std::size_t InputStart() const;
  TXMLToken Token() const { return FToken; }
  // The current token's bytes: a tag from "<" to ">", a text from its first byte above blank to
  // its last.
  std::string_view TokenBytes() const { return {FData + FBegin, FEnd - FBegin}; }
  std::size_t TokenBegin() const { return FBegin; }
  std::size_t TokenEnd() const { return FEnd; }
  // Where the blanks before the current token began (the end of the token before).
  std::size_t GapBegin() const { return FGap; }
  // For a comment, an instruction, a CDATA section or a document type declaration: whether it
  // ended at its own end rather than at its first ">".
  bool Closed() const { return FClosed; }
  // For a text: whether it holds a "<" that begins no markup, and where the first stands.
  bool HoldsStrayLessThan() const { return FStray != NoStray; }
  std::size_t StrayLessThan() const { return FStray; }
  // Whether a quote of the tag closed after a "<", or never: the tag then ended at its first ">".
  bool QuoteGaveUp() const { return FQuoteGaveUp; }
  // For a text: whether it may hold a "&", and a "]"; false only when the scan saw none.
  bool MayHoldAmpersand() const { return FAmpersand; }
  bool MayHoldBracket() const { return FBracket; }
  // For a text: whether the format's normalisation leaves it as it is (no CR, no LF, no two
  // spaces in a row); false when the scan did not find so.
  bool Plain() const { return FPlain; }

  // Only meaningful once NextToken has given toEOF: whether a byte 0 ended the input before its
  // end, and whether the input ended inside a tag that is not a comment, a declaration or an
  // instruction (a tag that begins neither "<!" nor "<?").
  bool EndedAtByteZero() const { return FToken == toEOF && FPos < FSize; }
  bool EndedInsideTag() const { return FEndedInsideTag; }
  // Whether the input ended inside any markup, comments and the like included; where it began.
  bool EndedInsideMarkup() const { return FEndedInsideMarkup; }
  std::size_t EndedMarkupBegin() const { return FBegin; }

  // The bytes looked at so far in search of a closer ("-->", "?>", "]]>", a declaration's end):
  // a probe of the cost of those searches.
  std::size_t BytesSearched() const { return FSearched; }

  const char* Data() const { return FData; }
  std::size_t Size() const { return FSize; }

 private:
  static constexpr std::size_t NoStray = ~std::size_t{0};
  TXMLToken ScanMarkup();
  TXMLToken ScanStartTag();
  TXMLToken ScanText();
  // The end (offset after) of the first occurrence of closer at or after from; npos when none.
  std::size_t Find(std::string_view closer, std::size_t from);
  // Ends the current markup after the closer when the input holds one (searching once more only
  // while unended is clear), else at its first ">" from from on.
  TXMLToken EndAt(TXMLToken kind, std::string_view closer, std::size_t from, bool& unended);
  TXMLToken EndAtFirstClose(TXMLToken kind, std::size_t from);
  std::size_t DoctypeEnd();
  TXMLToken InputEndsInside(bool insideTag);

  std::unique_ptr<char[]> FOwned;
  const char* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
  std::size_t FBegin = 0;
  std::size_t FEnd = 0;
  std::size_t FGap = 0;
  std::size_t FStray = NoStray;
  std::size_t FSearched = 0;
  TXMLToken FToken = toEOF;
  bool FClosed = true;
  bool FQuoteGaveUp = false;
  bool FAmpersand = false;
  bool FPlain = false;
  bool FBracket = false;
  bool FEndedInsideTag = false;
  bool FEndedInsideMarkup = false;
  bool FNoCommentEnd = false;
  bool FNoInstructionEnd = false;
  bool FNoCDataEnd = false;
  bool FNoDoctypeEnd = false;
};

}  // namespace arbel
