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

// Releasing a modified storage writes its file, and a storage made on a missing file (or on a
// file without any element) is modified from the start. So a Session writes only through
// Commit, with an explicit flush; a storage it does not commit (a read command, a command that
// failed or found nothing to change, a flush that failed) has its changes discarded before it
// is released, and the file stays exactly as it was.
class Session {
 public:
  Session(std::string fileName, Access access) : FFileName(std::move(fileName)), FAccess(access) {}
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the file at the first call. EArbelvault when the file cannot be read; for a command
  // that reads, MissingFileError when there is nothing at the file's name (a command that
  // writes creates the file).
  Settings& Storage();
  // The same, but a command that reads gets an empty storage in memory for a missing file, so
  // that the file is not created: for a read that has a default for what is missing.
  Settings& StorageOrEmpty();

  // After a write command succeeded: writes the file if the storage changed (EArbelvault when it
  // cannot), then releases the storage.
  void Commit();

 private:
  Settings& Open(bool missingReadsEmpty);

  std::string FFileName;
  Access FAccess;
  IArbelPtr FStorage;
  std::optional<Settings> FSettings;  // shares FStorage's storage
};

}  // namespace arbel::tool
