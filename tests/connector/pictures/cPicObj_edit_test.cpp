// Editing a record's files: renumbering by swapping with the neighbour, adding at the next free
// place, copy, move, open and delete.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PictureFolder.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Process.h"
#include "platform/os/TempFolder.h"
#include "support/Registration.h"
#include "support/TestPictures.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;
namespace fs = std::filesystem;

// Fixture for record A4711: each test writes its files into the record's picture folder, then
// opens it, and reads results back straight from disk.
class PictureEditing : public PictureFolder {
  protected:
    // The files are written before OpenDir so that the listing taken there includes them; the list
    // stays a snapshot until Reset.
    void open(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [name, content] : files) put(name, content);
        pic_->OpenDir(picFolder(), "A4711");
    }
    bool exists(const std::string& name) const { return fs::exists(picDir() / name); }
    std::string at(const std::string& name) const { return contentOf(picDir() / name); }
    // A file outside the picture folder to add from.
    std::string source(const std::string& relative) const {
        // The source is a real 8x8 photo, written through writePhoto under the fixture folder, and
        // the path writePhoto returns is what the add calls receive.
        fs::create_directories((dir_ / relative).parent_path());
        return kx::test::writePhoto((dir_ / relative).string(), 8, 8);
    }
};

// Moving up swaps slot numbers with the next entry: Garten in lang3 and Keller in lang4 become
// lang4#Garten and lang3#Keller, and the pending selection follows the moved file.
TEST_F(PictureEditing, MoveUpSwapsNamesWithTheNeighbour) {
    open({{"A4711-kurz#Front.jpg", "F"}, {"A4711-lang3#Garten.jpg", "G"}, {"A4711-lang4#Keller.jpg", "K"}});
    ASSERT_EQ(pic_->list(1), "A4711-lang3#Garten.jpg");
    EXPECT_TRUE(pic_->List_CanMoveUp(1));
    EXPECT_TRUE(pic_->List_MoveUp(1));
    EXPECT_EQ(at("A4711-lang4#Garten.jpg"), "G");
    EXPECT_EQ(at("A4711-lang3#Keller.jpg"), "K");
    EXPECT_FALSE(exists("A4711-lang3#Garten.jpg"));
    EXPECT_EQ(pic_->pendingSelection(), picFolder() + "A4711-lang4#Garten.jpg");
    EXPECT_EQ(pic_->list(1), "A4711-lang3#Garten.jpg");  // the list is a snapshot until Reset
    pic_->Reset();
    // After Reset the list is rebuilt, ListIndex points at the moved entry, and the pending
    // selection is used up.
    EXPECT_EQ(pic_->list(pic_->ListIndex()), "A4711-lang4#Garten.jpg");
    EXPECT_EQ(pic_->pendingSelection(), "");

    // Moving down undoes the swap. The log shows the exchange bracketed by START and OK, with each
    // step as a FileMove from the old name to the new.
    EXPECT_TRUE(pic_->List_MoveDown(pic_->ListIndex()));
    EXPECT_EQ(at("A4711-lang3#Garten.jpg"), "G");
    EXPECT_EQ(at("A4711-lang4#Keller.jpg"), "K");
    const std::string text = log();
    EXPECT_NE(text.find(" ExchangeFiles START"), std::string::npos);
    // Paths in the log with "/" only, as the system names them.
    EXPECT_NE(text.find(" FileMove '" + (picDir() / "A4711-lang4#Garten.jpg").string() + "', '" +
                        (picDir() / "A4711-lang3#Garten.jpg").string() + "'"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" FileMove OK"), std::string::npos);
    EXPECT_NE(text.find(" ExchangeFiles OK"), std::string::npos);
}

// The two titles differ only in capitals, so the swap goes through temporary names; afterwards
// each title keeps its own spelling in the other slot.
TEST_F(PictureEditing, SameTitleSwapsThroughTemporaryNames) {
    open({{"A4711-lang3#Haus.jpg", "three"}, {"A4711-lang4#HAUS.jpg", "four"}});
    EXPECT_TRUE(pic_->List_MoveUp(0));
    EXPECT_EQ(at("A4711-lang4#Haus.jpg"), "three");
    EXPECT_EQ(at("A4711-lang3#HAUS.jpg"), "four");
    // Only log files may remain in the temp folder; any other entry would be a temporary name left
    // behind.
    for (const auto& e : fs::directory_iterator(os::tempFolder()))
        EXPECT_EQ(e.path().extension(), ".log") << e.path();  // no file left under a temporary name
}

// The list holds kurz first, then the lang entries by number, and last the name that does not
// follow the scheme, as the assertion below pins down.
TEST_F(PictureEditing, MoveIntoAGapAndWhatCannotMove) {
    open({{"A4711-kurz#k.jpg", ""},
          {"A4711-lang1#a.jpg", ""},
          {"A4711-lang2#a[1].jpg", "A"},
          {"A4711-lang99#z.jpg", ""},
          {"A4711-Notiz.txt", ""}});
    ASSERT_EQ(entries(),
              (std::vector<std::string>{"A4711-kurz#k.jpg", "A4711-lang1#a.jpg", "A4711-lang2#a[1].jpg",
                                        "A4711-lang99#z.jpg", "A4711-Notiz.txt"}));
    // Each case gives a list position and whether moving up and moving down are allowed there.
    struct Case {
        int32_t position;
        bool up, down;
    };
    for (const Case& c : std::vector<Case>{{0, false, false},   // the short picture never moves
                                           {1, true, false},    // index 1 cannot go lower
                                           {3, false, true},    // index 99 cannot go higher
                                           {4, false, false},   // does not parse
                                           {-1, false, false},  // outside the list
                                           {5, false, false}}) {
        EXPECT_EQ(pic_->List_CanMoveUp(c.position), c.up) << c.position;
        EXPECT_EQ(pic_->List_CanMoveDown(c.position), c.down) << c.position;
    }
    // lang1 is the lowest long slot, so moving down is refused.
    EXPECT_FALSE(pic_->List_MoveDown(1));
    // Into the empty slot 3; the title is cleaned on the way.
    EXPECT_TRUE(pic_->List_MoveUp(2));
    // lang3 is free, so lang2 moves straight into it without a partner, and the brackets are
    // dropped from the title: a[1] becomes a1.
    EXPECT_EQ(at("A4711-lang3#a1.jpg"), "A");
    EXPECT_FALSE(exists("A4711-lang2#a[1].jpg"));
}

// When the neighbour cannot take the entry's old slot, the entry goes back: no half-made swap.
TEST_F(PictureEditing, FailedSwapPutsTheEntryBack) {
    // Garten and Keller both sit in slot 3. Moving Garten to lang4 works, but Keller from lang4
    // cannot take lang3#Keller.jpg because that name already exists.
    open({{"A4711-lang3#Garten.jpg", "G"},
          {"A4711-lang3#Keller.jpg", "old"},
          {"A4711-lang4#Keller.jpg", "K"}});
    ASSERT_EQ(pic_->list(0), "A4711-lang3#Garten.jpg");
    // The failed second move undoes the first one, so every file keeps its old name and nothing is
    // left selected.
    EXPECT_FALSE(pic_->List_MoveUp(0));
    EXPECT_EQ(at("A4711-lang3#Garten.jpg"), "G");
    EXPECT_EQ(at("A4711-lang3#Keller.jpg"), "old");
    EXPECT_EQ(at("A4711-lang4#Keller.jpg"), "K");
    EXPECT_FALSE(exists("A4711-lang4#Garten.jpg"));
    EXPECT_EQ(pic_->pendingSelection(), "");
    EXPECT_NE(log().find(" FileMove ERROR: "), std::string::npos);
}

// Three plain picture adds fill kurz, then lang1, then lang2; each add counts the places already
// taken.
TEST_F(PictureEditing, AddFileTakesTheNextFreePlaceOfItsKind) {
    pic_->OpenDir(picFolder(), "A4711");
    const std::string haus = source("import/Haus.jpg");
    EXPECT_TRUE(pic_->List_AddFile(haus, false));
    EXPECT_TRUE(pic_->List_AddFile(haus, false));
    EXPECT_TRUE(pic_->List_AddFile(haus, false));
    EXPECT_TRUE(exists("A4711-kurz#Haus.jpg"));
    EXPECT_TRUE(exists("A4711-lang1#Haus.jpg"));
    EXPECT_TRUE(exists("A4711-lang2#Haus.jpg"));
    EXPECT_EQ(pic_->pendingSelection(), picFolder() + "A4711-lang2#Haus.jpg");
    EXPECT_EQ(at("A4711-lang2#Haus.jpg"), contentOf(haus));

    // A file named by the scheme keeps its title; a "#" in a folder gives the rest of the path.
    EXPECT_TRUE(pic_->List_AddFile(source("import/A0815-lang7#Blick.jpg"), false));
    // A source already named by the scheme gives only its title. Its number 7 is ignored, and the
    // next free long slot, 3, is taken.
    EXPECT_TRUE(exists("A4711-lang3#Blick.jpg"));
    // The title is taken from after the last "#" in the whole path, here "2/Haus.jpg"; with the
    // separator cleaned out that gives 2Haus.
    EXPECT_TRUE(pic_->List_AddFile(source("Bilder #2/Haus.jpg"), false));
    EXPECT_TRUE(exists("A4711-lang4#2Haus.jpg"));

    // The second argument true sends the file to a doc slot; the online add uses its own online
    // numbering.
    EXPECT_TRUE(pic_->List_AddFile(source("import/Vertrag.pdf"), true));
    EXPECT_TRUE(exists("A4711-doc1#Vertrag.pdf"));
    EXPECT_TRUE(pic_->List_AddOnlineFile(haus));
    EXPECT_TRUE(exists("A4711-online1#Haus.jpg"));

    // The first gap is taken.
    fs::remove(picDir() / "A4711-lang2#Haus.jpg");
    // With lang2 deleted from disk, the next add fills that gap rather than lang5.
    EXPECT_TRUE(pic_->List_AddFile(haus, false));
    EXPECT_TRUE(exists("A4711-lang2#Haus.jpg"));

    const std::string missing = (dir_ / "import" / "nothere.jpg").string();
    // A missing source is refused and logged as NotExists. Each log line ends in CRLF.
    EXPECT_FALSE(pic_->List_AddFile(missing, false));
    EXPECT_FALSE(pic_->List_AddOnlineFile(missing));
    const std::string text = log();
    EXPECT_NE(text.find("List_AddFile: " + haus + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("List_Add-SourceFile: " + haus + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("List_Add-DestFile: " + (picDir() / "A4711-kurz#Haus.jpg").string() + "\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("List_AddFile-NotExists: " + missing + "\r\n"), std::string::npos);
}

// kurz and slots 1 to 99 of lang, online and doc are all full: documents are refused, while
// pictures and online pictures overflow into intern slots.
TEST_F(PictureEditing, FullKindsOverflowIntoInternThenRefuse) {
    put("A4711-kurz#k.jpg");
    for (int i = 1; i <= 99; ++i) {
        put("A4711-lang" + std::to_string(i) + "#l.jpg");
        put("A4711-online" + std::to_string(i) + "#o.jpg");
        put("A4711-doc" + std::to_string(i) + "#d.pdf");
    }
    pic_->OpenDir(picFolder(), "A4711");
    const std::string haus = source("import/Haus.jpg");
    EXPECT_FALSE(pic_->List_AddFile(haus, true));
    EXPECT_TRUE(pic_->List_AddFile(haus, false));
    EXPECT_TRUE(exists("A4711-intern1#Haus.jpg"));
    EXPECT_TRUE(pic_->List_AddOnlineFile(haus));
    EXPECT_TRUE(exists("A4711-intern2#Haus.jpg"));
    // These intern files are written after OpenDir with no Reset, yet they still count as taken
    // and the next adds are refused.
    for (int i = 3; i <= 99; ++i) put("A4711-intern" + std::to_string(i) + "#i.jpg");
    EXPECT_FALSE(pic_->List_AddFile(haus, false));
    EXPECT_FALSE(pic_->List_AddOnlineFile(haus));
}

// The object is created late-bound by its class name from the registered library and initialised
// with only a connection and the install path.
TEST_F(PictureEditing, AddIntoASlotByName) {
    kx::test::registerBuildLibrary("libkxconnector.so");
    Dispatch pic = createObject("KXConnector.cPicObj");
    std::vector<Variant> init = {Variant(connect()), Variant((dir_ / "kx").string() + "/")};
    pic.call("Init", init);
    pic.call("OpenDir", {Variant(picFolder()), Variant("A4711")});
    put("A4711-lang5#Alt.jpg", "old");
    const std::string haus = source("import/Haus.jpg");
    std::vector<Variant> args = {Variant(haus), Variant(int32_t{PT_LONG}), Variant(int32_t{5}),
                                 Variant("Neu:bau"), Variant("JPG")};
    // List_Add writes the cleaned title back into its argument: "Neu:bau" comes back as "Neubau",
    // while the extension keeps its capitals.
    EXPECT_EQ(pic.call("List_Add", args), Variant(true));
    EXPECT_EQ(args[3].toString(), "Neubau");
    EXPECT_TRUE(exists("A4711-lang5#Neubau.JPG"));
    // Slot 5 already holds Alt.jpg. The new file has a different name, so both files stay and the
    // list counts two.
    EXPECT_EQ(at("A4711-lang5#Alt.jpg"), "old");  // the slot is not tested
    pic.call("Reset");
    EXPECT_EQ(pic.call("ListCount"), Variant(int32_t{2}));
    EXPECT_EQ(pic.get("list", {pic.get("ListIndex")}), Variant("A4711-lang5#Neubau.JPG"));

    // A title with a slash would name a subfolder: nothing is written.
    std::vector<Variant> slash = {Variant(haus), Variant(int32_t{PT_LONG}), Variant(int32_t{6}),
                                  Variant("a/b"), Variant("jpg")};
    // The refused add leaves the folder holding only the two existing files.
    EXPECT_EQ(pic.call("List_Add", slash), Variant(false));
    EXPECT_EQ(std::distance(fs::directory_iterator(picDir()), fs::directory_iterator()), 2);
    // Init received no dialog control, so the dialog call returns False without showing anything.
    EXPECT_EQ(pic.call("List_NewPicDlg"), Variant(false));  // no dialog control: nothing to show
}

// A control character or one of " | survives the cleaning of title and extension; a name holding
// one is refused (False, the reason in the log) before anything is written, as the stricter
// platforms' copy fails on it. What the cleaning removes still gives a name.
TEST_F(PictureEditing, AddRefusesNamesTheStricterPlatformsCannotCreate) {
    open({{"A4711-kurz#k.jpg", "K"}});
    const std::string haus = source("import/Haus.jpg");
    const struct {
        const char* title;
        const char* ext;
    } cases[] = {
        {"line\nbreak", "jpg"}, {"t", "j\tpg"},         {"a\"b", "jpg"},    {"a|b", "jpg"},
        {"t", "jp|g"},          {"esc\x1b[31m", "jpg"}, {"del\x7f", "jpg"}, {"c1\xc2\x85", "jpg"},
    };
    for (const auto& c : cases) {
        std::string title = c.title, ext = c.ext;
        // Each name is refused at slot 2 before any file is written.
        EXPECT_FALSE(pic_->List_Add(haus, PT_LONG, 2, title, ext).toBool()) << c.title << "." << c.ext;
    }
    EXPECT_FALSE(pic_->List_AddFile(source("import/Haus|alt.jpg"), false));
    EXPECT_EQ(std::distance(fs::directory_iterator(picDir()), fs::directory_iterator()), 1);
    // The refused name is logged in $'...' form with the line break escaped, so the log entry
    // stays on one line.
    EXPECT_NE(log().find(" List_Add ERROR: Der Name $'A4711-lang2#line\\nbreak.jpg' ist kein Dateiname"),
              std::string::npos);

    // Colon and question mark are removed by the cleaning, so this name is accepted as Neubau.
    std::string title = "Neu:bau?", ext = "jpg";
    EXPECT_TRUE(pic_->List_Add(haus, PT_LONG, 2, title, ext).toBool());
    EXPECT_EQ(at("A4711-lang2#Neubau.jpg").empty(), false);
}

// With no record open, or a type name from the settings row that climbs out, nothing is written.
TEST_F(PictureEditing, AddWritesOnlyIntoTheRecordsFolder) {
    const std::string haus = source("import/Haus.jpg");
    std::string title = "t", ext = "jpg";
    // With no record opened, List_Add has no folder to write into and returns False.
    EXPECT_FALSE(pic_->List_Add(haus, PT_SHORT, 1, title, ext).toBool());  // never opened
    // Setting the long type name in the STD row to a path that climbs out makes every long add
    // fail; the doc type name is untouched, so doc adds still succeed.
    exec("UPDATE STD SET MMDateiLang = '..\\..\\evil'");
    auto pic = initialised();
    pic->OpenDir(picFolder(), "A4711");
    put("A4711-kurz#k.jpg");
    EXPECT_FALSE(pic->List_AddFile(haus, false));
    EXPECT_FALSE(pic->List_Add(haus, PT_LONG, 1, title, ext).toBool());
    EXPECT_TRUE(pic->List_Add(haus, PT_DOC, 1, title, ext).toBool());
    // Neither result of the climbing name appears above the fixture folder.
    EXPECT_FALSE(fs::exists(dir_ / "evil1#Haus.jpg"));
    EXPECT_FALSE(fs::exists(dir_ / "evil1#t.jpg"));
}

TEST_F(PictureEditing, CopyMoveDeleteAndOpenAnEntry) {
    open({{"A4711-kurz#a.jpg", "A"}, {"A4711-lang1#b.jpg", "B"}});
    const std::string copy = (dir_ / "out" / "copy.jpg").string();
    fs::create_directories(dir_ / "out");
    std::ofstream(copy) << "old";
    // Copy overwrites the existing target, but move refuses one and logs FileMove ERROR.
    EXPECT_TRUE(pic_->List_FileCopy(0, copy));  // an existing target is replaced
    EXPECT_EQ(contentOf(copy), "A");
    EXPECT_FALSE(pic_->List_FileMove(1, copy));  // a move onto an existing file fails
    EXPECT_NE(log().find(" FileMove ERROR: "), std::string::npos);
    // This target is the entry's own path in other capitals; the move succeeds and the file can
    // still be read under its old spelling.
    std::string samePath = picFolder() + "a4711-LANG1#B.JPG";
    EXPECT_TRUE(pic_->List_FileMove(1, samePath));
    EXPECT_EQ(at("A4711-lang1#b.jpg"), "B");
    EXPECT_FALSE(pic_->List_FileCopy(5, copy));

    // The open verb is mapped to "true", a program that exits at once, so StartDoc can succeed
    // without opening anything; the empty mapping is set again afterwards.
    os::setShellProgram(os::ShellVerb::Open, "true");
    EXPECT_TRUE(pic_->List_FileStartDoc(0));
    EXPECT_FALSE(pic_->List_FileStartDoc(-1));
    os::setShellProgram(os::ShellVerb::Open, "");

    // The file is made read-only first, and deleting still removes it.
    os::setReadOnly((picDir() / "A4711-lang1#b.jpg").string(), true);
    EXPECT_TRUE(pic_->List_Delete(1));
    EXPECT_FALSE(exists("A4711-lang1#b.jpg"));
    EXPECT_FALSE(pic_->List_FileExists(1));
    EXPECT_FALSE(pic_->List_Delete(1));  // already gone
    EXPECT_FALSE(pic_->List_Delete(2));  // outside the list
    EXPECT_TRUE(pic_->List_FileExists(0));
    // Deleting entries never removes the record's folder itself.
    EXPECT_TRUE(fs::exists(picDir()));
}

}  // namespace
}  // namespace kx::connector::test
