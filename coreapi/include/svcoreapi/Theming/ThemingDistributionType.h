#pragma once

#include <cstdint>

namespace orv {

// How a theme divides the values of its property into buckets.
enum ThemingDistributionType : std::int32_t {
    Individual = 0,
    Quantile = 1,
    Equal = 2,
    Logarithm = 3,
    StandardDeviation = 4,
    Jenks = 5,
};

} // namespace orv
