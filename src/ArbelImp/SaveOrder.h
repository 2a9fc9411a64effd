// The order a flush writes a tree in: within the root and within every key, first its value
// slots, in slot order, then its sub-keys sorted by name (CompareKeyNames, under the code page),
// children that are neither keys nor slots keeping their places.
#pragma once

#include <cstddef>

#include "xml/XMLDocument.h"

namespace arbel {

// Puts the element and every key below it into the save-time order. Only the elements marked
// since the last ordering are looked at (all of them when the code page has changed); returns
// the number of elements it looked at (those marked, and their ancestors).
std::size_t PrepareForSave(TXMLItem* element);

}  // namespace arbel
