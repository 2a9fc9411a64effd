// TStringCollection: the byte-string operations the storage uses to take paths and value texts
// apart (split at a separator, drop a leading character, strip characters, collapse runs).
//
// The class has no state; its one instance, StringCollection, exists for the library's lifetime.
// Comparisons are case-sensitive, byte by byte; positions are 1-based.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>

#include "arbel/rtl/Types.h"

namespace arbel {

using TCharSet = std::bitset<256>;

class TStringCollection {
 public:
  // The first byte of the text, 0 for the empty text.
  char FirstChar(std::string_view text) const;
  // Removes the count bytes that start at the 1-based index (fewer when the text ends sooner)
  // and returns them.
  AnsiString CutText(AnsiString& text, std::int32_t index, std::int32_t count) const;
  // The text without every byte of the set.
  AnsiString RemoveChars(std::string_view text, const TCharSet& chars) const;
  // Takes the next token off the front of text: when text begins with the separator (runs of
  // spaces shortened and spaces at both ends dropped, in both), what follows the first separator
  // is taken; the token is what comes before the next separator, or all of it; text keeps the
  // rest, beginning with that next separator. The token is never trimmed.
  AnsiString FetchToken(std::string_view separator, AnsiString& text) const;
  // The same on a view: the token and the rest are views into the caller's text, so splitting a
  // long path costs time in proportion to its length only.
  std::string_view FetchToken(std::string_view separator, std::string_view& text) const;
  // The text without c at both ends and with each inner run of c shortened to one.
  AnsiString CollapseChar(std::string_view text, char c) const;
  // Whether text begins with prefix; when c is not 0, both are compared after CollapseChar with c.
  bool StartsWith(std::string_view prefix, std::string_view text, char c) const;
  // The text after the first occurrence of the pattern; empty when it does not occur.
  AnsiString TextAfter(std::string_view pattern, std::string_view text) const;
  // The text before the first occurrence of the pattern; all of it when it does not occur.
  AnsiString TextBefore(std::string_view pattern, std::string_view text) const;
  // The text without the prefix when it begins with it; otherwise unchanged.
  AnsiString RemovePrefix(std::string_view prefix, std::string_view text) const;
};

extern const TStringCollection StringCollection;

}  // namespace arbel
