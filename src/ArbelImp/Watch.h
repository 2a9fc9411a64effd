// What a storage keeps while it is watched (IArbelWatch): the descriptor, once a host asked for
// it, the changes a merging flush took in from the file since the last update, and the changes
// the last update found.
#pragma once

#include <memory>
#include <vector>

#include "ArbelImp/TreeDiff.h"
#include "file/FileSystem.h"

namespace arbel {

struct TWatchState {
  std::unique_ptr<TFileWatch> Descriptor;
  TKeyChanges TakenIn;
  TKeyChanges Found;
};

}  // namespace arbel
