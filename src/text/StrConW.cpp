// TWideStringCollection: wide-string helpers.
#include "text/StrConW.h"

namespace arbel {

// Tests a UTF-16 prefix unit by unit, without case folding or Unicode normalization.
const TWideStringCollection WideStringCollection{};

bool TWideStringCollection::StartsWith(std::u16string_view prefix, std::u16string_view text) const {
  return text.starts_with(prefix);
}

}  // namespace arbel
