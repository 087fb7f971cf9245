#pragma once
// Wrong usage of kx, or a value or column it does not save: the text goes to stderr and kx ends with
// exit code 2, nothing changed.
#include <string>

namespace kx::apps {

struct UsageError {
    std::string text;
    bool withHint = true;  // followed by a line saying where the usage is
};

}  // namespace kx::apps
