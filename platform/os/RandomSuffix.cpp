#include "platform/os/RandomSuffix.h"

#include <random>

namespace kx::os {

std::string randomSuffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char* digits = "0123456789abcdef";
    std::string s(12, '0');
    for (char& c : s) c = digits[rng() % 16];
    return s;
}

}  // namespace kx::os
