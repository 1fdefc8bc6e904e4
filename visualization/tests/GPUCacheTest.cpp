// GPU cache on llvmpipe: time-sliced uploads on an injected clock, shared effects and models,
// the GPU budget, and the outdated-tile and region operations.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "VisualGL.h"
#include "svcore/images/Image.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svtest/LogCapture.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Renderer/ORVBasicMaterialEffect.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TestTileSource.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheClock.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileWorkloadTracker.h"
#include "svvisual/TileCacheRenderer/Misc/BuiltInResources.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace gpu_cache_test {

using orv::GPUCache;
using orv::TileCoords;
using orv::TileData;
using orv::TileID;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

namespace {

// Every reading of the clock moves it on by a fixed step.
struct SteppingClock : orv::TileCacheClock {
    // Returns the time before the step is added, so n readings in a row span (n - 1) * step. Code
    // that measures a slice by the clock therefore sees time pass only through its own readings,
    // never through real work.
    double now() override {
        const double t = time;
        time += step;
        return t;
    }
    double time = 0;
    // At the default of 0 the clock stands still, so a slice never runs out and an upload finishes
    // in one call. Tests of slicing set the step just before the upload they want cut up.
    double step = 0;
};

// Gives a square RGBA image of one repeated byte value. It takes side * side * 4 bytes, so a side
// of 8 gives 256, and the tests compare the cache's texture byte counts with such products.
std::shared_ptr<orv::Image> Picture(unsigned side, unsigned char value) {
    auto image = std::make_shared<orv::Image>(side, side, orv::IImage::RGBA, 1);
    for (unsigned y = 0; y < side; ++y)
        std::memset(image->lineData(y, 0), value, side * 4);
    return image;
}

// Reads the flag through whichever of the two effect classes the instance has. A null pointer
// fails both casts as well, and because ADD_FAILURE does not leave the function, a value still has
// to be returned after it.
bool InstancedFlagOf(vd::EffectInstance* e) {
    if (auto* s = dynamic_cast<orv::ORVSolidEffectInstance*>(e))
        return s->InstancedFlag();
    if (auto* m = dynamic_cast<orv::ORVBasicMaterialEffectInstance*>(e))
        return m->InstancedFlag();
    ADD_FAILURE() << "not one of our effect instances";
    return false;
}

class GPUCacheTest : public visualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // Being a function-local static, the manager is built by the first test's SetUp and reused
        // by later tests in the process. It stays bound to the device of that first run, and the
        // base SetUp has to come before it because dev is read here.
        static std::shared_ptr<orv::EffectManager> shared(
            new orv::EffectManager(AutoPtr<vd::AVirtualDevice>(dev)));
        manager = shared;
    }

    // The default budget of 2^40 bytes is far above what these tests upload, so eviction happens
    // only where a test passes a small one. The cache gets a plain pointer to the fixture's clock
    // and must not outlive the fixture; the tests keep it in a local unique_ptr.
    std::unique_ptr<GPUCache> make(int64_t budget = int64_t(1) << 40) {
        return std::make_unique<GPUCache>(budget, dev, manager, nullptr, nullptr, nullptr, &clock);
    }

    // n squares of the test source with the same material, plus the given shared models.
    std::shared_ptr<TileData> Tile(int meshes, int instancedModels = 0) {
        orv::TestTileSource source(Vesk::vec3<float>{0, 0, 0}, 8, L"none.png");
        auto square = source.loadTileData(TileCoords(1, 0, 0), false);
        auto tile = std::make_shared<TileData>();
        // The same source model is appended again and again, so the meshes differ only in their
        // position in the list.
        for (int i = 0; i < meshes; ++i)
            tile->models.push_back(square->models[0]);
        for (int i = 0; i < instancedModels; ++i) {
            orv::InstancedModel placed;
            // The name depends only on the index. Two calls of Tile(0, 1) thus both give "model0",
            // but with separate SharedModelData objects, which is the case the shared-model test
            // needs.
            placed.modelFile = L"model" + std::to_wstring(i);
            placed.instances.resize(2);
            // Gives the second instance a different matrix from the first, which keeps its default
            // one.
            placed.instances[1].matrix.m[3][0] = 20;
            placed.model = std::make_shared<orv::SharedModelData>();
            placed.model->models.push_back(square->models[0]);
            tile->instancedModels.push_back(placed);
        }
        // Computed last so that it covers the models added above. Tests that add a texture or a
        // model afterwards do not compute it again.
        tile->workload = orv::TileWorkloadTracker::ComputeWorkload(*tile);
        return tile;
    }

    // Drives an upload to its end however many slices it takes, and returns at once when none is
    // pending. The loop ends because a call to continueAddTile gets something done even if its
    // slice already reads as used up.
    static void Finish(GPUCache& cache) {
        while (cache.tileUploadInProgress())
            cache.continueAddTile();
    }

    std::shared_ptr<orv::EffectManager> manager;
    SteppingClock clock;
};

// IDs on level 2 that differ only in column and tile set. Within one set their tile order follows
// the column, which the eviction test relies on when two tiles have the same frame.
TileID T(int column, int64_t set = 1) {
    return TileID(TileCoords(2, 0, column), set);
}

} // namespace

TEST_F(GPUCacheTest, UploadsInSlicesAndKeepsTheOldVersionDrawableUntilDone) {
    auto cache = make();
    auto first = Tile(1);
    cache->startAddTile(T(0), first);
    EXPECT_TRUE(cache->continueAddTile());
    ASSERT_TRUE(cache->getTile(T(0)));

    // Each reading of the clock takes 0.004 s: the slice (more than 0.01 s) is used up after the
    // third plain mesh, and again after the instanced models.
    clock.step = 0.004;
    // Five plain meshes and one instanced model make six pieces of work, enough for two used-up
    // slices and a third call that finishes.
    auto second = Tile(5, 1);
    cache->startAddTile(T(0), second);
    EXPECT_TRUE(cache->tileUploadInProgress());
    EXPECT_EQ(cache->tileInProgress(), T(0));
    // Readings at 0.004, 0.008 and 0.012 s after the slice began follow meshes 0, 1 and 2, and the
    // last one is past 0.01. The next call takes meshes 3 and 4 and the instanced model in the
    // same way. Only the third call, with nothing left to upload, swaps the new version in.
    EXPECT_FALSE(cache->continueAddTile());
    EXPECT_EQ(cache->getTile(T(0))->tileData, first);
    EXPECT_FALSE(cache->continueAddTile());
    EXPECT_EQ(cache->getTile(T(0))->tileData, first);
    EXPECT_TRUE(cache->continueAddTile());
    EXPECT_FALSE(cache->tileUploadInProgress());
    // With no upload pending the ID in progress is a default-constructed TileID, so callers can
    // compare with that.
    EXPECT_EQ(cache->tileInProgress(), TileID());
    auto render = cache->getTile(T(0));
    EXPECT_EQ(render->tileData, second);
    EXPECT_EQ(render->nonInstancedNodes.size(), 5u);
    EXPECT_EQ(render->instancedNodes.size(), 1u);
    EXPECT_EQ(cache->getTilePtr(T(0)), render.get());
    // Mesh 4 was uploaded in the second slice. Its shape number must still be its index in the
    // tile's model list and not restart with the slice.
    auto* node = dynamic_cast<orv::TileGeometryNode*>(render->nonInstancedNodes[4].Get());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->tile(), T(0));
    EXPECT_EQ(node->shapeNumber(), 4u);
    EXPECT_FALSE(render->box.IsEmpty());
    // The old version's references went with it: one plain effect, one instanced effect and one
    // shared model remain, held by the new version.
    EXPECT_EQ(cache->residentTileCount(), 1u);
    // This is the only tile left, so a total of 0 also shows that the replaced first version gave
    // its memory back.
    cache->removeTile(T(0));
    EXPECT_EQ(cache->memoryInUse(), 0);
}

TEST_F(GPUCacheTest, AnEmptyTileFinishesInOneCall) {
    auto cache = make();
    auto tile = std::make_shared<TileData>();
    tile->workload = std::make_shared<orv::TileWorkloadInfo>();
    // The tile has no geometry, yet 300 bytes are counted below: the cache's accounting takes this
    // figure from the workload and does not measure buffers.
    tile->workload->totals.gpuMemory = 300;
    cache->startAddTile(T(1), tile);
    EXPECT_TRUE(cache->continueAddTile());
    EXPECT_EQ(cache->memoryInUse(), 300);
    EXPECT_TRUE(cache->getTile(T(1))->nonInstancedNodes.empty());
}

TEST_F(GPUCacheTest, PlainAndInstancedUsesOfAMaterialGetTheirOwnInstances) {
    auto cache = make();
    auto tile = Tile(1, 1); // the shared model's mesh has the plain mesh's material
    cache->startAddTile(T(0), tile);
    Finish(*cache);
    auto render = cache->getTile(T(0));
    vd::EffectInstance* plain = render->nonInstancedNodes[0]->EffectInst();
    vd::EffectInstance* instanced = render->instancedNodes[0]->EffectInst();
    ASSERT_TRUE(plain);
    ASSERT_TRUE(instanced);
    // The instanced flag belongs to the effect instance. If both draws shared one because their
    // materials match, one of them would run with the wrong flag.
    EXPECT_NE(plain, instanced);
    EXPECT_FALSE(InstancedFlagOf(plain));
    EXPECT_TRUE(InstancedFlagOf(instanced));
    // The other order gives the same answer.
    auto other = make();
    auto instancedOnly = Tile(0, 1);
    instancedOnly->models.push_back(tile->models[0]);
    other->startAddTile(T(1), instancedOnly);
    Finish(*other);
    auto r2 = other->getTile(T(1));
    EXPECT_TRUE(InstancedFlagOf(r2->instancedNodes[0]->EffectInst()));
    EXPECT_FALSE(InstancedFlagOf(r2->nonInstancedNodes[0]->EffectInst()));
}

TEST_F(GPUCacheTest, TwoTilesShareOneEffectInstanceAndItsTextureBytes) {
    auto cache = make();
    auto a = Tile(1), b = Tile(1);
    a->models[0].material.textures.resize(1);
    a->models[0].material.textures[0].image = Picture(8, 200);
    // Copying the whole material makes both tiles name the same image and equal settings, which is
    // what lets the second upload find the first one's effect instance.
    b->models[0].material = a->models[0].material;
    cache->startAddTile(T(0), a);
    Finish(*cache);
    cache->startAddTile(T(1), b);
    Finish(*cache);
    EXPECT_EQ(cache->getTile(T(0))->nonInstancedNodes[0]->EffectInst(),
              cache->getTile(T(1))->nonInstancedNodes[0]->EffectInst());
    // One 8 x 8 RGBA picture is 8 * 8 * 4 = 256 bytes. Separate copies for the two tiles would
    // give 512.
    EXPECT_EQ(cache->effectResources().totalByteSize(), 256u);
    cache->removeTile(T(0));
    // T(1) still holds a reference, so the count must not move yet. It falls to 0 only when the
    // last user goes.
    EXPECT_EQ(cache->effectResources().totalByteSize(), 256u);
    cache->removeTile(T(1));
    EXPECT_EQ(cache->effectResources().totalByteSize(), 0u);
    cache->removeTile(T(1)); // absent: nothing
}

TEST_F(GPUCacheTest, AnImpostorUploadsItsFirstAndThirdTexturesOnly) {
    auto cache = make();
    auto tile = Tile(1);
    orv::EffectDefinition& m = tile->models[0].material;
    m.effectID = orv::BuiltInStyles::ImpostorEffectID();
    m.textures.resize(3);
    m.textures[0].image = Picture(4, 1);  // 64 bytes
    m.textures[1].image = Picture(8, 2);  // 256 bytes, the id texture
    m.textures[2].image = Picture(16, 3); // 1024 bytes
    cache->startAddTile(T(0), tile);
    Finish(*cache);
    // The three sizes differ so that the sum tells which textures were uploaded: 64 + 1024 = 1088,
    // whereas including the id texture would give 1344.
    EXPECT_EQ(cache->effectResources().totalByteSize(), 64u + 1024u);
}

TEST_F(GPUCacheTest, ASharedModelStaysForItsOtherUser) {
    auto cache = make();
    cache->startAddTile(T(0), Tile(0, 1));
    Finish(*cache);
    // Taken while T(0) is the only user. The same figure is expected later when T(1) is the only
    // user, so the model must be neither counted twice nor freed with the tile that brought it in.
    const uint64_t modelBytes = cache->modelResources().totalByteSize();
    EXPECT_GT(modelBytes, 0u);
    cache->startAddTile(T(1), Tile(0, 1));
    Finish(*cache);
    EXPECT_EQ(cache->getTile(T(1))->instancedNodes[0]->EffectInst(),
              cache->getTile(T(0))->instancedNodes[0]->EffectInst());
    // A built the model and took its effect references; B only acquired the model.
    cache->removeTile(T(0));
    EXPECT_EQ(cache->modelResources().totalByteSize(), modelBytes);
    ASSERT_TRUE(cache->getTile(T(1))->instancedNodes[0]->EffectInst());
    cache->removeTile(T(1));
    EXPECT_EQ(cache->memoryInUse(), 0);
}

TEST_F(GPUCacheTest, EvictionOverBudgetIsOldestFirstAndSparesTheCurrentFrame) {
    auto cache = make(250);
    // Tiles without geometry that declare exactly 100 bytes, so the budget sums in this test come
    // out in round numbers.
    auto tileOf = [&] {
        auto t = std::make_shared<TileData>();
        t->workload = std::make_shared<orv::TileWorkloadInfo>();
        t->workload->totals.gpuMemory = 100;
        return t;
    };
    // Frame 1 names both tiles before they are uploaded, and the frame must still count for them
    // once they are resident. Together they take 200 of the 250 bytes, so nothing is evicted yet.
    cache->updatePriorities(1, {T(0), T(1)});
    for (int c : {0, 1}) {
        cache->startAddTile(T(c), tileOf());
        Finish(*cache);
    }
    cache->updatePriorities(2, {T(2)});
    cache->startAddTile(T(2), tileOf());
    Finish(*cache); // 300 > 250: the lowest of frame 1 (tile order) goes
    EXPECT_FALSE(cache->getTile(T(0)));
    EXPECT_TRUE(cache->getTile(T(1)));
    // Frame 3 lists no tile. T(3) is uploaded during it and survives without having been named,
    // while T(1), last named in frame 1, is older than T(2) from frame 2.
    cache->updatePriorities(3, {});
    cache->startAddTile(T(3), tileOf());
    Finish(*cache); // T(1) (frame 1) goes; T(2) (frame 2) brings it to 200
    EXPECT_FALSE(cache->getTile(T(1)));
    EXPECT_TRUE(cache->getTile(T(2)));
    EXPECT_TRUE(cache->getTile(T(3)));
    // Only tiles of the current frame left: the cache stays over budget.
    auto small = make(50);
    small->updatePriorities(7, {});
    small->startAddTile(T(0), tileOf());
    Finish(*small);
    EXPECT_TRUE(small->getTile(T(0)));
    // The single tile takes 100 bytes against a budget of 50. Evicting it would only make the
    // cache load it again while it is needed, so the budget gives way to the current frame.
    EXPECT_EQ(small->memoryInUse(), 100);
}

TEST_F(GPUCacheTest, ModifiedTilesAreDroppedPerTileSet) {
    auto cache = make();
    cache->startAddTile(T(0), Tile(1));
    Finish(*cache);
    cache->startAddTile(T(1), Tile(1));
    Finish(*cache);
    cache->startAddTile(T(0, 2), Tile(1));
    Finish(*cache);
    // The first argument picks the tile set, and with a null second argument both tiles of set 1
    // are affected. T(0, 2) has the same coordinates as T(0) in another set, so a match on
    // coordinates alone would wrongly hit it.
    cache->tilesModified(1, nullptr);
    EXPECT_EQ(cache->getTile(T(0))->tileData->getUpdateState(), TileData::Outdated);
    EXPECT_TRUE(cache->getTile(T(0))) << "stays drawable until cleared";
    // Marking and removing are separate steps: tilesModified only changes the update state, and
    // the tiles go away here.
    cache->clearOutdatedTiles();
    EXPECT_FALSE(cache->getTile(T(0)));
    EXPECT_FALSE(cache->getTile(T(1)));
    ASSERT_TRUE(cache->getTile(T(0, 2)));
    EXPECT_EQ(cache->getTile(T(0, 2))->tileData->getUpdateState(), TileData::Current);
}

TEST_F(GPUCacheTest, ClearingARegionDuringItsUploadLeavesNoReference) {
    svtest::LogCapture log;
    auto cache = make();
    cache->startAddTile(T(0, 2), Tile(1));
    Finish(*cache);
    // The baseline includes the finished tile of set 2, so the check after clearing shows that set
    // 1's partial upload was undone without touching its neighbour.
    const int64_t otherSet = cache->memoryInUse();
    clock.step = 0.02; // one mesh per call
    auto tile = Tile(3, 1);
    // The middle mesh gets a material of its own. Only mesh 0 is uploaded when the region is
    // cleared, so this texture and the instanced model hold no references yet and must not be
    // released.
    tile->models[1].material.textures.resize(1);
    tile->models[1].material.textures[0].image = Picture(4, 9);
    cache->startAddTile(T(5), tile);
    EXPECT_FALSE(cache->continueAddTile());
    cache->clearRegion(1, nullptr);
    EXPECT_FALSE(cache->tileUploadInProgress());
    EXPECT_FALSE(cache->getTile(T(5)));
    EXPECT_EQ(cache->memoryInUse(), otherSet);
    EXPECT_EQ(cache->modelResources().totalByteSize(), 0u);
    // Releasing a resource that was never acquired would be logged with this phrase, which the
    // byte totals alone might not show.
    for (const std::string& w : log.warnings())
        EXPECT_EQ(w.find("non-existing resource"), std::string::npos) << w;
    cache->clearRegion(2, nullptr);
    EXPECT_EQ(cache->residentTileCount(), 0u);
    EXPECT_EQ(cache->memoryInUse(), 0);
}

TEST_F(GPUCacheTest, AnUploadEndsEvenWhenEverySliceReadsAsUsedUp) {
    auto cache = make();
    clock.step = 1.0;
    cache->startAddTile(T(0), Tile(2, 1));
    // One reading already exceeds the slice, yet a call handles one piece of work before it gives
    // up. Two meshes, one instanced model and the finishing call make four calls.
    EXPECT_FALSE(cache->continueAddTile()); // mesh 0
    EXPECT_FALSE(cache->continueAddTile()); // mesh 1
    EXPECT_FALSE(cache->continueAddTile()); // the instanced model
    EXPECT_TRUE(cache->continueAddTile());  // nothing left: finishes
    EXPECT_EQ(cache->getTile(T(0))->nonInstancedNodes.size(), 2u);
}

TEST_F(GPUCacheTest, InstancesFadeByTheDistanceAtWhichTheirTileCollapses) {
    // A cache of two levels under a root tile of 800: the level-1 tiles (edge 400) give way
    // to the root once the root is farther than its edge (800) times the quality; the root
    // never collapses. Tiles of another tile set without a root size do not fade either.
    auto cache = make();
    cache->setTileSetRootSize(1, 800);
    // With the root's edge at 800, the edge halves per level: 400 on level 1 and 200 on level 2. A
    // tile's fade distance is its parent's edge times the quality, so finer gets 400 * 1.5 = 600
    // at quality 1.5.
    const TileID root(TileCoords(0, 0, 0), 1), west(TileCoords(1, 0, 0), 1),
        east(TileCoords(1, 0, 1), 1), finer(TileCoords(2, 1, 1), 1), other(TileCoords(1, 0, 0), 2);
    // The tiles are uploaded once, before the quality and LOD settings below change, so the cases
    // check that draws already resident take on the new distance.
    for (const TileID& tile : {root, west, east, finer, other}) {
        cache->startAddTile(tile, Tile(0, 1));
        Finish(*cache);
    }
    auto fadeOf = [&](const TileID& tile) {
        auto* m = dynamic_cast<orv::ORVBasicMaterialEffectInstance*>(
            cache->getTile(tile)->instancedNodes.at(0)->EffectInst());
        EXPECT_TRUE(m) << "the instanced draw keeps the basic material";
        // The failed expectation does not stop the lambda. -1 is returned because no case expects
        // it, whereas 0 is a valid answer meaning no fade.
        return m ? m->InstanceFadeEnd() : -1.0f;
    };
    const struct {
        double quality;
        bool lod;
        float root, level1, level2;
    } cases[] = {{1.0, true, 0, 800, 400},
                 {1.5, true, 0, 1200, 600},
                 {0.5, true, 0, 400, 200},
                 {1.5, false, 0, 0, 0}};
    // The cases run on one cache, so both settings are set again each time. The last one switches
    // LOD off, which must take the distances back to 0.
    for (const auto& c : cases) {
        cache->setLODQuality(c.quality);
        cache->setLayerLODEnabled(1, c.lod);
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " lod " << c.lod);
        EXPECT_EQ(fadeOf(root), c.root);
        EXPECT_EQ(fadeOf(west), c.level1);
        EXPECT_EQ(fadeOf(east), c.level1);
        EXPECT_EQ(fadeOf(finer), c.level2);
        EXPECT_EQ(fadeOf(other), 0.0f);
    }
    // One level's draws share one material, apart from the other levels'.
    EXPECT_EQ(cache->getTile(west)->instancedNodes[0]->EffectInst(),
              cache->getTile(east)->instancedNodes[0]->EffectInst());
    // West and root use the same source material but need different fade distances, so one shared
    // effect instance could not serve both.
    EXPECT_NE(cache->getTile(west)->instancedNodes[0]->EffectInst(),
              cache->getTile(root)->instancedNodes[0]->EffectInst());
    // A tile uploaded after the change starts with the fade in force.
    cache->setLayerLODEnabled(1, true);
    cache->setLODQuality(2);
    // Removing the tiles first leaves no resident draw on level 1, so west's new upload has to get
    // its distance, 800 * 2 = 1600, from the settings and not from a neighbour.
    for (const TileID& tile : {root, west, east, finer, other})
        cache->removeTile(tile);
    cache->startAddTile(west, Tile(0, 1));
    Finish(*cache);
    EXPECT_EQ(fadeOf(west), 1600.0f);
    cache->removeTile(west);
    EXPECT_EQ(cache->memoryInUse(), 0);
}

TEST_F(GPUCacheTest, TheBuiltInInstanceModelFadesAsLitInstancesDo) {
    // The built-in model (trees, street furniture) draws with the unlit colour effect: its
    // level's copy carries the same fade distance, 800 for the level-1 tiles of a root of 800.
    auto cache = make();
    cache->setTileSetRootSize(1, 800);
    auto tile = std::make_shared<TileData>();
    orv::InstancedModel placed;
    placed.modelFile = orv::BuiltInStyles::InstanceModelID();
    placed.instances.resize(2);
    placed.instances[1].matrix.m[3][0] = 20;
    // The model comes from the built-in resources under its reserved ID, not from the test source,
    // so it brings its own effect. The workload below must be computed after it is in place.
    placed.model = orv::BuiltInResources::CreateBuiltInInstanceModel(manager);
    ASSERT_TRUE(placed.model);
    tile->instancedModels.push_back(placed);
    tile->workload = orv::TileWorkloadTracker::ComputeWorkload(*tile);
    const TileID west(TileCoords(1, 0, 0), 1), east(TileCoords(1, 0, 1), 1),
        root(TileCoords(0, 0, 0), 1);
    // One TileData is uploaded under three IDs, so differences in fade can come only from the
    // tile's level.
    for (const TileID& id : {west, east, root}) {
        cache->startAddTile(id, tile);
        Finish(*cache);
    }
    auto fadeOf = [&](const TileID& id) {
        auto* m = dynamic_cast<orv::ORVSolidEffectInstance*>(
            cache->getTile(id)->instancedNodes.at(0)->EffectInst());
        EXPECT_TRUE(m) << "the instanced draw keeps the unlit colour effect";
        EXPECT_TRUE(m && m->InstancedFlag());
        return m ? m->InstanceFadeEnd() : -1.0f;
    };
    // Neither quality nor LOD has been set on this cache, so 800 also shows the defaults: quality
    // 1 with LOD on.
    EXPECT_EQ(fadeOf(west), 800.0f);
    EXPECT_EQ(fadeOf(root), 0.0f);
    EXPECT_EQ(cache->getTile(west)->instancedNodes[0]->EffectInst(),
              cache->getTile(east)->instancedNodes[0]->EffectInst());
    cache->setLODQuality(1.5);
    EXPECT_EQ(fadeOf(west), 1200.0f);
    for (const TileID& id : {west, east, root})
        cache->removeTile(id);
    // The total must return to 0 even though the levels used copies of the effect with different
    // fade distances; a copy still referenced would keep its bytes counted.
    EXPECT_EQ(cache->memoryInUse(), 0);
}

} // namespace gpu_cache_test
