// The picture dialogs on a scripted UI: adding through the open-file dialog, save-as, the rename
// prompt and the options form with its position check; the terminal UI through a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "PictureFolder.h"
#include "connector/documents/frmPicObjOptions.h"
#include "platform/automation/Dispatch.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/ScriptedUi.h"
#include "platform/ui/TerminalUi.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;
using kx::ui::FormAnswer;
using kx::ui::ScriptedUi;
using kx::ui::UiEvent;
namespace fs = std::filesystem;

const std::string kUser = "{DE000000-0002-4000-8000-000000000002}";

class PictureDialogs : public PictureFolder {
  protected:
    void SetUp() override {
        PictureFolder::SetUp();
        exec("Delete From INI");
        std::string user = kUser;
        ini_->Init(connect(), user);
        std::string path = install();
        ObjectPtr control(dialog_);
        pic_->Init(connect(), path, ini_, control);
    }

    std::string install() const { return (dir_ / "kx").string() + "/"; }
    // A file outside the picture folder, to add from or save onto.
    std::string outside(const std::string& relative, const std::string& content = "x") const {
        fs::create_directories((dir_ / relative).parent_path());
        std::ofstream(dir_ / relative, std::ios::binary) << content;
        return (dir_ / relative).string();
    }
    std::string folderOf(const std::string& relative) const { return (dir_ / relative).parent_path().string(); }
    std::string stored(const std::string& key) const {
        return scalar("Select Value From INI Where Section = 'PicObj' And [Key] = '" + key +
                      "' And Type = 1 And BEN_DSN = '" + kUser + "'")
            .toString();
    }
    void open(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [name, content] : files) put(name, content);
        pic_->OpenDir(picFolder(), "A4711");
    }
    bool exists(const std::string& name) const { return fs::exists(picDir() / name); }
    std::string at(const std::string& name) const { return contentOf(picDir() / name); }
    std::vector<UiEvent> messages() const { return ui_.events(UiEvent::Kind::MessageBox); }

    Ptr<cDBIni> ini_ = make<cDBIni>();
    Ptr<kx::ui::CommonDialog> dialog_ = make<kx::ui::CommonDialog>();
    ScriptedUi ui_{true};
    kx::ui::ScopedUi scoped_{ui_};
};

TEST_F(PictureDialogs, AddsChosenPicturesAndReportsTheOneThatVanished) {
    open({});
    const std::string a = outside("import/Garten.jpg", "A");
    const std::string missing = (dir_ / "import/Weg.jpg").string();
    const std::string c = outside("import/Keller.jpg", "C");
    ui_.answerFiles({a, missing, c});
    ui_.answerMessageBox(ui::answer::OK);

    EXPECT_TRUE(Dispatch(pic_).call("List_NewPicDlg").toBool());  // late bound, as clients call it
    EXPECT_EQ(at("A4711-kurz#Garten.jpg"), "A");
    EXPECT_EQ(at("A4711-lang1#Keller.jpg"), "C");
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Datei '" + missing + "' nicht gefunden");
    EXPECT_EQ(shown[0].style, 16);
    EXPECT_EQ(shown[0].title, "Bild hinzufügen");
    EXPECT_EQ(stored("PicSourceDir"), folderOf("import/x"));

    EXPECT_EQ(dialog_->DialogTitle, "Bild hinzufügen");
    EXPECT_EQ(dialog_->Filter, "Bilddatei (*.jpg)|*.jpg|Alle Dateien (*.*)|*.*");
    EXPECT_EQ(dialog_->DefaultExt, "jpg");
    EXPECT_EQ(dialog_->Flags, 0x80000 | 0x200 | 0x40000);
    EXPECT_EQ(dialog_->MaxFileSize, 1024);
    EXPECT_EQ(dialog_->InitDir, "");
    const std::string text = log();
    EXPECT_NE(text.find("List_NewPicDlg: " + folderOf("import/x") + '\0' + "Garten.jpg"), std::string::npos);
    EXPECT_NE(text.find(std::string("List_NewPicDlg-Buffer: Weg.jpg") + '\0' + "Keller.jpg"), std::string::npos);

    // The next dialog opens in the folder the pictures came from; cancelling adds nothing.
    ui_.cancelFileDialog();
    EXPECT_FALSE(pic_->List_NewPicDlg());
    EXPECT_EQ(dialog_->InitDir, folderOf("import/x"));
    EXPECT_NE(log().find("List_NewPicDlg-Error: Cancel was selected."), std::string::npos);
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_TRUE(ui_.allAnswered());
}

TEST_F(PictureDialogs, TooManyFilesAreRefusedWithTheDialogsOwnText) {
    open({});
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back(outside("import/ein-recht-langer-bildname-" + std::to_string(i) + ".jpg"));
    struct Case {
        bool (cPicObj::*member)();
        const char* text;
    };
    const Case cases[] = {
        {&cPicObj::List_NewPicDlg, "Bitte wählen Sie maximal 10 Bilder aus"},
        {&cPicObj::List_NewOnlinePicDlg, "Gesamtpfadbezeichnung zu lang. Bitte wählen weniger Bilder aus."},
        {&cPicObj::List_NewDocDlg, "Gesamtpfadbezeichnung zu lang. Bitte wählen Sie weniger Dokumente aus."},
    };
    for (const Case& c : cases) {
        ui_.answerFiles(many);
        ui_.answerMessageBox(ui::answer::OK);
        EXPECT_FALSE(((*pic_).*(c.member))()) << c.text;
        ASSERT_FALSE(messages().empty());
        EXPECT_EQ(messages().back().text, c.text);
        EXPECT_EQ(messages().back().style, 0);
        EXPECT_EQ(messages().back().title, "");
    }
    EXPECT_EQ(fs::directory_iterator(picDir()) == fs::directory_iterator(), true);
}

TEST_F(PictureDialogs, OnlineAndDocumentDialogsUseTheirOwnFoldersAndSlots) {
    open({{"A4711-kurz#Front.jpg", ""}});
    ui_.cancelFileDialog();
    EXPECT_FALSE(pic_->List_NewOnlinePicDlg());
    EXPECT_EQ(dialog_->InitDir, install() + "pic.obj\\Online");
    EXPECT_EQ(dialog_->DialogTitle, "Onlinebild hinzufügen");

    ui_.answerFiles({outside("scan/Vertrag.pdf", "V")});
    EXPECT_TRUE(pic_->List_NewDocDlg());
    EXPECT_EQ(at("A4711-doc1#Vertrag.pdf"), "V");
    EXPECT_EQ(stored("DocSourceDir"), folderOf("scan/x"));
    EXPECT_EQ(dialog_->Filter, "Dokument (*.pdf;*.tif;*.avi;*.jpg)|*.pdf;*.tif;*.avi;*.jpg|Alle Dateien (*.*)|*.*");
    EXPECT_EQ(pic_->pendingSelection(), picFolder() + "A4711-doc1#Vertrag.pdf");

    ui_.answerFiles({outside("web/Luft.jpg", "L")});
    EXPECT_TRUE(pic_->List_NewOnlinePicDlg());
    EXPECT_EQ(at("A4711-online1#Luft.jpg"), "L");
}

TEST_F(PictureDialogs, WithoutDialogControlOrSettingsNothingIsShown) {
    open({{"A4711-doc2#Vertrag.pdf", "V"}});
    auto bare = initialised();  // no settings store, no dialog control
    bare->OpenDir(picFolder(), "A4711");
    EXPECT_FALSE(bare->List_NewPicDlg());
    EXPECT_FALSE(bare->List_NewDocDlg());
    EXPECT_FALSE(bare->List_SaveAsDlg(0));

    auto noSettings = make<cPicObj>();  // a dialog control but no settings store
    std::string path = install();
    Ptr<cDBIni> none;
    ObjectPtr control(dialog_);
    noSettings->Init(connect(), path, none, control);
    noSettings->OpenDir(picFolder(), "A4711");
    EXPECT_FALSE(noSettings->List_SaveAsDlg(0));
    EXPECT_TRUE(ui_.journal().empty());
}

TEST_F(PictureDialogs, SaveAsProposesTheTitleInTheStoredFolderAndAsksBeforeOverwriting) {
    open({{"A4711-doc2#Vertrag.pdf", "new"}});
    const std::string target = outside("out/Vertrag.pdf", "old");
    IniTypeEnum user = IT_USER;
    ini_->WriteStr("PicObj", "DocDestDir", folderOf("out/x"), user);

    ui_.answerFiles({target});
    ui_.answerMessageBox(ui::answer::Cancel);
    EXPECT_FALSE(pic_->List_SaveAsDlg(0));
    EXPECT_EQ(contentOf(target), "old");
    EXPECT_EQ(dialog_->InitDir, folderOf("out/x"));
    ASSERT_EQ(ui_.events(UiEvent::Kind::FileDialog).size(), 1u);
    EXPECT_EQ(ui_.events(UiEvent::Kind::FileDialog)[0].text, "Vertrag.pdf");  // the proposed name
    EXPECT_EQ(ui_.events(UiEvent::Kind::FileDialog)[0].title, "Speichern unter");
    const auto ask = messages().at(0);
    EXPECT_EQ(ask.text, "Vorhandene Datei '" + target + "' überschreiben?");
    EXPECT_EQ(ask.style, 289);
    EXPECT_EQ(ask.title, "Datei überschreiben");

    ui_.answerFiles({target});
    ui_.answerMessageBox(ui::answer::OK);
    EXPECT_TRUE(pic_->List_SaveAsDlg(0));
    EXPECT_EQ(contentOf(target), "new");

    // The folder of a successful save is remembered for the next one.
    outside("bilder/keep.txt");
    ui_.answerFiles({folderOf("bilder/x") + "/Kopie.pdf"});
    EXPECT_TRUE(pic_->List_SaveAsDlg(0));
    EXPECT_EQ(contentOf(folderOf("bilder/x") + "/Kopie.pdf"), "new");
    EXPECT_EQ(stored("DocDestDir"), folderOf("bilder/x"));
    EXPECT_TRUE(ui_.allAnswered());
}

TEST_F(PictureDialogs, RenameKeepsTheTermAndReplacesOnlyAfterConfirmation) {
    open({{"A4711-lang3#Garten.jpg", "G"}, {"A4711-lang4#Keller.jpg", "K"}});
    ui_.answerInput("lang3#Garten hinten");
    EXPECT_TRUE(pic_->List_RenameDialog(0));
    const auto prompt = ui_.events(UiEvent::Kind::InputBox).at(0);
    EXPECT_EQ(prompt.text, "Name");
    EXPECT_EQ(prompt.title, "Umbenennen");
    EXPECT_EQ(at("A4711-lang3#Garten hinten.jpg"), "G");
    EXPECT_FALSE(exists("A4711-lang3#Garten.jpg"));
    EXPECT_EQ(pic_->pendingSelection(), picFolder() + "A4711-lang3#Garten hinten.jpg");
    pic_->Reset();

    // Onto an existing file: Cancel leaves both, OK replaces the other file in one step.
    ui_.answerInput("lang4#Keller");
    ui_.answerMessageBox(ui::answer::Cancel);
    EXPECT_FALSE(pic_->List_RenameDialog(0));
    EXPECT_EQ(at("A4711-lang3#Garten hinten.jpg"), "G");
    EXPECT_EQ(at("A4711-lang4#Keller.jpg"), "K");
    EXPECT_EQ(messages().back().text, "Vorhandene Datei '" + picFolder() + "A4711-lang4#Keller.jpg' überschreiben?");

    ui_.answerInput("lang4#Keller");
    ui_.answerMessageBox(ui::answer::OK);
    EXPECT_TRUE(pic_->List_RenameDialog(0));
    EXPECT_EQ(at("A4711-lang4#Keller.jpg"), "G");
    EXPECT_FALSE(exists("A4711-lang3#Garten hinten.jpg"));
    pic_->Reset();
    ASSERT_EQ(entries(), (std::vector<std::string>{"A4711-lang4#Keller.jpg"}));

    // The unchanged name asks about the file itself and leaves it as it is.
    ui_.answerInput("lang4#Keller");
    ui_.answerMessageBox(ui::answer::OK);
    EXPECT_TRUE(pic_->List_RenameDialog(0));
    EXPECT_EQ(at("A4711-lang4#Keller.jpg"), "G");

    // Cancel or an empty name change nothing.
    ui_.answerInput(std::nullopt);
    EXPECT_FALSE(pic_->List_RenameDialog(0));
    ui_.answerInput("");
    EXPECT_FALSE(pic_->List_RenameDialog(0));
    EXPECT_FALSE(pic_->List_RenameDialog(5));  // outside the list: no prompt
    EXPECT_TRUE(ui_.allAnswered());
}

TEST_F(PictureDialogs, RenameRefusesNamesThatLeaveTheFolder) {
    open({{"A4711-lang3#Garten.jpg", "G"}});
    const std::string before = log();
    for (const char* input : {"..\\..\\evil", "lang3/sub", "lang3\\sub", "C:lang3", "lang3#..x", "lang*"}) {
        ui_.answerInput(input);
        EXPECT_FALSE(pic_->List_RenameDialog(0)) << input;
        EXPECT_EQ(at("A4711-lang3#Garten.jpg"), "G") << input;
    }
    EXPECT_NE(log().find("RenameDialog ERROR"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(picDir()), fs::directory_iterator()), 1);
    EXPECT_TRUE(messages().empty());
}

TEST_F(PictureDialogs, OptionsFormChecksThePosition) {
    open({{"A4711-lang3#Garten.jpg", "G"}});
    struct Case {
        const char* typed;
        int type;
        bool accepted;
        const char* box;  // the position box after OK
    };
    const Case cases[] = {
        {"150", 1, false, "99"}, {"0", 1, false, "1"}, {"-3", 1, false, "1"}, {"1x", 1, false, "1"},
        {"7", 0, true, "1"},     {"5", 1, true, "5"},  {" 12 ", 2, true, " 12 "},
    };
    for (const Case& c : cases) {
        ScriptedUi ui;
        kx::ui::ScopedUi scoped(ui);
        ui.answerForm(FormAnswer{{{"txtName", "Haus.alt"}, {"txtPosition", c.typed}}, {{"cbType", c.type}}, true});
        if (!c.accepted) {
            ui.answerMessageBox(ui::answer::OK);
            ui.answerForm(FormAnswer{{}, {}, false});
        }
        auto form = make<frmPicObjOptions>();
        std::string name = "Garten";
        int32_t type = 1, index = 3;
        EXPECT_EQ(form->ShowDialog(*pic_, name, type, index), c.accepted) << c.typed;
        EXPECT_EQ(form->form().field("txtPosition")->text, c.box) << c.typed;
        const auto shown = ui.events(UiEvent::Kind::MessageBox);
        ASSERT_EQ(shown.size(), c.accepted ? 0u : 1u) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(name, "Hausalt");  // cleaned like a file name, and shown so before closing
            EXPECT_EQ(form->form().field("txtName")->text, "Hausalt");
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(index, std::stoi(c.box));
        } else {
            EXPECT_EQ(shown[0].title, "Falsche Position");
            EXPECT_EQ(shown[0].style, 16);
            EXPECT_NE(shown[0].text.find("1 bis 99"), std::string::npos);
            EXPECT_EQ(name, "Garten");  // cancelled: the arguments stay
            EXPECT_EQ(index, 3);
        }
        EXPECT_TRUE(ui.allAnswered()) << c.typed;
    }
}

TEST_F(PictureDialogs, OptionsSwapWithTheFileInTheChosenSlot) {
    open({{"A4711-kurz#Front.jpg", "F"}, {"A4711-lang3#Garten.jpg", "G"}, {"A4711-lang5#Keller.jpg", "K"}});
    ui_.answerForm(FormAnswer{{{"txtPosition", "5"}}, {}, true});
    EXPECT_TRUE(pic_->List_OptionsDialog(1));
    EXPECT_EQ(at("A4711-lang5#Garten.jpg"), "G");
    EXPECT_EQ(at("A4711-lang3#Keller.jpg"), "K");
    EXPECT_EQ(pic_->pendingSelection(), picFolder() + "A4711-lang5#Garten.jpg");
    const auto shownForm = ui_.events(UiEvent::Kind::Form).at(0);
    EXPECT_EQ(shownForm.title, "Eigenschaften");
    EXPECT_EQ(shownForm.detail, "ok|txtName=Garten|cbType=1|txtPosition=5");
    pic_->Reset();

    // The short type for a long picture: the old short picture takes the long one's place.
    const int32_t garten = pic_->List_Find("A4711-lang5#Garten.jpg");
    ui_.answerForm(FormAnswer{{{"txtName", " Sommer "}}, {{"cbType", 0}}, true});
    EXPECT_TRUE(pic_->List_OptionsDialog(garten));
    EXPECT_EQ(at("A4711-kurz#Sommer.jpg"), "G");
    EXPECT_EQ(at("A4711-lang5#Front.jpg"), "F");
    EXPECT_FALSE(exists("A4711-kurz#Front.jpg"));
    pic_->Reset();

    // Cancel changes nothing; a name outside the scheme gets the rename prompt.
    ui_.answerForm(FormAnswer{{}, {}, false});
    EXPECT_FALSE(pic_->List_OptionsDialog(0));
    put("A4711-Notiz.txt", "N");
    pic_->Reset();
    ui_.answerInput(std::nullopt);
    EXPECT_FALSE(pic_->List_OptionsDialog(pic_->List_Find("A4711-Notiz.txt")));
    EXPECT_EQ(ui_.events(UiEvent::Kind::InputBox).at(0).detail, "");
    EXPECT_TRUE(ui_.allAnswered());
}

// A pseudo-terminal: the UI reads and writes the terminal side, the test types on the other.
class PseudoTerminal {
  public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        ::grantpt(master_);
        ::unlockpt(master_);
        const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        in_ = ::fdopen(slave, "r");
        out_ = ::fdopen(::dup(slave), "w");
        reader_ = std::thread([this] {
            char buffer[512];
            for (;;) {
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n <= 0) break;
                screen_.append(buffer, static_cast<size_t>(n));
            }
        });
    }
    ~PseudoTerminal() { close(); }

    void type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    // Closes the terminal side and returns everything shown on it.
    std::string close() {
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        in_ = out_ = nullptr;
        if (reader_.joinable()) reader_.join();  // the read ends with EIO once no terminal side is open
        if (master_ >= 0) ::close(master_);
        master_ = -1;
        return screen_;
    }
    std::FILE* in() const { return in_; }
    std::FILE* out() const { return out_; }

  private:
    int master_ = -1;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
    std::thread reader_;
    std::string screen_;
};

TEST_F(PictureDialogs, TerminalUserRenamesAndFillsTheOptionsForm) {
    open({{"A4711-lang3#Garten.jpg", "G"}});
    PseudoTerminal terminal;
    kx::ui::TerminalUi terminalUi(terminal.in(), terminal.out(), true);
    kx::ui::ScopedUi scoped(terminalUi);

    terminal.type("lang3#Terrasse\n");
    EXPECT_TRUE(pic_->List_RenameDialog(0));
    EXPECT_EQ(at("A4711-lang3#Terrasse.jpg"), "G");
    pic_->Reset();

    // Name, type (kept), position 150, OK; the position error (OK); then the form again with 4.
    terminal.type("Blick\n\n150\n\n\n\n\n4\n\n");
    EXPECT_TRUE(pic_->List_OptionsDialog(0));
    EXPECT_EQ(at("A4711-lang4#Blick.jpg"), "G");

    const std::string screen = terminal.close();
    EXPECT_NE(screen.find("Umbenennen"), std::string::npos);
    EXPECT_NE(screen.find("lang3#Garten"), std::string::npos);  // the proposed name
    EXPECT_NE(screen.find("Eigenschaften"), std::string::npos);
    EXPECT_NE(screen.find("Falsche Position"), std::string::npos);
    EXPECT_NE(screen.find("Hinweis: OpenImmo-Übertragung nur bis 'lang9'"), std::string::npos);
}

}  // namespace
}  // namespace kx::connector::test
