// TStringCollection: byte-string helpers for splitting paths and value lists (StrCon.h).
#include "text/StrCon.h"

#include <algorithm>

namespace arbel {

// Cuts, filters and compares byte strings through const methods that keep no state, so a caller
// splitting a path holds all progress in the text it passes to FetchToken. FetchToken asks
// StartsWith whether a separator leads the text, drops it if so and takes the next token.
// StartsWith compares the forms CollapseChar would build but reads them through TCollapsedReader
// without allocating, so those two must treat runs of the character alike.
const TStringCollection StringCollection{};

char TStringCollection::FirstChar(std::string_view text) const {
  return text.empty() ? '\0' : text.front();
}

AnsiString TStringCollection::RemoveChars(std::string_view text, const TCharSet& chars) const {
  AnsiString result;
  result.reserve(text.size());
  for (char c : text) {
    // A char of 0x80 or above may be negative; without the cast it would index outside the 256
    // bits and test would throw.
    if (!chars.test(static_cast<unsigned char>(c))) result.push_back(c);
  }
  return result;
}

std::string_view TStringCollection::FetchToken(std::string_view separator,
                                               std::string_view& text) const {
  std::string_view rest = text;
  // The leading separator is the one the previous call left in place: with "/", "/a/b" yields "a"
  // and leaves "/b", then yields "b" and leaves nothing.
  if (StartsWith(separator, text, ' ')) {
    const std::size_t at = rest.find(separator);
    rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + separator.size());
  }
  const std::size_t end = separator.empty() ? std::string_view::npos : rest.find(separator);
  const std::string_view token = rest.substr(0, end);
  text = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  return token;
}

namespace {

// Walks a text one byte at a time as it reads with c stripped from its ends and each inner run of
// c shortened to one, without building that form, so that a comparison reads only as much of the
// text as it needs.
class TCollapsedReader {
 public:
  TCollapsedReader(std::string_view text, char c) : FText(text), FChar(c) {
    while (FPos < FText.size() && FText[FPos] == FChar) ++FPos;
  }
  // The next byte of the collapsed form, or false at its end.
  bool Next(char& out) {
    if (FPos >= FText.size()) return false;
    if (FText[FPos] != FChar) {
      out = FText[FPos++];
      return true;
    }
    // A run of c counts once, and only when something other than c follows it.
    while (FPos < FText.size() && FText[FPos] == FChar) ++FPos;
    if (FPos >= FText.size()) return false;
    out = FChar;
    return true;
  }

 private:
  std::string_view FText;
  char FChar;
  std::size_t FPos = 0;
};

}  // namespace

bool TStringCollection::StartsWith(std::string_view prefix, std::string_view text, char c) const {
  if (c == '\0') return text.starts_with(prefix);
  TCollapsedReader wanted(prefix, c);
  TCollapsedReader given(text, c);
  char p = 0;
  char t = 0;
  // A prefix that collapses to nothing matches any text.
  while (wanted.Next(p)) {
    if (!given.Next(t) || t != p) return false;
  }
  return true;
}

}  // namespace arbel
