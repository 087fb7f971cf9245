#pragma once
// Whole text files by name, with their encoding (text/TextFile.h gives the rule: UTF-8 when the
// bytes are well-formed UTF-8, Windows-1252 otherwise; the caller writes a file back in the
// encoding it was read in). Paths are native paths, taken as they are. Only a regular file is read
// or written: a folder, a FIFO or a device at the name is refused with 75, never waited on.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/text/TextFile.h"

namespace kx::os {

// Reads a whole file. Raises AutomationError 53 when it does not exist, 75 when it cannot be read
// (a folder, a FIFO, no permission).
text::TextFile readTextFile(const std::filesystem::path& path);
// Creates or replaces the file with the content in `encoding`. Raises 76 when the folder does not
// exist, 75 when the file cannot be written.
void writeTextFile(const std::filesystem::path& path, std::string_view content,
                   text::Encoding encoding = text::Encoding::Utf8);
// Appends content in `encoding` to the file, creating it when missing (then UTF-8 content gets
// no byte order mark).
void appendTextFile(const std::filesystem::path& path, std::string_view content,
                    text::Encoding encoding = text::Encoding::Utf8);

// Raw bytes of a file, with the same errors as readTextFile.
std::string readFileBytes(const std::filesystem::path& path);
// Writes raw bytes, with the same errors as writeTextFile.
void writeFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kx::os
