#pragma once
// The text of one edit line of a terminal dialog and its cursor, in characters (code points). Only
// printable characters ever enter the text: control characters (below U+0020, DEL and the C1
// range) are refused, so a name typed into a dialog cannot carry one.
#include <string>
#include <string_view>

namespace kx::ui {

class LineEditor {
  public:
    LineEditor() = default;
    explicit LineEditor(std::string_view utf8) { setText(utf8); }

    // Replaces the text (control characters dropped) and puts the cursor at its end.
    void setText(std::string_view utf8);
    std::string text() const;
    const std::u32string& chars() const { return text_; }
    size_t cursor() const { return cursor_; }

    // False (and nothing changes) for a control character.
    bool insert(char32_t c);
    void left();
    void right();
    void home();
    void end();
    void backspace();
    void erase();  // the character under the cursor (Delete)

    // The first character of the text to show in a field `width` screen columns wide, so that the
    // cursor and the character under it stay visible; `from` is the first one shown before (kept
    // while the cursor is inside the field). Columns are counted by display width: a wide
    // character takes two, a combining mark none.
    size_t scrollFor(size_t width, size_t from) const;
    // The screen columns the characters from `first` up to the cursor take: where the cursor stands
    // in a field that shows the text from `first`.
    size_t cursorColumn(size_t first) const;

    static bool isControl(char32_t c) { return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0); }
    // True when the UTF-8 text holds a control character.
    static bool hasControl(std::string_view utf8);

  private:
    std::u32string text_;
    size_t cursor_ = 0;
};

}  // namespace kx::ui
