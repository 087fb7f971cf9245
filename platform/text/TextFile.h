#pragma once
// Whole text files with their encoding. A file is read as UTF-8 when its bytes are well-formed
// UTF-8 and as Windows-1252 otherwise; the caller keeps the encoding and writes the file back in
// it, so a file an older program wrote in the ANSI code page stays readable to that program.
// New files are UTF-8 (without byte order mark). Content is taken byte for byte apart from the
// conversion: line endings (CR LF, LF, lone CR), NUL characters and a missing final line break stay
// as they are.
#include <filesystem>
#include <string>
#include <string_view>

namespace kx::text {

enum class Encoding {
    Utf8,         // UTF-8 without byte order mark (the default for new files)
    Utf8Bom,      // UTF-8 that began with EF BB BF; the mark is not part of the content
    Windows1252,  // the ANSI code page
};

struct TextFile {
    std::string content;  // UTF-8
    Encoding encoding = Encoding::Utf8;
};

// Decodes file bytes by the rule above.
TextFile decodeText(std::string_view bytes);
// Encodes UTF-8 content for a file in `encoding`. Characters Windows-1252 lacks become "?".
std::string encodeText(std::string_view content, Encoding encoding);

// Reads a whole file. Raises AutomationError 53 when it does not exist, 75 when it cannot be read
// (a folder, no permission).
TextFile readTextFile(const std::filesystem::path& path);
// Creates or replaces the file with the content in `encoding`. Raises 76 when the folder does not
// exist, 75 when the file cannot be written.
void writeTextFile(const std::filesystem::path& path, std::string_view content,
                   Encoding encoding = Encoding::Utf8);
// Appends content in `encoding` to the file, creating it when missing (then UTF-8 content gets
// no byte order mark).
void appendTextFile(const std::filesystem::path& path, std::string_view content,
                    Encoding encoding = Encoding::Utf8);

// Raw bytes of a file, with the same errors as readTextFile.
std::string readFileBytes(const std::filesystem::path& path);
// Writes raw bytes, with the same errors as writeTextFile.
void writeFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kx::text
