#pragma once

#include <string>

#include "svcore/SvCoreExport.h"

namespace orv {

// The one form of numbers in stored and shown texts: general notation with the given number
// of significant digits (6 as a wide output stream writes by default) and an exponent of at
// least three digits when one is used, e.g. 1.5e+010, 1.23457e+006, 1e-005, 0.1, -2.
// Every writer of such texts goes through here so that files keep one format.
class SVCORE_EXPORT NumberFormat {
public:
    static std::wstring General(double value, int significantDigits = 6);
    static std::string GeneralA(double value, int significantDigits = 6);
};

} // namespace orv
