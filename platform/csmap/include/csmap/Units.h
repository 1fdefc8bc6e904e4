#pragma once

#include <string>

#include "csmap/CsMapExport.h"

namespace csmap {

// Unit codes of the coordinate-system layer.
enum UnitCode : int {
    UnitUnknown = 0,
    UnitMeter = 1,
    UnitFoot = 2,
    UnitUSSurveyFoot = 3,
    UnitInch = 4,
    UnitYard = 5,
    UnitMile = 6,
    UnitKilometer = 7,
    UnitCentimeter = 8,
    UnitMillimeter = 9,
    UnitUSSurveyMile = 10,
    UnitDegree = 11,
    UnitRadian = 12,
    UnitGrad = 13,
};

// Projection codes reported for a coordinate system.
enum ProjectionCode : int {
    ProjectionOther = 0,     // any projection of the earth other than longitude/latitude
    ProjectionLongLat = 1,   // longitude/latitude ("LL")
    ProjectionNonEarth = 55, // arbitrary X-Y ("NERTH")
    ProjectionNonEarthScaleRotation = 64, // arbitrary X-Y with scale or rotation ("NERTH-SRT")
};

struct UnitInfo {
    int code;
    const wchar_t* name;  // English name, as the dictionary shows it
    const char* projName; // name PROJ uses for the unit in WKT
    double toBase;        // metres (linear) or radians (angular) per unit
    bool linear;
};

// The table of known units; lookups give null when nothing matches.
class CSMAP_EXPORT Units {
public:
    static const UnitInfo* ByCode(int code);
    static const UnitInfo* ByName(const std::wstring& name); // English or PROJ name, any case
    static const UnitInfo* ByFactor(double toBase, bool linear);
};

} // namespace csmap
