#include "platform/os/RenameNoReplace.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace kx::os {

int renameNoReplace(int folderFd, const std::string& from, const std::string& to) {
    if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing target as well.
    if (::linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) != 0) return errno;
    ::unlinkat(folderFd, from.c_str(), 0);
    return 0;
}

}  // namespace kx::os
