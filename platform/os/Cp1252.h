#pragma once
// Windows-1252 for the files this layer reads and writes (INI files written by older tools).
// Kept local to the layer; text that other layers convert goes through their own codec.
#include <string>
#include <string_view>

namespace kx::os::cp1252 {

// Windows-1252 bytes to UTF-8. The five unassigned bytes map to the C1 controls of the same value,
// as the original platform maps them, so every byte survives a round trip.
std::string decode(std::string_view bytes);
// UTF-8 to Windows-1252; characters the code page lacks become "?".
std::string encode(std::string_view utf8);

}  // namespace kx::os::cp1252
