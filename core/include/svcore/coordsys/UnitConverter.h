#pragma once

#include <string>

#include "svcore/SvCoreExport.h"

namespace orv {

// A unit number read from settings or a script may be out of range: with a fixed type it is
// still a value of the enumeration, which the converters handle as unknown.
enum Unit : int {
    Millimeters = 0,
    Centimeters = 1,
    Meters = 2,
    Kilometers = 3,
    Inches = 4,
    Feet = 5,
    Yards = 6,
    Miles = 7,
    Points = 8,
    USSurveyFeet = 9,
    KilometersPerHour = 10,
    MilesPerHour = 11,
    Undefined = 12,
};

enum UnitType {
    Length = 1,
    Speed = 2,
};

// Lengths and speeds in the units a user can choose, to and from metres and metres per second.
struct SVCORE_EXPORT UnitConverter {
    UnitConverter& operator=(const UnitConverter&) { return *this; }

    // Static texts; null for Undefined and numbers outside the table.
    static const char* UnitToEnglish(Unit unit);
    static const char* UnitToEnglishAbbr(Unit unit);
    static Unit EnglishToUnit(const std::wstring& name);
    // Unknown abbreviations, the empty one included, give Meters.
    static Unit EnglishAbbrToUnit(const std::wstring& abbreviation);
    static double UnitToMeters(Unit unit, double value);
    static double MetersToUnit(Unit unit, double value);
    static double UnitToMetersPerSecond(Unit unit, double value);
    static double MetersPerSecondToUnit(Unit unit, double value);
    static bool IsValidUnit(UnitType type, Unit unit);
    // Decimals to show a value of resolution `resolution` in the display unit.
    static int Precision(Unit display, Unit resolution);
};

} // namespace orv
