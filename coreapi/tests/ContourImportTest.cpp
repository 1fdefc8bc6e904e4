// Contour lines of a vector source becoming one terrain surface of the model.
#include "ImportRun.h"

#include "svcoreapi/Import/FdoDataImportConfig.h"

#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/text/Utf8.h"
#include "svdata/Terrain.h"

#include "svtest/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace contour_import_test {

using namespace apitest;
using orv::api::FdoDataImportConfig;

namespace {

// One terrain row as read back from the database. triangles starts at -1 so that a stored count of
// 0 can be told from a value that was not read.
struct Surface {
    std::wstring external, file;
    std::int64_t triangles = -1;
    std::vector<unsigned char> geometry;
};

class ContourImportTest : public ::testing::Test {
protected:
    // Writes the rows under a WKT,name header as a shapefile with elevations. Calling it again
    // with more rows changes the source under an existing configuration. A failed ASSERT leaves
    // just this helper, so the calling test would carry on.
    void Lines(const std::string& rows) {
        ASSERT_TRUE(MakeShapefile(fresh.path("contours.shp"), "WKT,name\n" + rows,
                                  {"-a_srs", "EPSG:32632", "-dim", "XYZ"}));
    }
    // Path, class name and coordinate system have to agree with what Lines writes: UTM84-32N is
    // the same system as EPSG:32632. The target class is what makes the import build a terrain
    // surface.
    void Configure(FdoDataImportConfig& config) {
        config.sourceFdoProviderName = L"OSGeo.SHP";
        config.connectionString = L"DefaultFileLocation=\"" + fresh.wpath("contours.shp") + L"\";";
        config.sourceFdoFeatureClassName = L"Default:contours";
        config.srcCSCode = L"UTM84-32N";
        config.targetClassName = orv::TerrainSurface::ClassName();
        config.name = L"contours";
    }
    // Reads the rows afresh from the database on each call, so a test can compare the state before
    // and after an import.
    std::vector<Surface> Surfaces() {
        std::vector<Surface> out;
        orv::CityObject o(fresh.db(), orv::TerrainSurface::ClassName());
        o.querySequential();
        while (o.readNext()) {
            Surface s;
            s.external = o.getExternalID();
            s.file = o.getStringValue(orv::TerrainSurface::_SurfaceFile);
            s.triangles = o.getInt64Value(orv::TerrainSurface::_NumberOfTriangles);
            s.geometry = o.getGeometry();
            out.push_back(s);
        }
        o.endQuery();
        return out;
    }

    FreshModel fresh;
    InstalledUpdater updater;
};

// Two parallel lines, 100 long and 100 apart, at heights 10 and 20. Their four end points are the
// corners of a square.
const char* kTwoLines = "\"LINESTRING Z (500000 5000000 10,500100 5000000 10)\",a\n"
                        "\"LINESTRING Z (500000 5000100 20,500100 5000100 20)\",b\n";

} // namespace

TEST_F(ContourImportTest, RepeatedImportKeepsOneSurfaceThatFollowsTheLines) {
    Lines(kTwoLines);
    FdoDataImportConfig config(fresh.model.get());
    Configure(config);
    std::uint64_t inserted = 0, updated = 0;
    ASSERT_TRUE(config.import(nullptr, &inserted, &updated, nullptr));
    EXPECT_EQ(inserted, 1u);
    std::vector<Surface> rows = Surfaces();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].external, L"tin.qivl");
    EXPECT_EQ(rows[0].file, std::wstring(config.getResourcePath()) + L"tin.qivl");
    // Four corners of a square: two triangles.
    EXPECT_EQ(rows[0].triangles, 2);
    // The outline is a closed ring: four corners plus the first one repeated make five points.
    orv::GeometryBuffer g(8);
    g.LoadFromAgf(rows[0].geometry.data(), static_cast<unsigned>(rows[0].geometry.size()));
    EXPECT_EQ(g.point_count(), 5);
    const orv::BBox<2, double> box = g.GetBBox2d();
    EXPECT_DOUBLE_EQ(box.minimum()[0], 500000);
    EXPECT_DOUBLE_EQ(box.minimum()[1], 5000000);
    EXPECT_DOUBLE_EQ(box.maximum()[0], 500100);
    EXPECT_DOUBLE_EQ(box.maximum()[1], 5000100);
    EXPECT_TRUE(
        std::filesystem::is_regular_file(orv::W2A_SLOW(config.getAbsResourcePath()) + "tin.qivl"));

    // The third line adds a second square beside the first, so six points give four triangles. The
    // same configuration is imported again, which must update the one row and not add another.
    Lines(std::string(kTwoLines) + "\"LINESTRING Z (500000 5000200 30,500100 5000200 30)\",c\n");
    ASSERT_TRUE(config.import(nullptr, &inserted, &updated, nullptr));
    // The counter held 1 after the first import, so import has to set it and not add to it.
    EXPECT_EQ(inserted, 0u);
    EXPECT_EQ(updated, 1u);
    rows = Surfaces();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].triangles, 4);
}

TEST_F(ContourImportTest, NoLinesGiveASurfaceWithoutTrianglesOrGeometry) {
    Lines(kTwoLines);
    FdoDataImportConfig config(fresh.model.get());
    Configure(config);
    // No row has this name, so the source opens normally but delivers no lines. That still counts
    // as a successful import, with one logged error and a stored count of 0.
    config.sourceFdoFilterExpression = L"name = 'none'";
    svtest::LogCapture log;
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    const std::vector<Surface> rows = Surfaces();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].triangles, 0);
    EXPECT_TRUE(rows[0].geometry.empty());
    EXPECT_EQ(log.errors().size(), 1u);
}

TEST_F(ContourImportTest, ASourceThatCannotBeOpenedFailsAndKeepsTheLastSurface) {
    Lines(kTwoLines);
    FdoDataImportConfig config(fresh.model.get());
    Configure(config);
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    const std::string file = orv::W2A_SLOW(config.getAbsResourcePath()) + "tin.qivl";
    // Opens the file anew on each call, so later calls see what is on disk by then.
    const auto fileBytes = [&file] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string surfaceBefore = fileBytes();
    // A file that can't be opened also reads as empty, and two empty texts would make the
    // comparison at the end pass for nothing.
    ASSERT_FALSE(surfaceBefore.empty());
    const std::string dumpBefore = fresh.dump();

    // All parts go, so that no leftover can still serve as a source. remove reports a name that
    // doesn't exist by its return value and doesn't throw.
    for (const char* part : {".shp", ".shx", ".dbf", ".prj", ".csv"})
        std::filesystem::remove(fresh.path(std::string("contours") + part));
    // Starts after the first import, so the errors found can come from the second one alone.
    svtest::LogCapture log;
    EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(log.errors().empty());

    const std::vector<Surface> rows = Surfaces();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].triangles, 2);
    EXPECT_FALSE(rows[0].geometry.empty());
    // The failed import must leave both halves of the surface as they were: the file byte for
    // byte, and the database as shown by its dump.
    EXPECT_EQ(fileBytes(), surfaceBefore);
    EXPECT_EQ(fresh.dump(), dumpBefore);
}

} // namespace contour_import_test
