/*
 * Holds CNumberText's output against printf's %g and %f for signs, negative zero, very large and
 * very small values, and rounding cases.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "svcore/runtime/CNumberText.h"

namespace c_number_text_test {

using orv::CNumberText;

namespace {

std::string Printf(const char* format, int precision, double value) {
    // The longest case fits: 1.5e300 with 12 decimals takes 301 digits, a point and 12 more, 314
    // characters.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, precision, value);
    return buffer;
}

} // namespace

TEST(CNumberText, AgreesWithPrintfInTheCLocale) {
    const double values[] = {3,      0.5,      -1,        1234567,        0.0001234567, -1503.25,
                             1e-300, 1.5e300,  0.1,       2.0 / 3,        100000,       1e6,
                             -0.0,   123456.5, 9.9999995, 42.000000000001};
    for (double v : values) {
        EXPECT_EQ(CNumberText::General(v, 6), Printf("%.*g", 6, v)) << v;
        EXPECT_EQ(CNumberText::Fixed(v, 12), Printf("%.*f", 12, v)) << v;
    }
    // Without a precision argument six significant digits remain, and an exponent of 6 is large
    // enough to switch to scientific form.
    EXPECT_EQ(CNumberText::General(1234567), "1.23457e+06");
    EXPECT_EQ(CNumberText::Fixed(-1503.25, 12), "-1503.250000000000");
    EXPECT_EQ(CNumberText::General(std::numeric_limits<double>::infinity()), "inf");
}

} // namespace c_number_text_test
