#pragma once
// One key as a terminal dialog reads it (TerminalScreen::readKey).
namespace kx::ui {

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
        Function,  // F1..F20: `ch` holds the number
        Other,     // a key the terminal sent as a sequence that names none of the above: read whole
    };
    Kind kind = Kind::Timeout;
    char32_t ch = 0;
};

}  // namespace kx::ui
