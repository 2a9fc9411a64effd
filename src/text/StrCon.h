// TStringCollection: the byte-string operations the storage uses to take paths and value texts
// apart (split at a separator, look at the first character, strip characters).
//
// The class has no state; its one instance, StringCollection, exists for the library's lifetime.
// Comparisons are case-sensitive, byte by byte; positions are 1-based.
#pragma once

#include <bitset>
#include <string_view>

#include "arbel/rtl/Types.h"

namespace arbel {

using TCharSet = std::bitset<256>;

class TStringCollection {
 public:
  // The first byte of the text, 0 for the empty text.
  char FirstChar(std::string_view text) const;
  // The text without every byte of the set.
  AnsiString RemoveChars(std::string_view text, const TCharSet& chars) const;
  // Takes the next token off the front of text: when text begins with the separator (runs of
  // spaces shortened and spaces at both ends dropped, in both), what follows the first separator
  // is taken; the token is what comes before the next separator, or all of it; text keeps the
  // rest, beginning with that next separator. The token is never trimmed. The token and the rest
  // are views into the caller's text, so splitting a long path costs time in proportion to its
  // length only.
  std::string_view FetchToken(std::string_view separator, std::string_view& text) const;
  // Whether text begins with prefix; when c is not 0, both are compared with c stripped from
  // their ends and each inner run of c shortened to one.
  bool StartsWith(std::string_view prefix, std::string_view text, char c) const;
};

extern const TStringCollection StringCollection;

}  // namespace arbel
