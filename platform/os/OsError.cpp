#include "platform/os/OsError.h"

#include <cerrno>
#include <string>

namespace kx::os {

using automation::AutomationError;

int errorNumberForErrno(int err, bool parentMissing) {
    switch (err) {
        case ENOENT:
            return parentMissing ? 76 : 53;
        case ENOTDIR:
            return 76;
        case EEXIST:
        case ENOTEMPTY:
            return 58;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
            return 70;
        case ENAMETOOLONG:
        case EINVAL:
            return 52;
        case ENOSPC:
        case EDQUOT:
            return 61;
        case EMFILE:
        case ENFILE:
            return 67;
        case EIO:
            return 57;
        default:
            return 75;
    }
}

void raiseFileError(int number, std::string_view /*path*/) {
    // The standard text alone: callers log and compare descriptions as the run time words them.
    throw AutomationError::runtime(number);
}

void raiseErrno(int err, std::string_view path, bool parentMissing) {
    raiseFileError(errorNumberForErrno(err, parentMissing), path);
}

}  // namespace kx::os
