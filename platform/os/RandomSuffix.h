#pragma once
// Twelve random hexadecimal digits, for the name of a temporary file beside the one it becomes.
#include <string>

namespace kx::os {

std::string randomSuffix();

}  // namespace kx::os
