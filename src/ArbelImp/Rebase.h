// Taking in a newer version of the file while keeping a storage's unsaved changes: the changes
// are applied to the file's content as a merging flush applies them (Merge.h), and recorded
// again relative to that content, so that a later flush merges them with what the file holds
// then exactly as it would have merged them with this version.
#pragma once

#include "ArbelImp/Changes.h"

namespace arbel {

// Applies the log to theirs, the root of the file's content as read, and returns the log of the
// same changes with theirs as the base: a deleted key that theirs holds is deleted again, a key
// whose slots were replaced or appended to is so again, with theirs' value as the value read;
// a key the log made, or one theirs lacks that the merge made again, is made by this storage.
TChangeLog MergeKeepingChanges(const TChangeLog& log, TXMLItem& theirs);

}  // namespace arbel
