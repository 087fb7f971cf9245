#pragma once
// Log files: text appended line by line, each call one open, write and close. Logs are created with
// mode 0600 and never opened through a symbolic link, so a link planted in a shared folder cannot
// redirect them onto another file. A name that holds anything but a regular file (a FIFO, a device)
// is refused with 75, without waiting for the other end of a pipe.
#include <string_view>

namespace kx::os {

// Appends `text` as given (callers add their line ends). Raises the file errors on failure.
void appendLog(std::string_view path, std::string_view text);
// Appends `line` followed by CR LF.
void appendLogLine(std::string_view path, std::string_view line);
// Empties the log (creating it when missing) and writes `text` as its first content.
void restartLog(std::string_view path, std::string_view text);

}  // namespace kx::os
