#pragma once
// Small helpers shared by the sources of cPicObj.
#include <string>
#include <string_view>

namespace kx::connector::pics {

// The current date and time as the log writes it (the regional short date and long time).
std::string timeText();
// The last path component (after the last backslash or slash); the whole text without one.
std::string lastComponent(const std::string& path);
// True for a term that stays below the picture folder: not rooted, no drive, no ".." component
// and no wildcard.
bool termIsSafe(std::string_view term);
// True for a file name this system's paths can address as one file of one folder: not empty, no
// separator, no wildcard.
bool addressableName(std::string_view name);
// Folder and name joined with exactly one backslash; either part alone when the other is empty.
std::string joinBackslash(const std::string& folder, const std::string& name);

}  // namespace kx::connector::pics
