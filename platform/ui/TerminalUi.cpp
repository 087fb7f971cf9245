#include "platform/ui/TerminalUi.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"
#include "platform/os/Process.h"
#include "platform/text/Unicode.h"

namespace kx::ui {

namespace {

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

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    size_t start = s.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : s.substr(start);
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
            std::fprintf(out_, "%s: %s\n", caption_.c_str(), info.c_str());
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
        std::fprintf(out_, "\r%s", line.c_str());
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

TerminalUi::TerminalUi()
    : TerminalUi(stdin, stderr, ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1) {}

TerminalUi::TerminalUi(std::FILE* in, std::FILE* out, bool interactive)
    : in_(in), out_(out), interactive_(interactive) {}

void TerminalUi::print(const std::string& text) {
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
}

std::optional<std::string> TerminalUi::readLine() {
    std::string line;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, in_)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') return trim(line);
    }
    if (line.empty()) return std::nullopt;
    return trim(line);
}

bool TerminalUi::lineWaiting() {
    pollfd p{::fileno(in_), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

int TerminalUi::messageBox(const MessageBox& box) {
    std::vector<int> answers = box.answers();
    int fallback = box.defaultAnswer();
    std::string text = "\n" +
                       (box.title.empty() || box.title == " " ? std::string() : "[" + box.title + "] ") +
                       box.text + "\n";
    if (!interactive_) {
        print(text);
        return fallback;
    }
    std::string choices;
    for (size_t i = 0; i < answers.size(); ++i)
        choices += std::string(i ? " / " : "") + "(" + buttonCaption(answers[i])[0] + ")" +
                   (buttonCaption(answers[i]) + 1);
    print(text);
    for (int attempt = 0; attempt < 5; ++attempt) {
        print(choices + " [" + buttonCaption(fallback) + "]: ");
        auto line = readLine();
        if (!line) return fallback;
        if (line->empty()) return fallback;
        char c = (*line)[0];
        if (c >= '1' && c < '1' + static_cast<char>(answers.size())) return answers[c - '1'];
        for (int a : answers)
            if (text::equalsNoCase(std::string(1, c), std::string(1, buttonCaption(a)[0]))) return a;
    }
    return fallback;
}

std::optional<std::string> TerminalUi::inputBox(const InputBox& box) {
    if (!interactive_) return std::nullopt;
    if (!box.title.empty()) print("\n[" + box.title + "]\n");
    print(box.prompt + (box.defaultText.empty() ? "" : " [" + box.defaultText + "]") + ": ");
    auto line = readLine();
    if (!line) return std::nullopt;
    if (line->empty()) return box.defaultText;
    return line;
}

std::unique_ptr<ProgressWindow> TerminalUi::openProgress(const std::string& caption, bool) {
    return std::make_unique<TerminalProgress>(out_, ::isatty(::fileno(out_)) == 1 || interactive_, caption);
}

WaitResult TerminalUi::showWait(const WaitDialog& dialog) {
    print("\n" + dialog.message + "\n");
    if (interactive_) print("(Eingabetaste schließt das Fenster)\n");
    WaitResult result = runWaitTicks(
        dialog,
        [&](int) {
            if (!interactive_ || !lineWaiting()) return false;
            readLine();
            return true;
        },
        [&](int value) {
            if (interactive_) print("\r" + std::to_string(dialog.ticks - value) + " s   ");
        });
    if (interactive_) print("\n");
    return result;
}

FileDialogResult TerminalUi::fileDialog(const FileDialogRequest& request) {
    FileDialogResult result;
    if (!interactive_) return result;
    print("\n[" + request.title + "]" + (request.filter.empty() ? "" : " " + request.filter) + "\n");
    if (!request.initDir.empty()) print("Ordner: " + request.initDir + "\n");
    print(request.multiSelect() ? "Dateien (Namen mit Leerzeichen in Anführungszeichen): " : "Datei: ");
    auto line = readLine();
    if (!line || line->empty()) return result;
    std::vector<std::string> names =
        request.multiSelect() ? os::splitCommandLine(*line) : std::vector<std::string>{*line};
    for (auto& name : names) {
        bool absolute = !name.empty() && (os::isSeparator(name[0]) || (name.size() > 1 && name[1] == ':'));
        std::string path = absolute || request.initDir.empty() ? name : os::joinPath(request.initDir, name);
        if (request.mode == FileDialogMode::Save && !request.defaultExt.empty() &&
            os::fileNamePart(path).find('.') == std::string_view::npos)
            path += "." + request.defaultExt;
        result.files.push_back(std::move(path));
    }
    result.cancelled = result.files.empty();
    return result;
}

std::optional<FolderChoice> TerminalUi::browseFolder(const std::string& caption) {
    if (!interactive_) return std::nullopt;
    print("\n" + caption + "\nOrdner: ");
    auto line = readLine();
    if (!line || line->empty()) return std::nullopt;
    std::string path = *line;
    while (path.size() > 1 && os::isSeparator(path.back())) path.pop_back();
    return FolderChoice{path, std::string(os::fileNamePart(path))};
}

bool TerminalUi::showForm(Form& form) {
    if (!interactive_) return false;
    for (;;) {
        print("\n[" + form.caption + "]\n");
        for (auto& f : form.fields) {
            if (f.kind == FieldKind::Label) {
                print(f.caption + "\n");
                continue;
            }
            if (f.kind == FieldKind::Choice) {
                for (size_t i = 0; i < f.choices.size(); ++i)
                    print("  " + std::to_string(i + 1) + ") " + f.choices[i] + "\n");
                print(f.caption + " [" + std::to_string(f.selected + 1) + "]: ");
                auto line = readLine();
                if (!line) return false;
                if (!line->empty()) {
                    int n = std::atoi(line->c_str());
                    if (n >= 1 && n <= static_cast<int>(f.choices.size())) f.selected = n - 1;
                }
                continue;
            }
            print(f.caption + " [" + f.text + "]: ");
            auto line = readLine();
            if (!line) return false;
            if (!line->empty()) f.text = *line;
        }
        print("(" + form.okCaption.substr(0, 1) + ")" + form.okCaption.substr(1) + " / (" +
              form.cancelCaption.substr(0, 1) + ")" + form.cancelCaption.substr(1) + " [" + form.okCaption +
              "]: ");
        auto line = readLine();
        if (!line) return false;
        if (!line->empty() && text::equalsNoCase(line->substr(0, 1), form.cancelCaption.substr(0, 1)))
            return false;
        if (!form.onOk || form.onOk(form)) return true;
    }
}

void TerminalUi::showText(const std::string& caption, const std::string& text) {
    print("\n" + (caption.empty() ? std::string() : "[" + caption + "]\n") + text + "\n");
    if (!interactive_) return;
    print("(Eingabetaste)");
    readLine();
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
