#pragma once
// Paths as callers and stored data write them ("\sql\sql.ini", "X:\Daten\a.doc", "\\server\share\x")
// and as the operating system needs them ("/..."). Backslash and slash both separate folders, with
// one exception for lookups on disk (resolvePath and the file functions built on it): an absolute
// native path ("/...") that names an existing entry exactly as written means that entry, so a file
// whose name holds a backslash, an ordinary character of a name here, can be reached by its path.
//
// Drive letters and network shares have no meaning of their own here: each one used must be mapped to
// a folder in the path settings (none are mapped by default); an unmapped one raises error 76.
// A path without a drive ("\sql\sql.ini") is rooted at "/".
//
// Names are looked up exactly first and then without regard to case, component by component, so
// files written by systems that ignore case are found under any spelling.
#include <optional>
#include <string>
#include <string_view>

namespace kx::os {

// Maps drive letter `letter` (any case) to the native folder `root`; an empty root removes the mapping.
// `remoteName` is the network form of the drive ("\\server\share") that uncPath reports, if any.
void setDriveRoot(char letter, std::string root, std::string remoteName = {});
std::optional<std::string> driveRoot(char letter);
// Maps a network share ("\\server\share", any separators and case) to the native folder `root`.
void setShareRoot(std::string_view share, std::string root);
// Removes every drive and share mapping (tests).
void clearPathMappings();

constexpr bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// The native form of `path`: separators become "/", runs of separators collapse, drive letters and
// shares are replaced by their roots. No lookup on disk. Raises 76 for an unmapped drive or share.
std::string toNative(std::string_view path);

// toNative, then each component that does not exist under its exact name is replaced by an existing
// entry whose name is equal without regard to case (the first in byte order when several are).
// Components from the first one that matches nothing on are kept as written, so the result also
// serves for files about to be created.
std::string resolvePath(std::string_view path);

// resolvePath for the folders of `path`, with its last component kept exactly as written: the path
// of a file that is to be created or replaced under that very name. A file whose name differs only
// in case is another file and is never taken for it.
std::string resolveParent(std::string_view path);

// The path of the entry `name` of the native folder `folder`, the name taken whole as one entry (a
// backslash in it is an ordinary character, never a separator): the name as given when such an
// entry exists, else an entry whose name is equal without regard to case, else the name as given.
std::string resolveEntry(std::string_view folder, std::string_view name);

// `folder` and `name` joined by exactly one "/" (either part may be empty).
std::string joinPath(std::string_view folder, std::string_view name);

// Joins a relative term that comes from data (a database column, a file list) under `base`: leading
// separators of the term are dropped, and a term with a ".." component raises error 52, so the result
// always lies below `base`.
std::string safeJoin(std::string_view base, std::string_view relative);

// The text after the last separator (either kind); the whole text when there is none.
std::string_view fileNamePart(std::string_view path);
// The text before the last separator; empty when there is none.
std::string_view folderPart(std::string_view path);

// True when the name holds the wildcards * or ?.
bool hasWildcards(std::string_view name);

// True for a file name (one component, UTF-8) that every platform the installation's folders are
// shared with can create: not empty, no control character (Unicode category Cc) and none of
// \ / : * ? " < > |. The stricter platforms refuse to copy a file under any other name, so a
// name that breaks this rule is refused here too, never written where they cannot open it.
bool isPortableFileName(std::string_view name);

// True for a relative term from data (a database column) that, put under a folder, names
// something below that folder and nothing else: not rooted ("\x", "/x", "\\server\share"), no
// drive ("C:\x", "C:x"), no ".." component and no wildcards (which would reach other records'
// files). The empty term is contained.
bool staysBelow(std::string_view term);

// The network form of `path` when it starts with a drive letter whose mapping names one
// ("X:\Daten\a.doc" -> "\\server\share\Daten\a.doc"); otherwise `path` unchanged.
std::string uncPath(std::string_view path);

}  // namespace kx::os
