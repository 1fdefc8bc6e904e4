/*
 * Checks that numbers are written in the general format with a given count of significant digits,
 * but with at least three exponent digits: 1.5e10 gives 1.5e+010, while 1e100 already has three.
 * Values that need no exponent, and infinity, stay as they are.
 */
#include <gtest/gtest.h>

#include <limits>

#include "svcore/text/NumberFormat.h"

namespace number_format_test {

TEST(NumberFormat, ThreeDigitExponents) {
    struct Case {
        double v;
        int digits;
        const wchar_t* text;
    };
    const Case cases[] = {
        {1.5e10, 6, L"1.5e+010"}, {1234567.891, 6, L"1.23457e+006"},
        {1e-5, 6, L"1e-005"},     {-2.5e-300, 6, L"-2.5e-300"},
        {1e100, 6, L"1e+100"},    {0.1, 6, L"0.1"},
        {-2, 6, L"-2"},           {0, 6, L"0"},
        {123456, 6, L"123456"},   {1234567, 6, L"1.23457e+006"},
        {0.0001, 6, L"0.0001"},   {1.0 / 3.0, 15, L"0.333333333333333"},
        {1e20, 15, L"1e+020"},    {std::numeric_limits<double>::infinity(), 6, L"inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, orv::NumberFormat::General(c.v, c.digits));
    EXPECT_EQ("1.5e+010", orv::NumberFormat::GeneralA(1.5e10));
}

} // namespace number_format_test
