#pragma once
// Internal to platform/os: a rename that never replaces an entry already at the new name.
#include <string>

namespace kx::os {

// Renames the entry `from` of the folder held by `folderFd` (AT_FDCWD: paths as they are) to `to`
// in the same folder, never replacing an entry already there. 0, EEXIST when there is one, or the
// errno of another failure.
int renameNoReplace(int folderFd, const std::string& from, const std::string& to);

}  // namespace kx::os
