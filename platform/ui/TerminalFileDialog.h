#pragma once
// The file dialog (and the folder browser) of the terminal UI. It lists the current folder, its
// folders first, then the files that the chosen filter matches (Ctrl-T or F2 switches the filter);
// Up/Down choose an entry, Enter on a folder moves into it, Tab completes the typed name from the
// folder's entries. Enter accepts the name typed (or the chosen entry); Esc and Ctrl-D cancel.
//
// Open: the file must exist; with several files allowed, Insert marks files, and the name line
//   then lists them in double quotes, a double quote inside a name written twice ("a""b.txt").
//   The marked files themselves are what Enter returns while that line stands unchanged, so names
//   reach the caller whole whatever characters they hold; a line typed by hand is read the same
//   way, and a line that names one existing file as it stands is that file.
// Save: the proposed name stands in the name line; a name without extension gets the chosen
//   filter's extension (the default extension for a filter of all files), as the common dialog
//   adds it. Save never chooses several files.
// Folder: Enter on an empty name line chooses the folder shown.
// Home and End go to the first and last entry of the list while the list has the keys (after the
// arrows or PageUp/PageDown, and when an open dialog starts); after typing or Left/Right they edit
// the name line. Going up to ".." puts the cursor on the folder one came from.
// A name that is not UTF-8 or holds control characters (a tab) is shown escaped ("\x09", "\xfc");
// chosen from the list or typed as shown, it is the file of that raw name that reaches the caller.
// A folder that cannot be read is said to be so while it is shown, and the folder browser does not
// return it.
// Paths are shown with "/" only; the result is native paths.
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/LineEditor.h"
#include "platform/ui/Ui.h"

namespace kx::ui {

class TerminalScreen;

class TerminalFileDialog {
  public:
    TerminalFileDialog(TerminalScreen& screen, const FileDialogRequest& request);
    // The folder browser.
    TerminalFileDialog(TerminalScreen& screen, const std::string& caption);

    FileDialogResult run();

    struct Filter {
        std::string label;
        std::vector<std::string> patterns;
    };
    // "Bilddatei (*.jpg)|*.jpg|Alle Dateien (*.*)|*.*" as label and patterns; an empty text gives
    // one filter of all files.
    static std::vector<Filter> parseFilter(const std::string& filter);
    // The extension a saved name without one gets: the filter's single pattern "*.ext", else
    // `defaultExt` ("" for none).
    static std::string extensionFor(const Filter& filter, const std::string& defaultExt);
    // How a file name is shown and typed: UTF-8 text as it is, every byte that is not valid UTF-8 or
    // belongs to a control character as "\xNN".
    static std::string shownName(const std::string& raw);

  private:
    enum class Mode { Open, Save, Folder };
    struct Entry {
        std::string name;  // raw, as the folder holds it
        bool folder = false;
        std::string shown;  // shownName(name)
    };

    // Lists `folder`; the cursor stands on the entry named `select` when there is one.
    void enter(const std::string& folder, const std::string& select = {});
    // The raw name of a typed one: the name itself when such a file or folder exists, else the entry
    // of the folder shown whose shown name it is, else the name itself.
    std::string rawName(const std::string& typed) const;
    std::string markedLine() const;
    void list();
    bool matches(const std::string& name) const;
    std::string pathOf(const std::string& typed) const;
    void complete();
    void draw();
    // Handles Enter; true when the dialog is done (result_ filled).
    bool accept();
    void markedToLine();
    // The names of a line of names in double quotes; nothing when the line is not one.
    static std::optional<std::vector<std::string>> quotedNames(const std::string& line);
    static std::string quotedLine(const std::vector<std::string>& names);

    TerminalScreen& screen_;
    Mode mode_;
    std::string title_;
    std::string defaultExt_;
    bool multi_ = false;
    std::vector<Filter> filters_;
    size_t filter_ = 0;
    std::string folder_;  // native, without a trailing "/" (except the root)
    std::vector<Entry> entries_;
    std::vector<std::string> marked_;
    size_t chosen_ = 0, top_ = 0;
    bool folderPending_ = false;  // the chosen entry is a folder that Enter moves into
    bool listKeys_ = true;        // Home and End move in the list (else in the name line)
    LineEditor name_;
    std::string proposal_;  // the name Save proposed, kept when the user moves to another folder
    size_t nameScroll_ = 0;
    std::string status_;
    std::string unreadable_;  // why the folder shown cannot be read; empty when it can
    FileDialogResult result_;
};

}  // namespace kx::ui
