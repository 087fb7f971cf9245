#pragma once
// A file held open by its descriptor. Whatever is done through it (reading, writing, its length and
// date, the read-only mark) concerns the file that was opened, even when the name it was opened by
// comes to name another entry meanwhile. Failures raise the run-time errors of FileSystem.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/HeldFiles.h"
#include "platform/os/UniqueFd.h"

namespace kx::os {

class OpenFile {
  public:
    OpenFile() = default;
    // Takes over `fd`; `path` names the file in messages. `claim`: the claim on the file that
    // opening it by name took (HeldFiles.h), kept until the file is closed.
    OpenFile(int fd, std::string path, FileClaim claim = FileClaim());
    OpenFile(OpenFile&& other) noexcept = default;
    OpenFile& operator=(OpenFile&& other) noexcept = default;

    // Opens the regular file `path` (Windows or native form, looked up as resolvePath does) for
    // reading. The last component is the file itself: a symbolic link there is not followed, and
    // anything but a regular file (a folder, a pipe, a device) is refused with RefusedEntry. The
    // open never waits for a writer. 53 when the file is missing.
    static OpenFile readRegular(std::string_view path);

    bool isOpen() const { return fd_.get() >= 0; }
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }

    std::int64_t length() const;
    // Last change as an automation date in local time.
    double modified() const;
    // The permission bits (07777).
    unsigned mode() const;
    void setMode(unsigned mode);
    // Read-only as FileSystem.h defines it: no write bit; clearing it gives the owner write back.
    bool readOnly() const;
    void setReadOnly(bool readOnly);

    // Writes all of `bytes` (error 61 when the disk is full, with what fitted written).
    void write(std::string_view bytes);
    // Up to `count` bytes; fewer only at the end of the file.
    std::string read(std::size_t count);
    void rewind();
    // Forces the content to the disk.
    void sync();
    // Closes the file; reports a failure of the final write-out.
    void close();

  private:
    FileClaim claim_;  // given up after the descriptor is closed
    UniqueFd fd_;
    std::string path_;
};

}  // namespace kx::os
