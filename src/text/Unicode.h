// Conversion between UTF-16 wide strings and UTF-8 byte strings.
//
// The encoder writes every character in its standard UTF-8 form, a surrogate pair as the 4-byte
// sequence of its character; a lone surrogate, which UTF-8 has no form for, keeps the 3-byte
// sequence of its value, so that every code unit sequence survives encoding and decoding. The
// decoder reads the 4-byte form and also the two 3-byte sequences of a pair (the form of encoders
// that write each code unit alone, which settings files may hold), making a surrogate pair of
// either; it checks nothing else (continuation bytes, overlong forms).
#pragma once

#include <string_view>

#include "arbel/rtl/Types.h"

namespace arbel {

// Never fails: there is no length limit.
UTF8String WideStringToUTF8(std::u16string_view text);
// EIntOverflow "Arithmetic overflow" when the accumulated value of a sequence leaves the 32-bit
// range or falls below zero (as for E0 20 20); produces no result then. Bytes missing at the end
// of the input count as 0 and are never read.
WideString UTF8ToWideString(std::string_view text);

// Whether the text holds a surrogate pair written as two 3-byte sequences (a high surrogate's,
// then a low one's).
bool HoldsSplitSurrogatePair(std::string_view text);
// The text with every such pair replaced by the 4-byte sequence of its character; all other
// bytes, lone surrogates included, stay as they are.
UTF8String JoinSplitSurrogatePairs(std::string_view text);

}  // namespace arbel
