#pragma once
// The temporary file a writer fills beside its target before the complete file takes the target's
// name. Every writer of the library that replaces a file whole (INI files, the registry store, the
// class store, file copies, working copies of documents) makes its temporary file here, so that
// what a killed writer leaves behind is recognised and removed:
//
// - The name tells whose it is: ".kx-tmp-", eight hexadecimal digits drawn from the target's name,
//   "-" and a random suffix, in the target's folder. isTemporaryName knows it (and the forms older
//   versions used), so that nothing takes such a file for a user's file.
// - From its creation until it has taken the target's name (or is removed) the writer holds an
//   exclusive lock (flock) on it. A temporary file of this form whose lock can be taken has no
//   writer any more: its writer was killed or crashed.
// - Making a temporary file for a target first removes that target's leftovers: exactly those whose
//   lock it can take. A file a live writer (of this process or another) is still filling is never
//   touched. Where the file system has no locks, nothing is removed. A writer that makes many
//   temporary files in one folder (a copy of a tree) removes the leftovers of all targets there
//   once (removeLeftoversIn), or none in a folder it has just made, and makes each file with
//   Leftovers::Absent, so that the folder is not read again for every file.
#include <string>
#include <string_view>

#include "platform/os/UniqueFd.h"

namespace kx::os {

// Whether making a temporary file first removes its target's leftovers.
enum class Leftovers {
    Remove,
    // None can be there: the caller made the folder just now, or has removed the leftovers of all
    // its targets (removeLeftoversIn).
    Absent,
};

class TemporaryFile {
  public:
    TemporaryFile() = default;
    TemporaryFile(TemporaryFile&& other) noexcept = default;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // A file that has not taken its target's name is removed.
    ~TemporaryFile();

    // Makes the temporary file (write only, with `mode` less the umask) for the entry `target` of the
    // folder held by `folderFd`. 0, or the errno of the failure.
    [[nodiscard]] int create(int folderFd, std::string_view target, unsigned mode,
                             Leftovers leftovers = Leftovers::Remove);
    // The same for the target at the native path `targetPath` (its folder is looked up by path).
    [[nodiscard]] int createBeside(const std::string& targetPath, unsigned mode,
                                   Leftovers leftovers = Leftovers::Remove);

    int fd() const { return file_.get(); }
    // The temporary file's own entry name.
    const std::string& name() const { return name_; }

    // Gives the complete file its target's name: replacing what is there, or, without `replace`,
    // only where nothing is (EEXIST otherwise). 0, or the errno of the failure (the temporary file
    // stays until this object goes). The lock is held until this object goes.
    [[nodiscard]] int commit(bool replace = true);

  private:
    void discard() noexcept;

    UniqueFd folder_;  // the target's folder (a descriptor of its own)
    UniqueFd file_;    // the temporary file, locked
    std::string name_;
    std::string target_;
    bool committed_ = false;
};

// True for the name of a temporary file of this library (also of the forms older versions wrote).
bool isTemporaryName(std::string_view name);

// Removes the leftovers of every target in the folder at the native path `folder`, in one pass
// over it; nothing when it cannot be opened or read.
void removeLeftoversIn(const std::string& folder);

}  // namespace kx::os
