#pragma once
// The database files that an engine of this process holds open.
//
// A POSIX file lock belongs to a process and a file, not to a descriptor: closing any descriptor of
// a file drops every lock the process holds on it, those of the engine's connections included.
// Another process may then take itself for the database's last user, check the write-ahead log
// into the file and delete the log, while this process goes on writing into the deleted one: its
// commits are lost. So the engine notes each file it opens here, and every open of a file by name
// outside the engine asks first and is refused while the engine holds that file or one of its
// journals ("-wal", "-shm", "-journal" after the file's name).
#include <sys/types.h>

#include <string>

namespace kx::os {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool valid() const { return device != 0 || inode != 0; }
};

class HeldFiles {
  public:
    // Notes the file that `path` names now; the identity it answers (invalid when there is no such
    // file) is given back to release once the engine has closed the file.
    static FileIdentity hold(const std::string& path);
    static void release(const FileIdentity& file);

    // Whether `nativePath` names a held file or a journal of one.
    static bool isHeld(const std::string& nativePath);
    // Raises run-time error 70 (permission denied) when it does.
    static void refuseHeld(const std::string& nativePath);
};

}  // namespace kx::os
