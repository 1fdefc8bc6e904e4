// The sample city tiled into its tile cache and rendered on the GL device from a fixed camera
// above its south-west corner: what lies under the pixels of known objects, read back through
// the view's ID buffer, is those objects, each in the tile set that should draw it.

#include <gtest/gtest.h>

#include <QImage>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CityView.h"
#include "Startup.h"
#include "featuredb/DatabaseDef.h"
#include "svcore/Utf8.h"
#include "svdata/Database.h"
#include "svtest/TempDir.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSetSelection.h"

namespace {

namespace fs = std::filesystem;
using V3d = orv::Vec<3, double>;

// The sample's ground, as make_sample_city shapes its terrain.
double GroundHeight(double x, double y) {
    return 200 + 15 * std::sin((x - 500000.0) / 700.0) + 10 * std::cos((y - 5400000.0) / 500.0);
}

// One row of a query on the model file.
std::vector<double> Row(const std::string& file, const std::string& sql) {
    std::vector<double> row;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                row.push_back(sqlite3_column_double(st, i));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return row;
}

// The name of the R*Tree of a table's geometry.
std::string RTree(const std::string& file, const std::string& table) {
    std::string name;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const std::string sql = "SELECT name FROM sqlite_master WHERE name LIKE '" + table +
                                "__Geometry_rtree_%' AND sql LIKE 'CREATE VIRTUAL%'";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return name;
}

struct Known {
    const char* what;
    V3d world;
    const wchar_t* tileSet;
    const wchar_t* className;
    std::int64_t feature;
};

} // namespace

TEST(SampleCityPicture, KnownObjectsLieUnderTheirPixels) {
    svtest::TempDir dir("samplepicture");
    const std::string model = dir.path() + "/SampleCity.svdb";
    fs::copy_file(std::string(SV_SAMPLE_MODELS) + "/sample.svdb", model);
    fs::copy(std::string(SV_SAMPLE_MODELS) + "/sample.files", dir.path() + "/SampleCity.files",
             fs::copy_options::recursive);

    // A block of the town's south-west: west margin, the first north-south street, a building.
    const double cx = 500125, cy = 5400375;
    const std::string buildings = RTree(model, "Buildings"), roads = RTree(model, "Roads");
    ASSERT_FALSE(buildings.empty());
    ASSERT_FALSE(roads.empty());
    // The building nearest the view's centre: its footprint's centre at the top of its walls.
    const std::vector<double> b =
        Row(model, "SELECT b._ID, (r.minx + r.maxx) / 2, (r.miny + r.maxy) / 2, b._Height FROM "
                   "Buildings b JOIN \"" +
                       buildings +
                       "\" r ON r.id = b._ID ORDER BY abs((r.minx + r.maxx) / 2 - 500125) + "
                       "abs((r.miny + r.maxy) / 2 - 5400375) LIMIT 1");
    ASSERT_EQ(b.size(), 4u);
    // The street along x = 500000 between the crossings at 5400250 and 5400500.
    const std::vector<double> r = Row(model, "SELECT id FROM \"" + roads +
                                                 "\" WHERE minx <= 500000 AND maxx >= 500000 "
                                                 "AND miny <= 5400300 AND maxy >= 5400450");
    ASSERT_EQ(r.size(), 1u);
    const double roadY = 5400400;
    const Known known[] = {
        {"building", V3d(b[1], b[2], GroundHeight(b[1], b[2]) + b[3]), L"_Buildings", L"Buildings",
         std::int64_t(b[0])},
        {"road", V3d(500000, roadY, GroundHeight(500000, roadY)), L"Ground", L"Roads",
         std::int64_t(r[0])},
        {"terrain", V3d(499940, 5400300, GroundHeight(499940, 5400300)), L"Ground",
         L"TerrainSurfaces", 1},
    };

    stratavo::StartUp();
    stratavo::CityView view(256, 256, SV_BIN_DIR L"");
    std::wstring error;
    ASSERT_TRUE(view.Generate(orv::A2W_SLOW(model), error)) << orv::W2A_SLOW(error);
    // Straight down from 500 m above the block (up is north).
    view.LookAt(V3d(cx, cy - 1, 700), V3d(cx, cy, 200));
    ASSERT_TRUE(view.RenderUntilSettled(120)) << "the picture did not settle";

    const fdo::DatabaseDef& schema = view.Model()->Schema();
    orv::VeskGraphicsContext& context = view.Context();
    const orv::Vec<3, double> origin = context.SceneOrigin();
    for (const Known& k : known) {
        SCOPED_TRACE(k.what);
        const orv::Vec<3, float> scene(float(k.world[0] - origin[0]), float(k.world[1] - origin[1]),
                                       float(k.world[2] - origin[2]));
        orv::Vec<3, float> screen;
        context.SceneToScreen(scene, screen);
        const orv::Vec<2, int> pixel{static_cast<int>(screen[0]), static_cast<int>(screen[1])};
        ASSERT_TRUE(pixel[0] >= 0 && pixel[0] < 256 && pixel[1] >= 0 && pixel[1] < 256)
            << pixel[0] << " " << pixel[1];
        // North is up, so east is right: what lies west of the centre shows left of the middle
        // column, what lies south shows below the middle row.
        if (k.world[0] < cx - 50)
            EXPECT_LT(pixel[0], 128) << "west of the centre, shown right of it";
        if (k.world[1] < cy - 50)
            EXPECT_GT(pixel[1], 128) << "south of the centre, shown above it";
        std::vector<orv::TileSetSelection> picked;
        context.getIDsInRegion(pixel, pixel, picked, true);
        ASSERT_EQ(picked.size(), 1u) << pixel[0] << " " << pixel[1];
        ASSERT_TRUE(picked[0].tileSet);
        EXPECT_EQ(orv::W2A_SLOW(picked[0].tileSet->namePrefix), orv::W2A_SLOW(k.tileSet));
        ASSERT_EQ(picked[0].objects.size(), 1u);
        const orv::ObjectInfo& o = *picked[0].objects.begin();
        EXPECT_EQ(o.classID(), schema.IndexOf(k.className));
        EXPECT_EQ(o.featureID(), k.feature);
    }
    // The picture is the window's: not one colour.
    const std::vector<std::uint32_t> px = view.Pixels();
    ASSERT_EQ(px.size(), 256u * 256u);
    std::size_t other = 0;
    for (std::uint32_t p : px)
        other += p != px[0];
    EXPECT_GT(other, px.size() / 4);

    // The picture file holds the same pixels.
    const std::string png = dir.path() + "/SampleCity.png";
    ASSERT_TRUE(view.SavePicture(orv::A2W_SLOW(png), error)) << orv::W2A_SLOW(error);
    const QImage file(QString::fromStdString(png), "PNG");
    ASSERT_EQ(file.width(), 256);
    ASSERT_EQ(file.height(), 256);
    for (const auto& at :
         {std::make_pair(0, 0), std::make_pair(128, 40), std::make_pair(255, 255)}) {
        const std::uint32_t p = px[std::size_t(at.second) * 256 + std::size_t(at.first)];
        const QRgb q = file.pixel(at.first, at.second);
        EXPECT_EQ(qRed(q), int(p & 0xFF));
        EXPECT_EQ(qGreen(q), int((p >> 8) & 0xFF));
        EXPECT_EQ(qBlue(q), int((p >> 16) & 0xFF));
    }
    EXPECT_FALSE(view.SavePicture(orv::A2W_SLOW(dir.path() + "/no/such/folder/x.png"), error));
}
