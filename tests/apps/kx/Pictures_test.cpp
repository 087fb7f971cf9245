// kx pictures: a property record's picture dialogs opened from the client on a terminal, as a
// person does it (keys typed into a pseudo-terminal, the screen read back), and without one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "support/CrmDatabase.h"
#include "support/VirtualTerminal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace keys = kx::test::keys;
using kx::test::VirtualTerminal;

std::string kxPath() {
    return std::string(KX_BIN_DIR) + "/kx";
}

// Runs kx with the terminal as its input, output and error output; its exit code as a shell reports
// it (128 + the signal for a program a signal ended; -1 when it did not end within a minute). As the
// terminal's owner (`owner`), kx is in a session of its own whose controlling terminal this is, so that
// Ctrl-C typed there interrupts it, as in a shell.
class OnTerminal {
  public:
    OnTerminal(VirtualTerminal& term, const std::vector<std::string>& args, bool owner = false) {
        std::vector<std::string> all{kxPath()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (owner) {
            // Opened by a session leader that has no controlling terminal, the terminal becomes its own.
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, term.path().c_str(), O_RDWR, 0);
            posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
            posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
        } else {
            posix_spawn_file_actions_adddup2(&actions, ::fileno(term.in()), STDIN_FILENO);
            posix_spawn_file_actions_adddup2(&actions, ::fileno(term.out()), STDOUT_FILENO);
            posix_spawn_file_actions_adddup2(&actions, ::fileno(term.out()), STDERR_FILENO);
        }
        if (::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    int wait() {
        if (pid_ < 0) return -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
};

class KxPictures : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kx-pictures-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "import");
        std::ofstream(dir_ / "import" / "Garten.jpg") << "jpeg";
        folder_ = (dir_ / "demo").string();
        const std::string demo = "'" + kxPath() + "' demo '" + folder_ + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(demo.c_str()), 0);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::vector<std::string> args(const std::vector<std::string>& rest, const std::string& user = "MUELLER") const {
        std::string password = user;
        for (char& c : password) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::vector<std::string> all{"pictures", "--installation", folder_, "--user", user, "--password", password};
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }
    // kx without a terminal, `environment` put before the command: its exit code and what it wrote.
    std::pair<int, std::string> run(const std::vector<std::string>& rest, const std::string& user = "MUELLER",
                                    const std::string& environment = "") {
        std::string command = environment + " '" + kxPath() + "'";
        for (const auto& a : args(rest, user)) command += " '" + a + "'";
        command += " </dev/null 2>&1";
        std::string out;
        FILE* p = ::popen(command.c_str(), "r");
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int status = ::pclose(p);
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, out);
    }
    // The folder of OBJ 1 and OBJ 3 (both of the term 2024), as the demo installation makes it.
    fs::path recordFolder() const { return fs::path(folder_) / "PIC.OBJ" / "2024"; }
    fs::path dir_;
    std::string folder_;
};

TEST_F(KxPictures, AddsAPictureThroughItsDialogAndChangesItsOptions) {
    {
        VirtualTerminal term;
        OnTerminal kx(term, args({"OBJ1", "add"}));
        ASSERT_TRUE(term.waitFor("Bild hinzufügen")) << term.screen();
        term.type((dir_ / "import" / "Garten.jpg").string() + keys::Enter);
        EXPECT_EQ(kx.wait(), 0) << term.screen();
        ASSERT_TRUE(term.waitFor("picture added\n")) << term.screen();
        EXPECT_NE(term.screen().find("  0  OBJ1-"), std::string::npos) << term.screen();
        EXPECT_NE(term.screen().find("#Garten.jpg"), std::string::npos) << term.screen();
    }
    // The options form of that picture: a new title, confirmed.
    {
        VirtualTerminal term;
        OnTerminal kx(term, args({"OBJ 1", "options", "0"}));
        ASSERT_TRUE(term.waitFor("Eigenschaften")) << term.screen();
        ASSERT_TRUE(term.waitFor("Garten")) << term.screen();
        term.type(std::string(keys::End) + " hinten" + keys::Enter);
        EXPECT_EQ(kx.wait(), 0) << term.screen();
        ASSERT_TRUE(term.waitFor("properties changed\n")) << term.screen();
        EXPECT_NE(term.screen().find("#Garten hinten.jpg"), std::string::npos) << term.screen();
    }
    // Cancelled: nothing changed, exit code 3.
    VirtualTerminal term;
    OnTerminal kx(term, args({"OBJ1", "rename", "0"}));
    ASSERT_TRUE(term.waitFor("Umbenennen")) << term.screen();
    term.type(keys::Esc);
    EXPECT_EQ(kx.wait(), 3) << term.screen();
    ASSERT_TRUE(term.waitFor("nothing changed\n")) << term.screen();
    EXPECT_EQ(term.screen().find("List_"), std::string::npos) << term.screen();  // no member names
}

TEST_F(KxPictures, WithoutATerminalTheDialogSaysWhyAndWrongRequestsAreRefused) {
    const auto listed = run({"OBJ1"});
    EXPECT_EQ(listed.first, 0) << listed.second;
    EXPECT_NE(listed.second.find("OBJ      1"), std::string::npos) << listed.second;
    // The folder is named as it is on disk: a path that ls takes as printed.
    EXPECT_NE(listed.second.find("): 0 files in " + recordFolder().string() + "\n"), std::string::npos)
        << listed.second;
    EXPECT_TRUE(fs::is_directory(recordFolder()));
    const auto unseen = run({"OBJ1", "add"});
    EXPECT_EQ(unseen.first, 3) << unseen.second;
    EXPECT_NE(
        unseen.second.find(
            "Kein Dialog (die Eingabe ist kein Terminal): Dateiauswahl \"Bild hinzufügen\" -> Abbrechen"),
        std::string::npos)
        << unseen.second;
    struct Case {
        std::vector<std::string> rest;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"OBJ1", "frobnicate"}, 2, "knows the dialogs add, add-online"},
        {{"OBJ1", "options"}, 2, "needs the number of one file"},
        {{"OBJ1", "options", "7"}, 2, "has no file number 7"},
        {{"OBJ99"}, 1, "No property record OBJ99"},
    };
    for (const Case& c : cases) {
        const auto r = run(c.rest);
        EXPECT_EQ(r.first, c.code) << r.second;
        EXPECT_NE(r.second.find(c.says), std::string::npos) << r.second;
    }
}

// The dialogs that add, rename or change files open only for a user who may change the record; a
// reader lists the files and copies one out. MEIER may read OBJ 3 but not change it, and may change
// OBJ 1.
TEST_F(KxPictures, AReaderListsAndCopiesButChangesNoPicture) {
    const fs::path folder = recordFolder();
    fs::create_directories(folder);
    std::ofstream(folder / "OBJ3-lang3#Blick.jpg") << "jpeg";

    const auto listed = run({"OBJ3"}, "MEIER");
    EXPECT_EQ(listed.first, 0) << listed.second;
    EXPECT_NE(listed.second.find("  0  OBJ3-lang3#Blick.jpg"), std::string::npos) << listed.second;
    const std::vector<std::vector<std::string>> changing{
        {"add"}, {"add-online"}, {"add-document"}, {"rename", "0"}, {"options", "0"}};
    for (const auto& dialog : changing) {
        std::vector<std::string> rest{"OBJ3"};
        rest.insert(rest.end(), dialog.begin(), dialog.end());
        const auto refused = run(rest, "MEIER");
        EXPECT_EQ(refused.first, 3) << dialog[0] << ": " << refused.second;
        EXPECT_NE(refused.second.find("OBJ      3 ({DE000000-0005-4000-8000-000000000003}): " + dialog[0] +
                                      " is not opened: MEIER may read this record but not change it"),
                  std::string::npos)
            << refused.second;
        EXPECT_EQ(refused.second.find("Kein Dialog"), std::string::npos) << refused.second;  // none opened
    }
    EXPECT_TRUE(fs::exists(folder / "OBJ3-lang3#Blick.jpg"));

    // Copying out is open to a reader, and OBJ 1's dialogs to MEIER, who may change it.
    for (const auto& [record, dialog, shown] :
         {std::tuple<std::string, std::vector<std::string>, std::string>{"OBJ3", {"save-as", "0"}, "Speichern unter"},
          {"OBJ1", {"add"}, "Bild hinzufügen"}}) {
        std::vector<std::string> rest{record};
        rest.insert(rest.end(), dialog.begin(), dialog.end());
        const auto opened = run(rest, "MEIER");
        EXPECT_EQ(opened.first, 3) << opened.second;  // cancelled: nobody at a terminal answers
        EXPECT_NE(opened.second.find("Dateiauswahl \"" + shown + "\" -> Abbrechen"), std::string::npos)
            << opened.second;
    }
}

// Under tmux with TERM=xterm-256color End comes as ESC [ 4 ~: it moves to the end of the name, and
// nothing typed in the dialog reaches the shell afterwards.
TEST_F(KxPictures, EndInAMultiplexerEditsTheNameAndNothingReachesTheShell) {
    const fs::path folder = recordFolder();
    fs::create_directories(folder);
    std::ofstream(folder / "OBJ1-lang3#Garten.jpg") << "jpeg";
    VirtualTerminal term(80, 24, "xterm-256color");
    OnTerminal kx(term, args({"OBJ1", "rename", "0"}));
    ASSERT_TRUE(term.waitFor("Umbenennen")) << term.screen();
    ASSERT_TRUE(term.waitFor("Garten")) << term.screen();
    term.type(std::string(keys::Home) + "\x1b[4~" + "2" + keys::Enter + "echo durchgereicht\r");
    EXPECT_EQ(kx.wait(), 0) << term.screen();
    ASSERT_TRUE(term.waitFor("renamed\n")) << term.screen();
    EXPECT_NE(term.screen().find("Garten2.jpg"), std::string::npos) << term.screen();
    EXPECT_EQ(term.unread(), 0);
}

// Ctrl-C in a dialog ends kx as it ends an interrupted query (the shell reports 130), with the
// terminal as it was: its own screen, echo and line editing back, the keys typed discarded.
TEST_F(KxPictures, CtrlCInADialogEndsKxAndGivesTheTerminalBack) {
    const fs::path folder = recordFolder();
    fs::create_directories(folder);
    std::ofstream(folder / "OBJ1-lang3#Garten.jpg") << "jpeg";
    VirtualTerminal term(80, 24, "xterm-256color");
    termios before{};
    ::tcgetattr(::fileno(term.in()), &before);
    OnTerminal kx(term, args({"OBJ1", "rename", "0"}), true);
    ASSERT_TRUE(term.waitFor("Umbenennen")) << term.screen();
    term.type("neu\x03");
    EXPECT_EQ(kx.wait(), 130) << term.screen();
    EXPECT_TRUE(term.waitGone("Umbenennen")) << term.screen();  // the alternate screen is left
    termios after{};
    ::tcgetattr(::fileno(term.in()), &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(term.unread(), 0);
    EXPECT_TRUE(fs::exists(folder / "OBJ1-lang3#Garten.jpg"));
}

// Names come from disk: the listing shows each in the $'...' form when it holds a control character,
// one entry per line, and nothing of it reaches the terminal as a control character.
TEST_F(KxPictures, NamesFromDiskAreListedVisiblyOneEntryEach) {
    const fs::path folder = recordFolder();
    fs::create_directories(folder);
    std::ofstream(folder / "OBJ1-lang1#evil\x1b[31mRED\x1b[0m.jpg") << "jpeg";
    std::ofstream(folder / "OBJ1-lang2#zwei\nZeilen.jpg") << "jpeg";
    std::ofstream(folder / "OBJ1-lang3#Glocke\a\xc2\x9b.jpg") << "jpeg";  // BEL and U+009B
    const auto listed = run({"OBJ1"});
    EXPECT_EQ(listed.first, 0) << listed.second;
    for (char control : {'\x1b', '\a'}) EXPECT_EQ(listed.second.find(control), std::string::npos) << listed.second;
    EXPECT_EQ(listed.second.find("\xc2\x9b"), std::string::npos) << listed.second;
    EXPECT_NE(listed.second.find("\n  0  $'OBJ1-lang1#evil\\e[31mRED\\e[0m.jpg'\n"), std::string::npos)
        << listed.second;
    EXPECT_NE(listed.second.find("\n  1  $'OBJ1-lang2#zwei\\nZeilen.jpg'\n"), std::string::npos) << listed.second;
    EXPECT_NE(listed.second.find("\n  2  $'OBJ1-lang3#Glocke\\a\\u009B.jpg'\n"), std::string::npos)
        << listed.second;
    EXPECT_EQ(std::count(listed.second.begin(), listed.second.end(), '\n'), 4) << listed.second;
}

// The add dialog shows such a name escaped and lets the user choose it, but adds no picture under a
// name with a control character: it says why, as the rename prompt refuses such a name.
TEST_F(KxPictures, TheAddDialogRefusesANameWithAControlCharacter) {
    std::ofstream(dir_ / "import" / "evil\x1b[31mRED.jpg") << "jpeg";
    VirtualTerminal term;
    OnTerminal kx(term, args({"OBJ1", "add"}));
    EXPECT_TRUE(term.waitFor("Bild hinzufügen")) << term.screen();
    term.type((dir_ / "import").string() + keys::Enter);
    EXPECT_TRUE(term.waitFor("evil\\x1b[31mRED.jpg")) << term.screen();
    term.type(std::string("evil\\x1b[31mRED.jpg") + keys::Enter);
    EXPECT_TRUE(term.waitFor("Steuerzeichen")) << term.screen();
    EXPECT_NE(term.screen().find("evil\\e[31mRED.jpg"), std::string::npos) << term.screen();
    term.type(keys::Enter);
    EXPECT_EQ(kx.wait(), 3) << term.screen();
    EXPECT_TRUE(term.waitFor("nothing changed\n")) << term.screen();
    EXPECT_TRUE(fs::is_empty(recordFolder()));
}

// A rename to the name as it stands changes nothing and asks nothing; the same name in other
// capitals is the file's new spelling, taken without a question about overwriting it.
TEST_F(KxPictures, RenamingToTheSameNameChangesNothingAndAnotherSpellingRenames) {
    const fs::path folder = recordFolder();
    fs::create_directories(folder);
    std::ofstream(folder / "OBJ1-lang3#Garten.jpg") << "jpeg";
    {
        VirtualTerminal term;
        OnTerminal kx(term, args({"OBJ1", "rename", "0"}));
        EXPECT_TRUE(term.waitFor("lang3#Garten")) << term.screen();
        term.type(keys::Enter);
        EXPECT_TRUE(term.waitFor("nothing changed\n")) << term.screen();
        EXPECT_EQ(kx.wait(), 3) << term.screen();
        EXPECT_EQ(term.screen().find("überschreiben"), std::string::npos) << term.screen();
    }
    VirtualTerminal term;
    OnTerminal kx(term, args({"OBJ1", "rename", "0"}));
    EXPECT_TRUE(term.waitFor("lang3#Garten")) << term.screen();
    term.type(std::string(keys::End) + keys::Backspace + keys::Backspace + keys::Backspace + keys::Backspace +
              keys::Backspace + keys::Backspace + "GARTEN" + keys::Enter);
    EXPECT_TRUE(term.waitFor("renamed\n")) << term.screen();
    EXPECT_EQ(kx.wait(), 0) << term.screen();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"OBJ1-lang3#GARTEN.jpg"});
}

// options opens the form for a picture and reports a change only when it made one; for a file whose
// name a rename took out of the picture form it opens nothing and says why, instead of a rename
// reported as changed properties.
TEST_F(KxPictures, OptionsSayWhyTheyCannotOpenAndReportOnlyWhatChanged) {
    const fs::path folder = recordFolder();
    fs::create_directories(folder);
    std::ofstream(folder / "OBJ1-lang3#Garten.jpg") << "jpeg";
    std::ofstream(folder / "OBJ1-Notiz.jpg") << "jpeg";
    const auto refused = run({"OBJ1", "options", "1"});
    EXPECT_EQ(refused.first, 3) << refused.second;
    EXPECT_NE(refused.second.find("options is not opened: the name of file 1, OBJ1-Notiz.jpg, is not of the form"),
              std::string::npos)
        << refused.second;
    EXPECT_NE(refused.second.find("kx pictures OBJ1 rename 1 renames it"), std::string::npos) << refused.second;
    EXPECT_EQ(refused.second.find("Umbenennen"), std::string::npos) << refused.second;

    VirtualTerminal term;
    OnTerminal kx(term, args({"OBJ1", "options", "0"}));
    EXPECT_TRUE(term.waitFor("Eigenschaften")) << term.screen();
    EXPECT_TRUE(term.waitFor("Garten")) << term.screen();
    term.type(keys::Enter);  // confirmed as it came
    EXPECT_TRUE(term.waitFor("nothing changed\n")) << term.screen();
    EXPECT_EQ(kx.wait(), 3) << term.screen();
    EXPECT_TRUE(fs::exists(folder / "OBJ1-lang3#Garten.jpg"));
}

// The picture folder is found whatever the case of its name on disk and shown as it is there; a
// missing one is made under the name the rest of the system uses, PIC.OBJ.
TEST_F(KxPictures, ThePictureFolderIsFoundInAnyCaseAndMadeAsPicObj) {
    const fs::path installation(folder_);
    fs::remove_all(installation / "PIC.OBJ");
    const auto made = run({"OBJ1"});
    EXPECT_EQ(made.first, 0) << made.second;
    EXPECT_TRUE(fs::is_directory(installation / "PIC.OBJ" / "2024"));
    EXPECT_FALSE(fs::exists(installation / "pic.obj"));
    EXPECT_NE(made.second.find(" in " + (installation / "PIC.OBJ" / "2024").string() + "\n"), std::string::npos)
        << made.second;

    fs::rename(installation / "PIC.OBJ", installation / "pic.obj");
    std::ofstream(installation / "pic.obj" / "2024" / "OBJ1-lang1#Blick.jpg") << "jpeg";
    const auto found = run({"OBJ1"});
    EXPECT_EQ(found.first, 0) << found.second;
    EXPECT_NE(found.second.find(" in " + (installation / "pic.obj" / "2024").string() + "\n"), std::string::npos)
        << found.second;
    EXPECT_NE(found.second.find("  0  OBJ1-lang1#Blick.jpg"), std::string::npos) << found.second;
    EXPECT_FALSE(fs::exists(installation / "PIC.OBJ"));
}

// A picture folder that cannot exist, for a file where it or a folder above it should be, is an
// error naming what is in the way, not an empty listing; nothing is changed.
TEST_F(KxPictures, APictureFolderBlockedByAFileIsNamed) {
    const fs::path pictures = fs::path(folder_) / "PIC.OBJ";
    for (const fs::path& blocker : {pictures, pictures / "2024"}) {
        fs::remove_all(pictures);
        fs::create_directories(blocker.parent_path());
        std::ofstream(blocker) << "no folder";
        for (const std::vector<std::string>& rest : {std::vector<std::string>{"OBJ1"}, {"OBJ1", "add"}}) {
            const auto r = run(rest);
            EXPECT_EQ(r.first, 1) << r.second;
            EXPECT_NE(r.second.find("The record's picture folder " + (pictures / "2024").string() +
                                    " cannot be made: " + blocker.string() + " is a regular file, not a folder"),
                      std::string::npos)
                << r.second;
            EXPECT_EQ(r.second.find("0 files"), std::string::npos) << r.second;
            EXPECT_EQ(r.second.find("Kein Dialog"), std::string::npos) << r.second;  // no dialog opened
        }
        EXPECT_TRUE(fs::is_regular_file(blocker));
    }
}

// A code that two records hold names neither: kx lists both and opens nothing; the key still names
// one of them.
TEST_F(KxPictures, ACodeThatTwoRecordsHoldIsAnErrorListingThem) {
    kx::connector::test::execOnDatabase(
        fs::path(folder_) / "db" / "kexaro.db",
        "UPDATE OBJ SET KENNUNG = 'OBJ      1' WHERE DSN = '{DE000000-0005-4000-8000-000000000003}'");
    const auto twice = run({"OBJ1"});
    EXPECT_EQ(twice.first, 1) << twice.second;
    EXPECT_NE(twice.second.find("The code OBJ1 names 2 property records: "), std::string::npos) << twice.second;
    EXPECT_NE(twice.second.find("OBJ      1 ({DE000000-0005-4000-8000-000000000003})"), std::string::npos)
        << twice.second;
    EXPECT_EQ(twice.second.find(" files in "), std::string::npos) << twice.second;
    const auto byKey = run({"{DE000000-0005-4000-8000-000000000003}"});
    EXPECT_EQ(byKey.first, 0) << byKey.second;
    EXPECT_NE(byKey.second.find("({DE000000-0005-4000-8000-000000000003}): 0 files in "), std::string::npos)
        << byKey.second;
}

// The options form does not open for a file whose name holds a control character (it could show
// the name only without them, and confirmed as it came it would rename the file): it says to rename
// the file first and leaves it alone. The logs write such a name in its visible form.
TEST_F(KxPictures, OptionsLeaveANameWithControlCharactersAloneAndLogsShowItVisibly) {
    const fs::path folder = recordFolder();
    fs::create_directories(folder);
    for (const std::string title : {"Gar\x1b[31mten", "Gar\xc2\x9bten"}) {
        const std::string name = "OBJ1-lang3#" + title + ".jpg";
        std::ofstream(folder / name) << "jpeg";
        {
            VirtualTerminal term;
            OnTerminal kx(term, args({"OBJ1", "options", "0"}));
            ASSERT_TRUE(term.waitFor("Steuerzeichen")) << term.screen();
            term.type(keys::Enter);
            EXPECT_EQ(kx.wait(), 3) << term.screen();
            EXPECT_TRUE(term.waitFor("nothing changed\n")) << term.screen();
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{name});
        fs::remove(folder / name);
    }

    // Without a terminal the dialogs log what they showed (kxui.log) and the picture object what
    // it did (PicObj.log): a name from disk with an ESC is written as \e, never as the sequence.
    std::ofstream(folder / "OBJ1-lang3#Gar\x1b[31mten.jpg") << "jpeg";
    const fs::path temporary = dir_ / "tmp";
    fs::create_directories(temporary);
    for (const char* dialog : {"save-as", "options"}) {
        const auto r = run({"OBJ1", dialog, "0"}, "MUELLER", "TMPDIR='" + temporary.string() + "'");
        EXPECT_EQ(r.first, 3) << r.second;
    }
    for (const char* log : {"kxui.log", "PicObj.log"}) {
        std::string text;
        for (const auto& e : fs::recursive_directory_iterator(temporary))
            if (e.path().filename() == log) {
                std::ifstream in(e.path(), std::ios::binary);
                text.assign(std::istreambuf_iterator<char>(in), {});
            }
        EXPECT_NE(text.find("Gar\\e[31mten"), std::string::npos) << log << ":\n" << text;
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << log << ":\n" << text;
    }
    EXPECT_TRUE(fs::exists(folder / "OBJ1-lang3#Gar\x1b[31mten.jpg"));
}

// A terminal that cannot place its cursor gets no dialog, and says so as an unknown one does.
TEST_F(KxPictures, ATerminalWithoutCursorControlGetsNoDialog) {
    VirtualTerminal term(120, 24, "dumb");
    OnTerminal kx(term, args({"OBJ1", "add"}));
    EXPECT_EQ(kx.wait(), 3) << term.screen();
    ASSERT_TRUE(term.waitFor("nothing changed")) << term.screen();
    EXPECT_EQ(term.screen().rfind(
                  "Kein Dialog (TERM=dumb ist kein bekanntes Terminal): Dateiauswahl \"Bild hinzufügen\" -> "
                  "Abbrechen\nnothing changed\n",
                  0),
              0u)
        << term.screen();
}

}  // namespace
