#pragma once
// Opening a file by name where a regular file is expected: a log, a settings, INI or login file, a
// text or document file to read, copy or append to. An ordinary open of a FIFO waits for the other
// end for as long as nobody opens it (for ever, for a pipe planted at a log's name), and a device
// may wait too or become the process's terminal. So the name is opened without waiting and never as
// the controlling terminal, the descriptor is checked, and anything but a regular file is refused
// before a byte is read or written. The descriptor the caller gets waits as usual again, and what
// was checked is what the caller reads and writes: the name is not opened a second time.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace kx::os {

// Opens `path` (a native path) with `flags` (O_CLOEXEC is always added) and `mode` for a file it
// creates. Returns the descriptor, or -1 with errno set when the open itself failed (missing file,
// no permission, a link refused by O_NOFOLLOW, ...), so that callers keep their own run-time error
// for each of those. Raises 75 naming the path and what it is when the name holds a folder, a FIFO,
// a socket or a device, and 70 (permission denied) for a database file that the engine of this
// process holds open, or one of its journals (HeldFiles.h).
int openRegularFile(const std::string& path, int flags, mode_t mode = 0666);

// What a file of this type is, in words for a message: "a folder", "a FIFO (named pipe)", ...
std::string fileKindText(mode_t mode);

// Raises 75, "Path/File access error: <path> is <kind>, not a regular file".
[[noreturn]] void raiseNotRegularFile(std::string_view path, mode_t mode);

}  // namespace kx::os
