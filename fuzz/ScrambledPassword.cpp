// The scrambled password of a user's row is text that anyone who may write the user table can
// change: unscrambling must end in a text for any input (never an error or a crash), and a text it
// yields is made of the plain alphabet only, so it must scramble and unscramble back to itself.
// A plain text given for scrambling comes back with every character outside the plain alphabet
// replaced by the alphabet's last character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "connector/session/PasswordScrambler.h"
#include "platform/text/Strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx::connector;
    if (size < 4) return 0;
    int32_t key = static_cast<int32_t>(uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 |
                                       uint32_t(data[2]) << 8 | data[3]);
    const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
    int16_t unscramble = 0, scramble = 1;

    const std::string plain = CryptPassword(text, key, unscramble);
    if (CryptPassword(CryptPassword(plain, key, scramble), key, unscramble) != plain) std::abort();

    const std::u32string alphabet = kx::text::toCodePoints(passwordAlphabets().plain);
    std::u32string expected = kx::text::toCodePoints(text);
    for (auto& ch : expected)
        if (alphabet.find(ch) == std::u32string::npos) ch = alphabet.back();
    if (CryptPassword(CryptPassword(text, key, scramble), key, unscramble) !=
        kx::text::fromCodePoints(expected))
        std::abort();
    return 0;
}
