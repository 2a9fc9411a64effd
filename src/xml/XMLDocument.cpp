// The document: owns the root element and writes it to a file without ever destroying the old
// file. The text goes to a temporary file made in the target's own folder (the folder of the file
// a symbolic link points to), which gets the target's permissions, is forced to the disk and is
// then renamed over the target; the folder is forced to the disk after the rename. Any failure
// removes the temporary file and leaves the target as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "arbel/rtl/Classes.h"
#include "arbel/rtl/Exceptions.h"
#include "arbel/rtl/Strings.h"
#include "xml/XMLConsts.h"
#include "xml/XMLDocument.h"

namespace arbel {

namespace {

constexpr std::string_view StyleSheetExtension = ".XSL";
// Links followed before giving up on a loop of symbolic links, as the system does.
constexpr int MaxSymbolicLinks = 40;
constexpr mode_t NewFileMode = 0666;

[[noreturn]] void CreateError(const AnsiString& fileName, int error) {
  throw EFCreateError(Format(SFCreateErrorEx, {fileName, std::strerror(error)}));
}

AnsiString FolderOf(const AnsiString& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == AnsiString::npos) return ".";
  return slash == 0 ? AnsiString("/") : path.substr(0, slash);
}

// The file that writing to path replaces: path itself, or the end of its chain of symbolic links
// (which need not exist yet).
AnsiString ResolveLinks(AnsiString path) {
  for (int i = 0; i < MaxSymbolicLinks; ++i) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    AnsiString target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 256) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return path;
    target.resize(static_cast<std::size_t>(length));
    path = target.starts_with('/') ? target : FolderOf(path) + "/" + target;
  }
  CreateError(path, ELOOP);
}

// The process's file mode creation mask, read without changing it where the system tells it.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:"))
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Removes the temporary file unless the rename has taken it over.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const AnsiString& target) : FName(target + ".XXXXXX") {
    const int handle = mkstemp(FName.data());
    if (handle < 0) CreateError(target, errno);
    close(handle);
  }
  ~TTemporaryFile() {
    if (!FKept) unlink(FName.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  const AnsiString& Name() const { return FName; }
  void Keep() { FKept = true; }

 private:
  AnsiString FName;
  bool FKept = false;
};

void SyncFolder(const AnsiString& folder) {
  const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (handle < 0) return;
  // The rename has happened; a folder that cannot be synced (some file systems refuse) does not
  // undo it, so the error is not reported.
  (void)fsync(handle);
  close(handle);
}

}  // namespace

TXMLDocument::TXMLDocument() : FRoot(std::make_unique<TXMLItem>()) { FRoot->SetDocument(this); }

TXMLDocument::~TXMLDocument() = default;

void TXMLDocument::Clear() { FRoot->Clear(); }

void TXMLDocument::SaveToFile(const AnsiString& fileName) {
  const bool styleSheet = UpperCase(ExtractFileExt(fileName)) == StyleSheetExtension;
  const AnsiString target = ResolveLinks(fileName);
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  // Renaming over a FIFO or a device would put a regular file in its place.
  if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    throw EFCreateError(Format(SFCreateErrorEx, {target, SNotARegularFile}));
  }
  // A target that cannot be written fails here, before anything is touched.
  if (exists) {
    TFileStream probe(target, fmOpenWrite);
  }

  TTemporaryFile temporary(target);
  {
    TFileStream stream(temporary.Name(), fmOpenWrite);
    const mode_t mode = exists ? existing.st_mode & 07777 : NewFileMode & ~CurrentUmask();
    if (fchmod(stream.Handle(), mode) != 0) CreateError(target, errno);
    // Keeping the owner needs privileges the process may lack; the file is then the writer's.
    if (exists) (void)!fchown(stream.Handle(), existing.st_uid, existing.st_gid);
    SaveToStream(stream, styleSheet);
    stream.FlushToDisk();
  }
  // Nothing may fail once the file is replaced: the folder's name is taken before.
  const AnsiString folder = FolderOf(target);
  if (rename(temporary.Name().c_str(), target.c_str()) != 0) CreateError(target, errno);
  temporary.Keep();
  SyncFolder(folder);
}

}  // namespace arbel
