#include "support/TestPictures.h"

#include <vips/vips8>

#include <algorithm>
#include <cctype>
#include <fstream>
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
    std::string ext = path.substr(std::min(path.size(), path.rfind('.')));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".png")
        rgb.pngsave(path.c_str());
    else if (ext == ".tif" || ext == ".tiff")
        rgb.tiffsave(path.c_str());
    else
        rgb.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 95));
    return path;
}

namespace {

uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

}  // namespace

std::string writePngHeader(const std::string& path, uint32_t width, uint32_t height) {
    using namespace std::string_literals;
    // 8 bits per sample, colour, no interlace.
    const std::string header = bigEndian(width) + bigEndian(height) + "\x08\x02\x00\x00\x00"s;
    // A zlib stream of stored blocks that begins the first row and is cut off.
    const std::string data = "\x78\x01\x00\x05\x00\xfa\xff\x00\x00\x00\x00\x00"s;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "\x89PNG\r\n\x1a\n"s << chunk("IHDR", header) << chunk("IDAT", data) << chunk("IEND", "");
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

}  // namespace kx::test
