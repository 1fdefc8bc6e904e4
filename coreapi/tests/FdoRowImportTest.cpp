// The row loop of vector imports: Z handling, closed lines becoming polygons, the source
// filter and rows without geometry, on shapefiles made by GDAL's own tool and imported with
// the built-in mapper.
#include "ImportRun.h"

#include "svcoreapi/Import/FdoDataImportConfig.h"

#include "svcore/geometry/GeometryBuffer.h"

#include "Fdo/FdoGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fdo_row_import_test {

using namespace apitest;
using orv::api::FdoDataImportConfig;

namespace {

// Fixture for tests that run several imports in a row. A case builds its own config, runs the
// import against the shared model, and then picks out its own features by comparing their source
// with the config's guid. That is why the cases need no cleanup in between.
class FdoRowImportTest : public ::testing::Test {
protected:
    // The shapefile's one class into the city furniture, named from "name".
    void configure(FdoDataImportConfig& config, const std::string& shp, const std::wstring& cls) {
        config.sourceFdoProviderName = L"OSGeo.SHP";
        // The path names the .shp file itself. The quotes keep a path with spaces or a semicolon
        // together as one value.
        config.connectionString = L"DefaultFileLocation=\"" + svtest::WidenUtf8(shp) + L"\";";
        // The class is qualified by its schema, and its name is the file name without extension,
        // so poles.shp needs L"poles".
        config.sourceFdoFeatureClassName = L"Default:" + cls;
        // LL84 is longitude/latitude on WGS84, the same system as the EPSG:4326 the shapefiles are
        // written with. The two must stay in step.
        config.srcCSCode = L"LL84";
        config.targetClassName = L"CityFurniture";
        config.propertyMappings[orv::CityObject::_ExternalID].setAttribute(L"FeatId");
        config.propertyMappings[orv::DatabaseObject::_Name].expression = L"name";
    }
    // The stored geometries of one configuration, in id order.
    std::vector<orv::GeometryBuffer> geometries(const FdoDataImportConfig& config) const {
        std::vector<orv::GeometryBuffer> out;
        for (const Feature& f : fresh.features(L"CityFurniture")) {
            // Features of earlier cases are still in the model. Without this check the second case
            // would see their geometries too, and the size checks and indexes in the tests would
            // be off.
            if (f.source != config.guid)
                continue;
            orv::GeometryBuffer g(8);
            g.LoadFromAgf(f.geometry.data(), static_cast<unsigned>(f.geometry.size()));
            out.push_back(g);
        }
        return out;
    }

    // GoogleTest builds a new fixture object for each test, so the model is shared by the cases of
    // one test but not between tests. As the first member it is built before the updater and
    // destroyed after it.
    FreshModel fresh;
    InstalledUpdater updater;
};

} // namespace

TEST_F(FdoRowImportTest, ZHandling) {
    const std::string shp = fresh.path("poles.shp");
    // The Z values 5 and 7 differ from elev, so the result shows which of the two a case has used.
    ASSERT_TRUE(MakeShapefile(shp,
                              "WKT,name,elev\n"
                              "\"POINT Z (9.000 48.000 5)\",a,1.5\n"
                              "\"POINT Z (9.001 48.000 7)\",b,2.5\n",
                              {"-a_srs", "EPSG:4326", "-dim", "XYZ"}));
    // Fills the z slots of cases that end up 2D. They are not compared; if they were, EXPECT_NEAR
    // would fail, since NaN is near nothing.
    const double nan = std::nan("");
    struct Case {
        const char* what;
        FdoDataImportConfig::ZHandling handling;
        const wchar_t* expression;
        double offsetZ;
        bool is3D;
        // Expected Z per row, in file order. For "elev * 2" the rows give 1.5 * 2 = 3 and 2.5 * 2
        // = 5; for ignore with offset 1 both give 0 + 1 = 1.
        double z[2];
        // Text the log must contain. With nullptr the log is not looked at.
        const char* error;
    } cases[] = {
        {"keep", FdoDataImportConfig::KeepZ, L"", 0.0, true, {5, 7}, nullptr},
        {"ignore", FdoDataImportConfig::IgnoreZ, L"", 0.0, false, {nan, nan}, nullptr},
        // Dropped, then lifted to 0 for the offset.
        {"ignore then offset", FdoDataImportConfig::IgnoreZ, L"", 1.0, true, {1, 1}, nullptr},
        {"constant", FdoDataImportConfig::ReplaceZ, L"10", 0.0, true, {10, 10}, nullptr},
        {"per row", FdoDataImportConfig::ReplaceZ, L"elev * 2", 0.0, true, {3, 5}, nullptr},
        {"empty", FdoDataImportConfig::ReplaceZ, L"", 0.0, true, {5, 7}, nullptr},
        {"broken",
         FdoDataImportConfig::ReplaceZ,
         L"10 +",
         0.0,
         true,
         {5, 7},
         "ERROR Failed to parse GeometryZ expression: '10 +'. No Z manipulation will be done."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FdoDataImportConfig config(fresh.model.get());
        configure(config, shp, L"poles");
        config.zHandling = c.handling;
        config.sourceGeometryZFdoExpression = c.expression;
        config.offset = orv::Vec3d(0, 0, c.offsetZ);
        // Has to exist before the import runs to catch its messages. Being local to the loop body,
        // it starts anew for each case.
        LogCapture log;
        // Holds for the broken expression too: it is logged, the import still succeeds and the
        // source Z of 5 and 7 stays.
        ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
        if (c.error) {
            EXPECT_TRUE(log.contains(c.error)) << ::testing::PrintToString(log.lines());
        }
        const std::vector<orv::GeometryBuffer> stored = geometries(config);
        // Fatal on purpose, because the loop below indexes both entries.
        ASSERT_EQ(stored.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(stored[i].Is3D(), c.is3D);
            if (c.is3D) {
                EXPECT_NEAR(stored[i].GetPoint(0)[2], c.z[i], 1e-9);
            }
        }
    }
}

TEST_F(FdoRowImportTest, ClosedLinesBecomePolygons) {
    const std::string shp = fresh.path("lines.shp");
    // The four rows are checked by position below: 0 is a closed line, 1 an open one, 2 has two
    // closed parts, 3 has one closed and one open part.
    ASSERT_TRUE(MakeShapefile(
        shp,
        "WKT,name\n"
        "\"LINESTRING (9 48,9.001 48,9.001 48.001,9 48)\",closed\n"
        "\"LINESTRING (9 48,9.001 48,9.001 48.001)\",open\n"
        "\"MULTILINESTRING ((9 48,9.001 48,9 48.001,9 48),(9.002 48,9.003 48,9.002 48.001,"
        "9.002 48))\",both closed\n"
        "\"MULTILINESTRING ((9 48,9.001 48,9 48.001,9 48),(9.002 48,9.003 48))\",one open\n",
        {"-a_srs", "EPSG:4326", "-nlt", "MULTILINESTRING"}));
    for (bool convert : {false, true}) {
        SCOPED_TRACE(convert);
        FdoDataImportConfig config(fresh.model.get());
        configure(config, shp, L"lines");
        config.closedLinesToPolygons = convert;
        ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
        const std::vector<orv::GeometryBuffer> stored = geometries(config);
        ASSERT_EQ(stored.size(), 4u);
        // Shapefiles have one polyline type for single and multiple parts, so a line with one part
        // may come back as either.
        const bool lines0 = stored[0].geom_type() == FdoGeometryType_LineString ||
                            stored[0].geom_type() == FdoGeometryType_MultiLineString;
        if (convert) {
            EXPECT_EQ(stored[0].geom_type(), FdoGeometryType_Polygon);
            // Both closed parts stay in one feature as a multipolygon, which is why the count is 4
            // with and without conversion.
            EXPECT_EQ(stored[2].geom_type(), FdoGeometryType_MultiPolygon);
        } else {
            EXPECT_TRUE(lines0);
            EXPECT_EQ(stored[2].geom_type(), FdoGeometryType_MultiLineString);
        }
        EXPECT_NE(stored[1].geom_type(), FdoGeometryType_Polygon);
        // One open part is enough to keep the whole geometry as lines, even though its first part
        // is closed.
        EXPECT_EQ(stored[3].geom_type(), FdoGeometryType_MultiLineString);
    }
}

TEST_F(FdoRowImportTest, SourceFilterAndRowsWithoutGeometry) {
    const std::string shp = fresh.path("mixed.shp");
    // The second row has an empty WKT field and so becomes a record with a name but no geometry.
    ASSERT_TRUE(MakeShapefile(shp,
                              "WKT,name\n"
                              "\"POINT (9.000 48.000)\",a\n"
                              ",nothing\n"
                              "\"POINT (9.002 48.000)\",c\n",
                              {"-a_srs", "EPSG:4326", "-nlt", "POINT"}));
    struct Case {
        const wchar_t* filter;
        std::vector<std::wstring> names;
        // Expected log text, or nullptr for no check. "#1 / 3" is one row without geometry out of
        // three read.
        const char* line;
    } cases[] = {
        {L"", {L"a", L"c"}, "INFO No source geometry found: #1 / 3"},
        {L"name = 'c'", {L"c"}, nullptr},
        {L"name = = 'c'",
         {L"a", L"c"},
         "ERROR Failed to parse sourceFdoFilterExpression expression: 'name = = 'c''. Importing "
         "everything."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(orv::W2A_SLOW(c.filter));
        FdoDataImportConfig config(fresh.model.get());
        configure(config, shp, L"mixed");
        config.sourceFdoFilterExpression = c.filter;
        // Captures from INFO up, as the message about missing geometry is logged at that level.
        LogCapture log(log4cplus::INFO_LOG_LEVEL);
        ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
        std::vector<std::wstring> names;
        for (const Feature& f : fresh.features(L"CityFurniture"))
            if (f.source == config.guid)
                names.push_back(f.name);
        // Compares order as well as content. The name "nothing" must be absent even when the
        // filter fails to parse and all rows are read.
        EXPECT_EQ(names, c.names);
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line)) << ::testing::PrintToString(log.lines());
        }
    }
}

} // namespace fdo_row_import_test
