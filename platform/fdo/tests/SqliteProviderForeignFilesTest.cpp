// SQLite files made by other programs: GDAL's SQLite driver in its own layout (WKB, WKT or
// SpatiaLite blobs) and in SpatiaLite's.
#include "SqliteProviderSupport.h"

#include <map>

namespace sqlite_provider_foreign_files_test {

using namespace sqlite_test;

namespace {

// Fifteen features: points 1..12 at (k, k), a line, a polygon with a hole, two polygons, and
// one without geometry.
std::string Places() {
    std::string features;
    auto add = [&](int id, const std::string& geometry) {
        features += std::string(features.empty() ? "" : ",") +
                    R"({"type": "Feature", "properties": {"name": "p)" + std::to_string(id) +
                    R"(", "height": )" + std::to_string(id) + R"(.5}, "geometry": )" + geometry +
                    "}";
    };
    for (int k = 1; k <= 12; ++k)
        add(k, R"({"type": "Point", "coordinates": [)" + std::to_string(k) + ", " +
                   std::to_string(k) + "]}");
    add(13, R"({"type": "LineString", "coordinates": [[20, 20], [30, 25.5]]})");
    add(14, R"({"type": "Polygon", "coordinates": [[[40, 40], [50, 40], [50, 50], [40, 50], )"
            R"([40, 40]], [[42, 42], [44, 42], [44, 44], [42, 42]]]})");
    add(15, R"({"type": "MultiPolygon", "coordinates": [[[[60, 60], [61, 60], [61, 61], )"
            R"([60, 60]]], [[[70, 70], [71, 70], [71, 71], [70, 70]]]]})");
    add(16, "null");
    return R"({"type": "FeatureCollection", "features": [)" + features + "]}";
}

std::wstring FgfText(const FdoByte* fgf, FdoInt32 count) {
    FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();
    FdoPtr<FdoIGeometry> g = factory->CreateGeometryFromFgf(fgf, count);
    return g->GetText();
}

// The geometries a select gives, as FDO text by feature id ("null" for none).
std::map<FdoInt64, std::wstring> Geometries(FdoIConnection* c, const wchar_t* cls,
                                            const wchar_t* filter = nullptr,
                                            const wchar_t* id = L"ogc_fid",
                                            const wchar_t* geometry = L"GEOMETRY") {
    FdoPtr<FdoISelect> sel = static_cast<FdoISelect*>(c->CreateCommand(FdoCommandType_Select));
    sel->SetFeatureClassName(cls);
    if (filter)
        sel->SetFilter(filter);
    FdoPtr<FdoIFeatureReader> r = sel->Execute();
    std::map<FdoInt64, std::wstring> out;
    while (r->ReadNext()) {
        std::wstring text = L"null";
        if (!r->IsNull(geometry)) {
            FdoInt32 count = 0;
            const FdoByte* fgf = r->GetGeometry(geometry, &count);
            text = FgfText(fgf, count);
        }
        out[r->GetInt64(id)] = text;
    }
    return out;
}

std::vector<FdoInt64> Ids(const std::map<FdoInt64, std::wstring>& geometries) {
    std::vector<FdoInt64> ids;
    for (const auto& g : geometries)
        ids.push_back(g.first);
    return ids;
}

// The classes of the file with their properties: "name(prop, prop, ...)", geometry marked *.
std::vector<std::wstring> Classes(FdoIConnection* c) {
    FdoPtr<FdoIDescribeSchema> ds =
        static_cast<FdoIDescribeSchema*>(c->CreateCommand(FdoCommandType_DescribeSchema));
    FdoPtr<FdoFeatureSchemaCollection> schemas = ds->Execute();
    std::vector<std::wstring> out;
    for (FdoInt32 s = 0; s < schemas->GetCount(); ++s) {
        FdoPtr<FdoFeatureSchema> schema = schemas->GetItem(s);
        FdoPtr<FdoClassCollection> classes = schema->GetClasses();
        for (FdoInt32 i = 0; i < classes->GetCount(); ++i) {
            FdoPtr<FdoClassDefinition> cls = classes->GetItem(i);
            FdoPtr<FdoPropertyDefinitionCollection> props = cls->GetProperties();
            std::wstring text = std::wstring(cls->GetName()) + L"(";
            for (FdoInt32 k = 0; k < props->GetCount(); ++k) {
                FdoPtr<FdoPropertyDefinition> p = props->GetItem(k);
                text += (k ? L", " : L"") + std::wstring(p->GetName()) +
                        (p->GetPropertyType() == FdoPropertyType_GeometricProperty ? L"*" : L"");
            }
            out.push_back(text + L")");
        }
    }
    return out;
}

const wchar_t* const kInBox =
    L"GEOMETRY ENVELOPEINTERSECTS GeomFromText('POLYGON ((0 0, 13 0, 13 13, 0 13, 0 0))')";

TEST(SqliteProviderForeignFiles, FilesOfGdalAndSpatiaLiteReadWithTheirGeometry) {
    const struct Flavour {
        const char* name;
        std::vector<std::string> options;
        bool spatialite;
        const wchar_t* properties;
    } flavours[] = {
        {"wkb", {}, false, L"places(ogc_fid, GEOMETRY*, name, height)"},
        {"spatialite-blobs",
         {"-lco", "FORMAT=SPATIALITE"},
         false,
         L"places(ogc_fid, GEOMETRY*, name, height)"},
        {"spatialite",
         {"-dsco", "SPATIALITE=YES"},
         true,
         L"places(ogc_fid, name, height, GEOMETRY*)"},
    };
    const std::map<FdoInt64, std::wstring> expected = {
        {1, L"POINT (1 1)"},
        {2, L"POINT (2 2)"},
        {3, L"POINT (3 3)"},
        {4, L"POINT (4 4)"},
        {5, L"POINT (5 5)"},
        {6, L"POINT (6 6)"},
        {7, L"POINT (7 7)"},
        {8, L"POINT (8 8)"},
        {9, L"POINT (9 9)"},
        {10, L"POINT (10 10)"},
        {11, L"POINT (11 11)"},
        {12, L"POINT (12 12)"},
        {13, L"LINESTRING (20 20, 30 25.5)"},
        {14, L"POLYGON ((40 40, 50 40, 50 50, 40 50, 40 40), (42 42, 44 42, 44 44, 42 42))"},
        {15, L"MULTIPOLYGON (((60 60, 61 60, 61 61, 60 60)), ((70 70, 71 70, 71 71, 70 70)))"},
        {16, L"null"}};
    for (const Flavour& f : flavours) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        const std::string file = dir.File("places.sqlite");
        Ogr2ogrSqlite(file, dir.File("places.geojson"), Places(), "places", f.options);
        // A spatial view, registered as each layout registers one.
        Sqlite3(file, "CREATE VIEW tall_places AS SELECT ogc_fid AS fid, name, GEOMETRY AS geom "
                      "FROM places WHERE height > 13;");
        Sqlite3(file, f.spatialite
                          ? "INSERT INTO views_geometry_columns (view_name, view_geometry, "
                            "view_rowid, f_table_name, f_geometry_column, read_only) VALUES "
                            "('tall_places', 'geom', 'fid', 'places', 'geometry', 1);"
                          : "INSERT INTO geometry_columns SELECT 'tall_places', 'geom', "
                            "geometry_type, coord_dimension, srid, geometry_format FROM "
                            "geometry_columns WHERE f_table_name = 'places';");
        FdoPtr<FdoIConnection> c = Open(file);
        // Metadata tables are no classes; the view is one.
        EXPECT_EQ(Classes(c),
                  (std::vector<std::wstring>{f.properties, L"tall_places(fid, name, geom*)"}));
        FdoPtr<FdoIGetSpatialContexts> gsc = static_cast<FdoIGetSpatialContexts*>(
            c->CreateCommand(FdoCommandType_GetSpatialContexts));
        FdoPtr<FdoISpatialContextReader> contexts = gsc->Execute();
        int count = 0;
        while (contexts->ReadNext()) {
            ++count;
            EXPECT_EQ(Narrow(contexts->GetCoordinateSystem()).substr(5), "4326");
        }
        EXPECT_EQ(count, 1); // SpatiaLite's table lists thousands; one is used

        EXPECT_EQ(Geometries(c, L"places"), expected);
        EXPECT_EQ(Ids(Geometries(c, L"places", kInBox)),
                  (std::vector<FdoInt64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        EXPECT_EQ(
            Ids(Geometries(c, L"places", L"GEOMETRY INTERSECTS GeomFromText('POINT (43.5 42.5)')")),
            (std::vector<FdoInt64>{}));
        EXPECT_EQ(
            Ids(Geometries(c, L"places", L"GEOMETRY INTERSECTS GeomFromText('POINT (45 45)')")),
            (std::vector<FdoInt64>{14}));
        EXPECT_EQ(Count(c, L"places", kInBox), 12);
        EXPECT_EQ(Geometries(c, L"tall_places", nullptr, L"fid", L"geom"),
                  (std::map<FdoInt64, std::wstring>{{13, expected.at(13)},
                                                    {14, expected.at(14)},
                                                    {15, expected.at(15)},
                                                    {16, L"null"}}));

        // Writes: a view never; SpatiaLite's tables need its functions in their triggers.
        auto insert = [&](const wchar_t* cls, const wchar_t* geometry) {
            return ErrorOf([&] {
                Insert(c, cls,
                       {{L"name", FdoStringValue::Create(L"new")},
                        {geometry,
                         FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(L"POINT (7 8)")))}});
            });
        };
        EXPECT_NE(insert(L"tall_places", L"geom").find(L"view"), std::wstring::npos);
        const std::wstring written = insert(L"places", L"GEOMETRY");
        if (f.spatialite) {
            EXPECT_NE(written.find(L"SpatiaLite"), std::wstring::npos) << Narrow(written);
        } else if (f.options.empty()) {
            // Stored as WKB, as the column declares and GDAL reads it.
            EXPECT_EQ(written, L"");
            EXPECT_EQ(Geometries(c, L"places", L"ogc_fid = 17").at(17), L"POINT (7 8)");
            c->Close();
            const svtest::ProcessResult info =
                svtest::RunProcess({"ogrinfo", "-ro", "-q", file, "places", "-fid", "17"},
                                   svtest::ProcessOptions().QuietStderr());
            EXPECT_NE(info.out.find("POINT (7 8)"), std::string::npos) << info.out;
            c->Open();
        } else {
            EXPECT_NE(written.find(L"SpatiaLite"), std::wstring::npos) << Narrow(written);
        }
    }
}

// Geometries with Z and M, in each encoding GDAL writes them.
const char* const kShapes =
    "id,WKT\n"
    "1,\"LINESTRING M (0 0 5, 1 1 6, 2.5 3 7)\"\n"
    "2,\"POLYGON ZM ((0 0 1 2, 4 0 1 3, 4 4 1 4, 0 0 1 2))\"\n"
    "3,\"MULTIPOINT Z ((1 2 3), (4 5 6))\"\n"
    "4,\"GEOMETRYCOLLECTION Z (POINT Z (1 2 3), LINESTRING Z (0 0 1, 1 0 2, "
    "1 1 3))\"\n"
    "5,\"LINESTRING Z (0 0 0, 1.5 1 1, 2 2.25 2)\"\n"
    "6,\"POLYGON ((0 0, 4 0, 4 4, 0 0), (1 1, 2 1, 2 2, 1 1))\"\n";

TEST(SqliteProviderForeignFiles, EveryEncodingOfZAndMReadsAsGdalReadsIt) {
    const std::map<FdoInt64, std::wstring> full = {
        {1, L"LINESTRING XYM (0 0 5, 1 1 6, 2.5 3 7)"},
        {2, L"POLYGON XYZM ((0 0 1 2, 4 0 1 3, 4 4 1 4, 0 0 1 2))"},
        {3, L"MULTIPOINT XYZ (1 2 3, 4 5 6)"},
        {4, L"GEOMETRYCOLLECTION (POINT XYZ (1 2 3), LINESTRING XYZ (0 0 1, 1 0 2, 1 1 3))"},
        {5, L"LINESTRING XYZ (0 0 0, 1.5 1 1, 2 2.25 2)"},
        {6, L"POLYGON ((0 0, 4 0, 4 4, 0 0), (1 1, 2 1, 2 2, 1 1))"}};
    const struct Flavour {
        const char* name;
        std::vector<std::string> options;
        const wchar_t* geometry;
        std::map<FdoInt64, std::wstring> expected;
    } flavours[] = {
        {"wkb", {}, L"GEOMETRY", full},
        {"spatialite", {"-dsco", "SPATIALITE=YES"}, L"GEOMETRY", full},
        // Lines and rings as float offsets from the position before.
        {"spatialite-compressed",
         {"-dsco", "SPATIALITE=YES", "-lco", "COMPRESS_GEOM=YES"},
         L"GEOMETRY",
         full},
        // GDAL's text keeps Z without saying so, and drops M.
        {"wkt",
         {"-lco", "FORMAT=WKT"},
         L"WKT_GEOMETRY",
         {{1, L"LINESTRING (0 0, 1 1, 2.5 3)"},
          {2, L"POLYGON XYZ ((0 0 1, 4 0 1, 4 4 1, 0 0 1))"},
          {3, L"MULTIPOINT XYZ (1 2 3, 4 5 6)"},
          {4, L"GEOMETRYCOLLECTION (POINT XYZ (1 2 3), LINESTRING XYZ (0 0 1, 1 0 2, 1 1 3))"},
          {5, L"LINESTRING XYZ (0 0 0, 1.5 1 1, 2 2.25 2)"},
          {6, L"POLYGON ((0 0, 4 0, 4 4, 0 0), (1 1, 2 1, 2 2, 1 1))"}}},
    };
    for (const Flavour& f : flavours) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        const std::string file = dir.File("shapes.sqlite");
        Ogr2ogrSqlite(file, dir.File("shapes.csv"), kShapes, "shapes", f.options);
        FdoPtr<FdoIConnection> c = Open(file);
        EXPECT_EQ(Geometries(c, L"shapes", nullptr, L"ogc_fid", f.geometry), f.expected);
    }
}

TEST(SqliteProviderForeignFiles, SpatiaLitePointsOfTheShortFormAndBigEndianBlobsRead) {
    TempDir dir;
    const std::string file = dir.File("points.sqlite");
    Ogr2ogrSqlite(file, dir.File("points.csv"), "id,WKT\n1,\"POINT Z (0 0 0)\"\n", "points",
                  {"-dsco", "SPATIALITE=YES"});
    // Blobs as SpatiaLite writes them (its triggers check geometries with its own functions).
    Sqlite3(file, "DROP TRIGGER \"ggi_points_GEOMETRY\"; DROP TRIGGER \"gii_points_GEOMETRY\";"
                  "INSERT INTO points (ogc_fid, GEOMETRY) VALUES "
                  // the short form of a point: POINT Z (1 2 3)
                  "(2, X'0081E610000002000000000000F03F00000000000000400000000000000840FE'), "
                  // big-endian: POINT (1 2)
                  "(3, X'0000000010E63FF000000000000040000000000000003FF00000000000004000000000"
                  "0000007C000000013FF00000000000004000000000000000FE');");
    FdoPtr<FdoIConnection> c = Open(file);
    EXPECT_EQ(Geometries(c, L"points"),
              (std::map<FdoInt64, std::wstring>{
                  {1, L"POINT XYZ (0 0 0)"}, {2, L"POINT XYZ (1 2 3)"}, {3, L"POINT (1 2)"}}));
}

TEST(SqliteProviderForeignFiles, AGeometryNotInTheDeclaredFormatIsRefused) {
    // The bytes of FGF, WKB and SpatiaLite's blob for POINT (1 2), and bytes of no geometry.
    const std::string fgf = "X'01000000000000000000000000000000F03F0000000000000040'";
    const std::string wkb = "X'0101000000000000000000F03F0000000000000040'";
    const std::string blob = "X'0001E6100000000000000000F03F0000000000000040000000000000F03F000000"
                             "00000000407C01000000000000000000F03F0000000000000040FE'";
    const struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string stored;
        const wchar_t* format;
    } cases[] = {
        {"wkb holding fgf", {}, fgf, L"WKB"},
        {"wkb holding a spatialite blob", {}, blob, L"WKB"},
        {"spatialite holding wkb", {"-dsco", "SPATIALITE=YES"}, wkb, L"SpatiaLite"},
        {"spatialite holding fgf", {"-dsco", "SPATIALITE=YES"}, fgf, L"SpatiaLite"},
        {"spatialite holding a cut blob",
         {"-dsco", "SPATIALITE=YES"},
         blob.substr(0, blob.size() - 5) + "'",
         L"SpatiaLite"},
        {"wkt holding words", {"-lco", "FORMAT=WKT"}, "'POINT (1 two)'", L"WKT"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        const std::string file = dir.File("bad.sqlite");
        Ogr2ogrSqlite(file, dir.File("bad.csv"), "id,WKT\n1,\"POINT (5 5)\"\n2,\"POINT (6 6)\"\n",
                      "bad", k.options);
        const std::string column =
            k.options.empty() || k.options[1] == "SPATIALITE=YES" ? "GEOMETRY" : "WKT_GEOMETRY";
        Sqlite3(file, "DROP TRIGGER IF EXISTS \"ggu_bad_GEOMETRY\"; DROP TRIGGER IF EXISTS "
                      "\"giu_bad_GEOMETRY\"; UPDATE bad SET \"" +
                          column + "\" = " + k.stored + " WHERE ogc_fid = 2;");
        FdoPtr<FdoIConnection> c = Open(file);
        const std::wstring geometry = Wide(column);
        const std::wstring error =
            ErrorOf([&] { Geometries(c, L"bad", nullptr, L"ogc_fid", geometry.c_str()); });
        EXPECT_NE(error.find(L"feature 2 of class 'bad'"), std::wstring::npos) << Narrow(error);
        EXPECT_NE(error.find(k.format), std::wstring::npos) << Narrow(error);
        EXPECT_EQ(Geometries(c, L"bad", L"ogc_fid = 1", L"ogc_fid", geometry.c_str()),
                  (std::map<FdoInt64, std::wstring>{{1, L"POINT (5 5)"}}));
    }
}

TEST(SqliteProviderForeignFiles, TextReadsTheSameInEveryEncodingOfTheFile) {
    // The sqlite3 program stores the same words in the file's own encoding.
    const std::string rows = "INSERT INTO words VALUES (1, 'plain'), (2, 'Z\xC3\xBCrich'), "
                             "(3, '\xE6\x9D\xB1\xE4\xBA\xAC'), (4, '\xF0\x9D\x84\x9E "
                             "clef'), (5, ''), (6, NULL), (7, 123);";
    const std::map<FdoInt64, std::wstring> expected = {
        {1, L"plain"}, {2, L"Z\u00FCrich"}, {3, L"\u6771\u4EAC"}, {4, L"\U0001D11E clef"},
        {5, L""},      {6, L"(null)"},      {7, L"123"}};
    for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
        SCOPED_TRACE(encoding);
        TempDir dir;
        const std::string file = dir.File("words.sqlite");
        Sqlite3(file, std::string("PRAGMA encoding = '") + encoding +
                          "'; CREATE TABLE words (id INTEGER PRIMARY KEY, word TEXT); " + rows);
        ASSERT_EQ(Sqlite3(file, "PRAGMA encoding;"), std::string(encoding) + "\n");
        FdoPtr<FdoIConnection> c = Open(file);
        // Twice: the second select reads with what the first found out about the file.
        for (int pass = 0; pass < 2; ++pass) {
            FdoPtr<FdoISelect> sel =
                static_cast<FdoISelect*>(c->CreateCommand(FdoCommandType_Select));
            sel->SetFeatureClassName(L"words");
            FdoPtr<FdoIFeatureReader> r = sel->Execute();
            std::map<FdoInt64, std::wstring> words;
            while (r->ReadNext())
                words[r->GetInt64(L"id")] = r->IsNull(L"word") ? L"(null)" : r->GetString(L"word");
            EXPECT_EQ(words, expected) << "pass " << pass;
        }
    }
}

} // namespace

} // namespace sqlite_provider_foreign_files_test
