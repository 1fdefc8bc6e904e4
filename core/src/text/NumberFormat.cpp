/*
 * Formats a double with a given number of significant digits, limited to 1 to 40, and with an
 * exponent of at least three digits.
 */
#include "svcore/text/NumberFormat.h"

#include <cstdio>
#include <string>

namespace orv {

std::string NumberFormat::GeneralA(double value, int significantDigits) {
    if (significantDigits < 1)
        significantDigits = 1;
    if (significantDigits > 40)
        significantDigits = 40;
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, "%.*g", significantDigits, value);
    std::string s(buf, n > 0 ? static_cast<size_t>(n) : 0);
    // Widen the exponent to at least three digits: 1.5e+10 -> 1.5e+010.
    const size_t e = s.find('e');
    // e + 2 skips the letter and the sign: "1e+05" has two digits there and becomes "1e+005".
    // Texts without an 'e', such as "inf" or "0.5", stay as they are.
    if (e != std::string::npos && e + 2 <= s.size()) {
        const size_t digits = s.size() - (e + 2);
        if (digits < 3)
            s.insert(e + 2, 3 - digits, '0');
    }
    return s;
}

std::wstring NumberFormat::General(double value, int significantDigits) {
    const std::string s = GeneralA(value, significantDigits);
    return std::wstring(s.begin(), s.end());
}

} // namespace orv
