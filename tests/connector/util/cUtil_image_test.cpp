#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "connector/util/cUtil.h"
#include "connector/util/cfrmLead.h"
#include "platform/base/AutomationError.h"
#include "platform/imaging/Picture.h"
#include "platform/os/FileSystem.h"
#include "support/ErrorOf.h"
#include "support/FontLeakSuppression.h"
#include "support/TestPictures.h"
#include "tests/connector/util/UtilFixture.h"
#include "tests/platform/os/TempDir.h"

namespace kx::connector {
namespace {

using namespace kx::automation;
using kx::imaging::Picture;
using kx::test::writePhoto;

class ShrinkJpgTest : public UtilTest {
  protected:
    kx::os::testing::TempDir dir;

    std::string shrink(const std::string& source, const std::string& target, int32_t maxLen, int32_t side,
                       bool stamp, const std::string& copyright = "© Immobilien Müller & Söhne") {
        const Variant result = util->ShrinkJPG(source, target, maxLen, side, stamp, copyright);
        EXPECT_TRUE(result.isEmpty());
        return kx::os::readFile(target);
    }

    // Sum over a rectangle of how far two pictures of the same size differ in one band.
    static long difference(const Picture& a, const Picture& b, int left, int top, int width, int height,
                           int band = 0) {
        const std::vector<uint8_t> pa = a.pixels(), pb = b.pixels();
        const int bands = a.bands();
        long sum = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) {
                const size_t i = (static_cast<size_t>(y) * a.width() + x) * bands + band;
                sum += std::abs(pa[i] - pb[i]);
            }
        return sum;
    }
};

TEST_F(ShrinkJpgTest, ShrinksUnderTheByteLimitAndStampsTheCorner) {
    const std::string source = writePhoto(dir / "haus.jpg", 1600, 1200);
    // The file the best quality gives, for comparison: the limit below needs stronger compression.
    const std::string best = shrink(source, dir / "best.jpg", INT_MAX, 800, false);
    const int32_t limit = static_cast<int32_t>(best.size() / 3);

    const std::string plain = shrink(source, dir / "plain.jpg", limit, 800, false);
    const std::string stamped = shrink(source, dir / "stamped.jpg", limit, 800, true);
    EXPECT_LT(static_cast<int32_t>(plain.size()), limit);
    EXPECT_LT(static_cast<int32_t>(stamped.size()), limit);

    const Picture a = Picture::load(dir / "plain.jpg");
    const Picture b = Picture::load(dir / "stamped.jpg");
    ASSERT_EQ(a.width(), 800);
    ASSERT_EQ(a.height(), 600);
    ASSERT_EQ(b.width(), 800);
    ASSERT_EQ(b.height(), 600);

    // The stamp sits flush in the bottom-right corner; the rest of the picture is untouched (apart
    // from compression noise).
    const auto text =
        Picture::measureText("© Immobilien Müller & Söhne Mit Kexaro übertragen.", cfrmLead::stampFont());
    const int boxLeft = 800 - text.width, boxTop = 600 - text.height;
    const long inBox =
        difference(a, b, boxLeft, boxTop, text.width, text.height) / (text.width * text.height);
    const long elsewhere = difference(a, b, 0, 0, 200, 200) / (200 * 200);
    EXPECT_GT(inBox, 30);
    EXPECT_LT(elsewhere, 10);
    // Black text on a light box.
    int black = 0, light = 0;
    const std::vector<uint8_t> px = b.pixels();
    for (int y = boxTop; y < 600; ++y)
        for (int x = boxLeft; x < 800; ++x) {
            const int v =
                px[(static_cast<size_t>(y) * 800 + x) * 3 + 2];  // mid-grey under noise in the source
            black += v < 60;
            light += v > 180;
        }
    EXPECT_GT(black, 20);
    EXPECT_GT(light, text.width * text.height / 3);
}

TEST_F(ShrinkJpgTest, FitsIntoTheSquareWithoutEverEnlarging) {
    struct Case {
        int width, height, side;
        int outWidth, outHeight;
    } cases[] = {
        {1600, 1200, 800, 800, 600},
        {600, 1600, 800, 300, 800},
        {400, 300, 800, 400, 300},
        {1000, 777, 800, 800, 622},
    };
    for (const auto& c : cases) {
        const std::string source = writePhoto(dir / "in.JPG", c.width, c.height, 5);  // any case of .jpg
        shrink(source, dir / "out.jpg", INT_MAX, c.side, false);
        const Picture out = Picture::load(dir / "out.jpg");
        EXPECT_EQ(out.width(), c.outWidth) << c.width << "x" << c.height;
        EXPECT_EQ(out.height(), c.outHeight) << c.width << "x" << c.height;
    }
}

TEST_F(ShrinkJpgTest, NoByteLimitLeavesTheFileOfTheLastFactor) {
    const std::string source = writePhoto(dir / "haus.jpg", 300, 200);
    const std::string zero = shrink(source, dir / "zero.jpg", 0, 800, false);
    const std::string negative = shrink(source, dir / "neg.jpg", -5, 800, false);
    const std::string one = shrink(source, dir / "one.jpg", 1, 800, false);
    const std::string best = shrink(source, dir / "best.jpg", INT_MAX, 800, false);
    EXPECT_EQ(zero, one);
    EXPECT_EQ(negative, one);
    EXPECT_EQ(zero, Picture::load(source).jpegBytes(252));
    EXPECT_LT(zero.size(), best.size() / 2);
}

TEST_F(ShrinkJpgTest, ASquareOfNoSizeKeepsThePictureAndSaysSo) {
    const std::string source = writePhoto(dir / "haus.jpg", 320, 240, 5);
    for (int32_t side : {0, -1}) {
        const Variant result = util->ShrinkJPG(source, dir / "out.jpg", INT_MAX, side, true, "x");
        EXPECT_EQ(result, Variant(false)) << side;
        const Picture out = Picture::load(dir / "out.jpg");
        EXPECT_EQ(out.width(), 320);
        EXPECT_EQ(out.height(), 240);
    }
}

TEST_F(ShrinkJpgTest, OtherFilesAreCopiedAndMissingOnesIgnored) {
    const std::string png = dir.write("plan.png", "PNG bytes");
    const std::string jpeg = dir.write("foto.jpeg", "JPEG bytes, other extension");
    EXPECT_EQ(shrink(png, dir / "a.png", 10, 10, true), "PNG bytes");
    EXPECT_EQ(shrink(jpeg, dir / "b.jpeg", 10, 10, true), "JPEG bytes, other extension");
    // An existing target is replaced.
    EXPECT_EQ(shrink(png, dir / "b.jpeg", 10, 10, true), "PNG bytes");

    EXPECT_TRUE(util->ShrinkJPG(dir / "fehlt.jpg", dir / "c.jpg", 10, 10, false, "").isEmpty());
    EXPECT_FALSE(kx::os::fileExists(dir / "c.jpg"));
    // A copy that fails is ignored.
    EXPECT_TRUE(util->ShrinkJPG(png, dir / "kein/ordner/d.png", 10, 10, false, "").isEmpty());
}

TEST_F(ShrinkJpgTest, FilesThatAreNoPictureOrTooLargeRaiseAndWriteNothing) {
    const std::string bad = dir.write("kaputt.jpg", "kein Bild");
    // A few dozen bytes that claim 1.6 gigapixels: refused from the header.
    const std::string bomb = kx::test::writePngHeader(dir / "bombe.jpg", 40000, 40000);
    for (const std::string& source : {bad, bomb}) {
        EXPECT_EQ(kx::test::errorOf([&] { util->ShrinkJPG(source, dir / "out.jpg", 1000, 800, false, ""); }),
                  481)
            << source;
        EXPECT_FALSE(kx::os::fileExists(dir / "out.jpg"));
    }
}

TEST_F(ShrinkJpgTest, NarrowPicturesGetTheSignatureAloneAndTinyOnesAClippedStamp) {
    const auto font = cfrmLead::stampFont();
    const auto signature = Picture::measureText("Mit Kexaro übertragen.", font);
    const int width = signature.width + 20;  // narrower than copyright and signature together
    auto form = kx::automation::make<cfrmLead>();
    form->LEAD = Picture::filled(width, 40, 3, 90);
    ObjectPtr container = form;
    util->ChangeBitmap(container, "© Immobilien Müller & Söhne");
    const Picture blank = Picture::filled(width, 40, 3, 90);
    // Left of the signature's box nothing changed; inside it the light box and the text.
    EXPECT_EQ(difference(form->LEAD, blank, 0, 0, width - signature.width, 40), 0);
    EXPECT_GT(difference(form->LEAD, blank, width - signature.width, 40 - signature.height, signature.width,
                         signature.height),
              0);

    form->LEAD = Picture::filled(12, 6, 3, 90);
    util->ChangeBitmap(container, "");
    EXPECT_EQ(form->LEAD.width(), 12);
    EXPECT_GT(difference(form->LEAD, Picture::filled(12, 6, 3, 90), 0, 0, 12, 6), 0);

    // Anything else than the work form is left alone without an error.
    ObjectPtr other = util;
    util->ChangeBitmap(other, "x");
}

}  // namespace
}  // namespace kx::connector
