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

    // The first column of the text to show in a field `width` characters wide, so that the cursor
    // stays visible; `from` is the column shown before (kept while the cursor is inside the field).
    size_t scrollFor(size_t width, size_t from) const;

    static bool isControl(char32_t c) { return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0); }
    // True when the UTF-8 text holds a control character.
    static bool hasControl(std::string_view utf8);

  private:
    std::u32string text_;
    size_t cursor_ = 0;
};

}  // namespace kx::ui
