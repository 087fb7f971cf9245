#pragma once
// The whole content of a file as bytes; "" when it cannot be opened.
#include <fstream>
#include <iterator>
#include <string>

namespace kx::test {

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kx::test
