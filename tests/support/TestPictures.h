#pragma once
// Real JPEG files for tests of the imaging layer and its users.
#include <string>

namespace kx::test {

// Writes a photo-like JPEG (colour gradients under noise, so compression has work to do) of the
// given size to `path` and returns the path. `noise` is the spread of the noise in grey levels.
std::string writePhoto(const std::string& path, int width, int height, double noise = 40.0);

}  // namespace kx::test
