#pragma once
// Picture: one raster picture in memory with the operations the system needs to prepare pictures for
// sending: load, scale, save as JPEG with a quality factor, text measured and drawn in a real font,
// crop, brighten, median filter and paste. Built on libvips.
//
// Coordinates and sizes are pixels. A picture is a value: copies are independent (the pixels are
// shared until one of them changes). Failures of the image library raise AutomationError with
// number 481 ("Ungültiges Bild") and the library's message.
//
// Picture files come from outside, and a small file may claim a huge picture. Every load reads the
// file's header first and refuses a picture of more pixels than pixelLimit() before a pixel is
// decoded; a load that scales the picture down does so while it reads the file, so that the full
// picture is never held in memory.
//
// The JPEG quality factor counts the other way round from the usual quality: 2 is the best picture,
// 255 the smallest file; a larger factor never gives a better quality.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx::imaging {

struct TextSize {
    int width = 0;
    int height = 0;
};

struct PictureSize {
    int width = 0;
    int height = 0;
};

// A font by family and size in points (rendered at 96 dots per inch, as screen fonts are).
struct Font {
    std::string family = "DejaVu Sans";
    int points = 8;
};

class Picture {
  public:
    Picture();
    ~Picture();
    Picture(const Picture&);
    Picture& operator=(const Picture&);
    Picture(Picture&&) noexcept;
    Picture& operator=(Picture&&) noexcept;

    // The first page of the picture file (native path).
    static Picture load(const std::string& path);
    // The first page of the picture file scaled to the size `scaledTo` chooses for the size in the
    // file's header (each side at least 1; a size larger than the file's is not allowed). JPEG files
    // are decoded at a fraction of their size where that still leaves the detail the result needs;
    // other kinds are scaled as they are read.
    static Picture load(const std::string& path, const std::function<PictureSize(PictureSize)>& scaledTo);
    // The largest picture, in pixels, a file may hold to be loaded: the environment variable
    // KX_PICTURE_MAX_PIXELS (a positive whole number), else kDefaultPixelLimit. A value that is not
    // a positive whole number raises error 5 naming the variable.
    static int64_t pixelLimit();
    static constexpr int64_t kDefaultPixelLimit = 100'000'000;
    // A picture of one colour: grey level 0..255 in every band (1 band grey, 3 bands colour).
    static Picture filled(int width, int height, int bands, int level);

    bool empty() const;
    int width() const;
    int height() const;
    int bands() const;

    // Scales to exactly width x height (each at least 1).
    void resize(int width, int height);
    // The picture as a JPEG file's bytes (quality factor 2..255, see above), without metadata.
    std::string jpegBytes(int qualityFactor) const;
    // The JPEG quality (100 best .. 1 smallest) a quality factor stands for.
    static int jpegQuality(int qualityFactor);

    // The size the text takes in the font.
    static TextSize measureText(std::string_view text, const Font& font);
    // Draws the text in black into the rectangle at left, top (which may reach outside the picture:
    // what falls outside is cut off).
    void drawText(std::string_view text, const Font& font, int left, int top, int width, int height);

    // Keeps only the rectangle (cut to the picture).
    void trim(int left, int top, int width, int height);
    // Brightens: intensity 0..1000 moves every pixel that many thousandths of the way to white.
    void intensity(int amount);
    // Median filter over a size x size window.
    void median(int size);
    // Pastes `source` with its top left corner at left, top; what falls outside is cut off.
    void combine(int left, int top, const Picture& source);

    // The grey level of one pixel in one band (tests and checks).
    int pixel(int x, int y, int band = 0) const;
    // All pixels, row by row, the bands of each pixel together (width * height * bands bytes).
    std::vector<uint8_t> pixels() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kx::imaging
