/*
 * Checks the static functions of UnitConverter: names and abbreviations, length and speed factors,
 * unit validity and display precision. Each test calls the converter directly and shares no state
 * with the others. Where a call is expected to complain, a LogCapture is set up first and the
 * warnings are read back from it afterwards, so both the returned number and the logged text are
 * pinned down.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "svcore/coordsys/UnitConverter.h"
#include "svtest/LogCapture.h"

namespace unit_converter_test {

using namespace orv;
using svtest::LogCapture;

TEST(UnitConverterTest, NamesAndAbbreviationsRoundTrip) {
    // Codes 0 through 11 must each have a name and an abbreviation that lead back to the same
    // unit; code 13 below must have neither.
    for (int i = 0; i < 12; ++i) {
        Unit u = static_cast<Unit>(i);
        const char* name = UnitConverter::UnitToEnglish(u);
        const char* abbr = UnitConverter::UnitToEnglishAbbr(u);
        // Stops the test before strlen would be handed a null pointer.
        ASSERT_TRUE(name && abbr);
        EXPECT_EQ(UnitConverter::EnglishToUnit(std::wstring(name, name + strlen(name))), u);
        EXPECT_EQ(UnitConverter::EnglishAbbrToUnit(std::wstring(abbr, abbr + strlen(abbr))), u);
    }
    EXPECT_STREQ(UnitConverter::UnitToEnglish(USSurveyFeet), "US survey feet");
    EXPECT_STREQ(UnitConverter::UnitToEnglishAbbr(USSurveyFeet), "ftUS");
    EXPECT_EQ(UnitConverter::UnitToEnglish(Undefined), nullptr);
    EXPECT_EQ(UnitConverter::UnitToEnglishAbbr(static_cast<Unit>(13)), nullptr);
    EXPECT_EQ(UnitConverter::EnglishToUnit(L"Undefined"), Undefined);
    // The two lookups fail differently: an unknown name gives Undefined, while an unknown or empty
    // abbreviation gives Meters, so a caller cannot tell a bad abbreviation from the result.
    EXPECT_EQ(UnitConverter::EnglishToUnit(L"meters"), Undefined);
    EXPECT_EQ(UnitConverter::EnglishAbbrToUnit(L"MM"), Meters);
    EXPECT_EQ(UnitConverter::EnglishAbbrToUnit(L""), Meters);
}

TEST(UnitConverterTest, Lengths) {
    struct Case {
        Unit unit;
        double metres;
    } cases[] = {{Millimeters, 0.001},    {Centimeters, 0.01},
                 {Meters, 1.0},           {Kilometers, 1000.0},
                 {Inches, 0.0254},        {Feet, 0.3048},
                 {Yards, 0.9144},         {Miles, 1609.344},
                 {Points, 0.0254 / 72.0}, {USSurveyFeet, 0.3048006096012192},
                 {Undefined, 1.0}};
    for (const auto& c : cases) {
        // Converting 1.0 yields the unit's factor itself. The way back feeds that factor in and
        // must return 1, with a small tolerance for rounding. Undefined counts as metres, factor
        // 1.
        EXPECT_DOUBLE_EQ(UnitConverter::UnitToMeters(c.unit, 1.0), c.metres) << c.unit;
        EXPECT_NEAR(UnitConverter::MetersToUnit(c.unit, c.metres), 1.0, 1e-12) << c.unit;
    }
    EXPECT_DOUBLE_EQ(UnitConverter::MetersToUnit(USSurveyFeet, 0.3048006096012192), 1.0);
}

TEST(UnitConverterTest, Speeds) {
    // 36 km/h is 36000 m in 3600 s, hence 10 m/s.
    EXPECT_DOUBLE_EQ(UnitConverter::UnitToMetersPerSecond(KilometersPerHour, 36.0), 10.0);
    EXPECT_DOUBLE_EQ(UnitConverter::MetersPerSecondToUnit(KilometersPerHour, 10.0), 36.0);
    EXPECT_NEAR(UnitConverter::UnitToMetersPerSecond(MilesPerHour, 1.0), 0.44704, 1e-12);
    EXPECT_NEAR(UnitConverter::MetersPerSecondToUnit(MilesPerHour, 0.44704), 1.0, 1e-12);
    EXPECT_EQ(UnitConverter::UnitToMetersPerSecond(Undefined, 7.0), 7.0);
}

TEST(UnitConverterTest, WrongKindsAreLoggedAndLeftUnchanged) {
    LogCapture capture;
    EXPECT_EQ(UnitConverter::UnitToMeters(KilometersPerHour, 5.0), 5.0);
    EXPECT_EQ(UnitConverter::MetersToUnit(MilesPerHour, 5.0), 5.0);
    EXPECT_EQ(UnitConverter::UnitToMetersPerSecond(Meters, 5.0), 5.0);
    EXPECT_EQ(UnitConverter::MetersPerSecondToUnit(Feet, 5.0), 5.0);
    // A code outside the enumeration takes another path than a speed unit: the value is scaled by
    // 0.001, so 5 becomes 0.005, and the message differs too.
    EXPECT_DOUBLE_EQ(UnitConverter::UnitToMeters(static_cast<Unit>(-1), 5.0), 0.005);
    auto w = capture.at(log4cplus::WARN_LOG_LEVEL);
    // One warning per call, in call order. The assertion also guards the indexing that follows.
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0].message, "Unexptected length unit. Conversion failed.");
    EXPECT_EQ(w[1].message, "Unexptected length unit. Conversion failed.");
    EXPECT_EQ(w[2].message, "Unexpected speed unit. Conversion failed.");
    EXPECT_EQ(w[3].message, "Unexpected speed unit. Conversion failed.");
    EXPECT_EQ(w[4].message, "Failed to convert length unit");
}

TEST(UnitConverterTest, ValidityAndPrecision) {
    EXPECT_TRUE(UnitConverter::IsValidUnit(Length, USSurveyFeet));
    EXPECT_TRUE(UnitConverter::IsValidUnit(Length, Millimeters));
    EXPECT_FALSE(UnitConverter::IsValidUnit(Length, KilometersPerHour));
    EXPECT_TRUE(UnitConverter::IsValidUnit(Speed, MilesPerHour));
    EXPECT_FALSE(UnitConverter::IsValidUnit(Speed, Undefined));
    EXPECT_FALSE(UnitConverter::IsValidUnit(Length, Undefined));
    {
        LogCapture capture;
        EXPECT_FALSE(UnitConverter::IsValidUnit(static_cast<UnitType>(0), Meters));
        auto w = capture.at(log4cplus::WARN_LOG_LEVEL);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].message, "Unexpected unit type");
    }
    // With Meters as second unit the result follows the size of the first: 1000 m gives 3,
    // 1609.344 m gives 4 (its logarithm, about 3.2, rounded up), and units no longer than a metre
    // give 0.
    EXPECT_EQ(UnitConverter::Precision(Kilometers, Meters), 3);
    EXPECT_EQ(UnitConverter::Precision(Meters, Meters), 0);
    EXPECT_EQ(UnitConverter::Precision(Feet, Meters), 0);
    EXPECT_EQ(UnitConverter::Precision(Millimeters, Meters), 0);
    EXPECT_EQ(UnitConverter::Precision(Miles, Meters), 4);
    EXPECT_EQ(UnitConverter::Precision(Kilometers, Centimeters), 1);
}

} // namespace unit_converter_test
