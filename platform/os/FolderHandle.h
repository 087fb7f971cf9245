#pragma once
// A folder held open by its descriptor, for walks that must stay inside a tree. Every step below it
// names exactly one entry of the folder held: a name is never split into a path (a backslash is an
// ordinary character of a name here), "." and ".." are refused, and a symbolic link below the
// folder is never gone through unless the caller says so (Links::Follow). A link met where it is
// not followed raises RefusedEntry naming it; so does an entry of the wrong kind. Other failures
// raise the run-time errors of FileSystem.h.
//
// Names are looked up exactly first and then without regard to case, as resolvePath does; names
// of new entries are taken exactly as given.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/OpenFile.h"

#include "platform/os/UniqueFd.h"

namespace kx::os {

class FolderHandle {
  public:
    enum class Links { Refuse, Follow };

    struct Entry {
        enum class Kind { File, Folder, Link, Other };
        std::string name;  // as stored on disk
        Kind kind = Kind::Other;
        bool readOnly = false;  // a file without write bits
        unsigned mode = 0;      // the permission bits (07777)
    };

    FolderHandle() = default;
    FolderHandle(FolderHandle&& other) noexcept = default;
    FolderHandle& operator=(FolderHandle&& other) noexcept = default;

    // The folder `path` (Windows or native form, looked up as resolvePath does); links on the way
    // to it, the last component included, are followed. 76 when it is missing or not a folder.
    static FolderHandle open(std::string_view path);
    // The folder `relative` (components separated by either kind of separator) below the folder
    // `base`: `base` is opened as open() does, and every component below it must be a folder
    // itself, not a link to one. With `create`, missing folders are made with `mode` (less the
    // umask); otherwise a missing one raises 76.
    static FolderHandle openBelow(std::string_view base, std::string_view relative, bool create,
                                  unsigned mode = 0700);
    // Raises RefusedEntry when a component of `relative` below `base` that exists is a link or not a
    // folder; components from the first missing one on (or a missing base) are not looked at.
    static void checkBelow(std::string_view base, std::string_view relative);

    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }

    // The entries of the folder ("." and ".." never), sorted by name without regard to case. With
    // Links::Follow a link is reported as what it points to (a dangling one is left out).
    std::vector<Entry> entries(Links links = Links::Refuse) const;
    // The entry `name` as it is (a link as a link); nullopt when there is none. With `anyCase`
    // false only an entry of exactly that name counts.
    std::optional<Entry> entry(std::string_view name, bool anyCase = true) const;

    // The subfolder `name`; with `create` it is made (with `mode`) when missing.
    FolderHandle subfolder(std::string_view name, Links links, bool create = false,
                           unsigned mode = 0700) const;
    // The regular file `name`, opened for reading; 53 when missing. The open never waits for a writer.
    OpenFile openFile(std::string_view name, Links links) const;
    // A new file `name` (58 when an entry of that name exists), opened for writing, with `mode`.
    OpenFile createFile(std::string_view name, unsigned mode) const;

    // Writes the file `name` of this folder through `fill`, under a temporary name beside it, and
    // renames it onto `name` only when `fill` and the write-out succeeded: `name` holds the old
    // entry or the complete new file, never a part of one. A failure removes the temporary file and
    // is raised again. What stood at `name` (a file, or a link as a link) is replaced; a folder
    // there raises 75. The new file gets `mode`.
    void writeReplacing(std::string_view name, unsigned mode,
                        const std::function<void(OpenFile&)>& fill) const;

    // Renames the entry `from` of this folder onto `to`, replacing what is there.
    void rename(std::string_view from, std::string_view to) const;
    // Removes the entry `name` (a link as a link); a folder raises 75.
    void removeFile(std::string_view name) const;
    // Removes the empty folder `name`; 75 when it holds anything.
    void removeFolder(std::string_view name) const;
    // Removes the entry `name` and, for a folder, everything in it. A link anywhere is removed as a
    // link: nothing it points to is touched.
    void removeTree(std::string_view name) const;

  private:
    FolderHandle(int fd, std::string path);
    // The on-disk name of `name`: exactly as given when such an entry exists, else an entry equal
    // without regard to case; nullopt when there is none.
    std::optional<std::string> lookup(std::string_view name) const;
    std::string pathOf(std::string_view name) const;

    UniqueFd fd_;
    std::string path_;
};

}  // namespace kx::os
