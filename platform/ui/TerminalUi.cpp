#include "platform/ui/TerminalUi.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/os/Path.h"
#include "platform/text/DisplayWidth.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"
#include "platform/text/VisibleText.h"
#include "platform/ui/LineEditor.h"
#include "platform/ui/TerminalFileDialog.h"
#include "platform/ui/TerminalScreen.h"

namespace kx::ui {

namespace {

using Key = TerminalKey::Kind;

const char* buttonCaption(int answer) {
    switch (answer) {
        case answer::OK:
            return "OK";
        case answer::Cancel:
            return "Abbrechen";
        case answer::Abort:
            return "Abbrechen";
        case answer::Retry:
            return "Wiederholen";
        case answer::Ignore:
            return "Ignorieren";
        case answer::Yes:
            return "Ja";
        case answer::No:
            return "Nein";
    }
    return "?";
}

// A centred frame of at most `wanted` columns and `height` rows; the first inner row and column.
struct Box {
    int top = 0, left = 0, height = 0, width = 0;
    int innerTop() const { return top + 1; }
    int innerLeft() const { return left + 2; }
    int innerWidth() const { return std::max(width - 4, 1); }
};

Box centred(const TerminalScreen& screen, int wanted, int height) {
    Box b;
    b.width = std::clamp(wanted, std::min(20, screen.cols()), std::max(screen.cols(), 1));
    b.height = std::clamp(height, 3, std::max(screen.rows(), 3));
    b.top = std::max((screen.rows() - b.height) / 2, 0);
    b.left = std::max((screen.cols() - b.width) / 2, 0);
    return b;
}

// The columns the widest of the texts takes on the screen.
int widest(const std::vector<std::string>& texts) {
    int64_t w = 0;
    for (const auto& t : texts) w = std::max(w, text::displayWidth(t));
    return static_cast<int>(w);
}

// Hints joined whole, for sizing a box to show them all where the screen allows.
std::string allHints(const std::vector<std::string>& hints) {
    return TerminalScreen::hintLine(hints, 1 << 20);
}

// The hints laid out for a box `innerWidth` columns wide: they take up to three rows, and always
// leave `keep` rows of the screen to the rest of the box.
std::vector<std::string> hintRows(const TerminalScreen& screen, const std::vector<std::string>& hints,
                                  int innerWidth, int keep) {
    return TerminalScreen::hintLines(hints, innerWidth, std::clamp(screen.rows() - keep, 1, 3));
}

// Draws hint rows from `row` on.
void putHints(TerminalScreen& screen, int row, int col, int width, const std::vector<std::string>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) screen.put(row + static_cast<int>(i), col, rows[i], width);
}

// The hints of a box with a line to edit.
std::vector<std::string> editHints(const std::string& ok, const std::string& cancel) {
    return {TerminalScreen::hint("Enter", ok), TerminalScreen::hint("Esc", cancel)};
}

class TerminalProgress : public ProgressWindow {
  public:
    TerminalProgress(std::FILE* out, bool drawBar, std::string caption)
        : out_(out), drawBar_(drawBar), caption_(std::move(caption)) {}
    ~TerminalProgress() override {
        if (drawn_) std::fputs("\n", out_);
        std::fflush(out_);
    }
    void setCaption(const std::string& caption) override {
        caption_ = caption;
        redraw();
    }
    void setInfo(const std::string& info) override {
        info_ = info;
        if (!drawBar_ && !info.empty()) {
            std::fputs(text::visibleControls(caption_ + ": " + info + "\n").c_str(), out_);
            std::fflush(out_);
        }
        redraw();
    }
    void setBarVisible(bool visible) override {
        barVisible_ = visible;
        redraw();
    }
    void setBar(int percent) override {
        percent_ = std::clamp(percent, 0, 100);
        redraw();
    }
    void setCounterVisible(bool visible) override {
        counterVisible_ = visible;
        redraw();
    }
    void setCounter(const std::string& counter) override {
        counter_ = counter;
        redraw();
    }

  private:
    void redraw() {
        if (!drawBar_) return;
        std::string line = progressLine(caption_, info_, barVisible_, percent_, counterVisible_, counter_);
        // Blank out what a longer previous line left behind.
        size_t width = line.size();
        if (width < lastWidth_) line.append(lastWidth_ - width, ' ');
        lastWidth_ = width;
        std::fputs(("\r" + text::visibleControls(line)).c_str(), out_);
        std::fflush(out_);
        drawn_ = true;
    }
    std::FILE* out_;
    bool drawBar_;
    std::string caption_, info_, counter_;
    bool barVisible_ = false, counterVisible_ = false, drawn_ = false;
    int percent_ = 0;
    size_t lastWidth_ = 0;
};

}  // namespace

std::string progressLine(const std::string& caption, const std::string& info, bool barVisible, int percent,
                         bool counterVisible, const std::string& counter) {
    std::string line = caption;
    if (barVisible) {
        constexpr int width = 20;
        int filled = std::clamp(percent, 0, 100) * width / 100;
        line += " [" + std::string(filled, '#') + std::string(width - filled, '-') + "] ";
        std::string pct = std::to_string(std::clamp(percent, 0, 100));
        line += std::string(3 - pct.size(), ' ') + pct + "%";
    }
    if (counterVisible && !counter.empty()) line += " " + counter;
    if (!info.empty()) line += "  " + info;
    return line;
}

// The screen a dialog draws on, taken for as long as the dialog is open. A dialog shown from within
// another draws on the same screen; when the outermost one closes, the terminal is given back.
class TerminalUi::Session {
  public:
    explicit Session(TerminalUi& ui) : ui_(ui) {
        if (!ui_.screen_) {
            ui_.screen_ = std::make_unique<TerminalScreen>(ui_.in_, ui_.out_);
            if (!ui_.screen_->ok()) {
                // A terminal without cursor control is as unusable as an unknown one, and is told so
                // in the same words.
                const char* term = std::getenv("TERM");
                ui_.noScreen(term && *term ? "TERM=" + std::string(term) + " ist kein bekanntes Terminal"
                                           : std::string("TERM ist nicht gesetzt"));
            }
        }
        ui_.screen_->activate();
        ++ui_.depth_;
    }
    ~Session() {
        if (--ui_.depth_ == 0 && ui_.screen_->ok()) ui_.screen_->suspend();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    bool ok() const { return ui_.screen_->ok(); }
    TerminalScreen& screen() { return *ui_.screen_; }

  private:
    TerminalScreen::LocaleScope locale_;
    TerminalUi& ui_;
};

TerminalUi::TerminalUi()
    : TerminalUi(stdin, stderr, ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1) {
    if (::isatty(STDIN_FILENO) != 1)
        noScreen("die Eingabe ist kein Terminal");
    else if (::isatty(STDERR_FILENO) != 1)
        noScreen("die Fehlerausgabe ist kein Terminal");
}

TerminalUi::TerminalUi(std::FILE* in, std::FILE* out, bool interactive, UiSink fallback)
    : in_(in), out_(out), interactive_(interactive), fallback_(std::move(fallback)) {
    if (!interactive_) noScreen("kein Terminal");
}

TerminalUi::~TerminalUi() = default;

// What is printed in place of a dialog quotes file names and paths from disk: their control
// characters show in the $'...' form instead of reaching the terminal.
void TerminalUi::print(const std::string& text) {
    std::fputs(text::visibleControls(text).c_str(), out_);
    std::fflush(out_);
}

void TerminalUi::noScreen(std::string reason) {
    noScreen_ = std::move(reason);
    fallback_.setReason(noScreen_);
}

void TerminalUi::unattended(const std::string& what, const std::string& answer) {
    print("Kein Dialog (" + noScreen_ + "): " + what + " -> " + answer + "\n");
}

int TerminalUi::messageBox(const MessageBox& box) {
    auto unanswered = [&] {
        print("\n" + (box.title.empty() || box.title == " " ? std::string() : "[" + box.title + "] ") +
              box.text + "\n");
        const int a = fallback_.messageBox(box);
        unattended("Meldung", buttonCaption(a));
        return a;
    };
    if (!interactive_) return unanswered();
    Session session(*this);
    if (!session.ok()) return unanswered();
    TerminalScreen& screen = session.screen();

    const std::vector<int> answers = box.answers();
    const int fallback = box.defaultAnswer();
    size_t focus = static_cast<size_t>(std::find(answers.begin(), answers.end(), fallback) - answers.begin());
    // Esc closes a box as its Cancel button does; a box with only OK has OK for it.
    int escAnswer = 0;
    if (std::find(answers.begin(), answers.end(), answer::Cancel) != answers.end())
        escAnswer = answer::Cancel;
    else if (answers.size() == 1)
        escAnswer = answers.front();

    // The hints: Enter answers the marked button, Esc the cancelling one, a button's first letter
    // that button (where there are several).
    auto hintsFor = [&](int marked) {
        std::vector<std::string> hints{TerminalScreen::hint("Enter", buttonCaption(marked))};
        if (escAnswer) hints.push_back(TerminalScreen::hint("Esc", buttonCaption(escAnswer)));
        if (answers.size() > 1)
            for (int a : answers)
                hints.push_back(TerminalScreen::hint(std::string(1, buttonCaption(a)[0]), buttonCaption(a)));
        return hints;
    };
    // The text is wrapped for the screen; a text longer than the box's rows scrolls with Up/Down.
    std::string status;
    int scroll = 0;
    for (;;) {
        // The marked button and the hint follow the focus: Enter answers the button marked.
        std::vector<std::string> buttons;
        for (size_t i = 0; i < answers.size(); ++i)
            buttons.push_back(i == focus ? std::string("<") + buttonCaption(answers[i]) + ">"
                                         : std::string(" ") + buttonCaption(answers[i]) + " ");
        std::vector<std::string> hints = hintsFor(answers[focus]);
        if (!status.empty()) hints.insert(hints.begin(), status);
        std::vector<std::string> widths{box.text, "  " + box.title};
        for (int a : answers) widths.push_back(allHints(hintsFor(a)));  // the box keeps its size as the focus moves
        std::string row;
        for (const auto& b : buttons) row += (row.empty() ? "" : " ") + b;
        widths.push_back(row);
        const int wanted = std::min(widest(widths) + 4, 72);
        const int innerWidth = std::max(std::min(wanted, screen.cols()) - 4, 1);
        const auto lines = TerminalScreen::wrap(box.text, innerWidth);
        const auto hintLines = hintRows(screen, hints, innerWidth, 5);
        const int hinted = static_cast<int>(hintLines.size());
        const int textRows = std::max(std::min(static_cast<int>(lines.size()), screen.rows() - 4 - hinted), 1);
        scroll = std::clamp(scroll, 0, std::max(static_cast<int>(lines.size()) - textRows, 0));
        const Box b = centred(screen, wanted, textRows + 4 + hinted);

        screen.clear();
        screen.frame(b.top, b.left, b.height, b.width, box.title == " " ? "" : box.title);
        for (int i = 0; i < textRows && scroll + i < static_cast<int>(lines.size()); ++i)
            screen.put(b.innerTop() + i, b.innerLeft(), lines[static_cast<size_t>(scroll + i)],
                       b.innerWidth());
        const int buttonRow = b.top + b.height - 2 - hinted;
        int col = b.left + std::max((b.width - static_cast<int>(text::displayWidth(row))) / 2, 1);
        for (size_t i = 0; i < buttons.size(); ++i) {
            screen.put(buttonRow, col, buttons[i], b.innerWidth(), i == focus);
            col += static_cast<int>(text::displayWidth(buttons[i])) + 1;
        }
        putHints(screen, buttonRow + 1, b.innerLeft(), b.innerWidth(), hintLines);
        screen.cursorAt(-1, 0);
        screen.show();
        status.clear();

        const TerminalKey key = screen.readKey();
        switch (key.kind) {
            case Key::Enter:
                return answers[focus];
            case Key::Left:
            case Key::BackTab:
                focus = (focus + answers.size() - 1) % answers.size();
                continue;
            case Key::Right:
            case Key::Tab:
                focus = (focus + 1) % answers.size();
                continue;
            case Key::Up:
                --scroll;
                continue;
            case Key::Down:
                ++scroll;
                continue;
            case Key::Resize:
                continue;
            case Key::Hangup:
                return fallback;
            case Key::Escape:
            case Key::EndOfInput:
                if (escAnswer) return escAnswer;
                break;
            case Key::Char: {
                if (key.ch >= U'1' && key.ch < U'1' + answers.size()) return answers[key.ch - U'1'];
                std::string typed;
                text::appendUtf8(typed, key.ch);
                for (int a : answers)
                    if (text::equalsNoCase(typed, std::string(1, buttonCaption(a)[0]))) return a;
                break;
            }
            default:
                break;
        }
        status = TerminalScreen::notHere(key);
    }
}

std::optional<std::string> TerminalUi::inputBox(const InputBox& box) {
    auto unanswered = [&] {
        unattended("Eingabe \"" + box.title + "\"", "Abbrechen");
        return fallback_.inputBox(box);
    };
    if (!interactive_) return unanswered();
    Session session(*this);
    if (!session.ok()) return unanswered();
    TerminalScreen& screen = session.screen();

    LineEditor editor(box.defaultText);
    size_t scroll = 0;
    const std::vector<std::string> hints = editHints("OK", "Abbrechen");
    std::string status;
    for (;;) {
        const int wanted = std::min(
            std::max(widest({box.prompt, allHints(hints), box.defaultText, "  " + box.title}) + 6, 44), 72);
        const int innerWidth = std::max(std::min(wanted, screen.cols()) - 4, 1);
        std::vector<std::string> shownHints = hints;
        if (!status.empty()) shownHints.insert(shownHints.begin(), status);
        const auto lines = TerminalScreen::wrap(box.prompt, innerWidth);
        const auto hintLines = hintRows(screen, shownHints, innerWidth, 5);
        const int hinted = static_cast<int>(hintLines.size());
        const int textRows = std::max(std::min(static_cast<int>(lines.size()), screen.rows() - 4 - hinted), 1);
        const Box b = centred(screen, wanted, textRows + 4 + hinted);
        screen.clear();
        screen.frame(b.top, b.left, b.height, b.width, box.title);
        for (int i = 0; i < textRows && i < static_cast<int>(lines.size()); ++i)
            screen.put(b.innerTop() + i, b.innerLeft(), lines[static_cast<size_t>(i)], b.innerWidth());
        const int fieldRow = b.top + b.height - 2 - hinted;
        putHints(screen, fieldRow + 1, b.innerLeft(), b.innerWidth(), hintLines);
        screen.editField(fieldRow, b.innerLeft(), b.innerWidth(), editor, scroll, true);
        screen.show();
        status.clear();

        const TerminalKey key = screen.readKey();
        switch (key.kind) {
            case Key::Enter:
                return editor.text();
            case Key::Escape:
            case Key::EndOfInput:
            case Key::Hangup:
                return std::nullopt;
            case Key::Char:
                editor.insert(key.ch);
                break;
            case Key::Left:
                editor.left();
                break;
            case Key::Right:
                editor.right();
                break;
            case Key::Home:
                editor.home();
                break;
            case Key::End:
                editor.end();
                break;
            case Key::Backspace:
                editor.backspace();
                break;
            case Key::Delete:
                editor.erase();
                break;
            case Key::Resize:
                break;
            default:
                status = TerminalScreen::notHere(key);
                break;
        }
    }
}

std::unique_ptr<ProgressWindow> TerminalUi::openProgress(const std::string& caption, bool) {
    return std::make_unique<TerminalProgress>(out_, ::isatty(::fileno(out_)) == 1 || interactive_, caption);
}

WaitResult TerminalUi::showWait(const WaitDialog& dialog) {
    if (!interactive_) {
        print("\n" + dialog.message + "\n");
        return fallback_.showWait(dialog);
    }
    Session session(*this);
    if (!session.ok()) {
        print("\n" + dialog.message + "\n");
        return fallback_.showWait(dialog);
    }
    TerminalScreen& screen = session.screen();
    auto draw = [&](int value) {
        const int wanted = std::min(widest({dialog.message}) + 6, 72);
        const int innerWidth = std::max(std::min(wanted, screen.cols()) - 4, 1);
        const auto lines = TerminalScreen::wrap(dialog.message, innerWidth);
        const int textRows = std::max(std::min(static_cast<int>(lines.size()), screen.rows() - 4), 1);
        const Box b = centred(screen, std::max(wanted, 30), textRows + 4);
        screen.clear();
        screen.frame(b.top, b.left, b.height, b.width, dialog.caption == " " ? "" : dialog.caption);
        for (int i = 0; i < textRows && i < static_cast<int>(lines.size()); ++i)
            screen.put(b.innerTop() + i, b.innerLeft(), lines[static_cast<size_t>(i)], b.innerWidth());
        screen.put(b.top + b.height - 2, b.innerLeft(),
                   std::to_string(dialog.ticks - value) + " s (eine Taste schließt)", b.innerWidth());
        screen.cursorAt(-1, 0);
        screen.show();
    };
    int shown = 0;
    draw(0);
    return runWaitTicks(
        dialog,
        [&](int) {
            for (;;) {
                const TerminalKey key = screen.readKey(0);
                if (key.kind == Key::Resize) {
                    draw(shown);
                    continue;
                }
                return key.kind != Key::Timeout && key.kind != Key::Hangup;
            }
        },
        [&](int value) {
            shown = value;
            draw(value);
        });
}

FileDialogResult TerminalUi::fileDialog(const FileDialogRequest& request) {
    auto unanswered = [&] {
        unattended("Dateiauswahl \"" + request.title + "\"", "Abbrechen");
        return fallback_.fileDialog(request);
    };
    if (!interactive_) return unanswered();
    Session session(*this);
    if (!session.ok()) return unanswered();
    TerminalFileDialog dialog(session.screen(), request);
    return dialog.run();
}

std::optional<FolderChoice> TerminalUi::browseFolder(const std::string& caption) {
    auto unanswered = [&] {
        unattended("Ordnerauswahl \"" + caption + "\"", "Abbrechen");
        return fallback_.browseFolder(caption);
    };
    if (!interactive_) return unanswered();
    Session session(*this);
    if (!session.ok()) return unanswered();
    TerminalFileDialog dialog(session.screen(), caption);
    FileDialogResult chosen = dialog.run();
    if (chosen.cancelled || chosen.files.empty()) return std::nullopt;
    const std::string path = chosen.files.front();
    return FolderChoice{path, path == "/" ? path : std::string(os::fileNamePart(path))};
}

bool TerminalUi::showForm(Form& form) {
    auto unanswered = [&] {
        unattended("Formular \"" + form.caption + "\"", form.cancelCaption);
        return fallback_.showForm(form);
    };
    if (!interactive_) return unanswered();
    Session session(*this);
    if (!session.ok()) return unanswered();
    TerminalScreen& screen = session.screen();

    std::vector<LineEditor> editors(form.fields.size());
    std::vector<size_t> scrolls(form.fields.size(), 0);
    auto load = [&] {
        for (size_t i = 0; i < form.fields.size(); ++i) editors[i].setText(form.fields[i].text);
    };
    load();
    std::vector<size_t> focusable;
    for (size_t i = 0; i < form.fields.size(); ++i)
        if (form.fields[i].kind != FieldKind::Label) focusable.push_back(i);
    size_t focus = 0;
    // A cancel leaves the caller's form as it came, choices and corrections of a refused OK included.
    const std::vector<FormField> given = form.fields;
    // The hints, most important first: as many as fit the box are shown. Up and Down move between
    // the fields in a choice too, so its hints name the keys that change it first.
    std::vector<std::string> textHints = editHints(form.okCaption, form.cancelCaption);
    textHints.push_back(TerminalScreen::hint("Tab", "Feld"));
    std::vector<std::string> choiceHints{TerminalScreen::hint("←/→", "Auswahl")};
    choiceHints.insert(choiceHints.end(), textHints.begin(), textHints.end());
    std::string status;

    std::vector<std::string> captions;
    for (const auto& f : form.fields)
        if (f.kind != FieldKind::Label) captions.push_back(f.caption);
    for (;;) {
        const int wanted = 60;
        const int width = std::min(wanted, screen.cols());
        const int innerWidth = std::max(width - 4, 1);
        const int captionWidth = std::min(widest(captions) + 2, std::max(innerWidth / 3, 1));
        // Rows: labels wrapped, one row per field.
        struct Row {
            size_t field;
            std::u32string text;  // labels
        };
        std::vector<Row> rows;
        for (size_t i = 0; i < form.fields.size(); ++i) {
            if (form.fields[i].kind == FieldKind::Label) {
                for (auto& line : TerminalScreen::wrap(form.fields[i].caption, innerWidth))
                    rows.push_back({i, line});
            } else {
                rows.push_back({i, {}});
            }
        }
        const bool onChoice = !focusable.empty() && form.fields[focusable[focus]].kind == FieldKind::Choice;
        std::vector<std::string> hints = onChoice ? choiceHints : textHints;
        if (!status.empty()) hints.insert(hints.begin(), status);
        const auto hintLines = hintRows(screen, hints, innerWidth, 4);
        const int hinted = static_cast<int>(hintLines.size());
        const int bodyRows = std::max(std::min(static_cast<int>(rows.size()), screen.rows() - 3 - hinted), 1);
        const Box b = centred(screen, wanted, bodyRows + 3 + hinted);
        // Keep the focused field's row in view.
        int focusRow = 0;
        for (size_t r = 0; r < rows.size(); ++r)
            if (!focusable.empty() && rows[r].field == focusable[focus] && rows[r].text.empty())
                focusRow = static_cast<int>(r);
        const int first =
            std::clamp(focusRow - bodyRows + 1, 0, std::max(static_cast<int>(rows.size()) - bodyRows, 0));

        screen.clear();
        screen.frame(b.top, b.left, b.height, b.width, form.caption);
        screen.cursorAt(-1, 0);
        for (int r = 0; r < bodyRows && first + r < static_cast<int>(rows.size()); ++r) {
            const Row& row = rows[static_cast<size_t>(first + r)];
            const FormField& f = form.fields[row.field];
            const int y = b.innerTop() + r;
            if (f.kind == FieldKind::Label) {
                screen.put(y, b.innerLeft(), row.text, b.innerWidth());
                continue;
            }
            const bool focused = !focusable.empty() && focusable[focus] == row.field;
            screen.put(y, b.innerLeft(), f.caption + ":", captionWidth, false);
            const int x = b.innerLeft() + captionWidth;
            const int w = std::max(b.innerWidth() - captionWidth, 1);
            if (f.kind == FieldKind::Text) {
                screen.editField(y, x, w, editors[row.field], scrolls[row.field], focused);
            } else {
                const std::string value = f.selected >= 0 && f.selected < static_cast<int>(f.choices.size())
                                              ? f.choices[static_cast<size_t>(f.selected)]
                                              : "";
                screen.put(y, x, "< " + value + " >", w, focused);
            }
        }
        putHints(screen, b.top + bodyRows + 2, b.innerLeft(), b.innerWidth(), hintLines);
        screen.show();
        status.clear();

        const TerminalKey key = screen.readKey();
        FormField* field = focusable.empty() ? nullptr : &form.fields[focusable[focus]];
        LineEditor* editor = field && field->kind == FieldKind::Text ? &editors[focusable[focus]] : nullptr;
        switch (key.kind) {
            case Key::Enter: {
                for (size_t i = 0; i < form.fields.size(); ++i)
                    if (form.fields[i].kind == FieldKind::Text) form.fields[i].text = editors[i].text();
                if (!form.onOk || form.onOk(form)) return true;
                load();  // the check may have corrected a field
                break;
            }
            case Key::Escape:
            case Key::EndOfInput:
            case Key::Hangup:
                form.fields = given;
                return false;
            case Key::Tab:
            case Key::Down:
                if (!focusable.empty()) focus = (focus + 1) % focusable.size();
                break;
            case Key::BackTab:
            case Key::Up:
                if (!focusable.empty()) focus = (focus + focusable.size() - 1) % focusable.size();
                break;
            case Key::Left:
            case Key::Right:
                if (editor) {
                    key.kind == Key::Left ? editor->left() : editor->right();
                } else if (field && !field->choices.empty()) {
                    const int n = static_cast<int>(field->choices.size());
                    field->selected =
                        ((field->selected < 0 ? 0 : field->selected) + (key.kind == Key::Left ? n - 1 : 1)) %
                        n;
                }
                break;
            case Key::Char:
                if (editor)
                    editor->insert(key.ch);
                else
                    status = "Auswahl mit ←/→ (Pfeil links/rechts)";
                break;
            case Key::Home:
                if (editor) editor->home();
                break;
            case Key::End:
                if (editor) editor->end();
                break;
            case Key::Backspace:
                if (editor) editor->backspace();
                break;
            case Key::Delete:
                if (editor) editor->erase();
                break;
            case Key::Resize:
                break;
            default:
                status = TerminalScreen::notHere(key);
                break;
        }
    }
}

void TerminalUi::showText(const std::string& caption, const std::string& text) {
    if (!interactive_) {
        print("\n" + (caption.empty() ? std::string() : "[" + caption + "]\n") + text + "\n");
        fallback_.showText(caption, text);
        return;
    }
    Session session(*this);
    if (!session.ok()) {
        print("\n" + (caption.empty() ? std::string() : "[" + caption + "]\n") + text + "\n");
        fallback_.showText(caption, text);
        return;
    }
    TerminalScreen& screen = session.screen();
    int scroll = 0;
    const std::string hint = TerminalScreen::hint("Enter/Esc", "Schließen");
    for (;;) {
        const int wanted = std::min(std::max(widest({text, hint}) + 4, 30), 80);
        const int innerWidth = std::max(std::min(wanted, screen.cols()) - 4, 1);
        const auto lines = TerminalScreen::wrap(text, innerWidth);
        const int textRows = std::max(std::min(static_cast<int>(lines.size()), screen.rows() - 3), 1);
        scroll = std::clamp(scroll, 0, std::max(static_cast<int>(lines.size()) - textRows, 0));
        const Box b = centred(screen, wanted, textRows + 3);
        screen.clear();
        screen.frame(b.top, b.left, b.height, b.width, caption);
        for (int i = 0; i < textRows && scroll + i < static_cast<int>(lines.size()); ++i)
            screen.put(b.innerTop() + i, b.innerLeft(), lines[static_cast<size_t>(scroll + i)],
                       b.innerWidth());
        screen.put(b.top + b.height - 1, b.innerLeft(), " " + hint + " ", b.innerWidth());
        screen.cursorAt(-1, 0);
        screen.show();
        const TerminalKey key = screen.readKey();
        switch (key.kind) {
            case Key::Enter:
            case Key::Escape:
            case Key::EndOfInput:
            case Key::Hangup:
                return;
            case Key::Up:
                --scroll;
                break;
            case Key::Down:
                ++scroll;
                break;
            case Key::PageUp:
                scroll -= textRows;
                break;
            case Key::PageDown:
                scroll += textRows;
                break;
            default:
                break;
        }
    }
}

void TerminalUi::setBusy(bool) {}

bool TerminalUi::escPressed() {
    if (interactive_ && ::isatty(::fileno(in_)) == 1) {
        int available = 0;
        if (::ioctl(::fileno(in_), FIONREAD, &available) == 0 && available > 0) {
            std::string bytes(static_cast<size_t>(available), '\0');
            ssize_t n = ::read(::fileno(in_), bytes.data(), bytes.size());
            if (n > 0 && bytes.find('\x1b') < static_cast<size_t>(n)) return true;
        }
    }
    return Ui::escPressed();
}

}  // namespace kx::ui
