// Binary values as the text of a value slot (Binary.cpp): hexadecimal, two capital digits per
// byte, 40 digits per line, lines joined by CR LF.
#pragma once

#include <cstdint>
#include <string_view>

#include "arbel/rtl/Types.h"

namespace arbel {

AnsiString HexEncode(const void* bytes, std::int64_t count);
// Stores at most capacity bytes; returns the number stored. Pairs that are not two hexadecimal
// digits are passed over.
std::int32_t HexDecode(std::string_view text, void* destination, std::int64_t capacity);

}  // namespace arbel
