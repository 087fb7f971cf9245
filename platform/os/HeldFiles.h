#pragma once
// The database files that an engine of this process holds open, and the files that the file
// functions of this process are working on.
//
// A POSIX file lock belongs to a process and a file, not to a descriptor: closing any descriptor of
// a file drops every lock the process holds on it, those of the engine's connections included.
// Another process may then take itself for the database's last user, check the write-ahead log
// into the file and delete the log, while this process goes on writing into the deleted one: its
// commits are lost; or it rebuilds the shared-memory index under this process's mapping of it, and
// this process dies of a bus error. So a database file (with its journals: "-wal", "-shm",
// "-journal" after the name the engine opened it by) is never open by the engine and by a file
// function of this process at the same time, whichever thread comes first:
//
// - A file function claims every file it opens, writes, replaces or removes by name (FileClaim)
//   for as long as it works on it. The claim is refused with run-time error 70, and a description
//   that says the database is open in this program, while the engine holds that file.
// - The engine notes each file before it opens it (hold), and takes a connection kept idle into use
//   (takeIntoUse) only through this registry. While a file function works on the file, the open
//   waits until it is done; while a file is kept open by a file function (an open file a caller
//   reads or writes at its own pace), the open is refused at once.
// The check and the registration are one step under one lock, so nothing opens the file between
// a file function's check and its work, nor between the engine's check and its open.
//
// A file is known by its identity (device and inode), looked at when the file function asks: any
// name that leads to it is refused, a symbolic link, a hard link or another spelling of its path
// alike, and so is a journal made after the engine opened the database. A name that leads to where
// the database or a journal would be made (a link to a journal not there yet) is refused too:
// writing through it would make the file under the engine's name.
//
// A holder kept idle (a connection that its pool keeps for later use) gives way: a file function
// that meets a file held only by idle holders has them closed, as their time-out would, and goes
// on. A file held by one in use is refused.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kx::os {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool valid() const { return device != 0 || inode != 0; }
    bool operator==(const FileIdentity&) const = default;
};

// One engine handle's hold on one file.
struct HeldFile {
    std::uint64_t holder = 0;  // 0: nothing is held
    FileIdentity identity;     // the file as the engine opened it (invalid: not known)
};

class HeldFiles {
  public:
    // Notes that an engine handle is about to open the database `path` and keep it in use; called
    // before the engine opens it. Waits while a file function works on the file; raises run-time
    // error 70 ("... is open as a file in this program") while one keeps it open. The answer is
    // given to settle once the engine has opened the file and to release once it has closed it.
    static HeldFile hold(const std::string& path);
    // The file that `path` names now is the one the engine opened (a file the open made included).
    static void settle(HeldFile& file, const std::string& path);
    static void release(const HeldFile& file);
    // Notes the handle that holds `file` as kept idle (it may be closed at any time).
    static void setIdle(const HeldFile& file);
    // Takes a handle kept idle into use again: waits while a file function works on its file; false
    // (the handle stays idle) while one keeps the file open.
    static bool takeIntoUse(const HeldFile& file);

    // Closes the idle holders of `file` (by their owner's own means); installed once by the layer
    // that keeps idle holders. Called without any lock of this registry held.
    using IdleCloser = void (*)(const FileIdentity& file);
    static void setIdleCloser(IdleCloser closer);

    // A check alone, for a caller that opens no file itself: raises run-time error 70 when
    // `nativePath` leads to a held file or a journal of one, after closing the holders when all of
    // them are idle.
    static void refuseHeld(const std::string& nativePath);
    // The same for a folder that is moved or deleted as a whole: refused when a held file lies in
    // it at any depth. A link to a folder is not the folder (moving or deleting the link leaves
    // what it points to as it is).
    static void refuseHeldWithin(const std::string& nativeFolder);
};

// A file function's claim on the files it works on, from the claim on until it goes (or release).
// While it lasts, the engine of this process opens none of them (HeldFiles). Move only.
class FileClaim {
  public:
    // How long the files are worked on: for one call (an open of the database waits for it), or
    // kept open for a caller (an open of the database is refused meanwhile).
    enum class Span { Call, KeptOpen };

    explicit FileClaim(Span span = Span::Call) : span_(span) {}
    FileClaim(FileClaim&& other) noexcept;
    FileClaim& operator=(FileClaim&& other) noexcept;
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;
    ~FileClaim() { release(); }

    // Claims the file `nativePath` leads to (or the name where it would be made). Raises run-time
    // error 70 when the engine holds it or it is a journal of a held file (HeldFiles::refuseHeld);
    // the files claimed before stay claimed.
    void file(const std::string& nativePath);
    // Claims every file in the folder at any depth (a folder moved or deleted as a whole); refused
    // as HeldFiles::refuseHeldWithin refuses. A path that is no folder claims nothing.
    void folder(const std::string& nativeFolder);
    // Ends the claim on every file.
    void release() noexcept;

  private:
    std::uint64_t id_ = 0;
    Span span_;
};

}  // namespace kx::os
