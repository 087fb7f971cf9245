#include "platform/imaging/Picture.h"

#include <fcntl.h>
#include <unistd.h>
#include <vips/vips8>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/base/AutomationError.h"
#include "platform/os/HeldFiles.h"
#include "platform/os/RegularFile.h"

namespace kx::imaging {

using vips::VImage;
using vips::VSource;

namespace {

constexpr int32_t kInvalidPicture = 481;
constexpr int kTextDpi = 96;
constexpr const char* kPixelLimitSetting = "KX_PICTURE_MAX_PIXELS";

[[noreturn]] void fail(const std::string& what) {
    throw automation::AutomationError(kInvalidPicture, "imaging", "Ungültiges Bild: " + what);
}

void startLibrary() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        ready = VIPS_INIT("kx") == 0;
        // Pictures are small and each is used once: caching operations would only hold memory.
        if (ready) vips_cache_set_max(0);
    });
    if (!ready) fail("the image library could not be started");
}

// Runs a step of the image library, turning its errors into automation errors.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
    startLibrary();
    try {
        return f();
    } catch (const vips::VError& e) {
        std::string message = e.what();
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        vips_error_clear();
        fail(message);
    }
}

// 8-bit grey or sRGB without alpha, so every operation below sees the same kind of picture.
VImage normalised(VImage image) {
    if (image.interpretation() == VIPS_INTERPRETATION_CMYK || image.bands() > 4)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.has_alpha())
        image = image.flatten(VImage::option()->set("background", std::vector<double>{255.0}));
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    return image;
}

// Pango reads the text as markup; the caller's text is plain text.
std::string markupEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

VImage textMask(std::string_view text, const Font& font) {
    const std::string markup = markupEscaped(text);
    const std::string fontName = font.family + " " + std::to_string(font.points);
    return VImage::text(markup.c_str(),
                        VImage::option()->set("font", fontName.c_str())->set("dpi", kTextDpi));
}

struct Rect {
    int left, top, width, height;
    bool empty() const { return width <= 0 || height <= 0; }
};

Rect intersect(Rect a, Rect b) {
    const int l = std::max(a.left, b.left);
    const int t = std::max(a.top, b.top);
    const int r = std::min(a.left + a.width, b.left + b.width);
    const int d = std::min(a.top + a.height, b.top + b.height);
    return {l, t, r - l, d - t};
}

}  // namespace

struct Picture::Impl {
    VImage image;
};

Picture::Picture() : impl_(std::make_unique<Impl>()) {}
Picture::~Picture() = default;
Picture::Picture(const Picture& o) : impl_(std::make_unique<Impl>(*o.impl_)) {}
Picture& Picture::operator=(const Picture& o) {
    if (this != &o) *impl_ = *o.impl_;
    return *this;
}
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;

int64_t Picture::pixelLimit() {
    const char* value = std::getenv(kPixelLimitSetting);
    if (!value || !*value) return kDefaultPixelLimit;
    int64_t limit = 0;
    const char* end = value + std::strlen(value);
    const auto [stop, error] = std::from_chars(value, end, limit);
    if (error != std::errc() || stop != end || limit <= 0)
        throw automation::AutomationError(5, "imaging",
                                          std::string("Die Einstellung ") + kPixelLimitSetting + "=\"" +
                                              value + "\" ist keine positive ganze Zahl von Pixeln");
    return limit;
}

namespace {

// Refuses a picture larger than the limit: width and height come from a file's header, before
// anything is decoded.
void checkPixelLimit(int64_t width, int64_t height) {
    const int64_t limit = Picture::pixelLimit();
    if (width * height > limit)
        fail("das Bild hat " + std::to_string(width) + " x " + std::to_string(height) +
             " Pixel, mehr als die Grenze von " + std::to_string(limit) + " Pixeln (" + kPixelLimitSetting +
             ")");
}

// The JPEG decoder can hand out the picture at 1/2, 1/4 or 1/8 of its size for little more than the
// cost of reading the file. A fraction is taken only while it stays twice as large as the target,
// so that the final scaling still has the detail to work with.
int jpegShrink(PictureSize from, PictureSize to) {
    const double factor = std::min(static_cast<double>(from.width) / to.width,
                                   static_cast<double>(from.height) / to.height);
    for (int shrink : {8, 4, 2})
        if (factor >= 2.0 * shrink) return shrink;
    return 1;
}

// Scales to exactly width x height. The library rounds each side on its own; a pixel more or less
// is taken off or repeated.
VImage scaledExactly(const VImage& in, int width, int height) {
    if (in.width() == width && in.height() == height) return in;
    VImage out = in.resize(static_cast<double>(width) / in.width(),
                           VImage::option()->set("vscale", static_cast<double>(height) / in.height()));
    if (out.width() != width || out.height() != height) {
        out = out.embed(0, 0, std::max(width, out.width()), std::max(height, out.height()),
                        VImage::option()->set("extend", VIPS_EXTEND_COPY));
        out = out.extract_area(0, 0, width, height);
    }
    return out;
}

// The file as a source of the image library, opened by its name as it is: the library's own
// file-name syntax (options in brackets after the name) is not applied to it. A FIFO or a device
// is no picture and is refused at once, never waited on; the library reads the very file that was
// checked, through a copy of the descriptor it keeps. `claim` takes the file for as long as the
// caller reads it (HeldFiles.h).
VSource openSource(const std::string& path, os::FileClaim& claim) {
    int fd = -1;
    try {
        claim.file(path);
        fd = os::openRegularFile(path, O_RDONLY);
    } catch (const automation::AutomationError& e) {
        fail(e.description());
    }
    // A name that cannot be opened at all gets the library's own message.
    if (fd < 0) return VSource::new_from_file(path.c_str());
    try {
        VSource source = VSource::new_from_descriptor(fd);
        ::close(fd);
        return source;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

// Reads the picture of the file once, front to back.
VImage loadFile(const std::string& path, const std::function<PictureSize(PictureSize)>& scaledTo) {
    os::FileClaim claim;  // outlasts the source and the pictures read from it
    VSource source = openSource(path, claim);
    // Opening reads the header only; the pixels are decoded when the picture is copied below.
    VImage in = VImage::new_from_source(source, "", VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    const PictureSize full{in.width(), in.height()};
    checkPixelLimit(full.width, full.height);
    PictureSize target = scaledTo ? scaledTo(full) : full;
    target.width = std::clamp(target.width, 1, full.width);
    target.height = std::clamp(target.height, 1, full.height);

    const int shrink = jpegShrink(full, target);
    if (shrink > 1 && vips_isprefix("jpegload", in.get_string(VIPS_META_LOADER))) {
        in = VImage::new_from_source(
            source, "", VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("shrink", shrink));
        // The same open file is read again; it must still be the picture that was checked.
        if (in.width() > (full.width + shrink - 1) / shrink || in.height() > (full.height + shrink - 1) / shrink)
            fail("die Datei hat sich beim Lesen geändert");
    }
    // Decoded at once, so the file may be replaced while the picture is worked on; scaling on the
    // way keeps only a few rows of the full picture in memory.
    return scaledExactly(normalised(in), target.width, target.height).copy_memory();
}

}  // namespace

Picture Picture::load(const std::string& path) {
    return load(path, nullptr);
}

Picture Picture::load(const std::string& path, const std::function<PictureSize(PictureSize)>& scaledTo) {
    Picture p;
    p.impl_->image = guarded([&] { return loadFile(path, scaledTo); });
    return p;
}

Picture Picture::filled(int width, int height, int bands, int level) {
    Picture p;
    p.impl_->image = guarded([&] {
        VImage grey = VImage::black(width, height, VImage::option()->set("bands", bands));
        return (grey + level).cast(VIPS_FORMAT_UCHAR).copy_memory();
    });
    return p;
}

bool Picture::empty() const {
    return impl_->image.is_null();
}

int Picture::width() const {
    return empty() ? 0 : impl_->image.width();
}

int Picture::height() const {
    return empty() ? 0 : impl_->image.height();
}

int Picture::bands() const {
    return empty() ? 0 : impl_->image.bands();
}

void Picture::resize(int width, int height) {
    if (empty()) fail("no picture");
    width = std::max(width, 1);
    height = std::max(height, 1);
    impl_->image = guarded([&] { return scaledExactly(impl_->image, width, height).copy_memory(); });
}

int Picture::jpegQuality(int qualityFactor) {
    const int f = std::clamp(qualityFactor, 2, 255);
    return static_cast<int>(std::lround(100.0 - (f - 2) * 99.0 / 253.0));
}

std::string Picture::jpegBytes(int qualityFactor) const {
    if (empty()) fail("no picture");
    return guarded([&] {
        VipsBlob* blob = impl_->image.jpegsave_buffer(
            VImage::option()->set("Q", jpegQuality(qualityFactor))->set("strip", true));
        size_t length = 0;
        const void* data = vips_blob_get(blob, &length);
        std::string bytes(static_cast<const char*>(data), length);
        vips_area_unref(reinterpret_cast<VipsArea*>(blob));
        return bytes;
    });
}

TextSize Picture::measureText(std::string_view text, const Font& font) {
    if (text.empty()) return {};
    return guarded([&] {
        VImage mask = textMask(text, font);
        return TextSize{mask.width(), mask.height()};
    });
}

void Picture::drawText(std::string_view text, const Font& font, int left, int top, int width, int height) {
    if (empty()) fail("no picture");
    if (text.empty()) return;
    impl_->image = guarded([&] {
        VImage& in = impl_->image;
        VImage mask = textMask(text, font);
        // The text is cut to its rectangle, and the rectangle to the picture.
        const Rect box =
            intersect({left, top, std::min(width, mask.width()), std::min(height, mask.height())},
                      {0, 0, in.width(), in.height()});
        if (box.empty()) return in;
        mask = mask.extract_area(box.left - left, box.top - top, box.width, box.height);
        VImage area = in.extract_area(box.left, box.top, box.width, box.height);
        VImage inked =
            mask.ifthenelse(std::vector<double>(in.bands(), 0.0), area, VImage::option()->set("blend", true));
        return in.insert(inked.cast(VIPS_FORMAT_UCHAR), box.left, box.top).copy_memory();
    });
}

void Picture::trim(int left, int top, int width, int height) {
    if (empty()) fail("no picture");
    const Rect box = intersect({left, top, width, height}, {0, 0, this->width(), this->height()});
    if (box.empty()) throw automation::AutomationError::runtime(5, "imaging");
    impl_->image =
        guarded([&] { return impl_->image.extract_area(box.left, box.top, box.width, box.height); });
}

void Picture::intensity(int amount) {
    if (empty()) fail("no picture");
    const double a = std::clamp(amount, 0, 1000) / 1000.0;
    impl_->image = guarded(
        [&] { return impl_->image.linear(1.0 - a, 255.0 * a).cast(VIPS_FORMAT_UCHAR).copy_memory(); });
}

void Picture::median(int size) {
    if (empty()) fail("no picture");
    if (size < 1) throw automation::AutomationError::runtime(5, "imaging");
    impl_->image = guarded([&] {
        VImage& in = impl_->image;
        // The window reaches past the edges; edge pixels are repeated there, so the size stays.
        VImage wide = in.embed(size, size, in.width() + 2 * size, in.height() + 2 * size,
                               VImage::option()->set("extend", VIPS_EXTEND_COPY));
        return wide.median(size).extract_area(size, size, in.width(), in.height()).copy_memory();
    });
}

void Picture::combine(int left, int top, const Picture& source) {
    if (empty() || source.empty()) fail("no picture");
    impl_->image = guarded([&] {
        VImage src = source.impl_->image;
        VImage& in = impl_->image;
        if (src.bands() != in.bands())
            src = in.bands() == 1 ? src.colourspace(VIPS_INTERPRETATION_B_W)
                                  : src.colourspace(VIPS_INTERPRETATION_sRGB);
        return in.insert(src, left, top).copy_memory();
    });
}

int Picture::pixel(int x, int y, int band) const {
    if (empty()) fail("no picture");
    return guarded([&] {
        std::vector<double> v = impl_->image.getpoint(x, y);
        return static_cast<int>(v.at(static_cast<size_t>(band)));
    });
}

std::vector<uint8_t> Picture::pixels() const {
    if (empty()) return {};
    return guarded([&] {
        size_t length = 0;
        void* data = impl_->image.write_to_memory(&length);
        std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
        g_free(data);
        return out;
    });
}

}  // namespace kx::imaging
