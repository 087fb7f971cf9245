#pragma once
// Copying the bytes of a value into the stores' own blocks. Most values are short (names, numbers,
// keys, dates), and for them the call to memcpy costs more than the copy.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kx::ado::detail {

namespace shortcopy {
// Copies n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as two words that may overlap.
template <class Word>
inline void copyEnds(char* dst, const char* src, size_t n) noexcept {
    Word a, b;
    __builtin_memcpy(&a, src, sizeof a);
    __builtin_memcpy(&b, src + n - sizeof b, sizeof b);
    __builtin_memcpy(dst, &a, sizeof a);
    __builtin_memcpy(dst + n - sizeof b, &b, sizeof b);
}
}  // namespace shortcopy

// Copies n bytes. A value shorter than 256 bytes is copied without a call: pieces of 16, 8, 4 bytes,
// the last one ending at the value's end (overlapping the one before), so nothing outside source
// or destination is read or written.
inline void copyBytes(char* dst, const char* src, size_t n) noexcept {
    if (n >= 256) {
        std::memcpy(dst, src, n);
    } else if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16) __builtin_memcpy(dst + i, src + i, 16);
        __builtin_memcpy(dst + n - 16, src + n - 16, 16);
    } else if (n >= 8) {
        shortcopy::copyEnds<uint64_t>(dst, src, n);
    } else if (n >= 4) {
        shortcopy::copyEnds<uint32_t>(dst, src, n);
    } else if (n) {
        dst[0] = src[0];
        dst[n / 2] = src[n / 2];
        dst[n - 1] = src[n - 1];
    }
}

}  // namespace kx::ado::detail
