// The picture dialogs on a scripted UI: adding through the open-file dialog, save-as, the rename
// prompt and the options form with its position check; the terminal UI through a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
#include "support/VirtualTerminal.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;
using kx::ui::FormAnswer;
using kx::ui::ScriptedUi;
using kx::ui::UiEvent;
namespace fs = std::filesystem;
namespace vkeys = kx::test::keys;
using kx::test::VirtualTerminal;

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

// A chosen file's name arrives whole, whatever it holds; a backslash is cleaned from the title. A
// quote, which the stricter platforms cannot put in a file name, is not cleaned: such a file is
// added under no name, and the message says why.
TEST_F(PictureDialogs, NamesWithBackslashesArriveWholeAndQuotesAreRefused) {
    open({});
    const std::string slash = outside("import/Blick\\Garten.jpg", "B");
    const std::string quote = outside("import/Das \"Haus\".jpg", "H");
    ui_.answerFiles({slash, quote});
    ui_.answerMessageBox(ui::answer::OK);
    EXPECT_TRUE(pic_->List_NewPicDlg());
    EXPECT_EQ(at("A4711-kurz#BlickGarten.jpg"), "B");  // the backslash cleaned from the title only
    EXPECT_FALSE(fs::exists(picDir() / "A4711-lang1#Das \"Haus\".jpg"));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Bild '" + quote +
                                      "' konnte nicht hinzugefügt werden: Der Name 'A4711-lang1#Das \"Haus\".jpg' "
                                      "ist kein Dateiname im Ordner des Datensatzes");
    EXPECT_EQ(stored("PicSourceDir"), folderOf("import/x"));
    // One file alone, by its path.
    open({});
    ui_.answerFiles({slash});
    EXPECT_TRUE(pic_->List_NewPicDlg());
    EXPECT_EQ(at("A4711-lang1#BlickGarten.jpg"), "B");
    EXPECT_EQ(stored("PicSourceDir"), folderOf("import/x"));
}

TEST_F(PictureDialogs, AFailedAddSaysWhyAndTheLogWritesPathsWithSlashes) {
    open({});
    const std::string a = outside("import/Garten.jpg", "A");
    fs::remove_all(picDir());  // the record's picture folder is gone
    ui_.answerFiles({a});
    ui_.answerMessageBox(ui::answer::OK);
    EXPECT_FALSE(pic_->List_NewPicDlg());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Bild '" + a + "' konnte nicht hinzugefügt werden: Path not found");
    const std::string text = log();
    const size_t copy = text.rfind(" FileCopy '");
    ASSERT_NE(copy, std::string::npos) << text;
    const std::string line = text.substr(copy, text.find('\n', copy) - copy);
    EXPECT_EQ(line.find('\\'), std::string::npos) << line;
    EXPECT_NE(line.find((picDir() / "A4711-kurz#Garten.jpg").string()), std::string::npos) << line;

    // Every place taken: that is the reason.
    fs::create_directories(picDir());
    std::vector<std::pair<std::string, std::string>> full{{"A4711-kurz#K.jpg", "k"}};
    for (int i = 1; i <= 99; ++i) {
        full.push_back({"A4711-lang" + std::to_string(i) + "#L.jpg", "l"});
        full.push_back({"A4711-intern" + std::to_string(i) + "#I.jpg", "i"});
    }
    open(full);
    ui_.answerFiles({a});
    ui_.answerMessageBox(ui::answer::OK);
    EXPECT_FALSE(pic_->List_NewPicDlg());
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1].text,
              "Bild '" + a + "' konnte nicht hinzugefügt werden: Alle Plätze sind belegt");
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
    // The path is shown as the user's system writes it.
    EXPECT_EQ(messages().back().text,
              "Vorhandene Datei '" + (picDir() / "A4711-lang4#Keller.jpg").string() + "' überschreiben?");

    ui_.answerInput("lang4#Keller");
    ui_.answerMessageBox(ui::answer::OK);
    EXPECT_TRUE(pic_->List_RenameDialog(0));
    EXPECT_EQ(at("A4711-lang4#Keller.jpg"), "G");
    EXPECT_FALSE(exists("A4711-lang3#Garten hinten.jpg"));
    pic_->Reset();
    ASSERT_EQ(entries(), (std::vector<std::string>{"A4711-lang4#Keller.jpg"}));

    // The unchanged name changes nothing and asks nothing: the "existing file" would be the file
    // itself. The same name in other capitals is the file's new spelling, taken without a question.
    const size_t asked = messages().size();
    ui_.answerInput("lang4#Keller");
    EXPECT_FALSE(pic_->List_RenameDialog(0));
    EXPECT_EQ(at("A4711-lang4#Keller.jpg"), "G");
    ui_.answerInput("lang4#KELLER");
    EXPECT_TRUE(pic_->List_RenameDialog(0));
    EXPECT_EQ(messages().size(), asked);
    pic_->Reset();
    ASSERT_EQ(entries(), (std::vector<std::string>{"A4711-lang4#KELLER.jpg"}));
    EXPECT_EQ(at("A4711-lang4#KELLER.jpg"), "G");
    // A name whose "ü" is stored as "u" and a combining mark, typed with the one character "ü": the
    // same name to the reader, so nothing is renamed.
    put("A4711-lang5#Gru\u0308n.jpg", "N");
    pic_->Reset();
    ui_.answerInput("lang5#Gr\u00fcn");
    EXPECT_FALSE(pic_->List_RenameDialog(pic_->List_Find("A4711-lang5#Gru\u0308n.jpg")));
    EXPECT_EQ(at("A4711-lang5#Gru\u0308n.jpg"), "N");
    EXPECT_EQ(messages().size(), asked);

    // Cancel or an empty name change nothing.
    ui_.answerInput(std::nullopt);
    EXPECT_FALSE(pic_->List_RenameDialog(0));
    ui_.answerInput("");
    EXPECT_FALSE(pic_->List_RenameDialog(0));
    EXPECT_FALSE(pic_->List_RenameDialog(5));  // outside the list: no prompt
    EXPECT_TRUE(ui_.allAnswered());
}

TEST_F(PictureDialogs, RenameRefusesNamesThatLeaveTheFolderOrHoldControlCharacters) {
    open({{"A4711-lang3#Garten.jpg", "G"}});
    // Refused with a word to the user: separators, "..", a drive, control characters.
    const char* told[] = {"..\\..\\evil", "Gar/ten", "lang3\\sub", "C:lang3", "lang3#..x", "lang3#Gar\x1bten",
                          "lang3#Garten\t"};
    for (const char* input : told) {
        ui_.answerInput(input);
        ui_.answerMessageBox(ui::answer::OK);
        EXPECT_FALSE(pic_->List_RenameDialog(0)) << input;
        EXPECT_EQ(at("A4711-lang3#Garten.jpg"), "G") << input;
        ASSERT_FALSE(messages().empty()) << input;
        EXPECT_NE(messages().back().text.find("keine Steuerzeichen"), std::string::npos);
        EXPECT_EQ(messages().back().style, 16);
        EXPECT_EQ(messages().back().title, "Umbenennen");
    }
    EXPECT_EQ(messages().size(), std::size(told));
    // Wildcards fail at the move, which logs why.
    ui_.answerInput("lang*");
    EXPECT_FALSE(pic_->List_RenameDialog(0));
    EXPECT_NE(log().find("RenameDialog ERROR"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(picDir()), fs::directory_iterator()), 1);
    EXPECT_TRUE(ui_.allAnswered());
}

TEST_F(PictureDialogs, OptionsFormRefusesSeparatorsAndControlCharactersInTheTitle) {
    open({{"A4711-lang3#Garten.jpg", "G"}});
    for (const char* typed : {"Gar/ten", "Gar\\ten", "Gar\x1bten"}) {
        ScriptedUi ui;
        kx::ui::ScopedUi scoped(ui);
        ui.answerForm(FormAnswer{{{"txtName", typed}}, {}, true});
        ui.answerMessageBox(ui::answer::OK);
        ui.answerForm(FormAnswer{{}, {}, false});
        EXPECT_FALSE(pic_->List_OptionsDialog(0)) << typed;
        const auto shown = ui.events(UiEvent::Kind::MessageBox);
        ASSERT_EQ(shown.size(), 1u) << typed;
        EXPECT_EQ(shown[0].title, "Falscher Name");
        EXPECT_EQ(ui.events(UiEvent::Kind::Form).size(), 2u);  // the form stayed open
        EXPECT_TRUE(ui.allAnswered());
    }
    EXPECT_EQ(at("A4711-lang3#Garten.jpg"), "G");
}

TEST_F(PictureDialogs, OptionsFormChecksThePosition) {
    open({{"A4711-lang3#Garten.jpg", "G"}});
    struct Case {
        const char* typed;
        int type;
        bool accepted;
        const char* box;  // the position box after OK (corrected in the form that stays open)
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
        const auto forms = ui.events(UiEvent::Kind::Form);
        ASSERT_FALSE(forms.empty());
        const std::string& detail = forms[0].detail;
        const std::string shownBox = "|txtPosition=" + std::string(c.box);
        const size_t at = detail.find(shownBox);
        EXPECT_TRUE(at != std::string::npos &&
                    (at + shownBox.size() == detail.size() || detail[at + shownBox.size()] == '|'))
            << c.typed << ": " << detail;
        // The cancel that follows a refused OK leaves the caller's values as they were.
        if (!c.accepted) {
            EXPECT_EQ(form->form().field("txtPosition")->text, "3") << c.typed;
        }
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

    // Confirmed as it came, the form changes nothing and says so; a title in other capitals is the
    // file's new spelling.
    const int32_t sommer = pic_->List_Find("A4711-kurz#Sommer.jpg");
    ui_.answerForm(FormAnswer{{}, {}, true});
    EXPECT_FALSE(pic_->List_OptionsDialog(sommer));
    EXPECT_EQ(at("A4711-kurz#Sommer.jpg"), "G");
    ui_.answerForm(FormAnswer{{{"txtName", "SOMMER"}}, {}, true});
    EXPECT_TRUE(pic_->List_OptionsDialog(sommer));
    EXPECT_EQ(at("A4711-kurz#SOMMER.jpg"), "G");
    EXPECT_FALSE(exists("A4711-kurz#Sommer.jpg"));
    EXPECT_TRUE(ui_.allAnswered());
}

// Plays the user on a virtual terminal while the dialogs run on the test's thread: each step waits
// until the screen shows a text, then types keys. A step whose text never shows fails, and the
// player then cancels whatever is open, so a fault never hangs the run.
class User {
  public:
    struct Step {
        std::string waitFor;
        std::string keys;
    };
    User(VirtualTerminal& term, std::vector<Step> steps)
        : term_(term), thread_([this, steps = std::move(steps)] {
              for (const auto& step : steps) {
                  if (!term_.waitFor(step.waitFor)) {
                      failed_ = "never shown: " + step.waitFor + "\n" + term_.screen();
                      while (!done_) {
                          term_.type(vkeys::Esc);
                          std::this_thread::sleep_for(std::chrono::milliseconds(100));
                      }
                      return;
                  }
                  term_.type(step.keys);
              }
          }) {}
    // Waits for the player; the failure, "" when every step was played.
    std::string finish() {
        done_ = true;
        thread_.join();
        return failed_;
    }
    ~User() {
        if (thread_.joinable()) finish();
    }

  private:
    VirtualTerminal& term_;
    std::string failed_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST_F(PictureDialogs, TerminalUserRenamesAndFillsTheOptionsForm) {
    open({{"A4711-lang3#Garten.jpg", "G"}});
    VirtualTerminal term;
    kx::ui::TerminalUi terminalUi(term.in(), term.out(), true);
    kx::ui::ScopedUi scoped(terminalUi);
    using namespace vkeys;

    // Esc (then Enter, as a user might) cancels the rename and leaves the name as it was.
    {
        User user(term, {{"lang3#Garten", Esc}});
        EXPECT_FALSE(pic_->List_RenameDialog(0));
        EXPECT_EQ(user.finish(), "");
    }
    EXPECT_EQ(at("A4711-lang3#Garten.jpg"), "G");

    // Arrows and Delete edit the proposed name in place.
    {
        User user(term, {{"lang3#Garten",
                          std::string(Home) + Right + Right + Right + Right + Right + Right + Delete + Delete + Delete +
                              Delete + Delete + Delete + "Terrasse" + Enter}});
        EXPECT_TRUE(pic_->List_RenameDialog(0));
        EXPECT_EQ(user.finish(), "");
    }
    EXPECT_EQ(at("A4711-lang3#Terrasse.jpg"), "G");
    pic_->Reset();

    // The form: position 150 gives the position error; after OK the form shows 99; then 4.
    {
        User user(term, {{"Eigenschaften", std::string(Tab) + Tab + End + Backspace + "150" + Enter},
                         {"Falsche Position", Enter},
                         {"99", std::string(Backspace) + Backspace + "4" + Enter}});
        EXPECT_TRUE(pic_->List_OptionsDialog(0));
        EXPECT_EQ(user.finish(), "");
    }
    EXPECT_EQ(at("A4711-lang4#Terrasse.jpg"), "G");
}

TEST_F(PictureDialogs, TerminalSaveAsAfterAnOpenOfSeveralFiles) {
    open({});
    outside("import/Flur.jpg", "F");
    outside("import/Bad.jpg", "B");
    const std::string target = folderOf("export/x");
    fs::create_directories(target);
    IniTypeEnum user = IT_USER;
    ini_->WriteStr("PicObj", "PicSourceDir", folderOf("import/x"), user);
    VirtualTerminal term;
    kx::ui::TerminalUi terminalUi(term.in(), term.out(), true);
    kx::ui::ScopedUi scoped(terminalUi);
    using namespace vkeys;
    {
        // "..", then Bad.jpg and Flur.jpg: both marked.
        User player(term, {{"Flur.jpg", std::string(Down) + Insert + Down + Insert},
                           {"\"Bad.jpg\" \"Flur.jpg\"", Enter}});
        EXPECT_TRUE(pic_->List_NewPicDlg());
        EXPECT_EQ(player.finish(), "");
    }
    pic_->Reset();
    ASSERT_EQ(entries(), (std::vector<std::string>{"A4711-kurz#Bad.jpg", "A4711-lang1#Flur.jpg"}));
    EXPECT_TRUE(dialog_->Flags & 0x200);

    // Save As proposes the title; the name typed without extension gets the picture's.
    ini_->WriteStr("PicObj", "PicDestDir", target, user);
    {
        User player(term, {{"Name: Flur.jpg", std::string(Backspace) + Backspace + Backspace + Backspace + " hell" + Enter}});
        EXPECT_TRUE(pic_->List_SaveAsDlg(1));
        EXPECT_EQ(player.finish(), "");
    }
    EXPECT_EQ(contentOf(target + "/Flur hell.jpg"), "F");
    EXPECT_EQ(dialog_->FileName, target + "/Flur hell.jpg");
    EXPECT_FALSE(dialog_->Flags & 0x200);
}

}  // namespace
}  // namespace kx::connector::test
