// Taking picture file names apart, the title/extension helpers and the picture-extension filter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PictureFolder.h"

namespace kx::connector::test {
namespace {

using namespace kx::automation;

class PictureNames : public PictureFolder {};

TEST_F(PictureNames, SplitFileNameTakesTheLastComponentApart) {
    struct Case {
        std::string name;
        bool ok;
        int32_t type, index;
        std::string term, title, ext;
    };
    const std::vector<Case> cases = {
        {"A4711-LANG12#Garten.jpg", true, PT_LONG, 12, "A4711", "Garten", "jpg"},
        {"C:\\CRM\\pic.obj\\2009\\A4711-kurz5#x.jpg", true, PT_SHORT, 1, "A4711", "x", "jpg"},
        {"/srv/pic.obj/A4711-online3#a.b.png", true, PT_ONLINE, 3, "A4711", "a.b", "png"},
        {"A4711-doc3#Vertrag", true, PT_DOC, 3, "A4711", "Vertrag", ""},
        {"A4711-intern99#x.jpg", true, PT_INTERN, 99, "A4711", "x", "jpg"},
        {"A4711-lang01#x.jpg", true, PT_LONG, 1, "A4711", "x", "jpg"},
        {"A4711-lang 7 #x.jpg", true, PT_LONG, 7, "A4711", "x", "jpg"},
        {"A4711-lang3,5#x.jpg", true, PT_LONG, 4, "A4711", "x", "jpg"},  // regional decimal, rounded
        {"A4711-lang#x.jpg", false, -1, -1, "A4711", "x", "jpg"},        // no index digits
        {"A4711-lang40000#x.jpg", false, -1, -1, "A4711", "x", "jpg"},   // beyond 16 bits
        {"A4711-langx#x.jpg", false, -1, -1, "A4711", "x", "jpg"},
        {"A-4711-lang1#x.jpg", false, -1, -1, "A", "x", "jpg"},  // a "-" in the term
        {"A4711lang1#x.jpg", false, -1, -1, "", "x", "jpg"},     // no "-": the title is still filled
        {"A4711-lang1.jpg", false, -1, -1, "", "", "kept"},      // no "#": the extension is not reset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t type = 7, index = 7;
        std::string term = "t", title = "t", ext = "kept";
        EXPECT_EQ(pic_->SplitFileName(c.name, type, index, term, title, ext), c.ok);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(term, c.term);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(ext, c.ext);
        EXPECT_EQ(pic_->SplitFileName_PicType(c.name), c.type);
        EXPECT_EQ(pic_->SplitFileName_PicIndex(c.name), c.index);
        EXPECT_EQ(pic_->SplitFileName_PicName(c.name), c.ok ? c.title : "");
        EXPECT_EQ(pic_->SplitFileName_PicExt(c.name), c.ok ? c.ext : "");
        EXPECT_EQ(pic_->SplitFileName_PicNameAndExt(c.name), c.ok ? c.title + "." + c.ext : "");
    }
}

// The type names are tried in the order 0 to 4 and the first prefix wins, so an empty short name
// or a short name that begins the long one takes every such file.
TEST_F(PictureNames, FirstMatchingTypeNameWins) {
    exec("UPDATE STD SET MMDateiKurz = '', MMDateiLang = 'lang'");
    auto pic = initialised();
    EXPECT_EQ(pic->SplitFileName_PicType("A4711-lang3#x.jpg"), PT_SHORT);
    EXPECT_EQ(pic->SplitFileName_PicIndex("A4711-whatever#x.jpg"), 1);

    exec("UPDATE STD SET MMDateiKurz = 'bild', MMDateiLang = 'bildlang'");
    pic = initialised();
    EXPECT_EQ(pic->SplitFileName_PicType("A4711-bildlang3#x.jpg"), PT_SHORT);
    EXPECT_EQ(pic->SplitFileName_PicType("A4711-intern3#x.jpg"), PT_INTERN);
}

TEST_F(PictureNames, ExtractPicNameAndExt) {
    EXPECT_EQ(pic_->ExtractPicNameAndExt("C:\\a#b\\Haus.jpg"), "b\\Haus.jpg");
    EXPECT_EQ(pic_->ExtractPicNameAndExt("C:\\bilder\\Haus.jpg"), "Haus.jpg");
    EXPECT_EQ(pic_->ExtractPicNameAndExt("/srv/bilder/Haus.jpg"), "Haus.jpg");
    EXPECT_EQ(pic_->ExtractPicNameAndExt("A4711-lang1#Blick.jpg"), "Blick.jpg");
    EXPECT_EQ(pic_->ExtractPicNameAndExt("Haus"), "Haus");
}

TEST_F(PictureNames, PictureExtensionFollowsTheInstallationsFilter) {
    // Without the INI file the filter is "*.jpg".
    EXPECT_TRUE(pic_->IsPicExt("x.JPG"));
    EXPECT_FALSE(pic_->IsPicExt("y.png"));

    std::filesystem::create_directories(dir_ / "kx");
    struct Case {
        std::string filter, file;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"*.jpg;*.png", "C:\\x.JPG", true}, {"*.jpg;*.png", "y.png", true}, {"*.jpg;*.png", "z.jpeg", false},
        {"*.jpg;*.png", "noext", false},    {"*.jpg;*.", "noext", true},    {" *.Gif ", "a.b.gif", true},
        {"*.jpg", "a.jpg.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter + " " + c.file);
        std::ofstream(dir_ / "kx" / "kexaro.ini") << "[PicObj]\r\nPicFilter=" << c.filter << "\r\n";
        EXPECT_EQ(pic_->IsPicExt(c.file), c.accepted);
    }
}

}  // namespace
}  // namespace kx::connector::test
