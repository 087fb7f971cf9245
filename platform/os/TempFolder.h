#pragma once
// The user's temporary folder and names of temporary files in it.
//
// The folder is private to the user: "kx-<uid>" under $TMPDIR (or /tmp), created with mode 0700.
// An existing folder of that name is used only when it is a real folder (not a link) owned by the
// user; its mode is narrowed to 0700. When another user holds the name, a fresh private folder is
// made for this process instead. The folder is checked (and made again if a cleaner removed it) on
// every call.
#include <string>
#include <string_view>

namespace kx::os {

// The temporary folder in native form, ending in "/".
std::string tempFolder();

// The folder in which tempFolder() makes the private one (unless setTempFolder chose another):
// $TMPDIR when it is an absolute path, else /tmp; without a trailing "/" (but "/" itself).
std::string tempFolderParent();

// Uses `folder` as the temporary folder from now on (tests); it is created with mode 0700 when
// missing. An empty text goes back to the default.
void setTempFolder(std::string folder);

// A new file name in the temporary folder: "~", four or more hexadecimal digits, ".", and `extension`
// ("TMP" when empty). No file of that name exists when the name is returned; the file is not created.
std::string tempFileName(std::string_view extension = {});

}  // namespace kx::os
