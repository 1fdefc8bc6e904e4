#pragma once

#include <string>

#include "svcore/SvCoreExport.h"

namespace orv {

// Numbers in the forms of the C library's printf in the "C" locale, whatever the process
// locale: for file formats that fix those forms (for example the storyboard file:
// "%g" with 6 significant digits gives 1.23457e+06, "%.12f" gives -1503.250000000000).
// Formats with a three-digit exponent go through NumberFormat instead.
class SVCORE_EXPORT CNumberText {
public:
    // As "%.*g": general notation, two-digit exponent at least.
    static std::string General(double value, int significantDigits = 6);
    // As "%.*f".
    static std::string Fixed(double value, int decimals);
};

} // namespace orv
