#pragma once
// What goes to OGR as attribute-filter text, per driver: the table that both OGR back ends
// (featuredb's and the "OSGeo.*" providers over GDAL) run, so that one filter reaches one
// driver alike through either. The class behind the filters has the id "fid", a geometry
// "geom", a text "name", an integer "v", a real "r", a date "d" and a blob "b".

namespace svtest {

struct OgrFilterCase {
    const char* driver;    // GDAL's short name
    const char* fidColumn; // the layer's FID column as GDAL reports it ("" for none)
    const wchar_t* filter;
    const char* sent; // the attribute filter OGR gets ("" for none)
    int inMemory;     // operands of the top-level ANDs evaluated in memory
};

inline const OgrFilterCase* OgrFilterCases(int& count) {
    static const OgrFilterCase cases[] = {
        {"GPKG", "fid", L"v > 1 AND name <> 'b'", "(\"v\" > 1) AND (\"name\" <> 'b')", 0},
        {"GPKG", "fid", L"name = 'it''s' OR v IN (1, 2)",
         "((\"name\" = 'it''s') OR (\"v\" IN (1, 2)))", 0},
        {"GPKG", "fid", L"NOT (name NULL)", "(NOT (\"name\" IS NULL))", 0},
        {"GPKG", "fid", L"r = 2.0 AND r > 0.1 AND v < -3",
         "(\"r\" = 2.0) AND (\"r\" > 0.1) AND (\"v\" < -3)", 0},
        // The id: its own column where the layer names one, OGR's FID for OGR's SQL, else
        // kept in memory.
        {"GPKG", "fid", L"fid IN (1, 2)", "(\"fid\" IN (1, 2))", 0},
        {"PostgreSQL", "ogc_fid", L"fid = 3 AND name = 'x'",
         "(\"ogc_fid\" = 3) AND (\"name\" = 'x')", 0},
        {"ESRI Shapefile", "", L"fid IN (1, 2)", "(FID IN (1, 2))", 0},
        {"GeoJSON", "", L"fid >= 2 OR v = 1", "((FID >= 2) OR (\"v\" = 1))", 0},
        {"CSV", "", L"fid = 2", "(FID = 2)", 0},
        {"PostgreSQL", "", L"fid = 3 AND v = 1", "(\"v\" = 1)", 1},
        {"ODBC", "", L"fid = 3", "", 1},
        {"GPKG", "odd\"fid", L"fid = 1", "", 1},
        {"GPKG", "fid", L"fid NULL", "", 1},
        // MySQL reads "name" as a text: nothing goes there.
        {"MySQL", "id", L"name = 'x'", "", 1},
        {"MySQL", "id", L"v = 1 AND fid = 2", "", 2},
        // LIKE's case rules differ per driver: always in memory.
        {"GPKG", "fid", L"name LIKE 'a%'", "", 1},
        {"ESRI Shapefile", "", L"name LIKE 'a%' AND v < 3", "(\"v\" < 3)", 1},
        {"GPKG", "fid", L"v = 1 OR name LIKE 'a%'", "", 1},
        // Texts with a backslash, mixed kinds, dates, functions, geometry, parameters.
        {"GPKG", "fid", L"name IN ('a', 'b\\c')", "", 1},
        {"GPKG", "fid", L"name = 'b\\c' AND v = 2", "(\"v\" = 2)", 1},
        {"GPKG", "fid", L"name = 5", "", 1},
        {"GPKG", "fid", L"v IN (1, 'a')", "", 1},
        {"GPKG", "fid", L"d NULL", "", 1},
        {"GPKG", "fid", L"Upper(name) = 'A'", "", 1},
        {"GPKG", "fid", L"geom INTERSECTS GeomFromText('POINT (1 1)') AND v = 1", "(\"v\" = 1)", 1},
        {"GPKG", "fid", L"v = :p", "", 1},
    };
    count = static_cast<int>(sizeof cases / sizeof cases[0]);
    return cases;
}

} // namespace svtest
