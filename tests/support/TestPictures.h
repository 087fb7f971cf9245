#pragma once
// Real JPEG files for tests of the imaging layer and its users.
#include <cstdint>
#include <string>

namespace kx::test {

// Writes a photo-like picture (colour gradients under noise, so compression has work to do) of the
// given size to `path` and returns the path: PNG or TIFF when the name ends so, else JPEG. `noise` is
// the spread of the noise in grey levels.
std::string writePhoto(const std::string& path, int width, int height, double noise = 40.0);

// Writes a PNG file of a few dozen bytes whose header claims a colour picture of the given size; its
// pixel data stops after the first row's start. Returns the path.
std::string writePngHeader(const std::string& path, uint32_t width, uint32_t height);

}  // namespace kx::test
