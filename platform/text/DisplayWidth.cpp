#include "platform/text/DisplayWidth.h"

#include <locale.h>
#include <wchar.h>

#include <cstring>

namespace kx::text {

namespace {

// The C library's character tables for UTF-8, used by this thread for the length of one call only,
// so that nothing else in the process sees another locale.
class Utf8Locale {
  public:
    Utf8Locale() {
        static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8) previous_ = ::uselocale(utf8);
    }
    ~Utf8Locale() {
        if (previous_) ::uselocale(previous_);
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;
    bool active() const { return previous_ != nullptr; }

  private:
    locale_t previous_ = nullptr;
};

// Walks the characters of `text`: calls step(bytes, width) for each; stops when step returns false.
template <class Step>
void eachCharacter(std::string_view text, Step&& step) {
    Utf8Locale locale;
    mbstate_t state;
    std::memset(&state, 0, sizeof state);
    for (size_t at = 0; at < text.size();) {
        wchar_t wc = 0;
        size_t n = locale.active() ? ::mbrtowc(&wc, text.data() + at, text.size() - at, &state)
                                   : static_cast<size_t>(-1);
        int width = 1;
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
            // Not UTF-8 (or no table to read it by): one byte, one column.
            std::memset(&state, 0, sizeof state);
            n = 1;
            if (!locale.active() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) width = 0;
        } else {
            const int w = ::wcwidth(wc);
            width = w < 0 ? 1 : w;
        }
        if (!step(text.substr(at, n), width)) return;
        at += n;
    }
}

}  // namespace

int64_t displayWidth(std::string_view text) {
    int64_t width = 0;
    eachCharacter(text, [&](std::string_view, int w) {
        width += w;
        return true;
    });
    return width;
}

int displayWidth(char32_t c) {
    Utf8Locale locale;
    if (!locale.active()) return 1;
    const int w = ::wcwidth(static_cast<wchar_t>(c));
    return w < 0 ? 1 : w;
}

std::string padToWidth(const std::string& text, int64_t columns) {
    const int64_t width = displayWidth(text);
    return width >= columns ? text : text + std::string(static_cast<size_t>(columns - width), ' ');
}

std::string cutToWidth(std::string_view text, int64_t columns) {
    std::string out;
    int64_t width = 0;
    eachCharacter(text, [&](std::string_view bytes, int w) {
        if (width + w > columns) return false;
        width += w;
        out += bytes;
        return true;
    });
    return out;
}

}  // namespace kx::text
