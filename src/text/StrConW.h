// TWideStringCollection: the wide-string helper the storage uses to test whether one key path
// begins with another. Stateless; its one instance is WideStringCollection.
#pragma once

#include <string_view>

namespace arbel {

class TWideStringCollection {
 public:
  // True when the first code units of text, as many as prefix has, equal prefix; an empty prefix
  // always matches.
  bool StartsWith(std::u16string_view prefix, std::u16string_view text) const;
};

extern const TWideStringCollection WideStringCollection;

}  // namespace arbel
