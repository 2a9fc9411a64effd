// The message texts of the file layer, each defined once here. They are Format patterns of the
// platform layer: "%s" takes a string, "%d" a number.
#pragma once

namespace arbel {

// The atomic save: a temporary file that cannot be made, or a rename that fails. The first
// argument names the file, the second is the system's reason.
inline constexpr char SFCreateErrorEx[] = "Cannot create file \"%s\". %s";
// A temporary file that cannot be written or forced to the disk; the same arguments.
inline constexpr char SFWriteErrorEx[] = "Cannot write file \"%s\". %s";
// Reasons of a replacement that fails, given after SFCreateErrorEx's file name.
inline constexpr char SLinkRefused[] =
    "A symbolic link in a sticky folder that others may write to is followed only when it "
    "belongs to this user or to the folder's owner";
inline constexpr char SLinkOfAnotherUser[] =
    "A symbolic link in a folder that others may write to, and that is not sticky, is followed "
    "only when it belongs to this user or to root";
inline constexpr char SFileOfAnotherUser[] =
    "A file in a folder that others may write to is written only when it belongs to this user or "
    "to the folder's owner; this one belongs to another user";
inline constexpr char STemporaryReplaced[] =
    "The temporary file was replaced by something else before it could be renamed";
inline constexpr char SZeroByteInName[] = "The file name holds a zero byte";
inline constexpr char SFileKeptChanging[] = "The file kept being replaced while waiting for it";
// Locking the file failed for another reason than a lock taken or a file system without locks:
// the file's name and the system's reason.
inline constexpr char SFileLockFailed[] = "Cannot lock file \"%s\". %s";
// Another writer holds the lock of the file (its name) for longer than the wait (in ms).
inline constexpr char SFileLocked[] =
    "The file \"%s\" is locked by another writer; gave up after waiting %d ms";
// Reading a file that cannot be opened; the same arguments.
inline constexpr char SFOpenErrorEx[] = "Cannot open file \"%s\". %s";
// Reading a file whose bytes cannot be read; the same arguments.
inline constexpr char SFReadErrorEx[] = "Cannot read file \"%s\". %s";
// The reason given for a path that names something other than a regular file or a folder (a
// FIFO, a socket, a device): files are read and replaced only when they are regular files.
inline constexpr char SNotARegularFile[] = "Not a regular file";
// No descriptor for watching the file (its name, the system's reason).
inline constexpr char SWatchError[] = "Cannot watch the settings file \"%s\": %s";

}  // namespace arbel
