#pragma once
// INI files ("[Section]" lines and "key=value" lines) with the semantics of the original platform's
// private profile functions:
// - section and key names are matched without regard to case (umlauts included); the first section
//   and the first key of a name win;
// - values are trimmed of blanks and tabs, and one pair of matching quotes around a value is removed;
// - lines starting with ";" are comments;
// - a missing file, section or key reads as the default; a write creates file and section;
// - only a regular file is read or written: a FIFO, a device or a folder at the file's name is
//   refused (75) at once, never waited on, and iniGet reads it as a file it cannot read (the default);
// - a write changes only the line of the key (or inserts one); every other line, the line ends and the
//   encoding stay as they were. Files that are not valid UTF-8 are read as Windows-1252 and written
//   back in it (characters the code page lacks become "?"); a byte order mark stays. New files are
// UTF-8 with CR LF.
// Names and values with line breaks, keys with "=" and sections with "]" are refused (error 5): they
// would write lines the file never meant to hold.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/TextFile.h"

namespace kx::os {

class IniFile {
  public:
    IniFile() = default;
    // Parses file content (bytes as stored).
    static IniFile parse(std::string_view bytes);
    // Reads a file; a missing one gives an empty INI file.
    static IniFile load(std::string_view path);

    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    void set(std::string_view section, std::string_view key, std::string_view value);
    bool removeKey(std::string_view section, std::string_view key);
    bool removeSection(std::string_view section);

    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    // The content as it would be stored (bytes in the file's encoding).
    std::string bytes() const;
    // Writes the content to `path` atomically.
    void save(std::string_view path) const;

    text::Encoding encoding() const { return encoding_; }

  private:
    struct Line {
        std::string text;  // UTF-8, without line end
    };
    // Index range [first, end) of the lines of the first section called `section`; first = header.
    std::optional<std::pair<size_t, size_t>> findSection(std::string_view section) const;
    std::optional<size_t> findKey(size_t first, size_t end, std::string_view key) const;

    std::vector<Line> lines_;
    std::string eol_ = "\r\n";
    bool finalEol_ = true;
    text::Encoding encoding_ = text::Encoding::Utf8;
};

// GetPrivateProfileString: the trimmed value, or `defaultValue` when file, section or key is missing.
std::string iniGet(std::string_view section, std::string_view key, std::string_view defaultValue,
                   std::string_view file);
// WritePrivateProfileString: writes key=value, creating file and section when missing. The read,
// change and write are done under a lock on the file, so concurrent writers lose no update.
void iniWrite(std::string_view section, std::string_view key, std::string_view value, std::string_view file);
// WritePrivateProfileString with no value / no key: removes a key / a whole section.
void iniDeleteKey(std::string_view section, std::string_view key, std::string_view file);
void iniDeleteSection(std::string_view section, std::string_view file);

}  // namespace kx::os
