#include "apps/kx/VisibleText.h"

#include <cstdarg>
#include <vector>

namespace kx::apps {

void printText(std::FILE* out, const std::string& text) {
    std::fputs(visibleControls(text).c_str(), out);
}

void printVisible(std::FILE* out, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    printText(out, std::string(text.data(), static_cast<size_t>(n)));
}

}  // namespace kx::apps
