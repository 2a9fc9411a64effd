// The XML tokenizer: reads XML text from a stream through a reading buffer and hands it out as
// tags, comments, processing instructions and runs of character data.
//
// It is not a conforming XML parser: a tag is everything from "<" to the next ">", a text is
// everything up to the next "<". A few tags end later, as people who edit the file by hand
// expect: a comment at its "-->", a processing instruction at its "?>", a document type
// declaration after its internal subset, and a tag at the first ">" outside double quotes when
// its quote closes before the next "<". Each of them ends at its first ">" when the input holds
// no such end. A UTF-8 byte-order mark at the start is passed over. The normal tokenizer reads
// through a 4096-byte buffer and fails on a line longer than the buffer; TXMLLargeTokenizer holds
// the whole stream.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Types.h"

namespace arbel {

enum TXMLToken : std::uint8_t {
  toEOF = 0,
  toComment = 6,  // a tag beginning "<!--"
  toProcessing =
      8,            // a tag beginning "<?" or "<!DOCTYPE" (in any case): declarations, instructions
  toText = 9,       // character data
  toStartTag = 10,  // any other tag
  toEndTag = 11,    // a tag beginning "</"
  toEmptyTag = 12,  // a tag ending "/>"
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
  // Whether the current token may hold a "&" (and so need unescaping): false only when the scan
  // that found its end saw none among its bytes.
  bool MayHoldReferences() const { return FReferences; }
  bool InMemory() const { return !FStream; }
  std::int32_t SourceLine() const { return FSourceLine; }
  // Whether the input came to its end at a byte 0 rather than at the end of the stream; only
  // meaningful once NextToken has given toEOF.
  bool EndedAtByteZero() const { return FToken == toEOF && FSourcePtr != FBufPtr; }
  // Whether the input ended inside a tag that is not a comment, a declaration or an instruction
  // (a tag that begins neither "<!" nor "<?").
  bool EndedInsideTag() const { return FEndedInsideTag; }
  // The number of bytes walked so far past the first ">" of tags, in search of a later end: a
  // probe of the cost of those searches.
  std::int64_t BytesWalked() const { return FBytesWalked; }

 protected:
  // For TXMLLargeTokenizer: a buffer of bufferSize bytes.
  TXMLTokenizer(TStream& stream, std::int64_t bufferSize);

 private:
  void Init();
  void SkipByteOrderMark();
  void RefillBuffer();
  void ReadIntoBuffer();
  void SkipBlanks();
  // Scans a tag from "<" to its end, refilling the buffer when the tag crosses the end of the
  // usable bytes. A tag that the input ends inside ends the input (toEOF).
  TXMLToken ScanTag();
  // The offset from the tag's start of its first ">", with the buffer refilled as needed; false
  // when the input ends first. quoted tells whether that ">" stands inside double quotes.
  bool FindFirstClose(std::int64_t& close, bool& quoted);
  // The offset of the ">" that ends a tag whose first ">" is at close, when the tag is one of
  // those that end later (see the top of this file) and its end lies within the input.
  std::int64_t TagEnd(std::int64_t close, bool quoted);
  // The ends of the tags that end later than their first ">", as offsets from the tag's start;
  // close when the tag has no such end. A comment or an instruction ends at the ">" of closer,
  // at offset earliest or later; unended is the kind's flag below.
  std::int64_t CloserEnd(std::int64_t close, std::string_view closer, std::int64_t earliest,
                         bool& unended);
  std::int64_t QuotedTagEnd(std::int64_t close);
  std::int64_t DeclarationEnd(std::int64_t close);

  // The last bytes a search has passed, for the rules that look back.
  class TRecent {
   public:
    void Push(char c) {
      FBytes[0] = FBytes[1];
      FBytes[1] = FBytes[2];
      FBytes[2] = c;
    }
    // Whether the last bytes are text (of 3 bytes at most).
    bool EndsWith(std::string_view text) const {
      return std::string_view(FBytes + 3 - text.size(), text.size()) == text;
    }

   private:
    char FBytes[3] = {0, 0, 0};
  };
  // What a step of a search answers about a byte, and what the search found.
  enum class TStep : std::uint8_t { Next, End, GiveUp };
  enum class TFound : std::uint8_t { Next, End, GaveUp, InputEnded };
  // Asks step, for each byte after offset close (its offset from the tag's start, the byte, the
  // bytes before it), whether the tag ends there, cannot end as step's rule has it, or goes on.
  // The offset where step answered End; nothing when it gave up or the input ended first, which
  // ended tells. Leaves the buffer and the stream's position as they were.
  template <class Step>
  std::optional<std::int64_t> FindEnd(std::int64_t close, Step step, bool& ended);
  // end, after the buffer has been refilled from the tag's start until the usable bytes hold it;
  // close when there is no end. EParserError when the buffer cannot hold the tag.
  std::int64_t EndWithin(std::int64_t close, std::optional<std::int64_t> end);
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
  // How much of the stream a search for a tag's end reads at a time beyond the buffer.
  static constexpr std::int64_t LookAheadChunk = 4096;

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
  char FSaveChar = 0;       // the byte the end marker replaced
  bool FPlain = false;      // the scan found that the current token needs no normalising
  bool FReferences = true;  // the scan did not find that the current token holds no "&"
  // Set once a search for a comment's, an instruction's or a declaration's end has met the end
  // of the input: no later search of that kind can succeed (for declarations, is taken not to),
  // so none is made, and a file of many unclosed ones is read in linear time.
  bool FNoCommentEnd = false;
  bool FNoInstructionEnd = false;
  bool FNoDeclarationEnd = false;
  std::int64_t FBytesWalked = 0;
  bool FEndedInsideTag = false;
  TXMLToken FToken = toEOF;
};

// A tokenizer whose buffer holds the whole stream, so it never fails for lack of a line feed.
class TXMLLargeTokenizer : public TXMLTokenizer {
 public:
  explicit TXMLLargeTokenizer(TStream& stream);
};

}  // namespace arbel
