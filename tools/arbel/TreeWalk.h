// A depth-first walk over a key and every key below it, for tree and export.
#pragma once

#include <cstddef>
#include <string_view>

#include "arbel/Settings.h"

namespace arbel::tool {

class KeyVisitor {
 public:
  // Called on arriving at a key, which is then the current key: the start key with depth 0 and
  // an empty name, every key below it with its name and its depth below the start key.
  virtual void Enter(std::string_view name, std::size_t depth) = 0;
  // Called when every key below the one entered last at this depth has been walked.
  virtual void Leave(std::size_t depth) = 0;

 protected:
  ~KeyVisitor() = default;
};

// Walks the current key and the keys below it in child order, with the moves of the interface
// (first child, next sibling, parent) and an explicit stack, so that any depth and keys whose
// names no path can reach are walked alike. The start key is the current key again afterwards.
void WalkKeys(Settings& settings, KeyVisitor& visitor);

}  // namespace arbel::tool
