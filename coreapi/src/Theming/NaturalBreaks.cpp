/*
 * Splits ascending values into classes with the least sum of squared deviations from the class
 * means, by dynamic programming. Costs and lower class limits are filled row by row from shorter
 * prefixes of the data, then the limits are followed back from the last value to give the breaks.
 */
#include "Theming/NaturalBreaks.h"

#include <limits>

namespace orv {

bool NaturalBreaks(const std::vector<double>& data, unsigned n, std::vector<double>& inner,
                   const std::function<void(std::size_t)>& progress) {
    inner.clear();
    const std::size_t s = data.size();
    if (n == 0 || s == 0 || n > s)
        return false;
    const std::size_t columns = n + 1;
    // Row-major (s + 1) x (n + 1) matrices, both indexed from 1 as in the method's usual form.
    std::vector<std::size_t> limits((s + 1) * columns, 0);
    std::vector<double> costs((s + 1) * columns, 0.0);
    auto L = [&](std::size_t r, std::size_t c) -> std::size_t& { return limits[r * columns + c]; };
    auto V = [&](std::size_t r, std::size_t c) -> double& { return costs[r * columns + c]; };
    const double infinity = std::numeric_limits<double>::infinity();
    for (std::size_t j = 1; j <= n; ++j) {
        L(1, j) = 1;
        V(1, j) = 0;
        for (std::size_t r = 2; r <= s; ++r)
            V(r, j) = infinity;
    }
    for (std::size_t l = 2; l <= s; ++l) {
        if (progress)
            progress(l);
        double s1 = 0, s2 = 0, w = 0, variance = 0;
        for (std::size_t m = 1; m <= l; ++m) {
            const std::size_t i3 = l - m + 1;
            const double x = data[i3 - 1];
            s2 += x * x;
            s1 += x;
            w += 1;
            // Sum of squared deviations of values i3 to l, from running sums: for 2 and 10 it is
            // 104 - 144 / 2 = 32.
            variance = s2 - s1 * s1 / w;
            const std::size_t i4 = i3 - 1;
            if (i4 != 0) {
                for (std::size_t j = 2; j <= n; ++j) {
                    // Tries i3 as the start of class j, with the values before it in j - 1
                    // classes.
                    if (V(l, j) >= variance + V(i4, j - 1)) {
                        L(l, j) = i3;
                        V(l, j) = variance + V(i4, j - 1);
                    }
                }
            }
        }
        L(l, 1) = 1;
        V(l, 1) = variance;
    }
    inner.assign(n - 1, 0.0);
    std::size_t r = s;
    for (std::size_t c = n; c >= 2; --c) {
        const std::size_t lower = L(r, c);
        // A class must start above the first value and leave one value per class below it.
        if (lower < 2 || lower - 1 < c - 1) {
            inner.clear();
            return false;
        }
        // For 1, 2, 10 in two classes the last class starts at value 3, so the break is the second
        // value, 2.
        inner[c - 2] = data[lower - 2];
        r = lower - 1;
    }
    return true;
}

} // namespace orv
