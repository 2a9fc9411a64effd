// The order a flush writes a tree in: within the root and within every key, first its value
// slots, in slot order, then its sub-keys sorted by name (CompareKeyNames, under the code page),
// children that are neither keys nor slots keeping their places.
//
// The tree keeps marks for it (TXMLItem::OrderMarked, SubtreeMarked): every change of an
// element's children, their names or their attributes marks the element, and the reading marks
// the elements whose children it finds out of order, so that ordering looks only at those.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xml/XMLDocument.h"
#include "xml/XMLVocabulary.h"

namespace arbel {

// Whether a child keeps the save-time order after the child before it, by their tag numbers: a
// slot after a slot; a key after a slot, or after a key whose name comes no later (ByName: the
// names decide); any other element after anything.
enum class TOrderAfter { Kept, Broken, ByName };
constexpr TOrderAfter OrderAfter(std::uint32_t before, std::uint32_t tag) {
  if (tag == vocabulary::SlotTagId) {
    return before == vocabulary::SlotTagId ? TOrderAfter::Kept : TOrderAfter::Broken;
  }
  if (tag != vocabulary::KeyTagId || before == vocabulary::SlotTagId) return TOrderAfter::Kept;
  return before == vocabulary::KeyTagId ? TOrderAfter::ByName : TOrderAfter::Broken;
}

// Puts the element and every key below it into the save-time order. Only the elements marked
// since the last ordering are looked at (all of them when the code page has changed); returns
// the number of elements it looked at (those marked, and their ancestors).
std::size_t PrepareForSave(TXMLItem* element);

}  // namespace arbel
