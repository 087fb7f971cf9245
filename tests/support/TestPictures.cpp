#include "support/TestPictures.h"

#include <vips/vips8>

#include <stdexcept>

namespace kx::test {

std::string writePhoto(const std::string& path, int width, int height, double noise) {
    if (VIPS_INIT("kx-test") != 0) throw std::runtime_error("libvips");
    vips::VImage x = vips::VImage::xyz(width, height);
    vips::VImage r = x[0] * (255.0 / width);
    vips::VImage g = x[1] * (255.0 / height);
    vips::VImage n =
        vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", noise)) + 0.0;
    vips::VImage rgb = (r + n).bandjoin(g + n).bandjoin(n + 128.0).cast(VIPS_FORMAT_UCHAR);
    rgb = rgb.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    rgb.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 95));
    return path;
}

}  // namespace kx::test
