#pragma once
// A full-screen terminal through ncurses. While a dialog is open the terminal is in character mode;
// suspend() gives it back as it was between dialogs. Keys typed ahead stay queued across dialogs;
// when the screen goes away, what was typed and not read is discarded, so that it never reaches the
// program that reads the terminal next (the shell).
//
// Keys are read whole: a key the terminal sends as a sequence (arrows, Home/End, Page Up/Down,
// Insert, Delete, function keys) arrives as that key, in the forms of the terminal's description and
// the forms common terminals send, and a sequence that names no key arrives as one key of kind Other
// (KeySequences). None arrives as escape bytes in a text or as an Esc that closes a dialog.
//
// A program interrupted while a dialog holds the terminal (Ctrl-C, or SIGTERM or SIGQUIT, unless the
// program handles them itself) gets its terminal back as it was, the keys typed discarded, and is
// then ended by the signal as any interrupted program is (the shell reports 130 for Ctrl-C).
//
// A terminal that cannot place its cursor (TERM=dumb) is not used: ok() is false.
//
// Every change of the terminal's size reaches the dialog as a Resize key, and the dialog's next
// show() draws the whole screen anew: a window shrunk and grown back shows the whole dialog again
// without a key pressed. Texts are placed and cut by the columns they take (DisplayWidth).
//
// Texts are UTF-8. The screen is made and used inside a LocaleScope, which gives the thread a UTF-8
// character locale when the program's is not (a program that never called setlocale runs in "C"):
// the environment's when it is UTF-8, else C.UTF-8.
#include <termios.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/KeySequences.h"
#include "platform/ui/TerminalKey.h"

struct screen;  // ncurses

namespace kx::ui {

class LineEditor;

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
    // (no terminal description for TERM, or one without cursor addressing).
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

    // `text` broken into lines of at most `width` screen columns (by display width), at blanks where
    // possible; line breaks in the text are kept.
    static std::vector<std::u32string> wrap(std::string_view utf8, int width);
    // The key hints of a dialog, most important first, each a key and what it does ("Enter = OK",
    // "Esc = Abbrechen"), laid out in lines of at most `width` columns: whole hints joined by ", ",
    // a line broken between two hints, a hint wider than the line broken at its blanks. At most
    // `maxLines` lines; the hints beyond are left out whole. No hint is cut inside a word.
    static std::vector<std::string> hintLines(const std::vector<std::string>& hints, int width, int maxLines);
    // The hints on one line (hintLines with one line).
    static std::string hintLine(const std::vector<std::string>& hints, int width);
    // One hint in the one wording every dialog uses: "Esc = Abbrechen".
    static std::string hint(std::string_view key, std::string_view action);
    // What a dialog says for a key it has no use for ("F1 gilt hier nicht"), shown in front of its
    // hints; every dialog says it alike.
    static std::string notHere(const TerminalKey& key);

  private:
    static constexpr int kHangup = -2;   // nextChar: the terminal is gone
    static constexpr int kResized = -3;  // nextChar: the terminal changed its size
    // One character, waiting at most `timeoutMs` (forever when negative): ncurses' OK or
    // KEY_CODE_YES with `c`, ERR when none came in time, kHangup, or kResized when the terminal's
    // size changed since this screen last took it and `noticeResize` holds (the count keeps the
    // change for a later call that notices).
    int nextChar(int timeoutMs, wint_t& c, bool noticeResize = true);
    // The key whose sequence began with the ESC just read.
    TerminalKey escapeSequence();
    // Marks the terminal as held by a dialog, for an interrupt to give it back.
    void hold();
    // After a resize: the terminal's size taken over, and everything drawn anew at the next show().
    void takeNewSize();

    ::screen* screen_ = nullptr;
    KeySequences keys_;
    int inFd_ = -1;
    int ttyFd_ = -1;  // the output, whose modes ncurses sets
    termios shellMode_{};
    bool knowsShellMode_ = false;
    int heldRows_ = -1;
    int cursorRow_ = -1, cursorCol_ = 0;
    int resizesSeen_ = 0;  // the resizes counted when this screen last took the terminal's size
};

}  // namespace kx::ui
