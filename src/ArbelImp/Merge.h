// The merge on flush: a storage's changes (Changes.h) applied to the file's newer content.
#pragma once

#include <cstdint>

#include "ArbelImp/Changes.h"

namespace arbel {

// Applies the changes to theirs, the root of the file as it is now, key by key: deleted keys are
// deleted; a key this storage made gets this storage's subtree (key by key where the file has the
// key too); a key whose slots this storage replaced gets this storage's value, created with the
// keys of its path where the file lacks it; a key this storage only appended to gets the appended
// slots after the file's. Keys the log does not name keep the file's state. Returns the number of
// keys both sides changed (the file's value differs from the one this storage read, or the file
// holds a value for a key this storage made), where this storage's state won.
std::int32_t MergeChanges(const TChangeLog& log, TXMLItem& theirs);

// The key at the path of held names, or none.
TXMLItem* FindKey(TXMLItem& root, const TKeyPath& path);

}  // namespace arbel
