/*
 * Copies 32-bit pixels while exchanging bytes 0 and 2 of each, which turns RGBA into BGRA and
 * back. The widest method goes first: AVX2 blocks where the processor has them, then single pixels
 * up to an aligned source, then SSE2 blocks of 16 bytes, then single pixels for the rest. Each
 * stage advances both pointers and reduces the count left for the next.
 */
#include "svframework/Widgets/Video/SwapRedBlue.h"

#include <cstdint>

#include <emmintrin.h>
#include <immintrin.h>

namespace orv {

namespace {

inline void swapPixel(const std::uint8_t* s, std::uint8_t* d) {
    // All four bytes are read before the first is written, so source and destination may be the
    // same pixel.
    const std::uint8_t r = s[0], g = s[1], b = s[2], a = s[3];
    d[0] = b;
    d[1] = g;
    d[2] = r;
    d[3] = a;
}

// Frames are megabytes: with AVX2 one byte shuffle swaps eight pixels, and the unaligned loads
// cost nothing on the processors that have it. Returns the bytes done (whole 32-byte blocks).
__attribute__((target("avx2"))) std::size_t swapBlocksAvx2(const std::uint8_t* s, std::uint8_t* d,
                                                           std::size_t bytes) {
    // The shuffle works within each 16-byte half, so the same sixteen indices appear twice.
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2,
                                           1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    std::size_t done = 0;
    for (; done + 64 <= bytes; done += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + done));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + done + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + done), _mm256_shuffle_epi8(a, order));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + done + 32),
                            _mm256_shuffle_epi8(b, order));
    }
    for (; done + 32 <= bytes; done += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + done));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + done), _mm256_shuffle_epi8(a, order));
    }
    return done;
}

bool hasAvx2() {
    // The processor is asked once and the answer kept. swapBlocksAvx2 may run only after this
    // returned true, as its instructions fault elsewhere.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
} // namespace

void swapRedBlue(const void* src, void* dst, std::size_t bytes) {
    const auto* s = static_cast<const std::uint8_t*>(src);
    auto* d = static_cast<std::uint8_t*>(dst);
    // Bytes after the last whole pixel are left untouched: 10 becomes 8.
    std::size_t left = bytes & ~std::size_t(3);
    if (hasAvx2()) {
        // At most 28 bytes remain afterwards: of 100 bytes this does 96 and leaves one pixel.
        const std::size_t done = swapBlocksAvx2(s, d, left);
        s += done;
        d += done;
        left -= done;
    }
    // Single pixels until the source can be loaded aligned.
    while (left >= 4 && (reinterpret_cast<std::uintptr_t>(s) & 15) != 0) {
        swapPixel(s, d);
        s += 4;
        d += 4;
        left -= 4;
    }
    // Bytes 10 20 30 40 (hex) load as 0x40302010. The mask keeps 0x40002000, B adds 0x30 and R
    // adds 0x100000, giving 0x40102030, stored as 30 20 10 40.
    const __m128i keepGA = _mm_set1_epi32(int(0xFF00FF00u));
    const __m128i lowByte = _mm_set1_epi32(0x000000FF);
    // Only the source was brought to a 16-byte boundary; the destination may still be off it and
    // then needs the unaligned store.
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
