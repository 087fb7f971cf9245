#pragma once
// Helpers shared by the topic files of cUtil; not part of any interface.
#include <string>
#include <string_view>

namespace kx::connector::util_detail {

// Every "'" doubled, in one pass from left to right (a text with n quotes gains n characters).
std::string doubleQuotes(std::string_view s);

// Replaces every occurrence of `find` (non-empty) by `with`, left to right; text that a
// replacement forms is not searched again.
std::string replaceAll(std::string_view s, std::string_view find, std::string_view with);


}  // namespace kx::connector::util_detail
