#pragma once
// Files and folders with the semantics the system's callers rely on. Every path argument may be in
// Windows or native form (see Path.h) and is looked up without regard to case. Failures raise the
// BASIC run-time errors: 53 file not found, 58 file already exists, 70 permission denied,
// 75 path/file access error, 76 path not found.
//
// Attributes:
// - read-only: no write permission bit is set. Setting it clears every write bit; clearing it gives
//   the owner write permission back. The attribute is checked explicitly, so it holds also for
//   processes that the kernel would let write anyway (root).
// - hidden: the name begins with "." or the entry carries the extended attribute "user.kx.hidden"
//   (set by setHidden; file systems without extended attributes refuse that with error 70).
// There is no system attribute; nothing is ever a system file.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::os {

struct FileAttributes {
    bool readOnly = false;
    bool hidden = false;
    bool directory = false;
};

struct DirEntry {
    std::string name;  // as stored on disk
    std::string path;  // native path of the entry
    bool directory = false;
    bool hidden = false;
    bool readOnly = false;
};

struct FindOptions {
    bool files = true;
    bool folders = false;
    bool hidden = false;  // include hidden entries
};

// True for an existing file (not a folder); symbolic links count as what they point to.
bool fileExists(std::string_view path);
bool folderExists(std::string_view path);

// Matches a file name against a Dir pattern without regard to case: "*" any run of characters,
// "?" exactly one character. As on the original platform, a pattern ending in ".*" also matches
// names without a dot ("*.*" matches everything) and one ending in "." matches names without one.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// Dir-style search: `pattern` is a folder and a name that may hold wildcards ("C:\pic\A4711-*.*").
// Without wildcards it finds the one entry of that name (any case). Results are sorted by name
// without regard to case, so listings are the same on every file system. A missing folder gives
// an empty list.
std::vector<DirEntry> findFiles(std::string_view pattern, FindOptions options = {});
// All entries of a folder ("." and ".." never), sorted as findFiles sorts. Raises 76 when the folder
// does not exist.
std::vector<DirEntry> listFolder(std::string_view folder,
                                 FindOptions options = {.files = true, .folders = true, .hidden = true});

FileAttributes attributes(std::string_view path);  // 53 when missing
void setReadOnly(std::string_view path, bool readOnly);
void setHidden(std::string_view path, bool hidden);
// Clears read-only and the stored hidden flag (a leading dot stays part of the name).
void clearAttributes(std::string_view path);

std::int64_t fileLength(std::string_view path);
// Last change as an automation date in local time.
double fileDate(std::string_view path);
// Seconds since 1970 (UTC) as an automation date in local time, as fileDate gives it.
double automationDateOf(std::int64_t unixSeconds);
void setFileDate(std::string_view path, double automationDate);

// Copies one file, or every file that matches a wildcard source. A destination ending in a separator
// (and every destination of a wildcard copy) is a folder that receives the file under its own name.
// The copy keeps the content, the permission bits (so read-only stays read-only) and the date of
// last change, and appears complete or not at all. An existing destination is replaced only when
// `overwrite` is set and it is not read-only; else 58 (or 70 for a read-only one).
void copyFile(std::string_view source, std::string_view destination, bool overwrite);
// Moves (renames) a file; wildcards as in copyFile. Fails with 58 when the destination exists,
// unless it is the source itself under another spelling (which renames the file). Works across file
// systems (copy, then delete the source).
void moveFile(std::string_view source, std::string_view destination);
// Renames one file onto `destination`, replacing a file there in the same step: the destination
// names the old file or the moved one, never neither, and the old file is gone only when the move
// succeeded. 53 when the source is missing, 75 when the destination is a folder, 70 when it is a
// read-only file. Across file systems the content is copied beside the destination first.
void replaceFile(std::string_view source, std::string_view destination);
// Deletes a file or every file matching a wildcard name; 53 when nothing matches. Read-only files
// are deleted only with `force`; otherwise they raise 70 (and nothing is deleted).
void deleteFile(std::string_view path, bool force);

// Creates one folder: 58 when it exists, 76 when its parent is missing.
void createFolder(std::string_view path);
// Creates a folder with every missing parent; an existing folder is fine (and keeps its mode). 75
// when a file is in the way. New folders get `mode` (less the umask).
void createFolders(std::string_view path, unsigned mode = 0777);
// How far copyFolder goes before it refuses a tree. Every limit is checked on the whole tree before
// anything is copied, so a refused copy leaves nothing behind.
struct CopyFolderLimits {
    int depth = 64;                              // folder levels below the source
    std::int64_t entries = 1000000;              // files, folders and links
    std::int64_t bytes = std::int64_t{1} << 40;  // content of all files together
    std::size_t pathLength = 4095;               // bytes of any source or destination path
};
// Copies a folder tree; existing files in the destination are replaced only with `overwrite`.
// The source folder itself may be reached through a symbolic link, but links inside the tree are
// never followed: each is copied as a link with the same target (a link that the destination
// already holds is replaced only with `overwrite`). Pipes, sockets and devices are left out. Each
// name is copied as one entry (a backslash in it is part of the name), so nothing lands outside
// the destination.
// A destination that is the source or lies inside it (both taken with every link resolved) is
// refused with 75, and so is a tree beyond `limits`; the error's text names the reason.
void copyFolder(std::string_view source, std::string_view destination, bool overwrite,
                const CopyFolderLimits& limits = {});
// Moves a folder tree; 58 when the destination exists. Works across file systems.
void moveFolder(std::string_view source, std::string_view destination);
// Deletes a folder tree. Without `force` a read-only file anywhere inside raises 70 before anything
// is deleted. Nothing below a symbolic link is ever deleted: a path that names a link to a folder
// deletes the link alone, and links inside the tree are deleted as links.
void deleteFolder(std::string_view path, bool force);

// Every function below that opens a file by name takes a regular file only: a folder, a FIFO, a
// socket or a device at the name is refused with 75 (naming what it is), never waited on.

// Reads a whole file as bytes; 53 when missing.
std::string readFile(std::string_view path);
// Replaces (or creates) a file with `bytes`, atomically: readers see the old or the new content.
// A new file gets `mode` (less the umask); a replaced one keeps its mode. A symbolic link is written
// through, so the link stays.
void writeFile(std::string_view path, std::string_view bytes, unsigned mode = 0666);
// Reads, changes and writes back a file under an exclusive lock, so concurrent updaters (threads or
// processes using this function) lose no change. `change` gets the current bytes ("" for a new file)
// and returns whether it changed them. A missing file is created (with `mode`) only when `create`
// is set; otherwise nothing happens.
void updateFile(std::string_view path, bool create, const std::function<bool(std::string&)>& change,
                unsigned mode = 0666);
// True when the file exists, is a regular file, is not read-only and can be opened for appending.
bool canOpenForAppend(std::string_view path);

// Makes `path` the process's current folder (shared by all threads); a drive alone ("X:") means
// its root. 76 when the folder does not exist.
void setCurrentFolder(std::string_view path);

}  // namespace kx::os
