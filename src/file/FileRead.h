// Reading a whole file through one descriptor: one open, one fstat and, while the file keeps the
// size fstat gave, one read of all its bytes into the buffer, then the close. Nothing looks at the
// path before or after: what was read and its version both come from the descriptor, so a file
// replaced meanwhile is read whole, in one version or the other.
#pragma once

#include "arbel/rtl/Types.h"
#include "file/FileSystem.h"

namespace arbel {

// Reads the file at the path into the buffer, to its end (a file that grows meanwhile is read to
// its new end); the messages name the file as shownName. EFOpenError when it cannot be opened or
// is not a regular file (a folder, a FIFO, a device: a FIFO is opened without waiting for a
// writer); EReadError when a read fails.
TFileRead ReadWholeFile(const AnsiString& path, const AnsiString& shownName, TReadBuffer& buffer);

}  // namespace arbel
