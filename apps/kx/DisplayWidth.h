#pragma once
// DisplayWidth: how many columns of a terminal a text takes, for lining up kx's tables. East Asian
// wide and full-width characters take two columns, combining marks and other zero-width characters
// none, every other character one (a byte that is not UTF-8 counts as one column, like the
// replacement character a terminal shows for it). Whatever the user's locale says, texts are read
// as UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace kx::apps {

int64_t displayWidth(std::string_view text);

// The text filled with blanks to `columns` columns (unchanged when it is as wide or wider).
std::string padToWidth(const std::string& text, int64_t columns);

// The longest start of the text that takes at most `columns` columns; a zero-width character stays
// with the character before it.
std::string cutToWidth(std::string_view text, int64_t columns);

}  // namespace kx::apps
