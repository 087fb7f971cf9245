#pragma once
// Whole text files with their encoding. A file is read as UTF-8 when its bytes are well-formed
// UTF-8 and as Windows-1252 otherwise; the caller keeps the encoding and writes the file back in
// it, so a file an older program wrote in the ANSI code page stays readable to that program.
// New files are UTF-8 (without byte order mark). Content is taken byte for byte apart from the
// conversion: line endings (CR LF, LF, lone CR), NUL characters and a missing final line break stay
// as they are. Reading and writing such files by name is os/TextFileIo.h.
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

}  // namespace kx::text
