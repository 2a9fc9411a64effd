// Reading a whole file for a document through one descriptor: one open, one fstat and, while the
// file keeps the size fstat gave, one read of all its bytes into the arena's file buffer, then
// the close. Nothing looks at the path before or after: what was read and its version both come
// from the descriptor, so a file replaced meanwhile is read whole, in one version or the other.
#pragma once

#include <sys/stat.h>

#include <cstddef>

#include "arbel/rtl/Types.h"

namespace arbel {

class TXMLArena;

struct TFileRead {
  bool Exists = false;   // false: nothing is at the path (no file, a link to nothing), nothing read
  struct stat Info {};   // the file's status, from its descriptor before it was read
  std::size_t Size = 0;  // the bytes read, at the start of the arena's file buffer
};

// Reads the file at the path into the arena's file buffer, to its end (a file that grows
// meanwhile is read to its new end), and makes room in the arena for the tree of a file of its
// size. EFOpenError when it cannot be opened or is not a regular
// file (a folder, a FIFO, a device: a FIFO is opened without waiting for a writer); EReadError
// when a read fails.
TFileRead ReadWholeFile(const AnsiString& fileName, TXMLArena& arena);

}  // namespace arbel
