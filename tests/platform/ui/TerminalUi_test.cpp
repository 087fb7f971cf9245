// The terminal UI driven as a person drives it: keys typed into a pseudo-terminal, the screen read
// back from a terminal emulator.
#include "platform/ui/TerminalUi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include <dirent.h>
#include <termios.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/os/FileSystem.h"
#include "platform/os/TempFolder.h"
#include "platform/text/DisplayWidth.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/LineEditor.h"
#include "platform/ui/TerminalFileDialog.h"
#include "support/VirtualTerminal.h"

// ncurses keeps the few bytes it allocated for a terminal it then finds no description of (TERM
// naming no known terminal): once per process, not growing with use. Only that allocation is exempt.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:new_prescr\n";
}

namespace kx::ui {
namespace {

namespace fs = std::filesystem;
namespace keys = test::keys;
using test::VirtualTerminal;

// Runs `dialogs` on a terminal UI of `term` on a thread of its own, as a program would while the
// test plays the user.
template <class F>
auto startOn(VirtualTerminal& term, F dialogs) {
    return std::async(std::launch::async, [&term, dialogs] {
        TerminalUi ui(term.in(), term.out(), true);
        return dialogs(ui);
    });
}

// The dialogs' result; a dialog still open after ten seconds fails the test and is ended by end of
// input, so a fault never hangs the run.
template <class T>
T finish(VirtualTerminal& term, std::future<T>& running) {
    if (running.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the dialog is still open:\n" << term.screen();
        while (running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            term.type(keys::CtrlD);
    }
    return running.get();
}

struct Folder {
    Folder() {
        path = fs::temp_directory_path() /
               ("kxterm-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    std::string put(const std::string& name) {
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name) << "x";
        return (path / name).string();
    }
    fs::path path;
    static inline int count = 0;
};

TEST(LineEditorTest, EditsByCharacterAndRefusesControlCharacters) {
    LineEditor e("Gärten");
    e.left();
    e.left();
    e.backspace();  // the "t"
    e.home();
    e.erase();  // the "G"
    e.end();
    EXPECT_TRUE(e.insert(U'!'));
    EXPECT_FALSE(e.insert(U'\x1b'));
    EXPECT_FALSE(e.insert(U'\t'));
    EXPECT_FALSE(e.insert(U'\u0085'));
    EXPECT_EQ(e.text(), "ären!");
    EXPECT_EQ(LineEditor("a\x1b[Db\x7f").text(), "a[Db");
    EXPECT_TRUE(LineEditor::hasControl("OBJ1-\x1b.jpg"));
    EXPECT_FALSE(LineEditor::hasControl("Gar ten.jpg"));
}

TEST(TerminalUiTest, MessageBoxesMarkTheDefaultAndExplainAWrongKey) {
    VirtualTerminal term;
    auto running = startOn(term, [](TerminalUi& ui) {
        return ui.messageBox(MessageBox::fromStyle("Datei löschen?", 4 + 32 + 256, "Löschen"));
    });
    ASSERT_TRUE(term.waitFor("<Nein>")) << term.screen();
    EXPECT_NE(term.screen().find(" Ja "), std::string::npos);
    EXPECT_NE(term.screen().find("Datei löschen?"), std::string::npos);
    term.type("x");
    ASSERT_TRUE(term.waitFor("'x' gilt hier nicht")) << term.screen();
    EXPECT_TRUE(term.waitFor("Enter = Nein, J = Ja, N = Nein")) << term.screen();
    term.type(keys::Esc);  // a Yes/No box has no Cancel: Esc is explained, not taken as an answer
    ASSERT_TRUE(term.waitFor("Esc gilt hier nicht")) << term.screen();
    term.type("j");
    EXPECT_EQ(finish(term, running), answer::Yes);

    struct Case {
        std::string keys;
        int style;
        int expected;
    } cases[] = {
        {"n", 4, answer::No},
        {keys::Enter, 4 + 256, answer::No},
        {std::string(keys::Right) + keys::Enter, 4, answer::No},
        {"2", 289, answer::Cancel},
        {keys::Esc, 1, answer::Cancel},
        {keys::CtrlD, 289, answer::Cancel},
        {keys::Esc, 0, answer::OK},
        {"w", 2, answer::Retry},
    };
    for (const auto& c : cases) {
        VirtualTerminal t;
        auto box = startOn(
            t, [&c](TerminalUi& ui) { return ui.messageBox(MessageBox::fromStyle("Frage?", c.style)); });
        ASSERT_TRUE(t.waitFor("Frage?"));
        t.type(c.keys);
        EXPECT_EQ(finish(t, box), c.expected) << c.style;
    }
}

TEST(TerminalUiTest, InputEditsInPlaceAndEscOrCtrlDCancelOnlyTheirOwnDialog) {
    VirtualTerminal term;
    auto running = startOn(term, [](TerminalUi& ui) {
        std::vector<std::optional<std::string>> answers;
        answers.push_back(ui.inputBox({"Name", "Umbenennen", "lang3#Garten"}));
        answers.push_back(ui.inputBox({"Name", "Umbenennen", "lang3#Garten"}));
        answers.push_back(ui.inputBox({"Name", "Umbenennen", "lang3#Garten"}));
        answers.push_back(ui.inputBox({"Name", "Umbenennen", "lang3#Garten"}));
        return answers;
    });
    // Esc cancels the first prompt; the second is shown as ever.
    ASSERT_TRUE(term.waitFor("lang3#Garten")) << term.screen();
    term.type(keys::Esc);
    ASSERT_TRUE(term.waitFor("lang3#Garten"));
    // Arrows, Home/End, Backspace and Delete edit; a Tab is refused with a word.
    term.type(std::string(keys::Left) + keys::Left + keys::Backspace + "T" + keys::Home + keys::Delete + "L" +
              keys::End + " hinten" + keys::Tab);
    ASSERT_TRUE(term.waitFor("Tab gilt hier nicht")) << term.screen();
    EXPECT_NE(term.screen().find("Lang3#GarTen hinten"), std::string::npos) << term.screen();
    term.type(keys::Enter);
    // Ctrl-D cancels the third; the fourth still takes an answer.
    ASSERT_TRUE(term.waitFor("lang3#Garten"));
    term.type(keys::CtrlD);
    ASSERT_TRUE(term.waitFor("lang3#Garten"));
    term.type(keys::Enter);
    const auto answers = finish(term, running);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_FALSE(answers[0]);
    EXPECT_EQ(answers[1], "Lang3#GarTen hinten");
    EXPECT_FALSE(answers[2]);
    EXPECT_EQ(answers[3], "lang3#Garten");
}

// Each key's sequence is read whole whatever the terminal description says, in its own forms and in
// those other terminals send (tmux and screen send ESC [ 4 ~ for End under TERM=xterm-256color): the
// edit line takes the keys it knows, and every other sequence, known or not, changes nothing, leaves
// no character in the text and never closes the dialog.
TEST(TerminalUiTest, KeySequencesAreReadWholeOnEveryTerminal) {
    const std::vector<std::string> homes{"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~", "\x1b[1;5H"};
    const std::vector<std::string> ends{"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~", "\x1b[4;2~"};
    // Insert, Page Up/Down, function keys in the forms of xterm, rxvt, the Linux console and the
    // VT100, with modifiers, and sequences that name no key (a paste mark, a mouse report, Alt+x).
    const std::vector<std::string> others{
        "\x1b[2~",  "\x1b[5~",  "\x1b[6~",    "\x1b[5;5~", "\x1bOP",   "\x1b[11~",      "\x1b[[A", "\x1b[[E",
        "\x1b[15~", "\x1b[24~", "\x1b[1;2P", "\x1bO5Q",   "\x1bOt",   "\x1b[34~",      "\x1b[99~", "\x1b[200~",
        "\x1b[<0;3;4M", "\x1bx", "\x1b[1;5Z", "\x1b[?1;2c"};
    std::string typed;
    for (const auto& k : homes) typed += k + "<";
    for (const auto& k : ends) typed += k + ">";
    typed += homes[0] + std::string("\x1b[3~");  // Delete takes the first '<' again
    for (const auto& k : others) typed += k;

    for (const char* name : {"xterm", "xterm-256color", "tmux", "tmux-256color", "screen", "screen-256color",
                             "linux", "vt100", "vt220", "rxvt"}) {
        VirtualTerminal term(80, 24, name);
        auto running = startOn(term, [](TerminalUi& ui) { return ui.inputBox({"Name", "Umbenennen", "Garten"}); });
        ASSERT_TRUE(term.waitFor("Garten")) << name << "\n" << term.screen();
        term.type(typed);
        ASSERT_TRUE(term.waitFor("<<<<Garten>>>>>_")) << name << "\n" << term.screen();
        term.type(keys::Enter);
        EXPECT_EQ(finish(term, running), "<<<<Garten>>>>>") << name;
    }

    // A key only the terminal's description names: the VT100's F5 is ESC O t.
    VirtualTerminal term(80, 24, "vt100");
    auto running = startOn(term, [](TerminalUi& ui) { return ui.inputBox({"Name", "Umbenennen", "Garten"}); });
    ASSERT_TRUE(term.waitFor("Garten")) << term.screen();
    term.type("\x1bOt");
    EXPECT_TRUE(term.waitFor("F5 gilt hier nicht")) << term.screen();
    term.type(keys::Esc);
    EXPECT_FALSE(finish(term, running));
}

// What was typed into a dialog and not read by it is discarded when the dialogs end: it never
// reaches the shell that reads the terminal next.
TEST(TerminalUiTest, NothingTypedInADialogReachesTheShell) {
    for (const std::string closing : {keys::Enter, keys::CtrlD}) {
        VirtualTerminal term(80, 24, "xterm-256color");
        auto running = startOn(term, [](TerminalUi& ui) { return ui.inputBox({"Name", "Umbenennen", "Garten"}); });
        ASSERT_TRUE(term.waitFor("Garten")) << term.screen();
        term.type(closing + "echo durchgereicht\r");
        finish(term, running);
        EXPECT_EQ(term.unread(), 0) << static_cast<int>(closing[0]);
    }
}

TEST(TerminalUiTest, FileDialogListsFiltersMovesIntoFoldersAndCompletes) {
    Folder dir;
    dir.put("a.jpg");
    dir.put("b.JPG");
    dir.put("notiz.txt");
    const std::string inner = dir.put("Garten/innen.jpg");
    fs::create_directories(dir.path / "Archiv");

    VirtualTerminal term;
    FileDialogRequest request;
    request.title = "Bild hinzufügen";
    request.filter = "Bilddatei (*.jpg)|*.jpg|Alle Dateien (*.*)|*.*";
    request.initDir = dir.path.string();
    auto running = startOn(term, [request](TerminalUi& ui) { return ui.fileDialog(request); });

    ASSERT_TRUE(term.waitFor("b.JPG")) << term.screen();
    std::string screen = term.screen();
    EXPECT_LT(screen.find("Archiv/"), screen.find("a.jpg"));  // folders first
    EXPECT_LT(screen.find("Garten/"), screen.find("a.jpg"));
    EXPECT_EQ(screen.find("notiz.txt"), std::string::npos);  // the filter applies
    EXPECT_NE(screen.find("Typ: Bilddatei (*.jpg)"), std::string::npos);
    EXPECT_EQ(screen.find("|*.jpg"), std::string::npos);  // never the raw filter text
    term.type(keys::CtrlT);
    ASSERT_TRUE(term.waitFor("notiz.txt")) << term.screen();
    term.type(keys::CtrlT);
    ASSERT_TRUE(term.waitGone("notiz.txt"));

    // Tab completes the folder; Enter moves into it; Tab completes the file there.
    term.type(std::string("Ga") + keys::Tab);
    ASSERT_TRUE(term.waitFor("Name: Garten/")) << term.screen();
    term.type(keys::Enter);
    ASSERT_TRUE(term.waitFor("innen.jpg")) << term.screen();
    EXPECT_NE(term.screen().find("Garten"), std::string::npos);
    term.type(std::string("nix") + keys::Enter);
    ASSERT_TRUE(term.waitFor("Nicht gefunden: nix")) << term.screen();
    for (int i = 0; i < 3; ++i) term.type(keys::Backspace);
    term.type(std::string("i") + keys::Tab);
    ASSERT_TRUE(term.waitFor("Name: innen.jpg")) << term.screen();
    term.type(keys::Enter);
    const FileDialogResult result = finish(term, running);
    ASSERT_FALSE(result.cancelled);
    EXPECT_EQ(result.files, std::vector<std::string>{inner});
}

TEST(TerminalUiTest, SaveProposesTheNameAddsTheExtensionAndIsNeverMultiSelect) {
    Folder dir;
    VirtualTerminal term;
    CommonDialog dlg;
    dlg.Flags = CommonDialog::kAllowMultiSelect;  // left by an open dialog before
    dlg.Filter = "Alle Dateien (*.*)|*.*";
    dlg.DefaultExt = "pdf";
    dlg.InitDir = dir.path.string();
    dlg.FileName = "Vertrag.pdf";
    dlg.CancelError = true;
    auto running = startOn(term, [&dlg](TerminalUi& ui) {
        ScopedUi use(ui);
        dlg.ShowSave();
        return dlg.FileName;
    });
    ASSERT_TRUE(term.waitFor("Name: Vertrag.pdf")) << term.screen();
    for (int i = 0; i < 4; ++i) term.type(keys::Backspace);
    term.type(std::string(" von Müller") + keys::Enter);
    EXPECT_EQ(finish(term, running), (dir.path / "Vertrag von Müller.pdf").string());

    // With a filter of one kind, its extension.
    FileDialogRequest save;
    save.mode = FileDialogMode::Save;
    save.filter = "Bilddatei (*.jpg)|*.jpg";
    save.initDir = dir.path.string();
    VirtualTerminal t;
    auto second = startOn(t, [save](TerminalUi& ui) { return ui.fileDialog(save); });
    ASSERT_TRUE(t.waitFor("Name:"));
    t.type(std::string("Blick") + keys::Enter);
    EXPECT_EQ(finish(t, second).files, std::vector<std::string>{(dir.path / "Blick.jpg").string()});
}

TEST(TerminalUiTest, SeveralFilesAreMarkedInAnOpenDialog) {
    Folder dir;
    const std::string a = dir.put("a.jpg"), c = dir.put("c d.jpg");
    dir.put("b.jpg");
    VirtualTerminal term;
    FileDialogRequest open;
    open.filter = "Bilddatei (*.jpg)|*.jpg";
    open.initDir = dir.path.string();
    open.flags = 0x200;
    auto running = startOn(term, [open](TerminalUi& ui) { return ui.fileDialog(open); });
    ASSERT_TRUE(term.waitFor("c d.jpg")) << term.screen();
    // ".." first, then a, b, c d.
    term.type(std::string(keys::Down) + keys::Insert + keys::Down + keys::Down + keys::Insert);
    ASSERT_TRUE(term.waitFor("Name: \"a.jpg\" \"c d.jpg\"")) << term.screen();
    term.type(keys::Enter);
    EXPECT_EQ(finish(term, running).files, (std::vector<std::string>{a, c}));
}

TEST(TerminalUiTest, NamesWithBackslashesAndQuotesAreChosenWhole) {
    Folder dir;
    const std::vector<std::string> names{"ab\".txt", "back\\slash.txt", "Über uns.txt"};  // in byte order
    std::vector<std::string> paths;
    for (const auto& n : names) paths.push_back(dir.put(n));
    FileDialogRequest request;
    request.filter = "Alle Dateien (*.*)|*.*";
    request.initDir = dir.path.string();

    // One file typed into the name line, in a dialog of one file and of several.
    for (long flags : {0L, 0x200L}) {
        for (size_t i = 0; i < names.size(); ++i) {
            request.flags = flags;
            VirtualTerminal term;
            auto running = startOn(term, [request](TerminalUi& ui) { return ui.fileDialog(request); });
            ASSERT_TRUE(term.waitFor("Name:")) << term.screen();
            term.type(names[i] + keys::Enter);
            const FileDialogResult result = finish(term, running);
            EXPECT_EQ(result.files, std::vector<std::string>{paths[i]}) << names[i] << " flags " << flags;
            EXPECT_TRUE(os::fileExists(paths[i])) << paths[i];  // callers reach the file by that path
        }
    }

    // Marked from the list: the names reach the caller's control whole, alone and together.
    auto chooseMarked = [](const fs::path& folder, const std::string& typed) {
        VirtualTerminal term;
        CommonDialog dlg;
        dlg.Flags = CommonDialog::kAllowMultiSelect;
        dlg.InitDir = folder.string();
        dlg.MaxFileSize = 1024;
        auto running = startOn(term, [&dlg](TerminalUi& ui) {
            ScopedUi use(ui);
            dlg.ShowOpen();
            return dlg.FileName;
        });
        EXPECT_TRUE(term.waitFor(".txt")) << term.screen();
        term.type(typed);
        EXPECT_TRUE(term.waitFor("Name: \"")) << term.screen();
        term.type(keys::Enter);
        return finish(term, running);
    };
    Folder alone;
    const std::string quoted = alone.put("ab\".txt");
    EXPECT_EQ(chooseMarked(alone.path, std::string(keys::Down) + keys::Insert), quoted);
    const std::string all = chooseMarked(dir.path, std::string(keys::Down) + keys::Insert + keys::Down +
                                                       keys::Insert + keys::Down + keys::Insert);
    std::vector<std::string> parts;
    for (size_t at = 0; at <= all.size();) {
        const size_t nul = std::min(all.find('\0', at), all.size());
        parts.push_back(all.substr(at, nul - at));
        at = nul + 1;
    }
    ASSERT_EQ(parts.size(), 4u) << all;
    EXPECT_EQ(parts[0], dir.path.string());
    std::sort(parts.begin() + 1, parts.end());
    EXPECT_EQ(std::vector<std::string>(parts.begin() + 1, parts.end()), names);

    // A line of names typed by hand: a quote inside a name is written twice.
    request.flags = 0x200;
    VirtualTerminal term;
    auto running = startOn(term, [request](TerminalUi& ui) { return ui.fileDialog(request); });
    ASSERT_TRUE(term.waitFor("Name:")) << term.screen();
    term.type("\"ab\"\".txt\" \"back\\slash.txt\"" + std::string(keys::Enter));
    EXPECT_EQ(finish(term, running).files, (std::vector<std::string>{paths[0], paths[1]}));
}

// Takes from the calling thread the rights to read any folder whatever its mode (which root has),
// so that a folder of mode 000 is unreadable to it; the other threads keep theirs. False when the
// thread keeps them anyway.
bool readLikeAnOrdinaryUser() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(TerminalUiTest, AFolderThatCannotBeReadIsSaidToBeSoAndNotChosen) {
    Folder dir;
    const fs::path locked = dir.path / "gesperrt";
    fs::create_directories(locked);
    std::ofstream(locked / "geheim.jpg") << "x";
    ::chmod(locked.c_str(), 0);

    // Root reads any folder; a thread without those rights reads as an ordinary user does.
    const bool locks = std::async(std::launch::async, [&locked] {
                           readLikeAnOrdinaryUser();
                           DIR* d = ::opendir(locked.c_str());
                           if (d) ::closedir(d);
                           return d == nullptr;
                       }).get();
    if (!locks) {
        ::chmod(locked.c_str(), 0700);
        GTEST_SKIP() << "this process reads a folder of mode 000";
    }
    VirtualTerminal term;
    auto running = startOn(term, [](TerminalUi& ui) {
        readLikeAnOrdinaryUser();
        return ui.browseFolder("Ordner wählen");
    });
    ASSERT_TRUE(term.waitFor("Ordner:")) << term.screen();
    term.type(locked.string() + keys::Enter);
    ASSERT_TRUE(term.waitFor("Ordner kann nicht gelesen werden (keine Berechtigung)")) << term.screen();
    term.type(keys::Enter);  // the folder shown, chosen: refused with a word
    ASSERT_TRUE(term.waitFor("bitte einen anderen")) << term.screen();
    term.type(keys::Esc);
    const auto chosen = finish(term, running);
    ::chmod(locked.c_str(), 0700);
    EXPECT_FALSE(chosen);
}

TEST(TerminalUiTest, ACancelledFormChangesNothingAndTheHintNamesTheChoiceKeys) {
    Form form;
    form.caption = "Eigenschaften";
    form.fields.push_back({"cbType", FieldKind::Choice, "Typ", "", {"kurz", "lang", "intern"}, 0});
    form.fields.push_back({"txtName", FieldKind::Text, "Name", "Garten", {}, -1});
    int refusals = 0;
    form.onOk = [&refusals](Form& f) {  // corrects the name and keeps the form open once
        f.field("txtName")->text = "korrigiert";
        return ++refusals > 1;
    };
    for (const char* cancel : {keys::Esc, keys::CtrlD}) {
        VirtualTerminal term;
        refusals = 0;
        auto running = startOn(term, [&form](TerminalUi& ui) { return ui.showForm(form); });
        ASSERT_TRUE(term.waitFor("< kurz >")) << term.screen();
        EXPECT_TRUE(term.waitFor("\u2190/\u2192 = Auswahl")) << term.screen();  // drawn after the fields
        term.type(keys::Right);
        ASSERT_TRUE(term.waitFor("< lang >")) << term.screen();
        term.type(keys::Down);  // to the next field; a text field's hint has no choice keys
        ASSERT_TRUE(term.waitGone("= Auswahl")) << term.screen();
        term.type(std::string("haus") + keys::Enter);
        ASSERT_TRUE(term.waitFor("korrigiert")) << term.screen();
        term.type(cancel);
        EXPECT_FALSE(finish(term, running));
        EXPECT_EQ(form.fields[0].selected, 0);
        EXPECT_EQ(form.fields[1].text, "Garten");
    }
}

TEST(TerminalUiTest, SmallAndResizedTerminalsShowAUsableDialog) {
    Folder dir;
    for (int i = 0; i < 12; ++i) dir.put("bild" + std::to_string(i) + ".jpg");
    VirtualTerminal term(40, 10);
    auto running = startOn(term, [](TerminalUi& ui) {
        return ui.messageBox(MessageBox::fromStyle(
            "Vorhandene Datei '/home/mueller/Bilder/Eingang/OBJ1-lang3#Garten.jpg' überschreiben?", 289,
            "Datei überschreiben"));
    });
    ASSERT_TRUE(term.waitFor("<Abbrechen>")) << term.screen();
    EXPECT_NE(term.screen().find(" OK "), std::string::npos);
    EXPECT_NE(term.screen().find("überschreiben?"), std::string::npos) << term.screen();
    term.type("o");
    EXPECT_EQ(finish(term, running), answer::OK);

    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.title = "Speichern unter";
    request.initDir = dir.path.string();
    request.fileName = "Garten.jpg";
    auto save = startOn(term, [request](TerminalUi& ui) { return ui.fileDialog(request); });
    ASSERT_TRUE(term.waitFor("Name: Garten.jpg")) << term.screen();
    EXPECT_TRUE(term.waitFor("Enter = OK")) << term.screen();  // the hint line may come after the name line

    term.resize(80, 24);
    ASSERT_TRUE(term.waitFor("bild9.jpg")) << term.screen();  // the taller list shows more
    term.resize(30, 8);
    ASSERT_TRUE(term.waitFor("Name: Garten.jpg")) << term.screen();  // drawn anew for the small one
    EXPECT_EQ(term.screen().find("bild2.jpg"), std::string::npos) << term.screen();
    term.type(keys::Enter);
    EXPECT_EQ(finish(term, save).files, std::vector<std::string>{(dir.path / "Garten.jpg").string()});
}

TEST(TerminalUiTest, WithoutATerminalTheHeadlessFormAnswersAndLogs) {
    std::vector<UiEvent> events;
    std::FILE* out = std::tmpfile();
    TerminalUi ui(stdin, out, false, [&](const UiEvent& e) { events.push_back(e); });
    EXPECT_FALSE(ui.hasScreen());
    EXPECT_EQ(ui.messageBox(MessageBox::fromStyle("Löschen?", 4 + 256, "Frage")), answer::No);
    EXPECT_FALSE(ui.inputBox({"Name", "Umbenennen", "alt"}));
    FileDialogRequest save;
    save.mode = FileDialogMode::Save;
    save.title = "Speichern unter";
    EXPECT_TRUE(ui.fileDialog(save).cancelled);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(describe(events[0]), "MsgBox(260) [Frage] Löschen? -> 7 : nicht gezeigt: kein Terminal");
    EXPECT_EQ(events[1].kind, UiEvent::Kind::InputBox);
    EXPECT_EQ(events[2].title, "Speichern unter");
    std::rewind(out);
    std::string printed;
    for (int c; (c = std::fgetc(out)) != EOF;) printed += static_cast<char>(c);
    // Messages are still printed, and each dialog says that it was not shown.
    EXPECT_EQ(printed.rfind("\n[Frage] Löschen?\nKein Dialog (kein Terminal): Meldung -> Nein\n", 0), 0u)
        << printed;
    EXPECT_NE(printed.find("Dateiauswahl \"Speichern unter\" -> Abbrechen"), std::string::npos) << printed;
    std::fclose(out);

    // The default form: a program whose input is no terminal logs to kxui.log.
    const std::string log = os::tempFolder() + "kxui.log";
    TerminalUi plain(std::tmpfile(), std::tmpfile(), false);
    const std::string marker = "Kein Terminal " + std::to_string(::getpid());
    plain.messageBox(MessageBox::fromStyle(marker, 0));
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find(marker + " -> 1"), std::string::npos);
}

// What the program wrote before and after its dialogs stays as it wrote it: each dialog closes with
// the terminal as it was and the cursor where the program left it, also when the UI goes away.
TEST(TerminalUiTest, AClosedDialogLeavesTheTerminalAsItWas) {
    VirtualTerminal term;
    auto running = std::async(std::launch::async, [&term] {
        auto say = [&term](const std::string& line) {
            std::fputs(line.c_str(), term.out());
            std::fflush(term.out());
        };
        say("vorher\n");
        {
            TerminalUi ui(term.in(), term.out(), true);
            say("answer=" + std::to_string(ui.messageBox(MessageBox::fromStyle("Weiter?", 4))) + "\n");
            say("answer=" + std::to_string(ui.messageBox(MessageBox::fromStyle("Noch einmal?", 4))) + "\n");
        }
        say("RC=0\n");
        return 0;
    });
    ASSERT_TRUE(term.waitFor("Weiter?")) << term.screen();
    term.type("n");
    ASSERT_TRUE(term.waitFor("Noch einmal?")) << term.screen();
    term.type("j");
    finish(term, running);
    ASSERT_TRUE(term.waitFor("RC=0")) << term.screen();
    EXPECT_EQ(term.screen().substr(0, 31), "vorher\nanswer=7\nanswer=6\nRC=0\n\n") << term.screen();
}

// After Right or Tab the marked button and the hint name the button that Enter answers.
TEST(TerminalUiTest, TheMarkAndTheHintFollowTheFocus) {
    VirtualTerminal term;
    auto running =
        startOn(term, [](TerminalUi& ui) { return ui.messageBox(MessageBox::fromStyle("Löschen?", 3)); });
    ASSERT_TRUE(term.waitFor("Enter = Ja")) << term.screen();
    EXPECT_NE(term.screen().find("<Ja>"), std::string::npos) << term.screen();
    term.type(keys::Right);
    ASSERT_TRUE(term.waitFor("Enter = Nein")) << term.screen();
    EXPECT_NE(term.screen().find("<Nein>"), std::string::npos) << term.screen();
    EXPECT_EQ(term.screen().find("<Ja>"), std::string::npos) << term.screen();
    term.type(keys::Tab);
    ASSERT_TRUE(term.waitFor("<Abbrechen>")) << term.screen();
    EXPECT_NE(term.screen().find("Enter = Abbrechen"), std::string::npos) << term.screen();
    term.type(keys::Left);
    ASSERT_TRUE(term.waitFor("Enter = Nein")) << term.screen();
    term.type(keys::Enter);
    EXPECT_EQ(finish(term, running), answer::No);
}

// Home and End reach the ends of a long list; going up to ".." stands on the folder one came from.
TEST(TerminalUiTest, FileListHomeEndAndTheWayBackUp) {
    Folder dir;
    for (int i = 0; i < 60; ++i) dir.put("f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt");
    fs::create_directories(dir.path / "Anfang");
    const std::string inner = dir.put("Mitte/innen.txt");
    fs::create_directories(dir.path / "Zuletzt");
    FileDialogRequest request;
    request.initDir = (dir.path / "Mitte").string();
    VirtualTerminal term;
    auto running = startOn(term, [request](TerminalUi& ui) { return ui.fileDialog(request); });
    ASSERT_TRUE(term.waitFor("innen.txt")) << term.screen();
    term.type(keys::Enter);  // ".." stands first
    ASSERT_TRUE(term.waitFor("> Mitte/")) << term.screen();
    term.type(keys::End);
    ASSERT_TRUE(term.waitFor("Name: f59.txt")) << term.screen();
    EXPECT_NE(term.screen().find("> f59.txt"), std::string::npos) << term.screen();
    term.type(keys::Home);
    ASSERT_TRUE(term.waitFor("> ../")) << term.screen();
    // After typing, Home and End edit the name line.
    term.type(std::string(keys::Down) + keys::Down + keys::Enter);  // into Mitte
    ASSERT_TRUE(term.waitFor("innen.txt")) << term.screen();
    term.type(std::string("nen.txt") + keys::Home + "in");
    ASSERT_TRUE(term.waitFor("Name: innen.txt")) << term.screen();
    term.type(keys::Enter);
    EXPECT_EQ(finish(term, running).files, std::vector<std::string>{inner});
}

// Names that are not UTF-8 or hold a tab are shown escaped and chosen by their raw name, from the
// list, marked, and typed as shown.
TEST(TerminalUiTest, NamesThatAreNotTextAreShownEscapedAndChosenRaw) {
    Folder dir;
    const std::string latin = dir.put("bad\xfcname.txt"), tab = dir.put("tab\tname.txt");
    EXPECT_EQ(TerminalFileDialog::shownName("bad\xfcname.txt"), "bad\\xfcname.txt");
    EXPECT_EQ(TerminalFileDialog::shownName("tab\tname.txt"), "tab\\x09name.txt");
    EXPECT_EQ(TerminalFileDialog::shownName("Über\\uns.txt"), "Über\\uns.txt");
    FileDialogRequest request;
    request.initDir = dir.path.string();

    auto choose = [&](long flags, const std::string& keysTyped) {
        request.flags = flags;
        VirtualTerminal term;
        auto running = startOn(term, [request](TerminalUi& ui) { return ui.fileDialog(request); });
        EXPECT_TRUE(term.waitFor("tab\\x09name.txt")) << term.screen();
        EXPECT_NE(term.screen().find("bad\\xfcname.txt"), std::string::npos) << term.screen();
        term.type(keysTyped);
        return finish(term, running).files;
    };
    // ".." first, then bad..., then tab...
    EXPECT_EQ(choose(0, std::string(keys::Down) + keys::Enter), std::vector<std::string>{latin});
    EXPECT_EQ(choose(0, std::string(keys::Down) + keys::Down + keys::Enter), std::vector<std::string>{tab});
    EXPECT_EQ(choose(0, std::string("tab\\x09name.txt") + keys::Enter), std::vector<std::string>{tab});
    EXPECT_EQ(choose(0x200, std::string(keys::Down) + keys::Insert + keys::Down + keys::Insert + keys::Enter),
              (std::vector<std::string>{latin, tab}));
}

// Without a usable terminal the dialogs are answered unseen, and they say why: on the output and in
// the log line.
TEST(TerminalUiTest, AnUnknownTerminalOrARedirectedErrorOutputSaysWhy) {
    // A terminal description unknown here, and one of a terminal that cannot place its cursor.
    for (const std::string name : {"nosuchterm", "dumb"}) {
        std::vector<UiEvent> events;
        VirtualTerminal term(120, 24, name.c_str());
        termios before{};
        ::tcgetattr(::fileno(term.in()), &before);
        auto running = std::async(std::launch::async, [&] {
            TerminalUi ui(term.in(), term.out(), true, [&](const UiEvent& e) { events.push_back(e); });
            Form form;
            form.caption = "Eigenschaften";
            const int answered = ui.messageBox(MessageBox::fromStyle("Löschen?", 4 + 256));
            return std::make_pair(answered, ui.showForm(form));
        });
        const auto answers = finish(term, running);
        ::setenv("TERM", "xterm", 1);
        EXPECT_EQ(answers.first, answer::No);
        EXPECT_FALSE(answers.second);
        // The message's answer, then the form's; nothing drawn before them.
        const std::string reason = "TERM=" + name + " ist kein bekanntes Terminal";
        ASSERT_TRUE(term.waitFor("\" -> Abbrechen")) << term.screen();
        EXPECT_EQ(term.screen().rfind("\nLöschen?\nKein Dialog (" + reason + "): Meldung -> Nein\nKein Dialog (" +
                                          reason + "): Formular",
                                      0),
                  0u)
            << term.screen();
        termios after{};
        ::tcgetattr(::fileno(term.in()), &after);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << name;  // echo and line editing as they were
        EXPECT_EQ(after.c_oflag, before.c_oflag) << name;
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(describe(events[1]), "Form [Eigenschaften]  -> 2 : nicht gezeigt: " + reason);
    }

    // The program's own error output redirected to a file, its input a terminal.
    VirtualTerminal term;
    std::FILE* err = std::tmpfile();
    const int savedIn = ::dup(STDIN_FILENO), savedErr = ::dup(STDERR_FILENO);
    ::dup2(::fileno(term.in()), STDIN_FILENO);
    ::dup2(::fileno(err), STDERR_FILENO);
    const std::string marker = "Umgeleitet " + std::to_string(::getpid());
    bool confirmed = true;
    {
        TerminalUi ui;
        Form form;
        form.caption = marker;
        confirmed = ui.showForm(form);
    }
    ::dup2(savedIn, STDIN_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedIn);
    ::close(savedErr);
    EXPECT_FALSE(confirmed);
    std::rewind(err);
    std::string said;
    for (int c; (c = std::fgetc(err)) != EOF;) said += static_cast<char>(c);
    std::fclose(err);
    EXPECT_EQ(said, "Kein Dialog (die Fehlerausgabe ist kein Terminal): Formular \"" + marker +
                        "\" -> Abbrechen\n");
    std::ifstream in(os::tempFolder() + "kxui.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Form [" + marker + "]  -> 2 : nicht gezeigt: die Fehlerausgabe ist kein Terminal"),
              std::string::npos);
}

// At 40 columns and 10 rows every hint line is whole: the longest form of it that fits.
// Every dialog words its hints alike ("Enter = OK", "Esc = Abbrechen"), shows those that do not fit
// one line on the next, never cut inside a word, and answers a key it has no use for (F1) alike.
TEST(TerminalUiTest, HintLinesWrapAtWordEndsAndEveryDialogAnswersAStrayKeyAlike) {
    // The screen's rows (blanks at the ends cut) that hold hints: none may end inside a word of them.
    const auto cutWord = [](const std::string& screen) {
        for (const char* part : {"= Ab", "= Abbr", "Abbrec", "Abbreche", "= O", "Ent", "Einf", "ergän", "= Lis"})
            for (size_t at = screen.find(part); at != std::string::npos; at = screen.find(part, at + 1)) {
                const size_t end = at + std::string(part).size();
                if (end == screen.size() || screen[end] == '\n' || screen[end] == ' ' ||
                    screen.compare(end, 3, "\u2502") == 0)
                    return std::string(part);
            }
        return std::string();
    };
    Form form;
    form.caption = "Eigenschaften";
    form.fields.push_back({"cbType", FieldKind::Choice, "Typ", "", {"kurz", "lang"}, 0});
    form.fields.push_back({"txtName", FieldKind::Text, "Name", "Garten", {}, -1});
    VirtualTerminal term(40, 10);
    auto running = startOn(term, [&form](TerminalUi& ui) { return ui.showForm(form); });
    EXPECT_TRUE(term.waitFor("←/→ = Auswahl, Enter = OK")) << term.screen();
    EXPECT_TRUE(term.waitFor("Esc = Abbrechen, Tab = Feld")) << term.screen();  // the next line
    term.type("\x1bOP");                                                         // F1
    EXPECT_TRUE(term.waitFor("F1 gilt hier nicht")) << term.screen();
    EXPECT_EQ(cutWord(term.screen()), "") << term.screen();
    term.type(keys::Esc);
    EXPECT_FALSE(finish(term, running));

    Folder dir;
    FileDialogRequest request;
    request.initDir = dir.path.string();
    request.flags = 0x200;
    auto open = startOn(term, [request](TerminalUi& ui) { return ui.fileDialog(request); });
    EXPECT_TRUE(term.waitFor("Enter = OK, Esc = Abbrechen")) << term.screen();
    EXPECT_TRUE(term.waitFor("Einfg = markieren, Tab = ergänzen")) << term.screen();
    term.type("\x1bOP");
    EXPECT_TRUE(term.waitFor("F1 gilt hier nicht")) << term.screen();
    EXPECT_EQ(cutWord(term.screen()), "") << term.screen();
    term.type(keys::Esc);
    EXPECT_TRUE(finish(term, open).cancelled);

    // The smallest screen: the hints wrap, and a box's own words stay whole.
    VirtualTerminal small(20, 8);
    auto input = startOn(small, [](TerminalUi& ui) { return ui.inputBox({"Name", "Umbenennen", "x"}); });
    EXPECT_TRUE(small.waitFor("Enter = OK")) << small.screen();
    EXPECT_TRUE(small.waitFor("Esc = Abbrechen")) << small.screen();
    small.type("\x1bOP");
    EXPECT_TRUE(small.waitFor("F1 gilt hier")) << small.screen();
    EXPECT_EQ(cutWord(small.screen()), "") << small.screen();
    small.type(keys::Esc);
    EXPECT_FALSE(finish(small, input));
    auto box = startOn(small, [](TerminalUi& ui) { return ui.messageBox(MessageBox::fromStyle("Frage?", 1)); });
    EXPECT_TRUE(small.waitFor("Frage?")) << small.screen();
    EXPECT_TRUE(small.waitFor("Esc = Abbrechen")) << small.screen();
    EXPECT_EQ(cutWord(small.screen()), "") << small.screen();
    small.type(keys::Esc);
    EXPECT_EQ(finish(small, box), answer::Cancel);
}

// The row of the screen that shows `text`, and its width in columns.
std::pair<int, int64_t> rowOf(const std::string& screen, const std::string& text) {
    int row = 0;
    for (size_t at = 0; at < screen.size(); ++row) {
        const size_t end = screen.find('\n', at);
        const std::string line = screen.substr(at, end - at);
        if (line.find(text) != std::string::npos) return {row, text::displayWidth(line)};
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {-1, 0};
}

// Wide characters take two columns: a field pads, scrolls and places the cursor by columns, so its
// text never reaches past the frame and the cursor stands right after what was typed.
TEST(TerminalUiTest, FieldsMeasureWideCharactersInColumns) {
    VirtualTerminal term(50, 12);
    auto running = startOn(term, [](TerminalUi& ui) {
        std::vector<std::optional<std::string>> answers;
        answers.push_back(ui.inputBox({"Name", "Umbenennen", "東京タワー#Garten"}));
        Form form;
        form.caption = "Eigenschaften";
        form.fields.push_back({"txtName", FieldKind::Text, "Name", "東京タワー", {}, -1});
        ui.showForm(form);
        answers.push_back(form.fields[0].text);
        return answers;
    });
    EXPECT_TRUE(term.waitFor("東京タワー#Garten")) << term.screen();
    // The box: 44 columns from column 3; its field row as wide as its frame, the cursor after "Garten".
    const auto [top, frameWidth] = rowOf(term.screen(), "Umbenennen");
    (void)top;
    const auto [field, fieldWidth] = rowOf(term.screen(), "東京タワー#Garten");
    EXPECT_EQ(fieldWidth, frameWidth) << term.screen();
    EXPECT_EQ(term.cursor(), std::make_pair(field, 3 + 2 + 17)) << term.screen();
    // Forty more columns of wide characters scroll the field; the frame still holds.
    term.type(std::string(keys::End) + "界界界界界界界界界界界界界界界界界界界界");
    EXPECT_TRUE(term.waitFor("界界界界界界界界界界界界界界界界界界界")) << term.screen();
    const auto [scrolled, scrolledWidth] = rowOf(term.screen(), "界界界界");
    EXPECT_EQ(scrolledWidth, frameWidth) << term.screen();
    EXPECT_EQ(term.cursor().first, scrolled);
    EXPECT_LE(term.cursor().second, 3 + 2 + 39) << term.screen();
    EXPECT_GE(term.cursor().second, 3 + 2 + 38) << term.screen();
    term.type(keys::Enter);

    // The form's field: the cursor after the name, the frame whole.
    EXPECT_TRUE(term.waitFor("Eigenschaften")) << term.screen();
    EXPECT_TRUE(term.waitFor("東京タワー")) << term.screen();
    const auto [formTop, formWidth] = rowOf(term.screen(), "Eigenschaften");
    (void)formTop;
    const auto [formField, formFieldWidth] = rowOf(term.screen(), "東京タワー");
    EXPECT_EQ(formFieldWidth, formWidth) << term.screen();
    term.type("x");
    EXPECT_TRUE(term.waitFor("東京タワーx")) << term.screen();
    {
        // The cursor stands after the name: where it begins on its row plus its 11 columns.
        const std::string screen = term.screen();
        size_t at = 0;
        for (int r = 0; r < formField; ++r) at = screen.find('\n', at) + 1;
        const size_t begins = screen.find("東京", at);
        const auto column = text::displayWidth(screen.substr(at, begins - at));
        EXPECT_EQ(term.cursor(), std::make_pair(formField, static_cast<int>(column) + 11)) << screen;
    }
    term.type(keys::Enter);
    const auto answers = finish(term, running);
    EXPECT_EQ(answers.at(0), "東京タワー#Garten界界界界界界界界界界界界界界界界界界界界");
    EXPECT_EQ(answers.at(1), "東京タワーx");

    // The file dialog's name line: the cursor after the wide characters typed.
    Folder dir;
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.initDir = dir.path.string();
    auto save = startOn(term, [request](TerminalUi& ui) { return ui.fileDialog(request); });
    EXPECT_TRUE(term.waitFor("Name:")) << term.screen();
    term.type("東京.jpg");
    EXPECT_TRUE(term.waitFor("Name: 東京.jpg")) << term.screen();
    EXPECT_EQ(term.cursor(), std::make_pair(rowOf(term.screen(), "Name: 東京.jpg").first, 6 + 8)) << term.screen();
    term.type(keys::Esc);
    EXPECT_TRUE(finish(term, save).cancelled);
}

// A window shrunk to 20x5 and grown back at once shows the whole dialog again, without a key: the
// dialog is drawn anew on every change of size, also when the size ends where it began.
TEST(TerminalUiTest, AWindowShrunkAndGrownBackIsDrawnWhole) {
    VirtualTerminal term(80, 24);
    auto running =
        startOn(term, [](TerminalUi& ui) { return ui.inputBox({"Neuer Name", "Umbenennen", "lang3#Garten hinten"}); });
    EXPECT_TRUE(term.waitFor("lang3#Garten hinten")) << term.screen();
    EXPECT_TRUE(term.waitFor("Esc = Abbrechen")) << term.screen();
    term.resize(20, 5);
    term.resize(80, 24);
    EXPECT_TRUE(term.waitFor("lang3#Garten hinten")) << term.screen();
    EXPECT_TRUE(term.waitFor("Esc = Abbrechen")) << term.screen();
    EXPECT_TRUE(term.waitFor("Neuer Name")) << term.screen();
    term.type(keys::Enter);
    EXPECT_EQ(finish(term, running), "lang3#Garten hinten");

    Folder dir;
    for (int i = 0; i < 8; ++i) dir.put("bild" + std::to_string(i) + ".jpg");
    FileDialogRequest request;
    request.initDir = dir.path.string();
    auto open = startOn(term, [request](TerminalUi& ui) { return ui.fileDialog(request); });
    EXPECT_TRUE(term.waitFor("bild7.jpg")) << term.screen();
    term.resize(20, 5);
    term.resize(80, 24);
    EXPECT_TRUE(term.waitFor("bild7.jpg")) << term.screen();
    EXPECT_TRUE(term.waitFor("Ordner: " + dir.path.string())) << term.screen();
    term.type(keys::Esc);
    EXPECT_TRUE(finish(term, open).cancelled);
}

TEST(TerminalFileDialogTest, FiltersAndTheExtensionASavedNameGets) {
    const auto filters =
        TerminalFileDialog::parseFilter("Dokument (*.pdf;*.tif)|*.pdf;*.tif|Alle Dateien (*.*)|*.*");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].label, "Dokument (*.pdf;*.tif)");
    EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.pdf", "*.tif"}));
    EXPECT_EQ(TerminalFileDialog::extensionFor(filters[0], "pdf"), "pdf");
    EXPECT_EQ(TerminalFileDialog::extensionFor(filters[1], "doc"), "doc");
    EXPECT_EQ(TerminalFileDialog::extensionFor(TerminalFileDialog::parseFilter("B (*.jpg)|*.jpg")[0], ""),
              "jpg");
    EXPECT_EQ(TerminalFileDialog::parseFilter("").size(), 1u);
}

}  // namespace
}  // namespace kx::ui
