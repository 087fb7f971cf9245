// Pictures of property objects: file names made from the row's Datei and the settings row's type
// names, files stored under them and found again by number, names that would leave the picture
// folder or that the stricter platforms cannot create refused, an object without a term left
// without pictures, and pictures set only by a user who may change the object. Paths come back in
// this system's form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../DeveloperFixture.h"
#include "RowFields.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"

namespace kx::developer::test {
namespace {

using kx::automation::AutomationError;
using kx::automation::Dispatch;
using kx::automation::Variant;

class ObjectPictures : public DeveloperSession {
  protected:
    // A new, unsaved object row whose Datei is `datei` (Null when not given).
    Variant object(const Variant& datei = Variant::null()) {
        Variant rs = dev.call("OBJ_New");
        setField(rs, "Datei", datei);
        return rs;
    }
    std::string name(const Variant& rs, int index, const char* title, const char* ext) {
        return dev.call("OBJ_Bild_MakeFileName", {rs, Variant(int32_t(index)), Variant(title), Variant(ext)})
            .toString();
    }
    std::string pictures() const { return folder() + "/pic.obj/"; }
    // The demo object n (1 to 3) as the bound user reads it.
    Variant stored(int n) { return dev.call("OBJ_FindByDSN", {Variant(objKey(n))}); }
    static std::string objKey(int n) {
        return "{DE000000-0005-4000-8000-00000000000" + std::to_string(n) + "}";
    }
    // Sets picture `index` of `rs` from a new file "<title>.png" holding `content`; the error
    // number, 0 when it went through.
    int set(const Variant& rs, int index, const std::string& title, const std::string& content = "neu",
            const std::string& sourceName = "bild.png") {
        try {
            dev.call("OBJ_Bild_Set",
                     {rs, Variant(source(sourceName, content)), Variant(int32_t(index)), Variant(title)});
            return 0;
        } catch (const AutomationError& e) {
            return e.number();
        }
    }
    // The names of the files in the picture folder of the demo objects.
    static std::vector<std::string> filesIn(const std::filesystem::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Who changed the object last, and when.
    std::string changeStamp(int n) {
        return scalar("SELECT CONCAT(ÄN_BEN_DSN, ' ', CONVERT(varchar(23), TOUCH, 121)) FROM OBJ WHERE DSN = '" + objKey(n) + "'")
            .toString();
    }
    // A file with `content` in the temporary folder of the test.
    std::string source(const std::string& fileName, const std::string& content) const {
        const std::filesystem::path p = dir_ / fileName;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    static std::string contentOf(const std::string& path) {
        std::ifstream in(std::filesystem::path(std::string(path)).generic_string());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(ObjectPictures, FileNamesFollowTheSchemeWithTheTrimmedTermAndTheTypeOfTheNumber) {
    struct Case {
        Variant datei;
        int index;
        const char* title;
        const char* ext;
        std::string expected;  // after the picture folder
    } cases[] = {
        {Variant("2024\\OBJ1"), 0, "Ansicht", "jpg", "2024/OBJ1-kurz#Ansicht.jpg"},
        {Variant("2024\\OBJ1"), 12, "", ".png", "2024/OBJ1-lang12#.png"},
        {Variant("  \\\\2024\\OBJ1\\  "), 1, "Garten", "", "2024/OBJ1-lang1#Garten"},
        {Variant("\\ OBJ1"), 2, "a", "b", " OBJ1-lang2#a.b"},
        {Variant::null(), 0, "x", "y", "-kurz#x.y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(name(object(c.datei), c.index, c.title, c.ext), pictures() + c.expected);
    }
    EXPECT_EQ(name(object(Variant("OBJ1")), -1, "x", "y"), "");
    EXPECT_EQ(dev.call("OBJ_Bild_StdBezLang").toString(), "lang");
    EXPECT_EQ(dev.call("OBJ_Bild_StdBezKurz").toString(), "kurz");
}

TEST_F(ObjectPictures, NamesThatWouldLeaveThePictureFolderAreRefused) {
    struct Case {
        const char* datei;
        const char* title;
        const char* ext;
    } cases[] = {
        {"C:\\Windows\\OBJ1", "", ""},  {"/etc/OBJ1", "", ""}, {"..\\OBJ1", "", ""},
        {"2024\\..\\..\\OBJ1", "", ""}, {"OBJ*", "", ""},      {"2024/../../x", "", ""},
        {"OBJ1", "..\\..\\x", ""},      {"OBJ1", "a/b", ""},   {"OBJ1", "", "jpg\\..\\x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.datei) + " " + c.title + " " + c.ext);
        try {
            name(object(Variant(c.datei)), 1, c.title, c.ext);
            ADD_FAILURE() << "not refused";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), 52);
        }
    }
}

TEST_F(ObjectPictures, PicturesAreStoredAndFoundByNumberWithoutRegardToCase) {
    const std::filesystem::path obj1 = dir_ / "pic.obj" / "2024";
    std::filesystem::create_directories(obj1);
    const Variant rs = stored(1);  // MUELLER may change it; its term is 2024\OBJ1
    dev.call("OBJ_Bild_Set",
             {rs, Variant(source("front.JPG", "eins")), Variant(int32_t{1}), Variant("Front")});
    dev.call("OBJ_Bild_Set", {rs, Variant(source("back", "zehn")), Variant(int32_t{10}), Variant("Rück")});
    dev.call("OBJ_Bild_Set",
             {rs, Variant(source("short.png", "null")), Variant(int32_t{0}), Variant("Kurz")});
    EXPECT_EQ(contentOf((obj1 / "OBJ1-lang1#Front.JPG").string()), "eins");
    EXPECT_EQ(contentOf((obj1 / "OBJ1-lang10#Rück").string()), "zehn");

    // Number 1 does not match number 10; number 0 is the short picture.
    EXPECT_EQ(dev.call("OBJ_Bild_Get", {rs, Variant(int32_t{1})}).toString(),
              pictures() + "2024/OBJ1-lang1#Front.JPG");
    EXPECT_EQ(dev.call("OBJ_Bild_Get", {rs, Variant(int32_t{10})}).toString(),
              pictures() + "2024/OBJ1-lang10#Rück");
    EXPECT_EQ(dev.call("OBJ_Bild_Get", {rs, Variant(int32_t{0})}).toString(),
              pictures() + "2024/OBJ1-kurz#Kurz.png");
    EXPECT_EQ(dev.call("OBJ_Bild_Get", {rs, Variant(int32_t{2})}).toString(), "");

    // A second title of the same number stays beside the first; the one first in case-blind order
    // is found, also when the file's name is written in another case.
    dev.call("OBJ_Bild_Set", {rs, Variant(source("b.jpg", "b")), Variant(int32_t{3}), Variant("b")});
    std::ofstream(obj1 / "obj1-LANG3#A.jpg") << "a";
    EXPECT_EQ(dev.call("OBJ_Bild_Get", {rs, Variant(int32_t{3})}).toString(),
              pictures() + "2024/obj1-LANG3#A.jpg");
    // Setting again replaces the file of that name.
    dev.call("OBJ_Bild_Set",
             {rs, Variant(source("front2.JPG", "neu")), Variant(int32_t{1}), Variant("Front")});
    EXPECT_EQ(contentOf((obj1 / "OBJ1-lang1#Front.JPG").string()), "neu");
}

// The paths handed back name the files as this system does: "/" between the parts, the folders
// spelt as they are on disk, so the caller's own file functions open them.
TEST_F(ObjectPictures, PathsComeBackInThisSystemsForm) {
    std::filesystem::create_directories(dir_ / "Pic.Obj" / "2024");
    std::ofstream(dir_ / "Pic.Obj" / "2024" / "OBJ1-lang1#Garten.jpg") << "garten";
    const Variant rs = stored(1);
    const std::string found = dev.call("OBJ_Bild_Get", {rs, Variant(int32_t{1})}).toString();
    EXPECT_EQ(found, folder() + "/Pic.Obj/2024/OBJ1-lang1#Garten.jpg");
    std::ifstream in(found);
    EXPECT_TRUE(in.good()) << found;
    EXPECT_EQ(name(rs, 2, "Haus", "png"), folder() + "/Pic.Obj/2024/OBJ1-lang2#Haus.png");
    EXPECT_EQ(set(rs, 2, "Haus", "haus"), 0);
    EXPECT_EQ(contentOf(dev.call("OBJ_Bild_Get", {rs, Variant(int32_t{2})}).toString()), "haus");
}

TEST_F(ObjectPictures, AMissingFolderOrSourceFailsInTheFileSystem) {
    const Variant rs = stored(1);
    EXPECT_THROW(dev.call("OBJ_Bild_Get", {rs, Variant(int32_t{1})}), AutomationError);
    EXPECT_NE(set(rs, 1, "a"), 0);
    std::filesystem::create_directories(dir_ / "pic.obj" / "2024");
    EXPECT_THROW(dev.call("OBJ_Bild_Set",
                          {rs, Variant((dir_ / "nichtda.jpg").string()), Variant(int32_t{1}), Variant("a")}),
                 AutomationError);
    EXPECT_THROW(dev.call("OBJ_Bild_Get", {rs, Variant(int32_t{-1})}), AutomationError);
    EXPECT_TRUE(filesIn(dir_ / "pic.obj" / "2024").empty());
}

// An object without a term has no pictures: every such object would name the same files, so one
// object's pictures would be read and replaced through another. Nothing is written for it.
TEST_F(ObjectPictures, AnObjectWithoutATermHasNoPicturesAndTakesNone) {
    std::filesystem::create_directories(dir_ / "pic.obj");
    std::ofstream(dir_ / "pic.obj" / "-lang1#Admin.png") << "admin";  // left by another object
    bind("MEIER", "meier");
    const std::string own = dev.call("OBJ_Create", {Variant("Meiers Objekt")}).toString();
    ASSERT_FALSE(own.empty());
    const Variant created = dev.call("OBJ_FindByDSN", {Variant(own)});
    ASSERT_EQ(field(created, "Datei").isNull() ? std::string() : field(created, "Datei").toString(), "");
    EXPECT_EQ(dev.call("OBJ_Bild_Get", {created, Variant(int32_t{1})}).toString(), "");
    EXPECT_EQ(set(created, 1, "Garten", "blau"), 5);
    EXPECT_EQ(set(created, 1, "Admin", "blau"), 5);

    // The same for a term of blanks and backslashes only, on an object the user may change.
    for (const char* datei : {"NULL", "''", "'  \\\\  '"}) {
        SCOPED_TRACE(datei);
        exec(std::string("UPDATE OBJ SET DATEI = ") + datei + " WHERE DSN = '" + objKey(1) + "'");
        const Variant rs = stored(1);
        EXPECT_EQ(dev.call("OBJ_Bild_Get", {rs, Variant(int32_t{1})}).toString(), "");
        EXPECT_EQ(set(rs, 1, "Garten", "blau"), 5);
    }
    EXPECT_EQ(filesIn(dir_ / "pic.obj"), std::vector<std::string>{"-lang1#Admin.png"});
    EXPECT_EQ(contentOf((dir_ / "pic.obj" / "-lang1#Admin.png").string()), "admin");
}

// A picture changes its object: it is set only by a user whose save of the object's row would go
// through, judged on the row as stored. A refusal (70) writes nothing, neither file nor row.
TEST_F(ObjectPictures, OnlyAUserWhoMayChangeTheObjectSetsItsPictures) {
    const std::filesystem::path pics = dir_ / "pic.obj" / "2024";
    std::filesystem::create_directories(pics);
    std::ofstream(pics / "OBJ3-lang1#Alt.png") << "alt";
    const struct {
        const char* user;
        const char* password;
        int obj;
        const char* found;  // what OBJ_Bild_Get then finds first; nullptr where it is refused
    } cases[] = {
        {"MEIER", "meier", 3, nullptr},                         // reads OBJ 3, may not change it
        {kAdmin, kAdminPassword, 3, nullptr},                   // the same for the administrator
        {kAdmin, kAdminPassword, 1, "OBJ1-lang1#KXADMIN.png"},  // OBJ 1 is open to every user
        {"MEIER", "meier", 1, "OBJ1-lang1#KXADMIN.png"},
        {kUser, kPassword, 3, "OBJ3-lang1#Alt.png"},  // OBJ 3's owner
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " OBJ " + std::to_string(c.obj));
        bind(c.user, c.password);
        const Variant rs = stored(c.obj);
        const std::string stampBefore = changeStamp(c.obj);
        const std::string term = "OBJ" + std::to_string(c.obj);
        if (!c.found) {
            EXPECT_EQ(set(rs, 1, "Alt", c.user), 70);
            EXPECT_EQ(set(rs, 7, "Neu", c.user), 70);
            EXPECT_EQ(contentOf((pics / "OBJ3-lang1#Alt.png").string()), "alt");
            EXPECT_FALSE(std::filesystem::exists(pics / "OBJ3-lang7#Neu.png"));
            EXPECT_EQ(changeStamp(c.obj), stampBefore);
            continue;
        }
        EXPECT_EQ(set(rs, 1, c.user, c.user), 0);
        EXPECT_EQ(dev.call("OBJ_Bild_Get", {rs, Variant(int32_t{1})}).toString(),
                  pictures() + "2024/" + c.found);
        EXPECT_EQ(contentOf((pics / (term + "-lang1#" + c.user + ".png")).string()), c.user);
        // The save that judged the right stamps the row: the change of its pictures shows there.
        EXPECT_NE(changeStamp(c.obj), stampBefore);
    }
}

// The term and the right come from the row as stored: a row whose term was changed but not saved,
// or one that is not saved at all, cannot reach another object's pictures.
TEST_F(ObjectPictures, AnUnsavedTermReachesNoOtherObjectsPictures) {
    const std::filesystem::path pics = dir_ / "pic.obj" / "2024";
    std::filesystem::create_directories(pics);
    std::ofstream(pics / "OBJ3-lang1#Alt.png") << "alt";
    bind("MEIER", "meier");
    const Variant own = stored(1);  // MEIER may change OBJ 1
    setField(own, "Datei", Variant("2024\\OBJ3"));
    EXPECT_EQ(set(own, 1, "Alt", "meier"), 70);
    EXPECT_EQ(set(object(Variant("2024\\OBJ3")), 1, "Alt", "meier"), 70);
    EXPECT_EQ(contentOf((pics / "OBJ3-lang1#Alt.png").string()), "alt");
    EXPECT_EQ(filesIn(pics), std::vector<std::string>{"OBJ3-lang1#Alt.png"});
}

// A title or extension the stricter platforms cannot put in a file name (a control character or
// one of \ / : * ? " < > |) is refused with 52 before anything is written.
TEST_F(ObjectPictures, NamesTheStricterPlatformsCannotCreateAreRefused) {
    const std::filesystem::path pics = dir_ / "pic.obj" / "2024";
    std::filesystem::create_directories(pics);
    const Variant rs = stored(1);
    const std::string stampBefore = changeStamp(1);
    const struct {
        const char* title;
        const char* source;
    } cases[] = {
        {"tab\there", "bild.png"},   {"*?", "bild.png"},          {"a:b", "bild.png"},
        {"a\"b", "bild.png"},        {"a<b>", "bild.png"},        {"a|b", "bild.png"},
        {"line\nbreak", "bild.png"}, {"esc\x1b[31m", "bild.png"}, {"del\x7f", "bild.png"},
        {"c1\xc2\x85", "bild.png"},  {"Garten", "bild.p\tng"},    {"Garten", "bild.p|g"},
        {"a\\b", "bild.png"},        {"a/b", "bild.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(set(rs, 5, c.title, "x", c.source), 52);
    }
    EXPECT_TRUE(filesIn(pics).empty());
    EXPECT_EQ(changeStamp(1), stampBefore);
    // Umlauts, blanks and the other marks of a title stay.
    EXPECT_EQ(set(rs, 5, "Blick über den Garten (Süd) & mehr", "x"), 0);
    EXPECT_TRUE(std::filesystem::exists(pics / "OBJ1-lang5#Blick über den Garten (Süd) & mehr.png"));
}

TEST_F(ObjectPictures, AnEmptyLongTypeNameLeavesTheNumberAloneAndIsReadAgain) {
    exec("UPDATE STD SET MMDateiLang = ''");
    const Variant rs = object(Variant("OBJ1"));
    EXPECT_EQ(name(rs, 4, "t", ""), pictures() + "OBJ1-4#t");
    exec("UPDATE STD SET MMDateiLang = 'Bild'");
    EXPECT_EQ(name(rs, 4, "t", ""), pictures() + "OBJ1-Bild4#t");
}

}  // namespace
}  // namespace kx::developer::test
