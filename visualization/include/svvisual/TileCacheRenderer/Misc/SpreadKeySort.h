#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orv {

// Sorts the values by a 64-bit key and, among equal keys, by less. Made for keys spread evenly
// over their range (hashes, such as a tile's table order): the values are first distributed by
// the key's top bytes, one byte a pass, into groups of a few values each, and an insertion
// sort then puts each group in full order. The cost grows with the number of values
// rather than with n log n, and every pass goes through memory in a few sequential streams,
// which matters for the frame step's large lists. Keys that are not spread (many equal top
// bytes) still sort correctly, in the time of a comparison sort.
// `scratch` is working memory, resized to the values' count: a caller that sorts as many values
// every frame keeps it from one sort to the next instead of allocating it anew.
template <class T, class Alloc, class KeyOf, class Less>
void SortBySpreadKey(std::vector<T, Alloc>& values, KeyOf keyOf, Less less,
                     std::vector<T, Alloc>& scratch) {
    const auto before = [&](const T& a, const T& b) {
        const uint64_t ka = keyOf(a);
        const uint64_t kb = keyOf(b);
        return ka != kb ? ka < kb : less(a, b);
    };
    const std::size_t n = values.size();
    constexpr std::size_t kSmall = 256;
    constexpr std::size_t kGroup = 4;
    if (n < kSmall) {
        std::sort(values.begin(), values.end(), before);
        return;
    }
    // Groups of a few values each are left to the insertion sort: a pass costs more than that.
    int passes = 1;
    while (passes < 3 && (std::size_t(1) << (8 * passes)) < n / kGroup)
        ++passes;
    // Least significant of the used bytes first: each pass is stable, so after the last the
    // values are in the order of all the used bytes.
    scratch.resize(n);
    for (int pass = 0; pass < passes; ++pass) {
        const unsigned shift = unsigned(64 - 8 * (passes - pass));
        std::size_t start[257] = {};
        for (const T& v : values)
            ++start[((keyOf(v) >> shift) & 0xFF) + 1];
        for (int digit = 0; digit < 256; ++digit)
            start[digit + 1] += start[digit];
        for (T& v : values)
            scratch[start[(keyOf(v) >> shift) & 0xFF]++] = std::move(v);
        values.swap(scratch);
    }
    // A value moves back only past values of its own group: all before it are smaller. Keys
    // that were not spread after all leave large groups, and the insertion sort would take
    // quadratic time over them: past a few moves a value, the rest is left to a stable sort.
    std::size_t moves = 0;
    const std::size_t kMovesPerValue = 8;
    for (std::size_t i = 1; i < n; ++i) {
        if (!before(values[i], values[i - 1]))
            continue;
        T moving = std::move(values[i]);
        std::size_t j = i;
        do {
            values[j] = std::move(values[j - 1]);
            --j;
            ++moves;
        } while (j > 0 && before(moving, values[j - 1]));
        values[j] = std::move(moving);
        if (moves > kMovesPerValue * n) {
            std::stable_sort(values.begin(), values.end(), before);
            return;
        }
    }
}

template <class T, class Alloc, class KeyOf, class Less>
void SortBySpreadKey(std::vector<T, Alloc>& values, KeyOf keyOf, Less less) {
    std::vector<T, Alloc> scratch;
    SortBySpreadKey(values, keyOf, less, scratch);
}

} // namespace orv
