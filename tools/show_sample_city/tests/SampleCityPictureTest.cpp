// The sample city and the tile cache show_sample_city made of it when the tests were built,
// rendered on the GL device: from a fixed camera above its south-west corner, what lies under
// the pixels of known objects, read back through the view's ID buffer, is those objects, each
// in the tile set that should draw it; from the overview camera, no building is lit to pure
// white; the sun's shadows fall on the ground beside the buildings, away from the sun.

#include <gtest/gtest.h>

#include <QImage>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CityView.h"
#include "Startup.h"
#include "Vesk/GraphicScheme.h"
#include "featuredb/DatabaseDef.h"
#include "svcore/text/Utf8.h"
#include "svdata/Database.h"
#include "svtest/SqliteRows.h"
#include "svtest/TempDir.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/Base/VisOptions.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SFF2TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSetSelection.h"

namespace sample_city_picture_test {

namespace {

namespace fs = std::filesystem;
using V3d = orv::Vec<3, double>;

// The sample's ground, as make_sample_city shapes its terrain.
double GroundHeight(double x, double y) {
    return 200 + 15 * std::sin((x - 500000.0) / 700.0) + 10 * std::cos((y - 5400000.0) / 500.0);
}

// One row of a query on the model file.
std::vector<double> Row(const std::string& file, const std::string& sql) {
    std::vector<std::vector<double>> rows = svtest::SqliteRows(file, sql);
    return rows.empty() ? std::vector<double>() : rows.front();
}

// Every row of a query on the model file.
std::vector<std::vector<double>> Rows(const std::string& file, const std::string& sql) {
    return svtest::SqliteRows(file, sql);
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

// The sample with its tile cache, copied once for every test of the suite and shown as it is:
// tiling the whole city is left to the build, once, as it is far too slow for every test.
class SampleCityPicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<svtest::TempDir>("samplepicture");
        s_model = s_dir->path() + "/SampleCity.svdb";
        fs::copy_file(std::string(SV_SAMPLE_MODELS) + "/sample.svdb", s_model);
        fs::copy(std::string(SV_SAMPLE_MODELS) + "/sample.files",
                 s_dir->path() + "/SampleCity.files", fs::copy_options::recursive);
        stratavo::StartUp();
        s_view = std::make_unique<stratavo::CityView>(256, 256, SV_BIN_DIR L"");
        s_generated = s_view->Open(orv::A2W_SLOW(s_model), s_error);
    }
    static void TearDownTestSuite() {
        s_tiles.clear();
        s_view.reset();
        s_dir.reset();
    }
    void SetUp() override { ASSERT_TRUE(s_generated) << orv::W2A_SLOW(s_error); }

    // The tile set and objects under one pixel of the view.
    static std::vector<orv::TileSetSelection> Pick(int x, int y) {
        std::vector<orv::TileSetSelection> picked;
        s_view->Context().getIDsInRegion(orv::Vec<2, int>{x, y}, orv::Vec<2, int>{x, y}, picked,
                                         true);
        return picked;
    }
    // A tile file of the cache as it decodes (empty when it does not). Several cases read every
    // file of the cache, which under the sanitizers takes seconds: each file is decoded once for
    // the suite.
    static std::shared_ptr<orv::TileData> Tile(const std::string& path) {
        auto it = s_tiles.find(path);
        if (it == s_tiles.end())
            it = s_tiles
                     .emplace(path,
                              orv::SFF2TileData::LoadTileData(orv::A2W_SLOW(path), false, true))
                     .first;
        return it->second;
    }
    static bool IsBuilding(const std::vector<orv::TileSetSelection>& picked) {
        for (const orv::TileSetSelection& s : picked)
            if (s.tileSet && s.tileSet->namePrefix == L"_Buildings" && !s.objects.empty())
                return true;
        return false;
    }

    static std::unique_ptr<svtest::TempDir> s_dir;
    static std::unique_ptr<stratavo::CityView> s_view;
    static std::string s_model;
    static bool s_generated;
    static std::wstring s_error;
    static std::map<std::string, std::shared_ptr<orv::TileData>> s_tiles;
};

std::unique_ptr<svtest::TempDir> SampleCityPicture::s_dir;
std::unique_ptr<stratavo::CityView> SampleCityPicture::s_view;
std::string SampleCityPicture::s_model;
bool SampleCityPicture::s_generated = false;
std::wstring SampleCityPicture::s_error;
std::map<std::string, std::shared_ptr<orv::TileData>> SampleCityPicture::s_tiles;

} // namespace

TEST_F(SampleCityPicture, KnownObjectsLieUnderTheirPixels) {
    const std::string& model = s_model;
    svtest::TempDir dir("samplepicturefile");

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

    stratavo::CityView& view = *s_view;
    std::wstring error;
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
        if (k.world[0] < cx - 50) {
            EXPECT_LT(pixel[0], 128) << "west of the centre, shown right of it";
        }
        if (k.world[1] < cy - 50) {
            EXPECT_GT(pixel[1], 128) << "south of the centre, shown above it";
        }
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

// Lit facades keep their colour: no pixel of a building in the overview picture is pure white
// (two full-strength lights without ambient light blew walls facing west out to white).
TEST_F(SampleCityPicture, NoBuildingIsLitToPureWhite) {
    stratavo::CityView& view = *s_view;
    view.LookAtOverview();
    ASSERT_TRUE(view.RenderUntilSettled(120)) << "the picture did not settle";
    const std::vector<std::uint32_t> px = view.Pixels();
    ASSERT_EQ(px.size(), 256u * 256u);
    // The overview shows buildings at all: some of a grid of pixels are theirs. Every pick draws
    // the id buffer again, so the grid is walked only until enough of them have been found.
    int buildings = 0;
    for (int y = 8; y < 256 && buildings <= 5; y += 16)
        for (int x = 8; x < 256 && buildings <= 5; x += 16)
            buildings += IsBuilding(Pick(x, y));
    EXPECT_GT(buildings, 5);
    // Every pure white pixel is picked (enough of them to tell, when there are many).
    int white = 0, whiteBuildings = 0;
    for (int y = 0; y < 256 && white < 400; ++y)
        for (int x = 0; x < 256 && white < 400; ++x) {
            if ((px[std::size_t(y) * 256 + std::size_t(x)] & 0xFFFFFFu) != 0xFFFFFFu)
                continue;
            ++white;
            if (IsBuilding(Pick(x, y))) {
                ++whiteBuildings;
                ADD_FAILURE() << "building pixel " << x << "," << y << " is pure white";
                if (whiteBuildings >= 5)
                    return;
            }
        }
}

// The sun casts shadows: seen from straight above, the frame with the scene's shadows is the
// frame without them, darker only where the buildings hide the sun, which is on the side of
// each building away from the sun (the sun shines from the south-west, towards north-east).
TEST_F(SampleCityPicture, BuildingsCastShadowsAwayFromTheSun) {
    stratavo::CityView& view = *s_view;
    orv::VeskGraphicsContext& context = view.Context();
    Vesk::Devices::GraphicScheme* lighting = context.GetSceneLighting();
    ASSERT_NE(lighting, nullptr);
    ASSERT_TRUE(lighting->ReceiveShadow());
    const double cx = 500125, cy = 5400375;
    view.LookAt(V3d(cx, cy - 1, 700), V3d(cx, cy, 200));
    ASSERT_TRUE(view.RenderUntilSettled(120)) << "the picture did not settle";
    const std::vector<std::uint32_t> shadowed = view.Pixels();
    lighting->ReceiveShadow(false);
    const bool settled = view.RenderUntilSettled(120);
    lighting->ReceiveShadow(true);
    ASSERT_TRUE(settled) << "the picture without shadows did not settle";
    const std::vector<std::uint32_t> plain = view.Pixels();
    ASSERT_EQ(shadowed.size(), 256u * 256u);
    ASSERT_EQ(plain.size(), shadowed.size());
    // How much darker a pixel is with the shadows (mean of the three channels).
    auto darkening = [&](std::size_t i) {
        auto sum = [](std::uint32_t p) {
            return int(p & 0xFF) + int((p >> 8) & 0xFF) + int((p >> 16) & 0xFF);
        };
        return double(sum(plain[i]) - sum(shadowed[i])) / 3.0;
    };
    std::size_t darker = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_GE(darkening(i), -2.0)
            << "pixel " << i % 256 << "," << i / 256 << " is brighter with shadows";
        darker += darkening(i) > 10.0;
    }
    EXPECT_GT(darker, plain.size() / 100) << "hardly any shadow";

    // Beside every building in view: a square of ground as wide as the building is high at its
    // north-east corner (away from the sun) and one at its south-west corner (towards it).
    const std::string rtree = RTree(s_model, "Buildings");
    ASSERT_FALSE(rtree.empty());
    const auto buildings =
        Rows(s_model, "SELECT r.minx, r.miny, r.maxx, r.maxy, b._Height FROM Buildings b JOIN \"" +
                          rtree +
                          "\" r ON r.id = b._ID WHERE r.minx > 499960 AND r.maxx < 500290 "
                          "AND r.miny > 5400210 AND r.maxy < 5400540");
    ASSERT_GE(buildings.size(), 3u);
    const orv::Vec<3, double> origin = context.SceneOrigin();
    // The mean darkening over the pixels of a square of ground.
    auto meanOver = [&](double x0, double y0, double x1, double y1) {
        double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
        for (double x : {x0, x1})
            for (double y : {y0, y1}) {
                orv::Vec<3, float> screen;
                context.SceneToScreen(orv::Vec<3, float>(float(x - origin[0]), float(y - origin[1]),
                                                         float(GroundHeight(x, y) - origin[2])),
                                      screen);
                for (int k = 0; k < 2; ++k) {
                    lo[k] = std::min(lo[k], double(screen[k]));
                    hi[k] = std::max(hi[k], double(screen[k]));
                }
            }
        double sum = 0;
        int n = 0;
        for (int y = std::max(0, int(lo[1])); y <= std::min(255, int(hi[1])); ++y)
            for (int x = std::max(0, int(lo[0])); x <= std::min(255, int(hi[0])); ++x) {
                sum += darkening(std::size_t(y) * 256 + std::size_t(x));
                ++n;
            }
        return std::make_pair(sum, n);
    };
    double away = 0, towards = 0;
    int awayPixels = 0, towardsPixels = 0;
    for (const auto& b : buildings) {
        const double h = b[4];
        const auto ne = meanOver(b[2], b[3], b[2] + h, b[3] + h);
        const auto sw = meanOver(b[0] - h, b[1] - h, b[0], b[1]);
        away += ne.first;
        awayPixels += ne.second;
        towards += sw.first;
        towardsPixels += sw.second;
    }
    ASSERT_GT(awayPixels, 100);
    ASSERT_GT(towardsPixels, 100);
    away /= awayPixels;
    towards /= towardsPixels;
    EXPECT_GT(away, 8.0) << "the ground away from the sun is hardly darker";
    EXPECT_GT(away, 3 * towards) << "away " << away << ", towards " << towards;
}

// The tile files of one tile set by (level, row, column), from the file names
// "<prefix>_<level>_<row>_<column>.sff" of the cache.
std::map<std::tuple<int, int, int>, std::string> TileFiles(const std::string& cache,
                                                           const std::string& prefix) {
    std::map<std::tuple<int, int, int>, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(cache)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".sff" || name.rfind(prefix + "_", 0) != 0)
            continue;
        int level = 0, row = 0, column = 0;
        char tail = 0;
        if (std::sscanf(name.c_str() + prefix.size(), "_%d_%d_%d.sf%c", &level, &row, &column,
                        &tail) == 4)
            files[std::make_tuple(level, row, column)] = e.path().string();
    }
    return files;
}

// The sample is cut into the level-of-detail chain a larger city gets: leaves at level 3, inner
// tiles above them up to the root.
TEST_F(SampleCityPicture, TheCacheHoldsTheLevelOfDetailChain) {
    const auto buildings = TileFiles(orv::W2A_SLOW(s_view->TileCacheFolder()), "_Buildings");
    std::map<int, int> perLevel;
    for (const auto& f : buildings)
        ++perLevel[std::get<0>(f.first)];
    EXPECT_EQ(perLevel[0], 1);
    EXPECT_GE(perLevel.size(), 3u);
    EXPECT_GT(perLevel[3], perLevel[2]);
    EXPECT_GT(perLevel[2], perLevel[1]);
}

// Independently of the renderer: every building of the model sits in exactly one leaf tile of
// its tile set, and each is picked at its roof centre from straight above.
TEST_F(SampleCityPicture, EveryBuildingSitsInOneLeafAndIsPickedFromAbove) {
    const auto files = TileFiles(orv::W2A_SLOW(s_view->TileCacheFolder()), "_Buildings");
    ASSERT_FALSE(files.empty());
    const fdo::DatabaseDef& schema = s_view->Model()->Schema();
    const short buildingsClass = short(schema.IndexOf(L"Buildings"));
    std::map<std::int64_t, int> leavesOf;
    for (const auto& f : files) {
        int level = 0, row = 0, column = 0;
        std::tie(level, row, column) = f.first;
        bool leaf = true;
        for (int dr = 0; dr < 2; ++dr)
            for (int dc = 0; dc < 2; ++dc)
                leaf =
                    leaf && !files.count(std::make_tuple(level + 1, 2 * row + dr, 2 * column + dc));
        if (!leaf)
            continue;
        const std::shared_ptr<orv::TileData> tile = Tile(f.second);
        ASSERT_TRUE(tile) << f.second;
        ASSERT_TRUE(tile->idData) << f.second;
        std::set<std::int64_t> here;
        for (const orv::ObjectInfo& o : tile->idData->localIDs)
            if (o.classID() == buildingsClass)
                here.insert(o.featureID());
        for (std::int64_t id : here)
            ++leavesOf[id];
    }
    const std::string rtree = RTree(s_model, "Buildings");
    ASSERT_FALSE(rtree.empty());
    const std::vector<std::vector<double>> buildings =
        Rows(s_model, "SELECT b._ID, (r.minx + r.maxx) / 2, (r.miny + r.maxy) / 2, b._Height FROM "
                      "Buildings b JOIN \"" +
                          rtree + "\" r ON r.id = b._ID ORDER BY b._ID");
    ASSERT_EQ(buildings.size(), 333u);
    for (const auto& b : buildings)
        EXPECT_EQ(leavesOf[std::int64_t(b[0])], 1) << "building " << std::int64_t(b[0]);
    EXPECT_EQ(leavesOf.size(), buildings.size());

    // Every building is picked at its roof centre from straight above. The town is looked at
    // cell by cell, from high enough that a cell fills most of the view: each look settles once,
    // then the roof centres of the cell's buildings are looked up in its id buffer.
    constexpr double kCell = 800, kAbove = 1400;
    std::map<std::pair<int, int>, std::vector<const std::vector<double>*>> cells;
    for (const auto& b : buildings)
        cells[{int(std::floor((b[1] - 500000) / kCell)), int(std::floor((b[2] - 5400000) / kCell))}]
            .push_back(&b);
    stratavo::CityView& view = *s_view;
    orv::VeskGraphicsContext& context = view.Context();
    std::size_t picked = 0;
    for (const auto& cell : cells) {
        const double cx = 500000 + (cell.first.first + 0.5) * kCell;
        const double cy = 5400000 + (cell.first.second + 0.5) * kCell;
        SCOPED_TRACE("cell at " + std::to_string(cx) + " " + std::to_string(cy));
        view.LookAt(V3d(cx, cy - 0.01, GroundHeight(cx, cy) + kAbove),
                    V3d(cx, cy, GroundHeight(cx, cy)));
        ASSERT_TRUE(view.RenderUntilSettled(120)) << "the picture did not settle";
        const orv::Vec<3, double> origin = context.SceneOrigin();
        for (const std::vector<double>* building : cell.second) {
            const auto& b = *building;
            SCOPED_TRACE("building " + std::to_string(std::int64_t(b[0])));
            const double roof = GroundHeight(b[1], b[2]) + b[3];
            orv::Vec<3, float> screen;
            context.SceneToScreen(orv::Vec<3, float>(float(b[1] - origin[0]),
                                                     float(b[2] - origin[1]),
                                                     float(roof - origin[2])),
                                  screen);
            const int x = int(screen[0]), y = int(screen[1]);
            ASSERT_TRUE(x >= 0 && x < view.Width() && y >= 0 && y < view.Height()) << x << " " << y;
            const std::vector<orv::TileSetSelection> at = Pick(x, y);
            ASSERT_EQ(at.size(), 1u) << x << " " << y;
            ASSERT_TRUE(at[0].tileSet);
            EXPECT_EQ(orv::W2A_SLOW(at[0].tileSet->namePrefix), "_Buildings");
            ASSERT_EQ(at[0].objects.size(), 1u);
            EXPECT_EQ(at[0].objects.begin()->classID(), buildingsClass);
            EXPECT_EQ(at[0].objects.begin()->featureID(), std::int64_t(b[0])) << x << " " << y;
            ++picked;
        }
    }
    EXPECT_EQ(picked, buildings.size());
}

namespace {

// What the ID buffer shows at a grid of pixels of the frame: per class, how many grid pixels
// it covers and their mean colour.
struct ClassColours {
    int pixels = 0;
    double rgb[3] = {0, 0, 0};
};

std::map<std::string, ClassColours> ColoursPerClass(stratavo::CityView& view, int step) {
    const fdo::DatabaseDef& schema = view.Model()->Schema();
    const std::vector<std::uint32_t> px = view.Pixels();
    std::map<std::string, ClassColours> out;
    for (int y = step / 2; y < view.Height(); y += step)
        for (int x = step / 2; x < view.Width(); x += step) {
            std::vector<orv::TileSetSelection> picked;
            view.Context().getIDsInRegion(orv::Vec<2, int>{x, y}, orv::Vec<2, int>{x, y}, picked,
                                          true);
            if (picked.size() != 1 || picked[0].objects.size() != 1)
                continue;
            const int classId = picked[0].objects.begin()->classID();
            if (classId < 0 || classId >= schema.Count())
                continue;
            ClassColours& c = out[orv::W2A_SLOW(schema[classId].Name())];
            const std::uint32_t p = px[std::size_t(y) * std::size_t(view.Width()) + std::size_t(x)];
            ++c.pixels;
            for (int k = 0; k < 3; ++k)
                c.rgb[k] += double((p >> (8 * k)) & 0xFF);
        }
    for (auto& entry : out)
        for (double& v : entry.second.rgb)
            v /= entry.second.pixels;
    return out;
}

std::string Describe(const ClassColours& c) {
    char text[96];
    std::snprintf(text, sizeof text, "%d px, rgb %.0f %.0f %.0f", c.pixels, c.rgb[0], c.rgb[1],
                  c.rgb[2]);
    return text;
}

} // namespace

// One picture across the levels of detail: the same block of the town straight from above,
// once drawn from the inner tiles of level 2 (their terrain impostor, the buildings of the inner
// tile) and once from the leaves below them, shows the same classes at the same places in the
// same colours: the water is the same water, not a flat stand-in colour in the inner tile.
TEST_F(SampleCityPicture, ParentAndLeavesDrawTheSamePicture) {
    stratavo::CityView& view = *s_view;
    orv::VisOptions options = view.Context().getVisOptions();
    orv::VisOptions original = options;
    // The west half of the lake and the blocks around it, all inside the level-2 tile
    // x 499900 to 500700, y 5400400 to 5401200 (root tile 3200 m about the town's centre).
    const V3d target(500420, 5400680, GroundHeight(500420, 5400680));
    view.LookAt(V3d(target[0], target[1] - 0.01, target[2] + 560), target);
    // The eye is some 520 m above the tiles' boxes: at a quality of 0.5 a level-1 tile (1600 m)
    // splits and a level-2 tile (800 m) does not; at 4 the level-2 tiles split into leaves.
    struct Frame {
        double quality;
        std::map<std::string, ClassColours> classes;
    } frames[] = {{0.5, {}}, {4.0, {}}};
    for (Frame& f : frames) {
        SCOPED_TRACE("LOD quality " + std::to_string(f.quality));
        options.lodQuality = f.quality;
        view.Context().setVisOptions(options);
        ASSERT_TRUE(view.RenderUntilSettled(120)) << "the picture did not settle";
        f.classes = ColoursPerClass(view, 16);
    }
    view.Context().setVisOptions(original);
    const auto& parent = frames[0].classes;
    const auto& leaves = frames[1].classes;
    // The block shows water, terrain, streets, parcels and buildings from both levels.
    for (const char* name : {"Water", "Roads", "Buildings"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(leaves.count(name));
        ASSERT_TRUE(parent.count(name));
    }
    for (const auto& entry : leaves) {
        const std::string& name = entry.first;
        SCOPED_TRACE(name);
        const ClassColours& l = entry.second;
        // A class of a few grid pixels tells nothing about its colour.
        if (l.pixels < 4)
            continue;
        auto p = parent.find(name);
        ASSERT_NE(p, parent.end()) << "drawn by the leaves only";
        SCOPED_TRACE("leaves " + Describe(l) + ", parent " + Describe(p->second));
        EXPECT_NEAR(p->second.pixels, l.pixels, std::max(3.0, 0.25 * l.pixels));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p->second.rgb[k], l.rgb[k], 16.0)
                << "channel " << k << " of " << l.pixels << " grid pixels";
    }
}

// Every tile file the generation wrote reads back: none is left as a zero-byte marker of a tile
// whose content is still due, every other one decodes, and the textures its models name lie
// beside it.
TEST_F(SampleCityPicture, EveryWrittenTileFileReadsBack) {
    const std::string cache = orv::W2A_SLOW(s_view->TileCacheFolder());
    int files = 0, ground = 0, groundWithContent = 0;
    for (const auto& e : fs::recursive_directory_iterator(cache)) {
        if (!e.is_regular_file() || e.path().extension() != ".sff")
            continue;
        ++files;
        const std::string path = e.path().string();
        SCOPED_TRACE(path);
        ASSERT_GT(fs::file_size(e.path()), 0u) << "a marker of a tile never made";
        const std::shared_ptr<orv::TileData> tile = Tile(path);
        ASSERT_TRUE(tile) << "does not decode";
        const bool isGround = e.path().filename().string().rfind("Ground_", 0) == 0;
        ground += isGround;
        if (tile->models.empty())
            continue;
        groundWithContent += isGround;
        for (const orv::ModelData& m : tile->models)
            for (const orv::EffectDefinition::Texture& t : m.material.textures)
                if (!t.fileLink.empty()) {
                    EXPECT_TRUE(fs::exists(e.path().parent_path() / orv::W2A_SLOW(t.fileLink)))
                        << orv::W2A_SLOW(t.fileLink);
                }
    }
    // 380 tiles of eight tile sets; every ground tile, leaf or inner, shows the ground.
    EXPECT_EQ(files, 380);
    EXPECT_EQ(ground, 69);
    EXPECT_EQ(groundWithContent, ground);
}

// The sample's street lamps place the sample's own lamp model: their tiles name it, it loads
// from beside the model file, and a crossing seen from above shows a lamp in the ID buffer.
TEST_F(SampleCityPicture, StreetLampsAreDrawnWithTheSamplesOwnModel) {
    const std::string cache = orv::W2A_SLOW(s_view->TileCacheFolder());
    std::size_t placed = 0;
    for (const auto& e : fs::recursive_directory_iterator(cache)) {
        if (!e.is_regular_file() || e.path().extension() != ".sff")
            continue;
        const std::shared_ptr<orv::TileData> tile = Tile(e.path().string());
        ASSERT_TRUE(tile) << e.path();
        for (const orv::InstancedModel& m : tile->instancedModels)
            if (fs::path(orv::W2A_SLOW(m.modelFile)).filename() == "StreetLamp.sff")
                placed += m.instances.size();
    }
    // 143 lamps at the crossings, each in its leaf at least.
    EXPECT_GE(placed, 143u);
    const auto model = orv::SFF2TileData::LoadSharedModel(
        orv::A2W_SLOW(s_dir->path() + "/SampleCity.files/StreetLamp.sff"), false, true);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->models.size(), 2u) << "the pole and the lit head";

    const std::string tree = RTree(s_model, "CityFurniture");
    ASSERT_FALSE(tree.empty());
    const auto lamps = Rows(s_model, "SELECT f._ID, (r.minx + r.maxx) / 2, (r.miny + r.maxy) / 2 "
                                     "FROM CityFurniture f JOIN \"" +
                                         tree +
                                         "\" r ON r.id = f._ID WHERE f._FurnitureType = "
                                         "'street lamp' ORDER BY f._ID");
    ASSERT_EQ(lamps.size(), 143u);
    // A lamp inside the town, seen from 25 m above its head.
    const std::vector<double>& lamp = lamps[lamps.size() / 2];
    const double x = lamp[1] + 0.6, y = lamp[2], ground = GroundHeight(x, y);
    stratavo::CityView& view = *s_view;
    view.LookAt(V3d(x, y - 1, ground + 30), V3d(x, y, ground));
    ASSERT_TRUE(view.RenderUntilSettled(120)) << "the picture did not settle";
    const fdo::DatabaseDef& schema = view.Model()->Schema();
    std::vector<orv::TileSetSelection> picked;
    view.Context().getIDsInRegion(orv::Vec<2, int>{0, 0}, orv::Vec<2, int>{255, 255}, picked, true);
    bool seen = false;
    for (const orv::TileSetSelection& s : picked)
        for (const orv::ObjectInfo& o : s.objects)
            seen |= o.classID() == schema.IndexOf(L"CityFurniture") &&
                    o.featureID() == std::int64_t(lamp[0]);
    EXPECT_TRUE(seen) << "lamp " << std::int64_t(lamp[0]) << " not in the picture";
}

} // namespace sample_city_picture_test
