#include "platform/ui/LineEditor.h"

#include <algorithm>

#include "platform/text/DisplayWidth.h"
#include "platform/text/Strings.h"

namespace kx::ui {

void LineEditor::setText(std::string_view utf8) {
    text_.clear();
    for (char32_t c : text::toCodePoints(utf8))
        if (!isControl(c)) text_ += c;
    cursor_ = text_.size();
}

std::string LineEditor::text() const {
    return text::fromCodePoints(text_);
}

bool LineEditor::insert(char32_t c) {
    if (isControl(c)) return false;
    text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(cursor_), c);
    ++cursor_;
    return true;
}

void LineEditor::left() {
    if (cursor_ > 0) --cursor_;
}

void LineEditor::right() {
    if (cursor_ < text_.size()) ++cursor_;
}

void LineEditor::home() {
    cursor_ = 0;
}

void LineEditor::end() {
    cursor_ = text_.size();
}

void LineEditor::backspace() {
    if (cursor_ == 0) return;
    text_.erase(--cursor_, 1);
}

void LineEditor::erase() {
    if (cursor_ < text_.size()) text_.erase(cursor_, 1);
}

size_t LineEditor::cursorColumn(size_t first) const {
    size_t columns = 0;
    for (size_t i = first; i < cursor_ && i < text_.size(); ++i)
        columns += static_cast<size_t>(text::displayWidth(text_[i]));
    return columns;
}

size_t LineEditor::scrollFor(size_t width, size_t from) const {
    if (width == 0 || cursor_ < from) return cursor_;
    // The cursor's own cell: the character under it, or one blank after the text.
    const size_t cell =
        cursor_ < text_.size() ? std::max<size_t>(static_cast<size_t>(text::displayWidth(text_[cursor_])), 1) : 1;
    // Drop characters from the left, one at a time, until the cursor's cell fits.
    size_t first = from;
    size_t column = cursorColumn(from);
    while (first < cursor_ && column + cell > width)
        column -= static_cast<size_t>(text::displayWidth(text_[first++]));
    return first;
}

bool LineEditor::hasControl(std::string_view utf8) {
    for (char32_t c : text::toCodePoints(utf8))
        if (isControl(c)) return true;
    return false;
}

}  // namespace kx::ui
