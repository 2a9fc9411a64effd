// Documents numbered by generation, for the tests that interrupt or race flushes: the whole tree
// of generation g is a function of g alone (a counter key, about 250 KB of slot texts under keys
// whose number, names, slots and sub-keys change from one generation to the next), so a file
// read back can be checked against the generation it claims, byte for byte.
#pragma once

#include <cstdint>
#include <string>

#include "ArbelImp/XMLArbel.h"

namespace arbel::test {

// Turns whatever generation the storage holds (or an empty storage) into generation g, in place:
// keys are created, rewritten and deleted, not rebuilt from nothing.
void WriteGeneration(IArbel& storage, std::uint64_t g);

// The generation the storage claims (its \Generation value); 0 when it holds none.
std::uint64_t GenerationOf(IArbel& storage);

// The text the writer makes of a flushed document of generation g.
std::string GenerationText(std::uint64_t g);

// The text the writer makes of the storage's tree, ordered as a flush orders it.
std::string TreeText(TStorageCore& storage);

}  // namespace arbel::test
