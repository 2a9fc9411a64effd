// Opening the command's storage, committing it, and releasing it without a write.
#include "Session.h"

#include <filesystem>
#include <system_error>

#include "Check.h"
#include "Errors.h"
#include "Messages.h"
#include "arbel/ArbelMerge.h"
#include "arbel/rtl/Strings.h"

namespace arbel::tool {

Session::~Session() {
  FSettings.reset();
  if (!FStorage) return;
  void* merge = nullptr;
  if (FStorage->QueryInterface(IID_IArbelMerge, &merge) == S_OK) {
    IArbelMergePtr::Adopt(static_cast<IArbelMerge*>(merge))->DiscardChanges();
  }
  FStorage.Reset();
}

namespace {

// Only a name with nothing at all behind it is missing: a folder or a file that cannot be reached
// goes to the library, which reports why it cannot be read.
bool NothingAt(const std::string& fileName) {
  std::error_code error;
  return std::filesystem::status(fileName, error).type() == std::filesystem::file_type::not_found;
}

}  // namespace

Settings& Session::Storage() {
  if (!FSettings) {
    const bool missing = NothingAt(FFileName);
    if (missing && FAccess == Access::Read && FMissing == MissingFile::IsAnError) {
      throw MissingFileError(Format(messages::NoSuchFile, {FFileName}));
    }
    // A watched file is read from its name even while it is missing, to be read when it comes.
    const bool inMemory = FAccess == Access::Read && missing;
    FStorage = CreateArbel(inMemory ? AnsiString() : AnsiString(FFileName));
    FSettings.emplace(FStorage);
    // Commands that run at the same time on one file each apply their own change to what the
    // others wrote, so none is lost.
    FSettings->set_merging(true);
    if (FAccess == Access::Write && !FForce) RefuseBrokenFile(*FSettings, FFileName);
  }
  return *FSettings;
}

void Session::Commit() {
  if (!FStorage) return;
  FStorage->Flush();
  FSettings.reset();
  FStorage.Reset();
}

}  // namespace arbel::tool
