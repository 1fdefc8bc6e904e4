// The city generator's entry points: tiling a model (layer records, padding, empty cities),
// registering layer records, refreshing changed areas (also under a geographic model), and the
// whole sample city generated into a complete tile cache that outside readers accept.

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "GenerationModel.h"
#include "SffWalk.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svdata/Layer.h"
#include "svgenerator/CityGenerator.h"
#include "svgenerator/GenerationInterfaces.h"
#include "svgenerator/GenerationView.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svmeshbase/TileSetRegion.h"
#include "svtest/Cs2cs.h"
#include "svtest/LogCapture.h"

namespace city_generator_test {

using namespace gentest;
using orv::CityGenerator;
using orv::TileCoords;

namespace {

namespace fs = std::filesystem;

// Records what the generator reports to its view. loaded lists the tile sets since the last
// unload, and depth is the balance of begin and end calls, so 0 means they were paired. region and
// layers keep their earlier value when a call passes null, so a test has to look at the had flags
// first.
class RecordingView : public orv::IGenerationView {
public:
    std::shared_ptr<orv::IViewSync> getViewSync() override { return nullptr; }
    void LoadTileCache(const std::shared_ptr<const orv::TileSetInfo>& ts,
                       const std::wstring&) override {
        loaded.push_back(ts->namePrefix);
    }
    void UnloadAllTileCaches() override {
        ++unloads;
        loaded.clear();
    }
    void setLayerVisible(std::int64_t, bool) override {}
    void modificationBegin() override { ++depth; }
    void modificationEnd() override { --depth; }
    void tilesModified(const orv::TileSetRegion* r, const std::set<TileCoords>* tiles,
                       const std::set<std::int64_t>* l) override {
        ++modified;
        hadRegion = r != nullptr;
        // Copied, so that a test can examine the region after the call has returned.
        if (r)
            region = std::make_unique<orv::TileSetRegion>(*r);
        hadTiles = tiles != nullptr;
        hadLayers = l != nullptr;
        if (l)
            layers = *l;
    }
    std::vector<std::wstring> loaded;
    int unloads = 0, depth = 0, modified = 0;
    bool hadRegion = false, hadTiles = false, hadLayers = false;
    std::unique_ptr<orv::TileSetRegion> region;
    std::set<std::int64_t> layers;
};

// Updater settings with waits of 2 ms, which keep the tests short. The fixture takes one worker
// without a thread; the sample city takes four workers with one.
orv::TileCacheUpdater::Settings Quiet(int workers, bool thread) {
    orv::TileCacheUpdater::Settings s;
    s.workers = workers;
    s.startThread = thread;
    s.idleWait = std::chrono::milliseconds(2);
    s.completedWait = std::chrono::milliseconds(2);
    return s;
}

struct LayerRecord {
    std::wstring prefix;
    std::vector<short> ids;
    double tile0;
    Vec3d origin;
};

// Reads the records in sequential order. The tests rely on it: index 0 is the ground, and the
// others are compared by position with the schema and the registered tile sets.
std::vector<LayerRecord> Layers(const std::shared_ptr<orv::Database>& db) {
    std::vector<LayerRecord> out;
    orv::Layer layer(db);
    layer.querySequential();
    while (layer.readNext())
        out.push_back(
            {layer.getNamePrefix(), layer.getClassIDs(), layer.getTile0Size(), layer.getOrigin()});
    return out;
}

// Installs its own updater in CityGenerator, whose setting is shared by the whole process. The
// destructor clears it again while the updater member is still alive, since members are destroyed
// after the destructor body.
class CityGeneratorTest : public ::testing::Test {
protected:
    CityGeneratorTest() { CityGenerator::SetUpdater(&updater); }
    ~CityGeneratorTest() override {
        updater.stopUpdateThread();
        CityGenerator::SetUpdater(nullptr);
    }
    orv::TileCacheUpdater updater{Quiet(1, false)};
    RecordingView view;
};

} // namespace

// The root tile takes the longer side, 10. The narrow side grows from 0.4 to 1 around its centre,
// so the origin in x is kX0 + 0.2 - 0.5, while y is left alone.
TEST_F(CityGeneratorTest, NarrowExtentIsPaddedAndLayersFollowTheSchema) {
    // 0.4 wide and 10 high, in the model's own UTM zone.
    Model m(Box2d(Vec2d(kX0, kY0), Vec2d(kX0 + 0.4, kY0 + 10)));
    auto context = std::make_shared<orv::GenerationContext>(m.db, L"", &view);
    ASSERT_TRUE(CityGenerator::GenerateCity(context, false));
    // Both counters back at 0 show that each begin had its end and that the updater was not left
    // paused.
    EXPECT_EQ(view.depth, 0);
    EXPECT_EQ(updater.pauseCount(), 0);
    const std::vector<LayerRecord> layers = Layers(m.db);
    ASSERT_GE(layers.size(), 2u);
    EXPECT_EQ(layers[0].prefix, L"Ground");
    const fdo::DatabaseDef& schema = m.db->Schema();
    // Each class with a tag above 100 that is not a ground type has a layer of its own, named with
    // a leading underscore, in schema order. The ground types share the first layer, hence the one
    // extra record.
    std::vector<std::wstring> objects;
    for (int i = 0; i < schema.Count(); ++i)
        if (schema[i].Tag() > 100 && !orv::Layer::IsGroundType(schema[i].Tag()))
            objects.push_back(std::wstring(L"_") + schema[i].Name());
    ASSERT_EQ(layers.size(), objects.size() + 1);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(layers[i + 1].prefix, objects[i]);
        ASSERT_EQ(layers[i + 1].ids.size(), 1u);
    }
    for (const LayerRecord& l : layers) {
        EXPECT_NEAR(l.tile0, 10, 1e-6);
        EXPECT_NEAR(l.origin[0], kX0 + 0.2 - 0.5, 1e-6);
        EXPECT_NEAR(l.origin[1], kY0, 1e-6);
        EXPECT_EQ(l.origin[2], 0);
    }
    // Registered: ground first, every other tile set depends on it.
    ASSERT_EQ(updater.tileSets().size(), layers.size());
    EXPECT_EQ(updater.tileSets()[0].groundTileSet, orv::TileUpdater::NoTileSet);
    for (std::size_t i = 1; i < layers.size(); ++i)
        EXPECT_EQ(updater.tileSets()[i].groundTileSet, 0);
    EXPECT_EQ(updater.tileSets()[0].tileSet->tileSetType, 0x309E);
    EXPECT_EQ(view.loaded.size(), layers.size());
}

// Each case spoils the tile size of one record, registers again, and expects a single error that
// names the layer while the other tile sets still load in order.
TEST_F(CityGeneratorTest, ALayerRecordWithAnUnusableTileSizeIsLeftOut) {
    Model m(Box2d(Vec2d(kX0, kY0), Vec2d(kX0 + 100, kY0 + 100)));
    auto context = std::make_shared<orv::GenerationContext>(m.db, L"", &view);
    ASSERT_TRUE(CityGenerator::GenerateCity(context, false));
    const std::vector<LayerRecord> layers = Layers(m.db);
    ASSERT_GE(layers.size(), 3u);
    // Read in the same order as the layers above, so ids[k] is the record of layers[k].
    std::vector<std::int64_t> ids;
    {
        orv::Layer layer(m.db);
        layer.querySequential();
        while (layer.readNext())
            ids.push_back(layer.getID());
    }
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative, infinite and very small sizes are tried on record 0, the ground, on which
    // the other tile sets depend; the last two cases spoil a dependent layer instead.
    const struct {
        std::size_t record;
        double size;
    } cases[] = {{0, 0.0}, {0, -100.0}, {0, inf}, {0, 1e-3}, {0, 1e-300}, {1, 0.0}, {2, 0.05}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "record " << c.record << ", size " << c.size);
        // A failed ASSERT_EQ in here leaves the lambda but not the test.
        auto setSize = [&](std::size_t record, double size) {
            orv::Layer layer(m.db);
            layer.clearValues();
            layer.setTile0Size(size);
            ASSERT_EQ(layer.update(ids[record]), 1);
        };
        setSize(c.record, c.size);
        // Cleared after the record was changed, so that the list shows this registration alone;
        // the log capture starts here for the same reason.
        view.loaded.clear();
        svtest::LogCapture log;
        ASSERT_TRUE(CityGenerator::RegisterTileCache(context));
        const std::vector<std::string> errors = log.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(orv::W2A_SLOW(layers[c.record].prefix)), std::string::npos)
            << errors[0];
        // The model opens with the other tile sets, which lie on the ground while it is there.
        ASSERT_EQ(updater.tileSets().size(), layers.size() - 1);
        ASSERT_EQ(view.loaded.size(), layers.size() - 1);
        // i runs over the records and k over the registered tile sets, which close the gap: with
        // record 1 left out, layers[2] is expected at position 1.
        for (std::size_t i = 0, k = 0; i < layers.size(); ++i) {
            if (i == c.record)
                continue;
            EXPECT_EQ(view.loaded[k], layers[i].prefix);
            EXPECT_EQ(updater.tileSets()[k].tileSet->namePrefix, layers[i].prefix);
            // No ground is expected for the ground itself, nor for any tile set once record 0 is
            // left out.
            const int ground = c.record == 0 || k == 0 ? orv::TileUpdater::NoTileSet : 0;
            EXPECT_EQ(updater.tileSets()[k].groundTileSet, ground);
            ++k;
        }
        // Puts the good size back, so that the next case again has one bad record.
        setSize(c.record, layers[c.record].tile0);
    }
}

TEST_F(CityGeneratorTest, EmptyCityWritesNoLayers) {
    // Braces are needed: with parentheses this line would declare a function instead of a model.
    Model m{Box2d()};
    auto context = std::make_shared<orv::GenerationContext>(m.db, L"", &view);
    // A city without an extent is a success with nothing to tile, so the view is unloaded and no
    // layer record appears.
    EXPECT_TRUE(CityGenerator::GenerateCity(context, false));
    EXPECT_TRUE(Layers(m.db).empty());
    EXPECT_TRUE(updater.tileSets().empty());
    EXPECT_GE(view.unloads, 1);
    EXPECT_EQ(updater.pauseCount(), 0);
}

// Three inputs are told apart: no map at all, a map in which one class has an empty box, and an
// empty map.
TEST_F(CityGeneratorTest, RefreshWithoutAMapOrWithAWholeClassHasNoRegion) {
    Model m(Box2d(Vec2d(kX0, kY0), Vec2d(kX0 + 400, kY0 + 400)));
    auto context = std::make_shared<orv::GenerationContext>(m.db, L"", &view);
    ASSERT_TRUE(CityGenerator::GenerateCity(context, false));
    // Without a map there is nothing to narrow the refresh, so neither a region nor layers reach
    // the view, just the tile list.
    CityGenerator::RefreshCity(CityGenerator::RefreshWithTileList, &view, nullptr);
    EXPECT_EQ(view.modified, 1);
    EXPECT_FALSE(view.hadRegion);
    EXPECT_FALSE(view.hadLayers);
    EXPECT_TRUE(view.hadTiles);
    CityGenerator::ChangedAreas areas;
    // An empty box stands for the whole class. It has no bounds to refresh, so the region is
    // dropped for the entire call, although the roads bring a box of their own.
    areas[m.id(L"Buildings")] = Box2d();
    areas[m.id(L"Roads")] = Box2d(Vec2d(kX0, kY0), Vec2d(kX0 + 10, kY0 + 10));
    CityGenerator::RefreshCity(CityGenerator::RefreshNoTileList, &view, &areas);
    EXPECT_FALSE(view.hadRegion);
    EXPECT_FALSE(view.hadTiles);
    EXPECT_EQ(view.layers.size(), 2u); // Ground (roads) and _Buildings
    // An empty map is not the same as none: the layer set is passed but holds nothing, so no layer
    // is named as changed.
    CityGenerator::ChangedAreas none;
    CityGenerator::RefreshCity(CityGenerator::RefreshWithTileList, &view, &none);
    EXPECT_TRUE(view.hadLayers);
    EXPECT_TRUE(view.layers.empty());
    EXPECT_EQ(view.depth, 0);
}

// A change in a longitude/latitude model lands in the UTM tiling as a curved, rotated
// quadrilateral; every point of its outline must lie in a refreshed tile.
TEST_F(CityGeneratorTest, RefreshUnderAGeographicModelCoversTheWholeChange) {
    Model m{Box2d()};
    // A geographic model: a new database in LL84.
    svtest::TempDir dir("geo");
    auto db = std::make_shared<orv::Database>();
    ASSERT_TRUE(db->Create(orv::A2W_SLOW((dir.path() + "/geo.svdb").c_str()), L"LL84", L""));
    {
        // The extent is in degrees, as the database uses LL84. The block ends the record object
        // before the generation starts.
        orv::City city(db);
        city.setExtent(Box2d(Vec2d(11.0, 48.0), Vec2d(11.05, 48.05)));
        city.update(orv::City::RecordID);
    }
    auto context = std::make_shared<orv::GenerationContext>(db, L"", &view);
    ASSERT_TRUE(CityGenerator::GenerateCity(context, false));
    const Box2d change(Vec2d(11.01, 48.01), Vec2d(11.04, 48.04));
    CityGenerator::ChangedAreas areas;
    areas[db->GetClassID(L"Buildings")] = change;
    CityGenerator::RefreshCity(CityGenerator::RefreshWithTileList, &view, &areas);
    ASSERT_TRUE(view.region);
    // The outline through PROJ's own cs2cs, and the tiles of level 8 (about 15 m) holding it.
    std::vector<svtest::XY> outline;
    // Nine steps along each of the four sides give 36 points, with the corners counted twice.
    // Corners alone would not do, because the sides bend between them in UTM.
    for (int i = 0; i <= 8; ++i) {
        const double f = i / 8.0;
        const double x = 11.01 + 0.03 * f, y = 48.01 + 0.03 * f;
        outline.push_back({x, 48.01});
        outline.push_back({x, 48.04});
        outline.push_back({11.01, y});
        outline.push_back({11.04, y});
    }
    // EPSG:32632 is UTM zone 32 north, which spans 6 to 12 degrees east and so holds this area.
    const auto utm = svtest::RunCs2cs("EPSG:4326", "EPSG:32632", outline, true, false);
    ASSERT_EQ(utm.size(), outline.size());
    Vec2d origin;
    double root = 0;
    ASSERT_TRUE(updater.getTilingParams(origin, root));
    const int level = 8;
    // Level 8 splits the root tile into 256 by 256 tiles.
    const double side = root / (1 << level);
    for (const svtest::XY& p : utm) {
        // The row comes before the column, so y goes first. floor() matters for points below the
        // origin: a plain cast would turn -0.5 into tile 0 instead of -1.
        const TileCoords tile(level, static_cast<int>(std::floor((p.y - origin[1]) / side)),
                              static_cast<int>(std::floor((p.x - origin[0]) / side)));
        EXPECT_TRUE(view.region->intersects(tile)) << p.x << " " << p.y;
    }
    db->Close();
}

// The whole sample city, generated by a batch update on four workers.
TEST_F(CityGeneratorTest, SampleCityIntoACompleteTileCache) {
    svtest::TempDir dir("samplegen");
    const std::string model = dir.path() + "/city.svdb";
    // The test works on a copy, since the generation writes to the database and its folder. The
    // folder is renamed along with the model, from sample.files to city.files.
    fs::copy_file(std::string(SV_GENERATOR_MODELS) + "/sample.svdb", model);
    fs::copy(std::string(SV_GENERATOR_MODELS) + "/sample.files", dir.path() + "/city.files",
             fs::copy_options::recursive);
    auto db = std::make_shared<orv::Database>();
    ASSERT_TRUE(db->Open(orv::A2W_SLOW(model.c_str())));
    // A cache of an earlier generation: it goes whole, and nothing of it stays beside the new.
    const std::string stale = dir.path() + "/city.files/TileCache/7/3/Ground_7_3_1.sff";
    // The old file sits at a valid tile path, so a generation that merely wrote over the cache
    // could leave it behind.
    fs::create_directories(fs::path(stale).parent_path());
    std::ofstream(stale) << "old";
    // Old caches moved aside by earlier runs: one whose process is gone (killed before it had
    // removed it) goes too; one whose process still runs is that process's to remove.
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    // _exit() ends the child without running exit handlers or flushing output buffers it shares
    // with the test process.
    if (dead == 0)
        ::_exit(0);
    // Until it is waited for, an ended child remains as a zombie and its id still counts as in
    // use.
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string orphan =
        dir.path() + "/city.files/TileCache.removing-" + std::to_string(dead) + "-0";
    // The parent process serves as the other process that still runs.
    const std::string running =
        dir.path() + "/city.files/TileCache.removing-" + std::to_string(::getppid()) + "-0";
    // Left by an earlier process that had this process's id, which this one is not removing.
    const std::string sameId =
        dir.path() + "/city.files/TileCache.removing-" + std::to_string(::getpid()) + "-99";
    // A file in each folder makes sure that whole trees have to be removed, not just empty
    // folders.
    for (const std::string& folder : {orphan, running, sameId}) {
        fs::create_directories(folder + "/7/3");
        std::ofstream(folder + "/7/3/Ground_7_3_1.sff") << "old";
    }
    orv::TileCacheUpdater busy(Quiet(4, true));
    CityGenerator::SetUpdater(&busy);
    auto context = std::make_shared<orv::GenerationContext>(db, L"", &view);
    // The cache is examined right after this call, so a batch generation has to return with its
    // tiles written.
    ASSERT_TRUE(CityGenerator::GenerateCity(context, true));
    EXPECT_EQ(view.depth, 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_FALSE(fs::exists(sameId));
    EXPECT_TRUE(fs::exists(running + "/7/3/Ground_7_3_1.sff"));
    // The test removes this folder itself, so that the loop below can demand that none is left.
    fs::remove_all(running);
    // rfind() with position 0 tests for a prefix. The dot keeps the new TileCache folder itself
    // from matching.
    for (const auto& entry : fs::directory_iterator(dir.path() + "/city.files"))
        EXPECT_NE(entry.path().filename().string().rfind("TileCache.", 0), 0u) << entry.path();
    const std::vector<LayerRecord> layers = Layers(db);
    ASSERT_FALSE(layers.empty());
    EXPECT_EQ(layers[0].prefix, L"Ground");

    const std::string cache = dir.path() + "/city.files/TileCache";
    // Level and row occur twice, as folders and in the file name: 7/3/Ground_7_3_1.sff gives 7 and
    // 3 for groups 1 and 2, and again for groups 4 and 5, which are compared below.
    const std::regex name(R"(.*/(\d+)/(\d+)/([A-Za-z_]+)_(\d+)_(\d+)_(\d+)\.sff)");
    int tiles = 0, contents = 0, textures = 0;
    std::set<std::string> prefixes;
    std::vector<std::string> sffs, ddss;
    for (const auto& entry : fs::recursive_directory_iterator(cache)) {
        if (!entry.is_regular_file())
            continue;
        const std::string path = entry.path().string();
        if (entry.path().extension() == ".dds") {
            ++textures;
            ddss.push_back(path);
            continue;
        }
        std::smatch mm;
        ASSERT_TRUE(std::regex_match(path, mm, name)) << path;
        EXPECT_EQ(mm[1], mm[4]);
        EXPECT_EQ(mm[2], mm[5]);
        prefixes.insert(mm[3]);
        ++tiles;
        // A complete cache holds no subdivision marker.
        ASSERT_GT(entry.file_size(), 0u) << path;
        sffs.push_back(path);
    }
    // One walker and one ImageMagick run for the whole cache.
    const std::map<std::string, std::string> compressions = DdsCompressions(ddss);
    for (const std::string& path : ddss) {
        // A file missing from the result and one with an empty compression both fail here.
        const auto found = compressions.find(path);
        EXPECT_NE(found == compressions.end() ? "" : found->second, "") << path;
    }
    const std::vector<Walk> walks = WalkSffs(sffs);
    // The walks come back in the order of the paths, so walks[k] belongs to sffs[k].
    for (std::size_t k = 0; k < sffs.size(); ++k) {
        EXPECT_TRUE(walks[k].ok) << sffs[k];
        // Counts tiles rather than records: the comparison adds at most 1 per file.
        contents += walks[k].count("B 67 ") > 0;
    }
    // Lower bounds instead of exact numbers, so the test does not depend on how finely the sample
    // is split.
    EXPECT_GT(tiles, 4);
    EXPECT_GT(contents, 4);
    EXPECT_GT(textures, 0);
    EXPECT_TRUE(prefixes.count("Ground"));
    EXPECT_TRUE(prefixes.count("_Buildings"));
    // The thread stops and the fixture's updater is put back before busy goes out of scope;
    // otherwise CityGenerator would keep a pointer to a destroyed object.
    busy.stopUpdateThread();
    CityGenerator::SetUpdater(&updater);
    db->Close();
}

} // namespace city_generator_test
