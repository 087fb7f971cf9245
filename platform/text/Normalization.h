#pragma once
// Comparing texts as a reader sees them: the same characters, whichever Unicode normalisation form
// spells them ("ü" as one character, or as "u" and a combining diaeresis, as some systems write
// file names).
#include <string_view>

namespace kx::text {

// True when a and b are the same bytes, or well-formed UTF-8 that spells the same characters in
// another normalisation form (equal after NFC). Text that is not UTF-8 equals only itself.
bool equalsCanonically(std::string_view a, std::string_view b);

}  // namespace kx::text
