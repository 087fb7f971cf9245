#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vips/vips.h>

#include "platform/base/AutomationError.h"
#include "platform/imaging/Picture.h"
#include "platform/os/FileSystem.h"
#include "support/CallInChild.h"
#include "support/FontLeakSuppression.h"
#include "support/TestPictures.h"
#include "tests/platform/os/TempDir.h"

namespace kx::imaging {
namespace {

using kx::test::writePhoto;
using kx::test::writePngHeader;

class PictureTest : public ::testing::Test {
  protected:
    kx::os::testing::TempDir dir;
    std::optional<std::string> savedLimit;

    void SetUp() override {
        if (const char* v = std::getenv("KX_PICTURE_MAX_PIXELS")) savedLimit = v;
        ::unsetenv("KX_PICTURE_MAX_PIXELS");
    }
    void TearDown() override {
        if (savedLimit) ::setenv("KX_PICTURE_MAX_PIXELS", savedLimit->c_str(), 1);
        else ::unsetenv("KX_PICTURE_MAX_PIXELS");
    }

    // The error a load raises.
    static kx::automation::AutomationError loadError(const std::string& path) {
        try {
            Picture::load(path, [](PictureSize s) { return PictureSize{s.width / 10, s.height / 10}; });
        } catch (const kx::automation::AutomationError& e) {
            return e;
        }
        ADD_FAILURE() << "no error for " << path;
        return kx::automation::AutomationError(0, "", "");
    }

    // The most memory the image library held for pixels at any time in this test's process.
    static size_t pixelMemoryPeak() { return vips_tracked_get_mem_highwater(); }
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

    // A FIFO under a picture's name is refused at once, named as what it is. The load runs in a
    // child process with a watchdog, so a load that waits on the pipe fails instead of hanging.
    const std::string fifo = dir / "pipe.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto outcome = kx::test::errorInChild([&] { Picture::load(fifo); });
    ASSERT_TRUE(outcome) << "the load waited on the FIFO";
    EXPECT_EQ(*outcome, "error 481: Ungültiges Bild: Path/File access error: " + fifo +
                            " is a FIFO (named pipe), not a regular file");
}

TEST_F(PictureTest, APictureBeyondThePixelLimitIsRefusedFromItsHeader) {
    // 1.6 gigapixels claimed by a file of a few dozen bytes, under a name that says JPEG.
    const std::string bomb = writePngHeader(dir / "bombe.jpg", 40000, 40000);
    for (const std::string& path : {bomb, writePngHeader(dir / "bombe.png", 10001, 10000)}) {
        const auto e = loadError(path);
        EXPECT_EQ(e.number(), 481);
        EXPECT_NE(e.description().find("100000000"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("KX_PICTURE_MAX_PIXELS"), std::string::npos) << e.description();
        EXPECT_THROW(Picture::load(path), kx::automation::AutomationError);
    }
    EXPECT_LT(pixelMemoryPeak(), 1u << 20);

    // The limit is a setting; a picture of exactly the limit is loaded.
    const std::string photo = writePhoto(dir / "foto.jpg", 40, 25);
    ::setenv("KX_PICTURE_MAX_PIXELS", "999", 1);
    EXPECT_NE(loadError(photo).description().find("40 x 25"), std::string::npos);
    ::setenv("KX_PICTURE_MAX_PIXELS", "1000", 1);
    EXPECT_EQ(Picture::load(photo).width(), 40);
    for (const char* bad : {"viel", "0", "-5", "12x", "99999999999999999999"}) {
        ::setenv("KX_PICTURE_MAX_PIXELS", bad, 1);
        const auto e = loadError(photo);
        EXPECT_EQ(e.number(), 5) << bad;
        EXPECT_NE(e.description().find("KX_PICTURE_MAX_PIXELS"), std::string::npos) << bad;
    }
}

TEST_F(PictureTest, AScaledLoadNeverHoldsTheWholePicture) {
    struct Case {
        const char* name;
        PictureSize wanted, got;
    } cases[] = {
        {"gross.jpg", {300, 200}, {300, 200}},  // decoded at an eighth of its size
        {"gross.png", {301, 199}, {301, 199}},  // scaled as it is read
        {"gross.tif", {3000, 2000}, {3000, 2000}},
        {"klein.jpg", {5000, 0}, {3000, 1}},  // never enlarged, at least 1 pixel
    };
    for (const auto& c : cases) {
        const std::string path = writePhoto(dir / c.name, 3000, 2000, 5);
        const Picture p = Picture::load(path, [&](PictureSize s) {
            EXPECT_EQ(s.width, 3000);
            EXPECT_EQ(s.height, 2000);
            return c.wanted;
        });
        EXPECT_EQ(p.width(), c.got.width) << c.name;
        EXPECT_EQ(p.height(), c.got.height) << c.name;
        EXPECT_EQ(p.bands(), 3) << c.name;
    }
    // The scaled picture shows the same as the whole one scaled afterwards.
    Picture whole = Picture::load(dir / "gross.jpg");
    whole.resize(300, 200);
    const Picture scaled = Picture::load(dir / "gross.jpg", [](PictureSize) { return PictureSize{300, 200}; });
    const std::vector<uint8_t> a = whole.pixels(), b = scaled.pixels();
    ASSERT_EQ(a.size(), b.size());
    long sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    EXPECT_LT(sum / static_cast<long>(a.size()), 3);
}

}  // namespace
}  // namespace kx::imaging
