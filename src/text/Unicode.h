// Conversion between UTF-16 wide strings and UTF-8 byte strings.
//
// The encoder works on one code unit at a time: a character outside the Basic Multilingual Plane
// becomes two three-byte sequences, one per surrogate, which the decoder turns back into the same
// two code units. The decoder also reads the standard four-byte form and makes a surrogate pair of
// it; it checks nothing else (continuation bytes, overlong forms), so every code unit sequence
// survives encoding and decoding.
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

}  // namespace arbel
