#include "platform/ui/TerminalScreen.h"

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/text/DisplayWidth.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"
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

namespace {

using K = TerminalKey::Kind;

// What the handler of an interrupt needs to give the terminal back. A screen fills it in when it
// takes the terminal; the handler reads it, so it is written only while `gState` says it is not in
// use, and then `gState` is set.
struct GiveBack {
    int inFd = -1;   // where typed keys wait
    int ttyFd = -1;  // whose modes ncurses sets (its output)
    bool restoreModes = false;
    termios shellMode{};
    char leave[256] = {};  // attributes off, cursor shown, the program's own screen again
    size_t leaveSize = 0;
};
GiveBack gGiveBack;
// 0: no screen; 1: a screen exists, the terminal is given back (between dialogs); 2: a dialog holds
// the terminal.
volatile sig_atomic_t gState = 0;

// The signals that end a program from its terminal. ncurses would catch the first two itself and
// end the program with exit code 1; a program interrupted in a dialog ends as any interrupted
// program does, killed by the signal (the shell reports 130 for Ctrl-C), with its terminal as it was.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT};
std::mutex gHandlerLock;
int gScreens = 0;
bool gCaught[std::size(kEndingSignals)] = {};

extern "C" void giveBackAndEnd(int signal) {
    const sig_atomic_t state = gState;
    if (state == 2) {
        ssize_t written = ::write(gGiveBack.ttyFd, gGiveBack.leave, gGiveBack.leaveSize);
        (void)written;
        if (gGiveBack.restoreModes) ::tcsetattr(gGiveBack.ttyFd, TCSANOW, &gGiveBack.shellMode);
    }
    // What was typed into a dialog never reaches the program that reads the terminal next.
    if (state != 0) ::tcflush(gGiveBack.inFd, TCIFLUSH);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Catches the ending signals that nobody else handles, before the first screen is made (ncurses
// then leaves them alone); the last screen puts them back.
void catchEndingSignals() {
    std::lock_guard lock(gHandlerLock);
    if (gScreens++ > 0) return;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction now {};
        if (::sigaction(kEndingSignals[i], nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
        struct sigaction handler {};
        handler.sa_handler = giveBackAndEnd;
        sigemptyset(&handler.sa_mask);
        gCaught[i] = ::sigaction(kEndingSignals[i], &handler, nullptr) == 0;
    }
}

// Every change of the terminal's size, counted. ncurses notices a resize only when the size it reads
// afterwards differs from the one it knew: a window shrunk and grown back before it looked would
// keep the shrunken view (the terminal dropped what did not fit) until a key redrew it. The count
// tells the screen to draw everything anew after each one. ncurses' own handler, which makes it read
// the new size, is called on from here.
volatile sig_atomic_t gResizes = 0;
struct sigaction gResizeBefore {};

extern "C" void noteResize(int signal, siginfo_t* info, void* context) {
    gResizes = gResizes + 1;
    if (gResizeBefore.sa_flags & SA_SIGINFO) {
        if (gResizeBefore.sa_sigaction) gResizeBefore.sa_sigaction(signal, info, context);
    } else if (gResizeBefore.sa_handler != SIG_DFL && gResizeBefore.sa_handler != SIG_IGN) {
        gResizeBefore.sa_handler(signal);
    }
}

// Put in front of the handler the first screen found (ncurses' own), once for the process.
void countResizes() {
    std::lock_guard lock(gHandlerLock);
    static bool counting = false;
    if (counting) return;
    struct sigaction now {};
    if (::sigaction(SIGWINCH, nullptr, &now) != 0) return;
    gResizeBefore = now;
    struct sigaction handler {};
    handler.sa_sigaction = noteResize;
    // A read the signal interrupts is restarted only when ncurses' handler asked for that: ncurses
    // leaves SA_RESTART out, so that a waiting read returns and the resize is seen at once.
    handler.sa_flags = SA_SIGINFO | (gResizeBefore.sa_flags & SA_RESTART);
    sigemptyset(&handler.sa_mask);
    counting = ::sigaction(SIGWINCH, &handler, nullptr) == 0;
}

void releaseEndingSignals() {
    std::lock_guard lock(gHandlerLock);
    if (--gScreens > 0) return;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (!gCaught[i]) continue;
        ::signal(kEndingSignals[i], SIG_DFL);
        gCaught[i] = false;
    }
}

// The terminal's string for capability `name` as it is to be sent, its parameters the row given
// and column 0; empty when the terminal has none. Padding ("$<5>") is left out: it asks for delays
// that only slow hardware terminals need, and written as it stands it would show as text.
std::string capability(const char* name, int row = -1) {
    const char* s = tigetstr(name);
    if (!s || s == reinterpret_cast<const char*>(-1)) return {};
    if (row >= 0) s = tiparm(s, row, 0);
    if (!s) return {};
    std::string out(s);
    for (size_t at; (at = out.find("$<")) != std::string::npos;) {
        const size_t end = out.find('>', at);
        if (end == std::string::npos) break;
        out.erase(at, end + 1 - at);
    }
    return out;
}

// The key capabilities of a terminal description.
struct Described {
    const char* name;
    K kind;
};
constexpr Described kDescribed[] = {
    {"kcuu1", K::Up},     {"kcud1", K::Down},   {"kcub1", K::Left},   {"kcuf1", K::Right},
    {"khome", K::Home},   {"kend", K::End},     {"kpp", K::PageUp},   {"knp", K::PageDown},
    {"kich1", K::Insert}, {"kdch1", K::Delete}, {"kcbt", K::BackTab}, {"kent", K::Enter},
};

}  // namespace

TerminalScreen::TerminalScreen(std::FILE* in, std::FILE* out) : inFd_(::fileno(in)), ttyFd_(::fileno(out)) {
    std::fflush(out);
    knowsShellMode_ = ::tcgetattr(ttyFd_, &shellMode_) == 0;
    catchEndingSignals();
    screen_ = newterm(nullptr, out, in);
    if (!screen_) {
        releaseEndingSignals();
        return;
    }
    set_term(screen_);
    countResizes();
    resizesSeen_ = gResizes;
    // A terminal that cannot place the cursor (TERM=dumb) cannot show a dialog: it would draw the
    // frame as a stream of characters that stays on the screen.
    if (capability("cup", 0).empty()) {
        // Making the screen has set the terminal's output modes for drawing already.
        if (knowsShellMode_) ::tcsetattr(ttyFd_, TCSANOW, &shellMode_);
        delscreen(screen_);
        screen_ = nullptr;
        releaseEndingSignals();
        return;
    }
    // Keys are read byte by byte and their sequences told apart here (KeySequences), so the
    // terminal is not switched into its keypad mode either.
    for (const Described& d : kDescribed) keys_.describe(capability(d.name), {d.kind, 0});
    for (int n = 1; n <= 20; ++n)
        keys_.describe(capability(("kf" + std::to_string(n)).c_str()),
                       {K::Function, static_cast<char32_t>(n)});
    hold();
    cbreak();
    noecho();
    nonl();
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
    // Keys typed into the dialogs and not read by them never reach the program that reads the
    // terminal next (the shell).
    flushinp();
    ::tcflush(inFd_, TCIFLUSH);
    if (gGiveBack.inFd == inFd_) gState = 0;
    delscreen(screen_);
    releaseEndingSignals();
}

void TerminalScreen::hold() {
    if (gState == 2 && gGiveBack.inFd == inFd_ && heldRows_ == LINES) return;
    // What an interrupt writes to give the terminal back, for the screen's present size.
    std::string leave = capability("sgr0") + capability("cnorm");
    const std::string rmcup = capability("rmcup");
    leave += rmcup.empty() ? capability("cup", LINES - 1) + "\r\n" : rmcup;
    if (leave.size() > sizeof gGiveBack.leave) leave.clear();
    gState = 0;
    std::memcpy(gGiveBack.leave, leave.data(), leave.size());
    gGiveBack.leaveSize = leave.size();
    gGiveBack.inFd = inFd_;
    gGiveBack.ttyFd = ttyFd_;
    gGiveBack.restoreModes = knowsShellMode_;
    if (knowsShellMode_) gGiveBack.shellMode = shellMode_;
    heldRows_ = LINES;
    gState = 2;
}

void TerminalScreen::activate() {
    if (screen_) set_term(screen_);
}

void TerminalScreen::suspend() {
    if (!screen_) return;
    set_term(screen_);
    if (!isendwin()) endwin();
    if (gGiveBack.inFd == inFd_) gState = 1;
}

int TerminalScreen::rows() const {
    return LINES;
}

int TerminalScreen::cols() const {
    return COLS;
}

int TerminalScreen::nextChar(int timeoutMs, wint_t& c, bool noticeResize) {
    // Waits in short slices: a resize is noticed at the next call even when the signal reached
    // another thread of the program.
    constexpr int kSlice = 100;
    int waited = 0;
    for (;;) {
        if (noticeResize && gResizes != resizesSeen_) return kResized;
        const int slice = timeoutMs < 0 ? kSlice : std::min(kSlice, timeoutMs - waited);
        timeout(slice);
        const int got = get_wch(&c);
        if (got != ERR) return got;
        pollfd p{inFd_, POLLIN, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return kHangup;
        waited += slice;
        if (timeoutMs >= 0 && waited >= timeoutMs) return ERR;
    }
}

TerminalKey TerminalScreen::readKey(int timeoutMs) {
    set_term(screen_);
    hold();
    wint_t c = 0;
    const int got = nextChar(timeoutMs, c);
    if (got == kHangup) return {K::Hangup, 0};
    if (got == ERR) return {K::Timeout, 0};
    if (got == kResized || (got == KEY_CODE_YES && c == KEY_RESIZE)) {
        takeNewSize();
        return {K::Resize, 0};
    }
    if (got == KEY_CODE_YES) return {K::Other, 0};
    switch (c) {
        case 0x1b:
            return escapeSequence();
        case '\r':
        case '\n':
            return {K::Enter, 0};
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

void TerminalScreen::takeNewSize() {
    resizesSeen_ = gResizes;
    winsize size{};
    if (::ioctl(ttyFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
        (size.ws_row != LINES || size.ws_col != COLS))
        resize_term(size.ws_row, size.ws_col);
    // The terminal may have dropped what it showed (a smaller window cuts lines, a larger one shows
    // blanks): the next show() draws every cell, not only those that changed.
    clearok(curscr, TRUE);
}

TerminalKey TerminalScreen::escapeSequence() {
    // The bytes of one sequence come together; a pause after ESC means the Esc key itself.
    const int pause = std::max(get_escdelay(), 10);
    std::string sequence = "\x1b";
    // A resize in the middle of a sequence does not cut it short: the resize count keeps it for the
    // next readKey, and a key code ncurses hands over meanwhile (its KEY_RESIZE) is given back after
    // the sequence.
    int codeMeanwhile = 0;
    while (!KeySequences::whole(sequence)) {
        wint_t c = 0;
        const int got = nextChar(pause, c, false);
        if (got == KEY_CODE_YES) {
            codeMeanwhile = static_cast<int>(c);
            continue;
        }
        if (got != OK) break;
        if (c == 0x1b && sequence.size() == 1) {
            // Esc, and the next key right after it.
            unget_wch(L'\x1b');
            break;
        }
        text::appendUtf8(sequence, static_cast<char32_t>(c));
    }
    if (codeMeanwhile) ungetch(codeMeanwhile);  // told at the next call
    if (sequence.size() == 1) return {K::Escape, 0};
    return keys_.keyOf(sequence);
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
    // Cut by the columns the characters take, so that a wide character never reaches past the
    // field or the frame.
    std::wstring w;
    int used = 0;
    for (char32_t c : text) {
        // Whatever the text holds, the terminal never receives a control character from it.
        const char32_t shown = (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) ? U'?' : c;
        const int columns = text::displayWidth(shown);
        if (used + columns > room) break;
        used += columns;
        w += static_cast<wchar_t>(shown);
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
    // The characters that fit in the field's columns, the rest of it filled with "_".
    const std::u32string& chars = editor.chars();
    std::u32string shown;
    int used = 0;
    for (size_t i = scroll; i < chars.size(); ++i) {
        const int columns = text::displayWidth(chars[i]);
        if (used + columns > width) break;
        used += columns;
        shown += chars[i];
    }
    shown.append(static_cast<size_t>(width - used), U'_');
    put(row, col, shown, width);
    if (focused) cursorAt(row, col + static_cast<int>(editor.cursorColumn(scroll)));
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
            // The longest start of the paragraph that fits in the columns.
            size_t fit = 0, used = 0;
            while (fit < para.size() && used + static_cast<size_t>(text::displayWidth(para[fit])) <= w)
                used += static_cast<size_t>(text::displayWidth(para[fit++]));
            if (fit == para.size()) {
                lines.emplace_back(para);
                break;
            }
            // Broken at the last blank in it (or right after it); a word longer than the line is cut.
            size_t cut = para.rfind(U' ', fit);
            if (cut == std::u32string_view::npos || cut == 0) cut = std::max<size_t>(fit, 1);
            lines.emplace_back(para.substr(0, cut));
            para.remove_prefix(cut);
            while (!para.empty() && para.front() == U' ') para.remove_prefix(1);
        } while (!para.empty());
        if (nl == std::u32string::npos) break;
        start = nl + ((all[nl] == U'\r' && nl + 1 < all.size() && all[nl + 1] == U'\n') ? 2 : 1);
    }
    return lines;
}

std::string TerminalScreen::hint(std::string_view key, std::string_view action) {
    return std::string(key) + " = " + std::string(action);
}

std::string TerminalScreen::notHere(const TerminalKey& key) {
    std::string name;
    switch (key.kind) {
        case K::Char:
            name = "'";
            text::appendUtf8(name, key.ch);
            name += "'";
            break;
        case K::Escape:
            name = "Esc";
            break;
        case K::EndOfInput:
            name = "Strg-D";
            break;
        case K::Control:
            name = "Strg-" + std::string(1, static_cast<char>('@' + (key.ch & 0x1f)));
            break;
        case K::Tab:
            name = "Tab";
            break;
        case K::BackTab:
            name = "Umschalt-Tab";
            break;
        case K::Up:
        case K::Down:
        case K::Left:
        case K::Right:
            name = "Pfeil";
            break;
        case K::Insert:
            name = "Einfg";
            break;
        case K::Function:
            name = "F" + std::to_string(key.ch);
            break;
        default:
            name = "Diese Taste";
            break;
    }
    return name + " gilt hier nicht";
}

std::vector<std::string> TerminalScreen::hintLines(const std::vector<std::string>& hints, int width,
                                                   int maxLines) {
    std::vector<std::string> lines;
    std::string line;
    auto fits = [&](const std::string& s) { return text::displayWidth(s) <= width; };
    auto finish = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    for (const auto& h : hints) {
        if (fits(line.empty() ? h : line + ", " + h)) {
            line = line.empty() ? h : line + ", " + h;
            continue;
        }
        finish();
        if (fits(h)) {
            line = h;
            continue;
        }
        // Wider than a line: broken at its blanks; a word wider than a line stands alone (and the
        // screen cuts it at its edge).
        for (size_t at = 0; at < h.size();) {
            size_t end = h.find(' ', at);
            if (end == std::string::npos) end = h.size();
            const std::string word = h.substr(at, end - at);
            if (!line.empty() && !fits(line + " " + word)) finish();
            line = line.empty() ? word : line + " " + word;
            at = end + 1;
        }
    }
    finish();
    if (static_cast<int>(lines.size()) > std::max(maxLines, 1)) lines.resize(static_cast<size_t>(std::max(maxLines, 1)));
    return lines;
}

std::string TerminalScreen::hintLine(const std::vector<std::string>& hints, int width) {
    const auto lines = hintLines(hints, width, 1);
    return lines.empty() ? std::string() : lines.front();
}


void TerminalScreen::cursorAt(int row, int col) {
    cursorRow_ = row;
    cursorCol_ = col;
}

void TerminalScreen::show() {
    hold();
    if (cursorRow_ >= 0 && cursorRow_ < LINES && cursorCol_ >= 0 && cursorCol_ < COLS) {
        curs_set(1);
        move(cursorRow_, cursorCol_);
    } else {
        curs_set(0);
    }
    refresh();
}

}  // namespace kx::ui
