#include <gtest/gtest.h>

#include <string>

#include "platform/base/AutomationError.h"
#include "platform/imaging/Picture.h"
#include "platform/os/FileSystem.h"
#include "support/FontLeakSuppression.h"
#include "support/TestPictures.h"
#include "tests/platform/os/TempDir.h"

namespace kx::imaging {
namespace {

using kx::test::writePhoto;

class PictureTest : public ::testing::Test {
  protected:
    kx::os::testing::TempDir dir;
};

TEST_F(PictureTest, LoadsScalesAndSavesSmallerWithLargerFactors) {
    Picture p = Picture::load(writePhoto(dir / "foto.jpg", 640, 480));
    EXPECT_EQ(p.width(), 640);
    EXPECT_EQ(p.height(), 480);
    EXPECT_EQ(p.bands(), 3);

    p.resize(320, 240);
    EXPECT_EQ(p.width(), 320);
    EXPECT_EQ(p.height(), 240);
    p.resize(101, 77);  // sides that do not divide evenly still come out exactly
    EXPECT_EQ(p.width(), 101);
    EXPECT_EQ(p.height(), 77);

    size_t previous = SIZE_MAX;
    for (int factor : {2, 52, 102, 152, 202, 252}) {
        const std::string bytes = p.jpegBytes(factor);
        ASSERT_GT(bytes.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);  // a JPEG stream
        EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
        EXPECT_LT(bytes.size(), previous) << factor;
        previous = bytes.size();
    }
    EXPECT_EQ(Picture::jpegQuality(2), 100);
    EXPECT_EQ(Picture::jpegQuality(255), 1);
    EXPECT_EQ(Picture::jpegQuality(-4), 100);
}

TEST_F(PictureTest, TextIsMeasuredAndDrawnInBlackClippedToThePicture) {
    const Font font;
    const TextSize small = Picture::measureText("Mit", font);
    const TextSize large = Picture::measureText("Mit Kexaro übertragen.", font);
    EXPECT_GT(small.width, 0);
    EXPECT_GT(large.width, small.width);
    EXPECT_GT(large.height, 5);
    EXPECT_LT(large.height, 30);
    EXPECT_EQ(Picture::measureText("", font).width, 0);
    // Markup characters are plain text: an entity is drawn as its four characters (as markup it
    // would be the one character "<"), and a text that is no valid markup is drawn as it stands.
    EXPECT_GT(Picture::measureText("&lt;Söhne", font).width, Picture::measureText("<Söhne", font).width);
    EXPECT_GT(Picture::measureText("Müller & <Söhne>", font).width, Picture::measureText("Müller", font).width);

    Picture white = Picture::filled(60, 20, 3, 255);
    Picture p = white;
    // Far wider than the picture and reaching out at the top left: only the inside is drawn.
    p.drawText("Mit Kexaro übertragen.", font, -40, -5, large.width, large.height);
    int dark = 0;
    for (uint8_t v : p.pixels()) dark += v < 128;
    EXPECT_GT(dark, 10);
    EXPECT_EQ(white.pixel(10, 5), 255);  // copies are independent
}

TEST_F(PictureTest, CropBrightenMedianAndPaste) {
    Picture p = Picture::filled(40, 30, 1, 100);
    Picture crop = p;
    crop.trim(30, 20, 20, 20);  // cut to the picture
    EXPECT_EQ(crop.width(), 10);
    EXPECT_EQ(crop.height(), 10);
    crop.intensity(800);
    EXPECT_EQ(crop.pixel(0, 0), 224);  // 100 + 0.8 * (255 - 100)
    crop.median(6);
    EXPECT_EQ(crop.width(), 10);
    EXPECT_EQ(crop.pixel(9, 9), 224);

    p.combine(35, 25, crop);  // reaches past the corner: cut off
    EXPECT_EQ(p.width(), 40);
    EXPECT_EQ(p.pixel(34, 24), 100);
    EXPECT_EQ(p.pixel(35, 25), 224);
    EXPECT_EQ(p.pixel(39, 29), 224);

    EXPECT_THROW(p.trim(50, 50, 5, 5), kx::automation::AutomationError);
}

TEST_F(PictureTest, FilesThatAreNoPicturesRaise) {
    const std::string bad = dir.write("kaputt.jpg", "kein Bild");
    try {
        Picture::load(bad);
        FAIL() << "no error";
    } catch (const kx::automation::AutomationError& e) {
        EXPECT_EQ(e.number(), 481);
    }
    EXPECT_THROW(Picture::load(dir / "fehlt.jpg"), kx::automation::AutomationError);
}

}  // namespace
}  // namespace kx::imaging
