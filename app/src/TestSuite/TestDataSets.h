#pragma once

// The fixed texts of the test suite's data-set imports: the coordinate systems of the data
// sets (WKT 1) and the mapping scripts of their layers. Each script defines "Process" with the
// source row "SOURCE" and the target row named after the layer, sets the target's columns and
// returns true; names the model has no column for are set as written and have no effect.

#include <QString>

namespace orv {
namespace testdata {

extern const wchar_t* const kSalzburgWkt;      // "MGI / Austria GK Central"
extern const wchar_t* const kBerlinWkt;        // "DHDN.Berlin/Cassini"
extern const wchar_t* const kBerlinStreetsWkt; // "G-BR"
extern const wchar_t* const kVancouverWkt;     // "NAD_1983_UTM_Zone_10N"
extern const wchar_t* const kBostonTerrainCs;  // "UTM83-19"

extern const wchar_t* const kSalzburgBuildingsScript;
extern const wchar_t* const kSalzburgRoadsScript;
extern const wchar_t* const kSalzburgCoveragesScript;
extern const wchar_t* const kSalzburgWaterScript;
extern const wchar_t* const kSalzburgTreesScript;
extern const wchar_t* const kSalzburgFurnitureScript;
extern const wchar_t* const kSalzburgPipelinesScript;
extern const wchar_t* const kBerlinBuildingsScript;
extern const wchar_t* const kBerlinTreesScript;
extern const wchar_t* const kBerlinWaterScript;
extern const wchar_t* const kBerlinRailwaysScript;
extern const wchar_t* const kVancouverBuildingsScript;
extern const wchar_t* const kVancouverDistrictsScript;
extern const wchar_t* const kVancouverParksScript;
extern const wchar_t* const kVancouverRoadsScript;
extern const wchar_t* const kBostonWaterScript;
extern const wchar_t* const kBostonBuildingsScript;
extern const wchar_t* const kBostonRoadsScript;
extern const wchar_t* const kBostonRailwaysScript;
extern const wchar_t* const kBostonLandUseScript;

// The street template: %1 the class's description, %2 the backward and %3 the forward lanes.
extern const wchar_t* const kBerlinStreetTemplate;

// The Berlin street classes and the descriptions their script receives.
struct StreetClass {
    const wchar_t* featureClass;
    const wchar_t* description;
};
extern const StreetClass kBerlinStreetClasses[8];

// The street script of one feature class; empty for a class outside the table.
QString BerlinStreetScript(const QString& featureClass);

} // namespace testdata
} // namespace orv
