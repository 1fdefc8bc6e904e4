// The ground's impostor tiles made by the tile cache updater on the GL device: leaves written by
// the generator, inner tiles composed by the terrain LOD creator on two workers.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GeneratorFakes.h"
#include "Vesk/Device.h"
#include "Vesk/Pipeline.h"
#include "svcore/files/File.h"
#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffWriter.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svcore/text/StringUtils.h"
#include "svgenerator/TerrainImpostorCreator.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svtest/TempDir.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SFFTileSource.h"
#include "svvisual/TileCacheRenderer/LODTileGeneration/TerrainLODCreator.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"

namespace terrain_impostor_creator_test {

using orv::TileCoords;
namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

namespace {

// The function-local static runs the lambda once, on the first call, so every test shares one
// device. The order inside matters: the system is initialised before its file handler is given the
// shader path, and the toolkit before the device is created. The static pointer keeps ownership;
// callers get a plain pointer and must not delete it. The tests check it for null before they rely
// on it.
vd::AVirtualDevice* GLDevice() {
    static AutoPtr<vd::AVirtualDevice> device = [] {
        vd::Sys::Initialize();
        vd::Sys::FileHandler().AddShaderPath(SV_BIN_DIR L"/shaders");
        Vesk::Graphics::GFXToolkit::Initialize();
        return vd::Sys::CreateVirtualDevice(nullptr, L"VirtualDeviceDx10", vd::eFormatRGBA8);
    }();
    return device.Get();
}

// Passes the writer's bytes to an open FILE that it does not own. Whoever opened the file closes
// it, and only after the sink is no longer used.
class FileSink : public sff_output_stream {
public:
    explicit FileSink(FILE* f) : m_file(f) {}
    void write(const void* data, unsigned size) override { std::fwrite(data, 1, size, m_file); }

private:
    FILE* m_file;
};

// Writes every leaf as one square of ground, feature 1000 + row * 10 + column of class 1.
class SquareGenerator : public fakes::Generator {
public:
    // Runs on the updater's worker threads, several at a time. Apart from the file of its own tile
    // it touches only the leaf count, which the mutex guards. If the file cannot be opened it
    // returns false, leaves the box unset and does not count the leaf.
    bool GenerateOneTile(const orv::TileSetInfo* ts, const TileCoords& tile,
                         orv::BBox<3, double>& box, orv::TileSetInfo::GeneratorLOD, const wchar_t*,
                         const wchar_t*, const std::shared_ptr<fdo::bvh>&,
                         const std::shared_ptr<fdo::bvh_primitive_intersector>&) const override {
        const std::wstring path = fakes::TileFile(*ts, tile);
        orv::File::CheckCreateDirectory(orv::File::AbsoluteDir(path));
        FILE* f = std::fopen(orv::StringUtils::WString2Utf8String(path).c_str(), "wb");
        if (!f)
            return false;
        // Each level halves the side: a root of 100 gives 25 at level 2, so the tile in row 3,
        // column 2 starts at x 50, y 75. The tile set's origin is not added.
        const float side = float(ts->rootTileSize / double(1 << tile.level));
        const float x0 = tile.column * side, y0 = tile.row * side, z = 1;
        {
            // The inner scope destroys the writer and then the sink before the fclose below, so
            // neither outlives the open file.
            FileSink sink(f);
            sff_writer w(sink, true);
            w.begin_node(1);
            // The ids stay distinct while there are fewer than ten columns. At level 2 they run
            // from 1000 to 1033, sixteen different values, which the root's id count in the last
            // test depends on.
            w.begin_node(1000 + tile.row * 10 + tile.column);
            w.begin_material(0);
            const float colour[] = {0.2f, 0.8f, 0.2f, 1};
            w.diffuse_color(colour);
            w.end_object();
            w.begin_mesh(0);
            const float v[] = {x0, y0,        z, x0 + side, y0,        z,
                               x0, y0 + side, z, x0 + side, y0 + side, z};
            // The two triangles share the diagonal from vertex 1 to vertex 2, and both run
            // counter-clockwise seen from above. Changing the order of the vertices means changing
            // these indices too.
            const uint32_t faces[] = {0, 1, 2, 2, 1, 3};
            w.vertices_3f(v, 4);
            w.faces(faces, 6);
            // These three calls close the mesh, the feature node and the class node, in that
            // order; the material was closed before the mesh began.
            w.end_object();
            w.end_object();
            w.end_object();
        }
        std::fclose(f);
        // The box must match the vertices written above. The ground is flat, so its lowest and
        // highest z are the same.
        box = orv::BBox<3, double>(orv::Vec<3, double>(x0, y0, z),
                                   orv::Vec<3, double>(x0 + side, y0 + side, z));
        // The leaf is counted only after its file is closed, so leaves() never includes one still
        // being written.
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_leaves;
        return true;
    }
    int leaves() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_leaves;
    }

private:
    mutable std::mutex m_mutex;
    mutable int m_leaves = 0;
};

// Counts the requests for each tile, then lets the base class do the loading. A request is counted
// before its outcome is known, so one that fails counts as well.
class CountingSource : public orv::SFFTileSource {
public:
    using SFFTileSource::loadTileData;
    using SFFTileSource::SFFTileSource;
    std::shared_ptr<orv::TileData> loadTileData(const TileCoords& tile,
                                                bool disableWarnings) const override {
        {
            // The lock covers only the map and is released before the base class loads, so that
            // two workers can still load at the same time.
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_loads[tile];
        }
        return SFFTileSource::loadTileData(tile, disableWarnings);
    }
    // Returns a copy taken under the lock, which later loads do not change.
    std::map<TileCoords, int> loads() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_loads;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::map<TileCoords, int> m_loads;
};

// Set effects before registering tile sets, and cityPath too, because createTerrainLODCreator
// reads both. The generator and source stay accessible here so that the test can ask them for
// their counts afterwards.
class ImpostorServices : public orv::ITileGenerationServices {
public:
    std::shared_ptr<orv::ITileGenerator> createTileGenerator() override { return generator; }
    std::shared_ptr<orv::ISplitCriterion>
    createSplitCriterion(const std::shared_ptr<const orv::TileSetInfo>&) override {
        // Splitting stops at level 2, which gives 4 * 4 = 16 leaves below 4 + 1 = 5 inner tiles.
        return std::make_shared<fakes::Split>(2);
    }
    std::shared_ptr<orv::ITerrainLODCreator>
    createTerrainLODCreator(const std::shared_ptr<const orv::TileSetInfo>& ground,
                            const std::vector<TileCoords>& roots) override {
        source =
            std::make_shared<CountingSource>(ground, cityPath, cityPath, roots, effects, false);
        // Built by hand instead of through Create, so that the counting source can be put
        // underneath.
        return std::make_shared<orv::TerrainImpostorCreator>(
            std::make_shared<orv::TerrainLODCreator>(
                source, 4, 32, AutoPtr<vd::AVirtualDevice>(GLDevice()), effects));
    }
    std::shared_ptr<orv::SRSCoordSys> databaseSRS() const override { return nullptr; }
    bool hasFeatureDb() const override { return true; }
    bool containsGround(const std::vector<int16_t>&) const override { return true; }

    std::shared_ptr<SquareGenerator> generator = std::make_shared<SquareGenerator>();
    std::shared_ptr<orv::EffectManager> effects;
    std::shared_ptr<CountingSource> source;
    std::wstring cityPath;
};

} // namespace

TEST(TerrainImpostorCreator, NeedsADeviceAndAnEffectManager) {
    svtest::TempDir dir{"impostor"};
    auto ground = fakes::MakeTileSet(dir.wpath(), L"Ground", fakes::GroundType);
    // Create returns nothing without a device, and below also with a device but no effect manager;
    // only both together give a creator.
    EXPECT_FALSE(orv::TerrainImpostorCreator::Create(ground, {TileCoords(0, 0, 0)}, dir.wpath(),
                                                     dir.wpath(), nullptr, nullptr));
    ASSERT_NE(GLDevice(), nullptr);
    auto effects = std::make_shared<orv::EffectManager>(AutoPtr<vd::AVirtualDevice>(GLDevice()));
    EXPECT_FALSE(orv::TerrainImpostorCreator::Create(ground, {TileCoords(0, 0, 0)}, dir.wpath(),
                                                     dir.wpath(), GLDevice(), nullptr));
    auto creator = orv::TerrainImpostorCreator::Create(ground, {TileCoords(0, 0, 0)}, dir.wpath(),
                                                       dir.wpath(), GLDevice(), effects);
    ASSERT_TRUE(creator);
    // A missing tile abandons its parent; a parent of nothing is an empty tile.
    EXPECT_FALSE(creator->createImpostorDataIfMissing(TileCoords(1, 0, 0)));
    const orv::BBox<3, float> box = creator->processInnerTile(TileCoords(0, 0, 0));
    // A minimum above the maximum marks a box that encloses nothing.
    EXPECT_GT(box.minimum()[0], box.maximum()[0]);
    // The empty root still gets a file that counts as having content, so its state is not that of
    // a missing tile.
    EXPECT_EQ(fakes::State(*ground, TileCoords(0, 0, 0)),
              orv::TileCacheFileUtil::SffFileHasContent);
}

// Two workers generate a ground tile set two levels deep: sixteen leaves by the generator, five
// impostors by the creator. Every leaf is loaded once, no inner tile at all, and the root's
// impostor names all sixteen features.
TEST(TerrainImpostorCreator, TwoWorkersLoadEachTileOnce) {
    ASSERT_NE(GLDevice(), nullptr);
    svtest::TempDir dir{"impostor"};
    auto services = std::make_shared<ImpostorServices>();
    services->effects =
        std::make_shared<orv::EffectManager>(AutoPtr<vd::AVirtualDevice>(GLDevice()));
    services->cityPath = dir.wpath() + L"/";
    auto ground = fakes::MakeTileSet(dir.wpath(), L"Ground", fakes::GroundType);
    orv::TileCacheUpdater::Settings settings;
    settings.workers = 2;
    settings.idleWait = std::chrono::milliseconds(2);
    settings.completedWait = std::chrono::milliseconds(2);
    settings.batchReportInterval = std::chrono::milliseconds(1);
    orv::TileCacheUpdater updater(settings);
    // The -1 says that the ground tile set itself lies on no other ground.
    updater.registerTileSets({ground}, {-1}, services);
    updater.forceUpdate();
    // Ends the update thread before the results are read, so that it starts no further work during
    // the checks.
    updater.stopUpdateThread();

    EXPECT_EQ(services->generator->leaves(), 16);
    ASSERT_TRUE(services->source);
    // Taken before the root is loaded further down, since that load goes through the same counter
    // and would add a level 0 entry.
    const std::map<TileCoords, int> loads = services->source->loads();
    EXPECT_EQ(loads.size(), 16u);
    for (const auto& entry : loads) {
        // Only leaves were read from files: the five inner tiles were composed without loading any
        // inner tile again.
        EXPECT_EQ(entry.first.level, 2);
        EXPECT_EQ(entry.second, 1) << entry.first.row << "/" << entry.first.column;
    }
    const std::wstring folder =
        orv::TileCacheFileUtil::GetTileFolder(ground->cacheFolder, TileCoords(0, 0, 0));
    // The file name carries the tile's level, row and column. The root and one level 1 tile stand
    // for both inner levels.
    EXPECT_TRUE(orv::File::Exists(folder + L"/terrain_impostor_texture_0_0_0.dds"));
    EXPECT_TRUE(orv::File::Exists(
        orv::TileCacheFileUtil::GetTileFolder(ground->cacheFolder, TileCoords(1, 1, 0)) +
        L"/terrain_impostor_texture_1_1_0.dds"));
    std::shared_ptr<orv::TileData> root =
        services->source->loadTileData(TileCoords(0, 0, 0), false);
    ASSERT_TRUE(root && root->idData);
    ASSERT_EQ(root->models.size(), 1u);
    EXPECT_EQ(root->models[0].material.textures.size(), 2u);
    // One id for each leaf's feature: none was lost or merged on the way up through two levels.
    EXPECT_EQ(root->idData->localIDCount(), 16u);
}

} // namespace terrain_impostor_creator_test
