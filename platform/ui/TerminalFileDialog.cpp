#include "platform/ui/TerminalFileDialog.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"
#include "platform/ui/TerminalScreen.h"

namespace kx::ui {

namespace {

using Key = TerminalKey::Kind;

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string normal(const std::string& path) {
    std::string p = std::filesystem::path(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p.empty() ? "/" : p;
}

std::string workingFolder() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string("/") : p.string();
}

// The start folder: a Windows or native path as the callers store it, else the working folder.
std::string startFolder(const std::string& wanted) {
    if (!wanted.empty()) {
        try {
            std::string native = normal(os::resolvePath(wanted));
            if (os::folderExists(native)) return native;
        } catch (const std::exception&) {
        }
    }
    return workingFolder();
}

bool startsWith(const std::string& s, const std::string& prefix, bool foldCase) {
    if (!foldCase) return s.compare(0, prefix.size(), prefix) == 0;
    const std::string f = text::fold(s), p = text::fold(prefix);
    return f.compare(0, p.size(), p) == 0;
}

}  // namespace

std::vector<TerminalFileDialog::Filter> TerminalFileDialog::parseFilter(const std::string& filter) {
    std::vector<Filter> out;
    size_t at = 0;
    while (at < filter.size()) {
        size_t bar = filter.find('|', at);
        if (bar == std::string::npos) break;
        size_t end = filter.find('|', bar + 1);
        if (end == std::string::npos) end = filter.size();
        Filter f;
        f.label = filter.substr(at, bar - at);
        const std::string patterns = filter.substr(bar + 1, end - bar - 1);
        for (size_t p = 0; p <= patterns.size();) {
            size_t semi = patterns.find(';', p);
            if (semi == std::string::npos) semi = patterns.size();
            std::string one = trimmed(patterns.substr(p, semi - p));
            if (!one.empty()) f.patterns.push_back(one);
            p = semi + 1;
        }
        if (f.patterns.empty()) f.patterns.push_back("*");
        out.push_back(std::move(f));
        at = end + 1;
    }
    if (out.empty()) out.push_back({"*", {"*"}});
    return out;
}

std::string TerminalFileDialog::shownName(const std::string& raw) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    auto escape = [&](unsigned char b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xf];
    };
    for (size_t at = 0; at < raw.size();) {
        const unsigned char lead = static_cast<unsigned char>(raw[at]);
        const size_t n = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xe  ? 3
                         : (lead >> 3) == 0x1e ? 4
                                               : 0;
        const std::string_view one =
            n && at + n <= raw.size() ? std::string_view(raw).substr(at, n) : std::string_view();
        if (one.empty() || !text::isValidUtf8(one)) {
            escape(lead);
            ++at;
            continue;
        }
        const char32_t c = text::toCodePoints(one).front();
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
            for (char b : one) escape(static_cast<unsigned char>(b));
        } else {
            out += one;
        }
        at += n;
    }
    return out;
}

std::string TerminalFileDialog::extensionFor(const Filter& filter, const std::string& defaultExt) {
    if (filter.patterns.size() == 1) {
        const std::string& p = filter.patterns.front();
        if (p.size() > 2 && p.compare(0, 2, "*.") == 0 && !os::hasWildcards(p.substr(2))) return p.substr(2);
    }
    return defaultExt;
}

TerminalFileDialog::TerminalFileDialog(TerminalScreen& screen, const FileDialogRequest& request)
    : screen_(screen),
      mode_(request.mode == FileDialogMode::Save ? Mode::Save : Mode::Open),
      title_(request.title),
      defaultExt_(request.defaultExt),
      // Several files are an open dialog's matter only, whatever flags the control still holds.
      multi_(request.mode == FileDialogMode::Open && request.multiSelect()),
      filters_(parseFilter(request.filter)) {
    filter_ =
        static_cast<size_t>(std::clamp(request.filterIndex - 1, 0, static_cast<int>(filters_.size()) - 1));
    std::string initDir = request.initDir;
    std::string name = request.fileName;
    if (name.find('\0') != std::string::npos) name.clear();
    if (const auto folder = os::folderPart(name); !folder.empty()) {
        initDir = std::string(folder);
        name = std::string(os::fileNamePart(name));
    }
    name_.setText(name);
    proposal_ = name_.text();
    enter(startFolder(initDir));
    // A save dialog starts on its proposed name: Home and End edit it.
    listKeys_ = mode_ != Mode::Save;
}

TerminalFileDialog::TerminalFileDialog(TerminalScreen& screen, const std::string& caption)
    : screen_(screen), mode_(Mode::Folder), title_(caption), filters_(parseFilter({})) {
    enter(workingFolder());
}

void TerminalFileDialog::enter(const std::string& folder, const std::string& select) {
    folder_ = normal(folder);
    chosen_ = top_ = 0;
    folderPending_ = false;
    marked_.clear();
    list();
    if (select.empty()) return;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name == select && entries_[i].folder) {
            chosen_ = i;
            folderPending_ = true;
            listKeys_ = true;
            break;
        }
    }
}

std::string TerminalFileDialog::rawName(const std::string& typed) const {
    if (os::fileExists(pathOf(typed)) || os::folderExists(pathOf(typed))) return typed;
    for (const Entry& e : entries_)
        if (e.shown == typed) return e.name;
    return typed;
}

std::string TerminalFileDialog::markedLine() const {
    std::vector<std::string> shown;
    for (const auto& m : marked_) shown.push_back(shownName(m));
    return quotedLine(shown);
}

bool TerminalFileDialog::matches(const std::string& name) const {
    for (const auto& p : filters_[filter_].patterns)
        if (p == "*" || os::wildcardMatch(p, name)) return true;
    return false;
}

// Why `folder` cannot be listed; empty when it can.
static std::string unreadableReason(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir) {
        ::closedir(dir);
        return {};
    }
    const int error = errno;
    const std::string why = error == EACCES || error == EPERM ? "keine Berechtigung" : std::strerror(error);
    return "Ordner kann nicht gelesen werden (" + why + ")";
}

void TerminalFileDialog::list() {
    entries_.clear();
    if (folder_ != "/") entries_.push_back({"..", true, ".."});
    unreadable_ = unreadableReason(folder_);
    std::vector<Entry> files;
    try {
        for (auto& e : os::listFolder(folder_, {.files = true, .folders = true, .hidden = false})) {
            if (e.directory)
                entries_.push_back({e.name, true, shownName(e.name)});
            else if (mode_ != Mode::Folder && matches(e.name))
                files.push_back({e.name, false, shownName(e.name)});
        }
    } catch (const std::exception&) {
        if (unreadable_.empty()) unreadable_ = "Ordner kann nicht gelesen werden";
    }
    entries_.insert(entries_.end(), files.begin(), files.end());
    chosen_ = std::min(chosen_, entries_.empty() ? 0 : entries_.size() - 1);
}

std::string TerminalFileDialog::pathOf(const std::string& typed) const {
    if (!typed.empty() && typed[0] == '/') return normal(typed);
    if (typed == "~" || typed.compare(0, 2, "~/") == 0) {
        const char* home = std::getenv("HOME");
        if (home && *home) return normal(std::string(home) + typed.substr(1));
    }
    return normal(os::joinPath(folder_, typed));
}

void TerminalFileDialog::complete() {
    const std::string typed = name_.text();
    if (multi_ && !typed.empty() && typed.front() == '"') {
        status_ = "Ergänzen nur für einen Namen";
        return;
    }
    const size_t slash = typed.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : typed.substr(0, slash + 1);
    const std::string prefix = slash == std::string::npos ? typed : typed.substr(slash + 1);
    const std::string base = dir.empty() ? folder_ : pathOf(dir);
    std::vector<Entry> candidates;
    for (bool foldCase : {false, true}) {
        try {
            for (auto& e : os::listFolder(
                     base, {.files = true, .folders = true, .hidden = !prefix.empty() && prefix[0] == '.'}))
                if ((e.directory || (mode_ != Mode::Folder && matches(e.name))) &&
                    startsWith(shownName(e.name), prefix, foldCase))
                    candidates.push_back({e.name, e.directory, shownName(e.name)});
        } catch (const std::exception&) {
        }
        if (!candidates.empty()) break;
    }
    if (candidates.empty()) {
        status_ = "Kein Eintrag beginnt mit \"" + prefix + "\"";
        return;
    }
    if (candidates.size() == 1) {
        name_.setText(dir + candidates.front().shown + (candidates.front().folder ? "/" : ""));
        return;
    }
    // Several: as far as they agree, and the choice shown.
    std::u32string common = text::toCodePoints(candidates.front().shown);
    for (const auto& c : candidates) {
        const std::u32string cp = text::toCodePoints(c.shown);
        size_t n = 0;
        while (n < common.size() && n < cp.size() && common[n] == cp[n]) ++n;
        common.resize(n);
    }
    if (common.size() > text::toCodePoints(prefix).size()) name_.setText(dir + text::fromCodePoints(common));
    status_.clear();
    for (const auto& c : candidates)
        status_ += (status_.empty() ? "" : "  ") + c.shown + (c.folder ? "/" : "");
}

std::string TerminalFileDialog::quotedLine(const std::vector<std::string>& names) {
    std::string line;
    for (const auto& n : names) line += (line.empty() ? "\"" : " \"") + text::replace(n, "\"", "\"\"") + "\"";
    return line;
}

std::optional<std::vector<std::string>> TerminalFileDialog::quotedNames(const std::string& line) {
    std::vector<std::string> names;
    size_t at = 0;
    for (;;) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at == line.size()) break;
        if (line[at] != '"') return std::nullopt;
        std::string name;
        for (++at;; ++at) {
            if (at == line.size()) return std::nullopt;  // no closing quote
            if (line[at] != '"') {
                name += line[at];
            } else if (at + 1 < line.size() && line[at + 1] == '"') {
                name += '"';
                ++at;
            } else {
                ++at;
                break;
            }
        }
        if (at < line.size() && line[at] != ' ') return std::nullopt;
        if (name.empty()) return std::nullopt;
        names.push_back(std::move(name));
    }
    if (names.empty()) return std::nullopt;
    return names;
}

void TerminalFileDialog::markedToLine() {
    name_.setText(markedLine());
}

bool TerminalFileDialog::accept() {
    std::string typed = trimmed(name_.text());
    if (folderPending_ && chosen_ < entries_.size() && entries_[chosen_].folder) {
        const std::string name = entries_[chosen_].name;
        if (name == "..")
            enter(pathOf(name), std::string(os::fileNamePart(folder_)));
        else
            enter(pathOf(name));
        if (mode_ != Mode::Save) name_.setText("");  // a name chosen in the folder left behind
        return false;
    }
    if (typed.empty()) {
        if (mode_ == Mode::Folder) {
            if (!unreadable_.empty()) {
                status_ = unreadable_ + "; bitte einen anderen wählen";
                return false;
            }
            result_ = {false, {folder_}};
            return true;
        }
        if (chosen_ < entries_.size()) typed = entries_[chosen_].shown;
        if (typed.empty()) {
            status_ = "Bitte einen Namen eingeben";
            return false;
        }
    }
    // Nothing with a control character leaves the dialog (the line editor admits none).
    if (LineEditor::hasControl(typed)) {
        status_ = "Namen mit Steuerzeichen sind nicht erlaubt";
        return false;
    }
    // The marked files as they are while their line stands; else a line that names one existing
    // file as it stands; else a line of names in double quotes; else one name.
    std::vector<std::string> names;
    if (multi_ && !marked_.empty() && name_.text() == markedLine()) {
        names = marked_;
    } else if (multi_ && typed.front() == '"' && !os::fileExists(pathOf(typed))) {
        if (auto quoted = quotedNames(typed)) {
            for (const auto& n : *quoted) names.push_back(rawName(n));
        } else {
            names.push_back(typed);
        }
    } else {
        names.push_back(rawName(typed));
    }

    if (names.size() == 1) {
        const std::string path = pathOf(names.front());
        if (os::folderExists(path)) {
            // Up to a parent: the cursor stands on the folder one came from.
            const std::string from = folder_;
            const bool up =
                from != "/" && normal(std::filesystem::path(from).parent_path().string()) == normal(path);
            enter(path, up ? std::string(os::fileNamePart(from)) : std::string());
            name_.setText(mode_ == Mode::Save ? proposal_ : "");
            return false;
        }
    }
    std::vector<std::string> paths;
    for (const auto& n : names) {
        std::string path = pathOf(n);
        if (mode_ == Mode::Folder) {
            status_ = "Kein Ordner: " + n;
            return false;
        }
        if (mode_ == Mode::Open && !os::fileExists(path)) {
            status_ = "Nicht gefunden: " + n;
            return false;
        }
        if (mode_ == Mode::Save) {
            if (!os::folderExists(std::string(os::folderPart(path)))) {
                status_ = "Ordner fehlt: " + std::string(os::folderPart(path));
                return false;
            }
            const std::string ext = extensionFor(filters_[filter_], defaultExt_);
            if (!ext.empty() && os::fileNamePart(path).find('.') == std::string_view::npos) path += "." + ext;
        }
        paths.push_back(std::move(path));
    }
    result_ = {false, std::move(paths)};
    return true;
}

void TerminalFileDialog::draw() {
    const int rows = screen_.rows(), cols = screen_.cols();
    // The hints in the words of the other dialogs, on as many rows (up to three) as they need.
    std::vector<std::string> hints{TerminalScreen::hint("Enter", "OK"), TerminalScreen::hint("Esc", "Abbrechen")};
    if (multi_) hints.push_back(TerminalScreen::hint("Einfg", "markieren"));
    hints.push_back(TerminalScreen::hint("Tab", "ergänzen"));
    hints.push_back(TerminalScreen::hint("Pos1/Ende", "Liste"));
    const auto hintLines = TerminalScreen::hintLines(hints, cols, std::clamp(rows - 6, 1, 3));
    const int footer = (mode_ == Mode::Folder ? 2 : 3) + static_cast<int>(hintLines.size());
    const int listRows = std::max(rows - 2 - footer, 1);
    if (chosen_ < top_) top_ = chosen_;
    if (chosen_ >= top_ + static_cast<size_t>(listRows)) top_ = chosen_ - static_cast<size_t>(listRows) + 1;

    screen_.clear();
    std::u32string title = U" " + text::toCodePoints(title_);
    title.resize(static_cast<size_t>(std::max(cols, 0)), U' ');
    screen_.put(0, 0, title, cols, true);
    std::u32string folder = text::toCodePoints(folder_);
    const size_t room = static_cast<size_t>(std::max(cols - 8, 1));
    if (folder.size() > room) folder = U"…" + folder.substr(folder.size() - room + 1);
    screen_.put(1, 0, U"Ordner: " + folder, cols);
    for (int r = 0; r < listRows && top_ + static_cast<size_t>(r) < entries_.size(); ++r) {
        const size_t i = top_ + static_cast<size_t>(r);
        const Entry& e = entries_[i];
        const bool marked = std::find(marked_.begin(), marked_.end(), e.name) != marked_.end();
        std::string line =
            std::string(i == chosen_ ? ">" : " ") + (marked ? "*" : " ") + e.shown + (e.folder ? "/" : "");
        screen_.put(2 + r, 0, line, cols, i == chosen_);
    }
    int row = rows - footer;
    if (mode_ != Mode::Folder) {
        screen_.put(row++, 0, "Typ: " + filters_[filter_].label + (filters_.size() > 1 ? "  (Strg-T)" : ""),
                    cols);
    }
    const std::string label = mode_ == Mode::Folder ? "Ordner: " : "Name: ";
    screen_.put(row, 0, label, cols);
    screen_.editField(row++, static_cast<int>(label.size()),
                      std::max(cols - static_cast<int>(label.size()), 1), name_, nameScroll_, true);
    screen_.put(row++, 0, status_.empty() ? unreadable_ : status_, cols);
    for (const auto& line : hintLines) screen_.put(row++, 0, line, cols);
    screen_.show();
}

FileDialogResult TerminalFileDialog::run() {
    for (;;) {
        draw();
        const TerminalKey key = screen_.readKey();
        if (key.kind != Key::Resize) status_.clear();
        const bool editKey = key.kind == Key::Char || key.kind == Key::Backspace || key.kind == Key::Delete;
        if (editKey) folderPending_ = false;
        if (editKey || key.kind == Key::Left || key.kind == Key::Right || key.kind == Key::Tab)
            listKeys_ = false;
        switch (key.kind) {
            case Key::Enter:
                if (accept()) return result_;
                break;
            case Key::Escape:
            case Key::EndOfInput:
            case Key::Hangup:
                return {};
            case Key::Home:
            case Key::End:
                if (!listKeys_) {
                    key.kind == Key::Home ? name_.home() : name_.end();
                    break;
                }
                [[fallthrough]];
            case Key::Up:
            case Key::Down:
            case Key::PageUp:
            case Key::PageDown: {
                listKeys_ = true;
                if (entries_.empty()) break;
                const long last = static_cast<long>(entries_.size()) - 1;
                const long page = std::max(screen_.rows() - 6, 1);
                const long target = key.kind == Key::Home     ? 0
                                    : key.kind == Key::End    ? last
                                    : key.kind == Key::Up     ? static_cast<long>(chosen_) - 1
                                    : key.kind == Key::Down   ? static_cast<long>(chosen_) + 1
                                    : key.kind == Key::PageUp ? static_cast<long>(chosen_) - page
                                                              : static_cast<long>(chosen_) + page;
                chosen_ = static_cast<size_t>(std::clamp(target, 0L, last));
                const Entry& e = entries_[chosen_];
                folderPending_ = e.folder;
                if (!e.folder && (marked_.empty() || !multi_)) name_.setText(e.shown);
                break;
            }
            case Key::Tab:
                folderPending_ = false;
                complete();
                break;
            case Key::Function:
                if (key.ch == 2) {
                    filter_ = (filter_ + 1) % filters_.size();
                    list();
                } else {
                    status_ = TerminalScreen::notHere(key);
                }
                break;
            case Key::Control:
                if (key.ch == 0x14) {  // Ctrl-T
                    filter_ = (filter_ + 1) % filters_.size();
                    list();
                } else {
                    status_ = "Steuerzeichen sind in Namen nicht erlaubt";
                }
                break;
            case Key::Insert:
                if (multi_ && chosen_ < entries_.size() && !entries_[chosen_].folder) {
                    const std::string& n = entries_[chosen_].name;
                    auto it = std::find(marked_.begin(), marked_.end(), n);
                    if (it == marked_.end())
                        marked_.push_back(n);
                    else
                        marked_.erase(it);
                    markedToLine();
                }
                break;
            case Key::Char:
                name_.insert(key.ch);
                break;
            case Key::Left:
                name_.left();
                break;
            case Key::Right:
                name_.right();
                break;
            case Key::Backspace:
                name_.backspace();
                break;
            case Key::Delete:
                name_.erase();
                break;
            case Key::Resize:
            case Key::Timeout:
                break;
            default:
                // As every dialog answers a key it has no use for.
                status_ = TerminalScreen::notHere(key);
                break;
        }
    }
}

}  // namespace kx::ui
