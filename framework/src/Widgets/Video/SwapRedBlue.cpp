#include "svframework/Widgets/Video/SwapRedBlue.h"

#include <cstdint>

#include <emmintrin.h>

namespace orv {

namespace {

inline void swapPixel(const std::uint8_t* s, std::uint8_t* d) {
    const std::uint8_t r = s[0], g = s[1], b = s[2], a = s[3];
    d[0] = b;
    d[1] = g;
    d[2] = r;
    d[3] = a;
}

} // namespace

void swapRedBlue(const void* src, void* dst, std::size_t bytes) {
    const auto* s = static_cast<const std::uint8_t*>(src);
    auto* d = static_cast<std::uint8_t*>(dst);
    std::size_t left = bytes & ~std::size_t(3);
    // Single pixels until the source can be loaded aligned.
    while (left >= 4 && (reinterpret_cast<std::uintptr_t>(s) & 15) != 0) {
        swapPixel(s, d);
        s += 4;
        d += 4;
        left -= 4;
    }
    const __m128i keepGA = _mm_set1_epi32(int(0xFF00FF00u));
    const __m128i lowByte = _mm_set1_epi32(0x000000FF);
    const bool alignedDst = (reinterpret_cast<std::uintptr_t>(d) & 15) == 0;
    while (left >= 16) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i r = _mm_and_si128(v, lowByte);                     // R in byte 0
        const __m128i b = _mm_and_si128(_mm_srli_epi32(v, 16), lowByte); // B in byte 0
        const __m128i out =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(v, keepGA), b), _mm_slli_epi32(r, 16));
        if (alignedDst)
            _mm_store_si128(reinterpret_cast<__m128i*>(d), out);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
        s += 16;
        d += 16;
        left -= 16;
    }
    while (left >= 4) {
        swapPixel(s, d);
        s += 4;
        d += 4;
        left -= 4;
    }
}

} // namespace orv
