// The XML tokenizer: reads XML text from a stream through a reading buffer and hands it out as
// tags, comments, processing instructions and runs of character data.
//
// It is not a conforming XML parser: a tag is everything from "<" to the next ">", a text is
// everything up to the next "<". The normal tokenizer reads through a 4096-byte buffer and fails
// on a line longer than the buffer; TXMLLargeTokenizer holds the whole stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Types.h"

namespace arbel {

enum TXMLToken : std::uint8_t {
  toEOF = 0,
  toComment = 6,     // a tag beginning "<!--"
  toProcessing = 8,  // a tag beginning "<?xml", in any case
  toText = 9,        // character data
  toStartTag = 10,   // any other tag
  toEndTag = 11,     // a tag beginning "</"
  toEmptyTag = 12,   // a tag ending "/>"
};

class TXMLTokenizer {
 public:
  static constexpr std::int64_t DefaultBufferSize = 4096;

  // Scans the first token. EParserError when the first line is too long for the buffer.
  explicit TXMLTokenizer(TStream& stream);
  // A tokenizer over bytes already in memory (size bytes, followed by zero bytes that scans may
  // read), which it tokenizes in place: exactly as the stream tokenizer reads the same bytes
  // through its buffer, the buffer being a window that slides over the bytes instead of a copy
  // of them. large: a window as large as the bytes, as TXMLLargeTokenizer has. The bytes must
  // outlive the tokenizer; TokenInPlace changes them.
  TXMLTokenizer(char* data, std::size_t size, bool large);
  // Leaves the stream at the start of the current token.
  virtual ~TXMLTokenizer();
  TXMLTokenizer(const TXMLTokenizer&) = delete;
  TXMLTokenizer& operator=(const TXMLTokenizer&) = delete;

  // Scans the next token and returns its kind; toEOF repeats at the end.
  TXMLToken NextToken();
  // The current token's bytes with CR LF and LF CR pairs deleted and runs of spaces shortened to
  // one, in one pass.
  AnsiString TokenString() const;
  // The same, into a buffer the caller reuses.
  void TokenString(AnsiString& out) const;
  // The same text without a copy where the token needs no change (most do): a view into the
  // reading buffer, valid until the next NextToken; otherwise the text made in scratch.
  std::string_view TokenText(AnsiString& scratch) const;
  // For a tokenizer over memory: the token's text as TokenString gives it, made in place in the
  // token's own bytes (normalising only shortens them), which stay as they are from then on.
  char* TokenInPlace(std::size_t& size);
  TXMLToken Token() const { return FToken; }
  bool InMemory() const { return !FStream; }
  std::int32_t SourceLine() const { return FSourceLine; }

 protected:
  // For TXMLLargeTokenizer: a buffer of bufferSize bytes.
  TXMLTokenizer(TStream& stream, std::int64_t bufferSize);

 private:
  void Init();
  void RefillBuffer();
  void ReadIntoBuffer();
  void SkipBlanks();
  // Scans a tag from "<" to ">", refilling the buffer when the tag crosses the end of the usable
  // bytes. A tag that the input ends inside ends the input (toEOF).
  TXMLToken ScanTag();
  // Scans character data up to its last byte above 32 before the next "<" or the end marker.
  TXMLToken ScanText();
  // Refills the buffer keeping the current token's bytes; offset is the scan position within the
  // token. False when the input holds no more bytes; EParserError when the token fills the buffer.
  bool RefillInToken(std::int64_t offset);
  // The kind of the tag text [begin, end).
  static TXMLToken TagKind(const char* begin, const char* end);
  [[noreturn]] void LineTooLong() const;

  // Zero bytes readable after the end of the buffer, so that scans read 16 bytes at a time.
  static constexpr std::size_t ScanSlack = 32;

  TStream* FStream = nullptr;       // none for a tokenizer over memory
  std::unique_ptr<char[]> FBuffer;  // FBufferSize bytes, then ScanSlack zero bytes
  char* FWindow = nullptr;          // start of the buffer: FBuffer, or a place in the memory
  char* FDataEnd = nullptr;         // over memory: the end of the bytes
  std::int64_t FBufferSize = 0;
  char* FBufPtr = nullptr;     // end of the bytes read so far
  char* FBufEnd = nullptr;     // end of the buffer
  char* FSourcePtr = nullptr;  // scanning position
  char* FSourceEnd = nullptr;  // end of the usable bytes; holds the 0 end marker
  char* FTokenPtr = nullptr;   // start of the current token
  std::int32_t FSourceLine = 1;
  char FSaveChar = 0;   // the byte the end marker replaced
  bool FPlain = false;  // the scan found that the current token needs no normalising
  TXMLToken FToken = toEOF;
};

// A tokenizer whose buffer holds the whole stream, so it never fails for lack of a line feed.
class TXMLLargeTokenizer : public TXMLTokenizer {
 public:
  explicit TXMLLargeTokenizer(TStream& stream);
};

}  // namespace arbel
