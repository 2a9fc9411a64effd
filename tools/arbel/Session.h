// The settings file for the length of one command: opened when the command first needs it,
// written only when a command that changes it has succeeded.
#pragma once

#include <optional>
#include <string>

#include "arbel/Settings.h"

namespace arbel::tool {

// Read: the command only reads; a missing file is an error (or reads as empty). Write: the
// command may change the file, and creates it. Watch: the command reads the file as it changes,
// from a missing file on, and never writes it.
enum class Access { Read, Write, Watch };

// What a command that reads makes of a FILE that does not exist: an error, so that a mistyped
// name is not taken for an empty file, or (for a read with a default) an empty storage.
enum class MissingFile { IsAnError, ReadsEmpty };

// Releasing a modified storage writes its file, and a storage made on a missing file (or on a
// file without any element) is modified from the start. So a Session writes only through
// Commit, with an explicit flush; a storage it does not commit (a read command, a command that
// failed or found nothing to change, a flush that failed) has its changes discarded before it
// is released, and the file stays exactly as it was.
class Session {
 public:
  // force: a command that writes may write over a file that is not XML (the storage reads it
  // leniently); without it, opening such a file for a write fails (Check.h).
  Session(std::string fileName, Access access, MissingFile missing, bool force = false)
      : FFileName(std::move(fileName)), FAccess(access), FMissing(missing), FForce(force) {}
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the file at the first call; EArbelvault when it cannot be read. For a command that
  // reads, when there is nothing at the file's name: MissingFileError where that is an error,
  // else an empty storage in memory, so that the file is not created. A command that writes
  // creates the file.
  Settings& Storage();

  // After a write command succeeded: writes the file if the storage changed (EArbelvault when it
  // cannot), then releases the storage.
  void Commit();

 private:
  std::string FFileName;
  Access FAccess;
  MissingFile FMissing;
  bool FForce;
  IArbelPtr FStorage;
  std::optional<Settings> FSettings;  // shares FStorage's storage
};

}  // namespace arbel::tool
