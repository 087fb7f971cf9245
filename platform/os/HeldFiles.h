#pragma once
// The database files that an engine of this process holds open.
//
// A POSIX file lock belongs to a process and a file, not to a descriptor: closing any descriptor of
// a file drops every lock the process holds on it, those of the engine's connections included.
// Another process may then take itself for the database's last user, check the write-ahead log
// into the file and delete the log, while this process goes on writing into the deleted one: its
// commits are lost; or it rebuilds the shared-memory index under this process's mapping of it, and
// this process dies of a bus error. So the engine notes each file it opens here, and every open of a
// file by name outside the engine asks first and is refused while the engine holds that file or
// one of its journals ("-wal", "-shm", "-journal" after the name the engine opened it by).
//
// A file is known by its identity (device and inode), looked at when the file function asks: any
// name that leads to it is refused, a symbolic link, a hard link or another spelling of its path
// alike, and so is a journal made after the engine opened the database. A name that leads to where
// a journal would be made (a link to a journal not there yet) is refused too: writing through it
// would make the journal.
//
// A holder kept idle (a connection that its pool keeps for later use) gives way: a file function
// that meets a file held only by idle holders has them closed, as their time-out would, and goes
// on. A file held by one in use is refused with run-time error 70 and a description that says the
// database is open in this program.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace kx::os {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool valid() const { return device != 0 || inode != 0; }
    bool operator==(const FileIdentity&) const = default;
};

// One engine handle's hold on one file.
struct HeldFile {
    std::uint64_t holder = 0;  // 0: nothing is held (the file was not there)
    FileIdentity identity;
};

class HeldFiles {
  public:
    // Notes the file that `path` names now, held by a handle in use. The identity it answers
    // (invalid when there is no such file) is given back to release once the engine has closed it.
    static HeldFile hold(const std::string& path);
    static void release(const HeldFile& file);
    // Whether the handle that holds `file` is kept idle (may be closed at any time) or in use.
    static void setIdle(const HeldFile& file, bool idle);

    // Closes the idle holders of `file` (by their owner's own means); installed once by the layer
    // that keeps idle holders. Called without any lock of this registry held.
    using IdleCloser = void (*)(const FileIdentity& file);
    static void setIdleCloser(IdleCloser closer);

    // Raises run-time error 70 (permission denied) when `nativePath` leads to a held file or a
    // journal of one, after closing the holders when all of them are idle.
    static void refuseHeld(const std::string& nativePath);
    // The same for a folder that is moved or deleted as a whole: refused when a held file lies in
    // it at any depth. A link to a folder is not the folder (moving or deleting the link leaves
    // what it points to as it is).
    static void refuseHeldWithin(const std::string& nativeFolder);
};

}  // namespace kx::os
