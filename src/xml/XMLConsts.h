// The message texts of the XML document subsystem, each defined once here. They are Format
// patterns of the platform layer: "%s" takes a string, "%d" a number.
#pragma once

namespace arbel {

// The tokenizer's parse error: SParseError is filled with SLineTooLong and the line number.
inline constexpr char SParseError[] = "%s on line %d";
inline constexpr char SLineTooLong[] = "Line too long";
// A child or attribute index outside the list.
inline constexpr char SListIndexError[] = "List index out of bounds (%d)";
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
// FIFO, a socket, a device): a document is read from and saved to regular files only.
inline constexpr char SNotARegularFile[] = "Not a regular file";
// Reading a file that is no settings document: SNotASettingsFile is filled with one of the
// reasons after it. Each reason's "%s" shows how the file begins.
inline constexpr char SNotASettingsFile[] = "Not a settings file: %s";
inline constexpr char SUTF16ByteOrderMark[] =
    "it is UTF-16 text (it begins with the byte-order mark %s); a settings file is UTF-8";
inline constexpr char SUTF16ZeroBytes[] =
    "it is UTF-16 text (zero bytes stand between its first characters); a settings file is UTF-8";
inline constexpr char SBinaryWithoutElement[] =
    "it holds binary data and no XML element (it begins with the bytes %s)";
inline constexpr char STextWithoutElement[] =
    "it holds text but no XML element (it begins with \"%s\")";

}  // namespace arbel
