#pragma once
// A full-screen terminal through ncurses. While a dialog is open the terminal is in character mode;
// suspend() gives it back as it was between dialogs (ncurses also restores it when the process is
// interrupted, before the signal ends the process). Keys typed ahead stay queued across dialogs. Keys come
// decoded from the terminal's own key descriptions (terminfo), so arrows, Home/End, Delete and function keys
// arrive as keys and never as escape bytes in a text.
//
// Texts are UTF-8. The screen is made and used inside a LocaleScope, which gives the thread a UTF-8
// character locale when the program's is not (a program that never called setlocale runs in "C"):
// the environment's when it is UTF-8, else C.UTF-8.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct screen;  // ncurses

namespace kx::ui {

class LineEditor;

struct TerminalKey {
    enum class Kind {
        Char,     // a printable character
        Control,  // another control character (Ctrl+letter): `ch` holds its code
        Enter,
        Escape,
        EndOfInput,  // Ctrl-D
        Hangup,      // the terminal is gone: no further key will come
        Timeout,
        Resize,
        Tab,
        BackTab,
        Left,
        Right,
        Up,
        Down,
        Home,
        End,
        PageUp,
        PageDown,
        Backspace,
        Delete,
        Insert,
        Function,  // F1..F12: `ch` holds the number
    };
    Kind kind = Kind::Timeout;
    char32_t ch = 0;
};

class TerminalScreen {
  public:
    class LocaleScope {
      public:
        LocaleScope();
        ~LocaleScope();
        LocaleScope(const LocaleScope&) = delete;
        LocaleScope& operator=(const LocaleScope&) = delete;

      private:
        void* own_ = nullptr;
        void* previous_ = nullptr;
    };

    // Starts the session on the terminal `in`/`out`; ok() is false when the terminal cannot be used
    // (no terminal description for TERM, for one).
    TerminalScreen(std::FILE* in, std::FILE* out);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    bool ok() const { return screen_ != nullptr; }
    // Makes this the screen that drawing goes to (a program may hold several).
    void activate();
    // Gives the terminal back between dialogs; the next show() takes it again.
    void suspend();
    int rows() const;
    int cols() const;

    // The next key; with a timeout in milliseconds, Timeout when none came in that time.
    TerminalKey readKey(int timeoutMs = -1);

    void clear();
    // Writes `text` at row/col, cut to `width` columns (to the screen's edge when width < 0).
    void put(int row, int col, std::u32string_view text, int width = -1, bool highlight = false);
    void put(int row, int col, std::string_view utf8, int width = -1, bool highlight = false);
    // A frame with `title` in its top line.
    void frame(int top, int left, int height, int width, std::string_view title);
    // An edit line `width` columns wide showing `editor` from column `scroll` (updated so that the
    // cursor stays visible); with `focused` the cursor is placed in it.
    void editField(int row, int col, int width, const LineEditor& editor, size_t& scroll, bool focused);
    // Where the cursor blinks; a negative row hides it.
    void cursorAt(int row, int col);
    void show();

    // `text` broken into lines of at most `width` characters, at blanks where possible; line breaks
    // in the text are kept.
    static std::vector<std::u32string> wrap(std::string_view utf8, int width);
    // The first of `hints` (longest first) that fits in `width` columns; the last when none does.
    static std::string fitting(const std::vector<std::string>& hints, int width);

  private:
    ::screen* screen_ = nullptr;
    int inFd_ = -1;
    int cursorRow_ = -1, cursorCol_ = 0;
};

}  // namespace kx::ui
