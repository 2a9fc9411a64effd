// The names the storage file uses for keys and value slots: a key is an element "k" whose
// attribute "n" holds its name (and "type", where a typed write set one); a value slot is an
// element "v".
#pragma once

#include <string_view>

namespace arbel::vocabulary {

inline constexpr std::string_view KeyTag = "k";
inline constexpr std::string_view SlotTag = "v";
inline constexpr std::string_view NameParam = "n";
inline constexpr std::string_view TypeParam = "type";

}  // namespace arbel::vocabulary
