#include "platform/ui/TerminalScreen.h"

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <unistd.h>
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/text/Strings.h"
#include "platform/ui/LineEditor.h"

namespace kx::ui {

namespace {

bool utf8Codeset(locale_t loc) {
    const char* codeset = ::nl_langinfo_l(CODESET, loc);
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

TerminalScreen::LocaleScope::LocaleScope() {
    const char* current = ::nl_langinfo(CODESET);  // the thread's locale, or the global one
    if (current && std::strcmp(current, "UTF-8") == 0) return;
    locale_t own = ::newlocale(LC_CTYPE_MASK, "", nullptr);
    if (own && !utf8Codeset(own)) {
        ::freelocale(own);
        own = nullptr;
    }
    if (!own) own = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!own) return;
    own_ = own;
    previous_ = ::uselocale(own);
}

TerminalScreen::LocaleScope::~LocaleScope() {
    if (!own_) return;
    ::uselocale(static_cast<locale_t>(previous_));
    ::freelocale(static_cast<locale_t>(own_));
}

TerminalScreen::TerminalScreen(std::FILE* in, std::FILE* out) : inFd_(::fileno(in)) {
    std::fflush(out);
    screen_ = newterm(nullptr, out, in);
    if (!screen_) return;
    set_term(screen_);
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    // A lone ESC is told from the start of a key's sequence by a short pause.
    set_escdelay(60);
    curs_set(1);
}

TerminalScreen::~TerminalScreen() {
    if (!screen_) return;
    set_term(screen_);
    // Only a screen still in use is ended here. Ending it once more would move the cursor to the
    // bottom line and leave the alternate screen again, which puts the cursor back where the last
    // dialog began: the program's next output would then be written over what it wrote since.
    if (!isendwin()) endwin();
    delscreen(screen_);
}

void TerminalScreen::activate() {
    if (screen_) set_term(screen_);
}

void TerminalScreen::suspend() {
    if (!screen_) return;
    set_term(screen_);
    if (!isendwin()) endwin();
}

int TerminalScreen::rows() const {
    return LINES;
}

int TerminalScreen::cols() const {
    return COLS;
}

TerminalKey TerminalScreen::readKey(int timeoutMs) {
    using K = TerminalKey::Kind;
    set_term(screen_);
    // Waits in short slices: a resize is noticed at the next call even when the signal reached
    // another thread of the program.
    constexpr int kSlice = 100;
    int waited = 0;
    wint_t c = 0;
    int got = ERR;
    for (;;) {
        const int slice = timeoutMs < 0 ? kSlice : std::min(kSlice, timeoutMs - waited);
        timeout(slice);
        got = get_wch(&c);
        if (got != ERR) break;
        pollfd p{inFd_, POLLIN, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return {K::Hangup, 0};
        waited += slice;
        if (timeoutMs >= 0 && waited >= timeoutMs) return {K::Timeout, 0};
    }
    if (got == KEY_CODE_YES) {
        switch (c) {
            case KEY_RESIZE:
                return {K::Resize, 0};
            case KEY_LEFT:
                return {K::Left, 0};
            case KEY_RIGHT:
                return {K::Right, 0};
            case KEY_UP:
                return {K::Up, 0};
            case KEY_DOWN:
                return {K::Down, 0};
            case KEY_HOME:
                return {K::Home, 0};
            case KEY_END:
                return {K::End, 0};
            case KEY_PPAGE:
                return {K::PageUp, 0};
            case KEY_NPAGE:
                return {K::PageDown, 0};
            case KEY_BACKSPACE:
                return {K::Backspace, 0};
            case KEY_DC:
                return {K::Delete, 0};
            case KEY_IC:
                return {K::Insert, 0};
            case KEY_BTAB:
                return {K::BackTab, 0};
            case KEY_ENTER:
                return {K::Enter, 0};
            default:
                if (c >= KEY_F(1) && c <= KEY_F(12)) return {K::Function, static_cast<char32_t>(c - KEY_F0)};
                return {K::Control, 0};
        }
    }
    switch (c) {
        case '\r':
        case '\n':
            return {K::Enter, 0};
        case 0x1b:
            return {K::Escape, 0};
        case 0x04:
            return {K::EndOfInput, 0};
        case '\t':
            return {K::Tab, 0};
        case 0x7f:
        case 0x08:
            return {K::Backspace, 0};
        default:
            break;
    }
    if (c < 0x20 || (c >= 0x80 && c < 0xa0)) return {K::Control, static_cast<char32_t>(c)};
    return {K::Char, static_cast<char32_t>(c)};
}

void TerminalScreen::clear() {
    erase();
}

void TerminalScreen::put(int row, int col, std::u32string_view text, int width, bool highlight) {
    if (row < 0 || row >= LINES || col >= COLS) return;
    if (col < 0) {
        if (static_cast<size_t>(-col) >= text.size()) return;
        text.remove_prefix(static_cast<size_t>(-col));
        col = 0;
    }
    int room = COLS - col;
    if (width >= 0 && width < room) room = width;
    if (room <= 0) return;
    std::wstring w;
    for (char32_t c : text) {
        if (static_cast<int>(w.size()) >= room) break;
        // Whatever the text holds, the terminal never receives a control character from it.
        w += (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) ? L'?' : static_cast<wchar_t>(c);
    }
    if (highlight) attron(A_REVERSE);
    mvaddnwstr(row, col, w.c_str(), static_cast<int>(w.size()));
    if (highlight) attroff(A_REVERSE);
}

void TerminalScreen::put(int row, int col, std::string_view utf8, int width, bool highlight) {
    put(row, col, text::toCodePoints(utf8), width, highlight);
}

void TerminalScreen::frame(int top, int left, int height, int width, std::string_view title) {
    if (height < 2 || width < 2) return;
    for (int r = top; r < top + height; ++r) {
        if (r < 0 || r >= LINES) continue;
        move(r, std::max(left, 0));
        for (int c = std::max(left, 0); c < std::min(left + width, COLS); ++c) {
            const bool edgeRow = r == top || r == top + height - 1;
            const bool edgeCol = c == left || c == left + width - 1;
            chtype ch = ' ';
            if (edgeRow && edgeCol)
                ch = r == top ? (c == left ? ACS_ULCORNER : ACS_URCORNER)
                              : (c == left ? ACS_LLCORNER : ACS_LRCORNER);
            else if (edgeRow)
                ch = ACS_HLINE;
            else if (edgeCol)
                ch = ACS_VLINE;
            mvaddch(r, c, ch);
        }
    }
    if (!title.empty()) {
        std::u32string t = U" " + text::toCodePoints(title) + U" ";
        put(top, left + 2, t, width - 4, true);
    }
}

void TerminalScreen::editField(int row, int col, int width, const LineEditor& editor, size_t& scroll,
                               bool focused) {
    if (width <= 0) return;
    scroll = editor.scrollFor(static_cast<size_t>(width), scroll);
    std::u32string shown = editor.chars().substr(std::min(scroll, editor.chars().size()));
    if (shown.size() < static_cast<size_t>(width))
        shown.append(static_cast<size_t>(width) - shown.size(), U'_');
    put(row, col, shown, width);
    if (focused) cursorAt(row, col + static_cast<int>(editor.cursor() - scroll));
}

std::vector<std::u32string> TerminalScreen::wrap(std::string_view utf8, int width) {
    std::vector<std::u32string> lines;
    const size_t w = static_cast<size_t>(std::max(width, 1));
    std::u32string all = text::toCodePoints(utf8);
    size_t start = 0;
    while (start <= all.size()) {
        size_t nl = all.find_first_of(U"\r\n", start);
        std::u32string_view para(all.data() + start, (nl == std::u32string::npos ? all.size() : nl) - start);
        do {
            if (para.size() <= w) {
                lines.emplace_back(para);
                break;
            }
            size_t cut = para.rfind(U' ', w);
            if (cut == std::u32string_view::npos || cut == 0) cut = w;
            lines.emplace_back(para.substr(0, cut));
            para.remove_prefix(cut);
            while (!para.empty() && para.front() == U' ') para.remove_prefix(1);
        } while (!para.empty());
        if (nl == std::u32string::npos) break;
        start = nl + ((all[nl] == U'\r' && nl + 1 < all.size() && all[nl + 1] == U'\n') ? 2 : 1);
    }
    return lines;
}

std::string TerminalScreen::fitting(const std::vector<std::string>& hints, int width) {
    for (const auto& h : hints)
        if (static_cast<int>(text::toCodePoints(h).size()) <= width) return h;
    return hints.empty() ? std::string() : hints.back();
}

void TerminalScreen::cursorAt(int row, int col) {
    cursorRow_ = row;
    cursorCol_ = col;
}

void TerminalScreen::show() {
    if (cursorRow_ >= 0 && cursorRow_ < LINES && cursorCol_ >= 0 && cursorCol_ < COLS) {
        curs_set(1);
        move(cursorRow_, cursorCol_);
    } else {
        curs_set(0);
    }
    refresh();
}

}  // namespace kx::ui
