#pragma once
// DisplayWidth: how many columns of a terminal a text takes, for lining up tables and for placing
// the text and the cursor of a dialog's fields. East Asian wide and full-width characters take two
// columns, combining marks and other zero-width characters none, every other character one (a
// control character and a byte that is not UTF-8 count as one column, like the replacement
// character a terminal shows for them). Whatever the user's locale says, texts are read as UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::text {

int64_t displayWidth(std::string_view text);
// The columns one character takes (0, 1 or 2), by the same measure.
int displayWidth(char32_t c);

// The text filled with blanks to `columns` columns (unchanged when it is as wide or wider).
std::string padToWidth(const std::string& text, int64_t columns);

// The longest start of the text that takes at most `columns` columns; a zero-width character stays
// with the character before it.
std::string cutToWidth(std::string_view text, int64_t columns);

}  // namespace kx::text
