/*
 * Converts lengths and speeds to and from metres and metres per second, and maps units to and from
 * English names and abbreviations. The numeric value of a Unit is its index into the tables: 0 to
 * 8 are the plain lengths, 9 is the US survey foot, and 10 and 11 are the speeds. Undefined passes
 * values through unchanged in the conversions, and a unit of the wrong kind does the same after a
 * warning.
 */
#include "svcore/coordsys/UnitConverter.h"

#include <cmath>

#include "svcore/runtime/Log.h"

namespace orv {

namespace {

// The nine plain length units: English name and metres per unit.
struct LengthUnit {
    const wchar_t* name;
    double metres;
};

// The order must match the Unit values, because LengthUnitByName returns an index that is cast to
// Unit. The name tables below follow the same order.
const LengthUnit kLengthUnits[9] = {
    {L"Millimeters", 0.001}, {L"Centimeters", 0.01}, {L"Meters", 1.0},
    {L"Kilometers", 1000.0}, {L"Inches", 0.0254},    {L"Feet", 0.3048},
    {L"Yards", 0.9144},      {L"Miles", 1609.344},   {L"Points", 0.0254 / 72.0},
};

const char* const kNames[12] = {"Millimeters",
                                "Centimeters",
                                "Meters",
                                "Kilometers",
                                "Inches",
                                "Feet",
                                "Yards",
                                "Miles",
                                "Points",
                                "US survey feet",
                                "Kilometers per hour",
                                "Miles per hour"};
const char* const kAbbreviations[12] = {"mm", "cm", "m",  "km",   "in",   "ft",
                                        "yd", "mi", "pt", "ftUS", "km/h", "mph"};

// Kept apart from the foot in the table above: the two differ by about two parts in a million,
// which shows at map coordinate sizes (about 1.2 m in 2,000,000 ft).
const double kUSSurveyFootToMetres = 0.3048006096012192;
const double kMetresToUSSurveyFeet = 3.2808333333333333;

// The length converter's name lookup: 0 to 8, or -1 for anything else.
int LengthUnitByName(const std::wstring& name) {
    for (int i = 0; i < 9; ++i)
        if (name == kLengthUnits[i].name)
            return i;
    return -1;
}

// The unit must be at most 8, which the callers check. A negative one is logged and treated as
// millimetres, so the index stays inside the table.
double LengthUnitMetres(int unit) {
    if (unit < 0) {
        ORV_LOG_WARN("Failed to convert length unit");
        unit = Millimeters;
    }
    return kLengthUnits[unit].metres;
}

} // namespace

const char* UnitConverter::UnitToEnglish(Unit unit) {
    int u = static_cast<int>(unit);
    return u >= 0 && u < 12 ? kNames[u] : nullptr;
}

const char* UnitConverter::UnitToEnglishAbbr(Unit unit) {
    int u = static_cast<int>(unit);
    return u >= 0 && u < 12 ? kAbbreviations[u] : nullptr;
}

// The match is exact, including case. The survey foot and the speeds are tested by hand because
// LengthUnitByName knows only the nine plain lengths.
Unit UnitConverter::EnglishToUnit(const std::wstring& name) {
    if (name == L"Undefined")
        return Undefined;
    if (name == L"US survey feet")
        return USSurveyFeet;
    if (name == L"Kilometers per hour")
        return KilometersPerHour;
    if (name == L"Miles per hour")
        return MilesPerHour;
    int u = LengthUnitByName(name);
    return u >= 0 && u <= 8 ? static_cast<Unit>(u) : Undefined;
}

Unit UnitConverter::EnglishAbbrToUnit(const std::wstring& abbreviation) {
    for (int i = 0; i < 12; ++i) {
        // Widens the narrow abbreviation character by character, which suffices because the table
        // is plain ASCII.
        std::wstring a(kAbbreviations[i],
                       kAbbreviations[i] + std::char_traits<char>::length(kAbbreviations[i]));
        if (abbreviation == a)
            return static_cast<Unit>(i);
    }
    // Unlike EnglishToUnit, unknown text gives Meters, so the caller cannot tell it from a real
    // "m".
    return Meters;
}

double UnitConverter::UnitToMeters(Unit unit, double value) {
    int u = static_cast<int>(unit);
    if (unit == Undefined)
        return value;
    if (unit == USSurveyFeet)
        return value * kUSSurveyFootToMetres;
    // Only the plain lengths have a factor in the table; 10 and 11 fall through to the warning.
    if (u <= 8)
        return value * LengthUnitMetres(u);
    ORV_LOG_WARN("Unexptected length unit. Conversion failed.");
    return value;
}

double UnitConverter::MetersToUnit(Unit unit, double value) {
    int u = static_cast<int>(unit);
    if (unit == Undefined)
        return value;
    if (unit == USSurveyFeet)
        return value * kMetresToUSSurveyFeet;
    if (u <= 8)
        return value / LengthUnitMetres(u);
    ORV_LOG_WARN("Unexptected length unit. Conversion failed.");
    return value;
}

double UnitConverter::UnitToMetersPerSecond(Unit unit, double value) {
    if (unit == Undefined)
        return value;
    if (unit == KilometersPerHour)
        return value * 0.2777777777777778;
    // Miles per hour become metres per hour, then are divided by 3600: 60 mph gives 96560.64 m per
    // hour, or 26.8224 m/s.
    if (unit == MilesPerHour)
        return UnitToMeters(Miles, value) * 0.0002777777777777778;
    ORV_LOG_WARN("Unexpected speed unit. Conversion failed.");
    return value;
}

double UnitConverter::MetersPerSecondToUnit(Unit unit, double value) {
    if (unit == Undefined)
        return value;
    if (unit == KilometersPerHour)
        return value * 3.6;
    if (unit == MilesPerHour)
        return MetersToUnit(Miles, value) * 3600.0;
    ORV_LOG_WARN("Unexpected speed unit. Conversion failed.");
    return value;
}

bool UnitConverter::IsValidUnit(UnitType type, Unit unit) {
    int u = static_cast<int>(unit);
    if (type == Length)
        return u >= 0 && u <= 9;
    if (type == Speed)
        return u == 10 || u == 11;
    ORV_LOG_WARN("Unexpected unit type");
    return false;
}

// With resolution Meters, this is the power of ten needed to cover one display unit: Miles gives
// 1609.344, whose logarithm of about 3.2 rounds up to 4. Display units shorter than a metre give
// 0, as the logarithm would be negative.
int UnitConverter::Precision(Unit display, Unit resolution) {
    if (display == resolution)
        return 0;
    double d = resolution == Meters ? UnitToMeters(display, 1.0)
                                    : UnitToMeters(display, UnitToMeters(resolution, 1.0));
    if (d < 1.0)
        return 0;
    return static_cast<int>(std::ceil(std::log10(d)));
}

} // namespace orv
