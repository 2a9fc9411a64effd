// The settings format's names, each spelled here and nowhere else: the root element "ArbelDoc";
// a key, an element "k" whose attribute "n" holds its name (and "type" the type a typed write
// gave its value); a value slot, an element "v" whose text is one value.
//
// The element tree numbers tag names per arena, and gives the format's two tags the same numbers
// in every arena, so that whether an element is a key or a slot is a comparison of numbers.
#pragma once

#include <cstdint>
#include <string_view>

namespace arbel::vocabulary {

inline constexpr std::string_view RootTag = "ArbelDoc";
inline constexpr std::string_view KeyTag = "k";
inline constexpr std::string_view SlotTag = "v";
inline constexpr std::string_view NameAttribute = "n";
inline constexpr std::string_view TypeAttribute = "type";

// The numbers of tag names that are the same in every arena: the empty name (a root not named
// yet), KeyTag and SlotTag.
inline constexpr std::uint32_t EmptyTagId = 0;
inline constexpr std::uint32_t KeyTagId = 1;
inline constexpr std::uint32_t SlotTagId = 2;

}  // namespace arbel::vocabulary
