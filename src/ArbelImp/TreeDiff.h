// What changed between two trees of keys, key by key, as a watching storage reports it: the keys
// whose value differs, those that appeared and those that went, each once, in key order.
#pragma once

#include <vector>

#include "ArbelImp/Changes.h"
#include "arbel/ArbelWatch.h"

namespace arbel {

struct TKeyChange {
  TArbelChange Kind;
  TKeyPath Path;  // held names from the root (empty for the root)
};

// The keys that a path reaches in either tree and that differ: a key of both whose value (the
// texts of its slots and its "type") differs is changed, a key of after alone appeared, one of
// before alone went; every key below one that appeared or went is reported too. Keys match
// as paths find them (names ignoring case). A key that no path reaches (a second key of the same
// name) is never reported. In key order; costs a comparison of names and texts per key of the
// trees, and a look-up per key only at the levels where the two differ in their keys.
std::vector<TKeyChange> DiffTrees(const TXMLItem& before, const TXMLItem& after);

// The changes of two updates in a row as one: each key once, with what happened to it from
// before the first to after the second (a key that appeared and went is left out, one that went
// and appeared again is changed). In key order.
std::vector<TKeyChange> CombineChanges(std::vector<TKeyChange> first,
                                       const std::vector<TKeyChange>& second);

// Whether a comes before b in key order: a key before the keys below it, sibling keys by their
// names as a flush orders them.
bool KeyPathBefore(const TKeyPath& a, const TKeyPath& b);

}  // namespace arbel
