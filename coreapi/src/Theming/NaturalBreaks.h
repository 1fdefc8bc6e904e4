#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace orv {

// Fisher-Jenks optimisation over ascending distinct values: the inner breaks of `classes`
// classes (classes - 1 of them, break c the largest value of the class below it). Of lower
// class limits of equal cost the one found last, the smallest, wins. `progress` hears each
// row. False when the classes cannot be traced back (more classes than values, or values
// whose sums lose all precision).
bool NaturalBreaks(const std::vector<double>& values, unsigned classes, std::vector<double>& inner,
                   const std::function<void(std::size_t)>& progress);

} // namespace orv
