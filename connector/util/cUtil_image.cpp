// cUtil: image shrinking and stamping.
#include <algorithm>
#include <cmath>
#include <string>

#include "connector/util/cUtil.h"
#include "connector/util/cfrmLead.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"
#include "platform/text/Unicode.h"

namespace kx::connector {

using kx::imaging::Picture;

namespace {

// Quality factors tried, from the best picture on, until the file is small enough.
constexpr int kFirstQualityFactor = 2;
constexpr int kQualityStep = 5;
constexpr int kQualityLimit = 255;

// The size scaled down by `factor` (at least 1 pixel each way).
kx::imaging::PictureSize scaledDown(kx::imaging::PictureSize size, float factor) {
    return {std::max(1, static_cast<int>(std::lround(size.width / static_cast<double>(factor)))),
            std::max(1, static_cast<int>(std::lround(size.height / static_cast<double>(factor))))};
}

// Fits a picture into a square of `side` pixels, keeping its proportions: first the width, then the
// height of what that left. A picture that fits already is never enlarged.
kx::imaging::PictureSize fitted(kx::imaging::PictureSize size, int32_t side) {
    const double s = side;
    if (size.width > s) size = scaledDown(size, static_cast<float>(size.width / s));
    if (size.height > s) size = scaledDown(size, static_cast<float>(size.height / s));
    return size;
}

}  // namespace

cUtil::Variant cUtil::ShrinkJPG(const std::string& strFileName, const std::string& strzielfile,
                                int32_t lngMaxlen, int32_t lngMaxBreite, bool blnInsertCopyRight,
                                const std::string& strCopyRight) {
    auto form = kx::automation::make<cfrmLead>();
    if (!exist(strFileName)) return Variant();

    if (kx::text::lower(GetFileExtender(strFileName)) != "jpg") {
        // Other kinds of pictures are passed on as they are.
        try {
            kx::os::copyFile(strFileName, strzielfile, true);
        } catch (...) {
        }
        return Variant();
    }

    // The picture is scaled while it is read, so a large picture is never held whole; one beyond
    // the pixel limit of pictures is refused from its header. A square of no size cannot be fitted:
    // the picture keeps its size and the result says so.
    Picture& picture = form->LEAD;
    picture = Picture::load(kx::os::resolvePath(strFileName), [&](kx::imaging::PictureSize size) {
        return lngMaxBreite > 0 ? fitted(size, lngMaxBreite) : size;
    });
    const Variant result = lngMaxBreite > 0 ? Variant() : Variant(false);

    if (blnInsertCopyRight) {
        kx::automation::ObjectPtr container = form;
        ChangeBitmap(container, strCopyRight);
    }

    // Ever stronger compression until the file is below the byte limit; when even the last factor
    // does not get there, its file stays.
    std::string bytes;
    int q = kFirstQualityFactor;
    do {
        bytes = picture.jpegBytes(q);
        q += kQualityStep;
    } while (!(static_cast<int64_t>(bytes.size()) < lngMaxlen || q >= kQualityLimit));
    kx::os::writeFile(strzielfile, bytes);
    return result;
}

void cUtil::ChangeBitmap(ObjectPtr& frmLeadContainer, const std::string& strCopyRightText) {
    // Stamps the text in black on a light, blurred box of its own size into the bottom-right corner.
    // Stops at the first failure without raising; the picture keeps what was done up to there.
    try {
        auto form = kx::automation::objectCast<cfrmLead>(frmLeadContainer);
        if (!form || form->LEAD.empty()) return;
        Picture& lead = form->LEAD;
        const kx::imaging::Font font = cfrmLead::stampFont();
        const std::string signature = translate("Mit Kexaro übertragen.");

        std::string text = strCopyRightText + " " + signature;
        int w = Picture::measureText(text, font).width;
        if (w >= lead.width()) {
            text = signature;
            w = Picture::measureText(text, font).width;
        }
        const int h = Picture::measureText(text, font).height;
        // The box may reach outside a picture smaller than the text; it is cut to the picture.
        const int left = lead.width() - w;
        const int top = lead.height() - h;

        form->LEAD2 = lead;
        form->LEAD2.trim(left, top, w, h);
        form->LEAD2.intensity(800);
        form->LEAD2.median(6);
        lead.combine(std::max(left, 0), std::max(top, 0), form->LEAD2);
        lead.drawText(text, font, left, top, w, h);
    } catch (...) {
    }
}

}  // namespace kx::connector
