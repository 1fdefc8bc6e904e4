// Terrain impostors made on the GL device from SFF leaf tiles: leaves pictured once, parents
// composed from the cached pictures, written, reloaded and picked.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Vesk/Camera.h"
#include "Vesk/RenderList.h"
#include "VisualGL.h"
#include "svcore/files/File.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffWriter.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svcore/sff/TileSetInfo.h"
#include "svcore/text/StringUtils.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svtest/TempDir.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/HighlightingAgent.h"
#include "svvisual/IDBufferSelection.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/SelectionShaders.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SFFTileSource.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/LODTileGeneration/TerrainLODCreator.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace terrain_lod_creator_test {

using orv::IImage;
using orv::ObjectInfo;
using orv::ObjectInfoManager;
using orv::TerrainLODCreator;
using orv::TerrainLODUtil;
using orv::TileCoords;
using svvisualtest::AutoPtr;
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using V3 = Vesk::vec3<float>;

namespace {

const uint32_t kUndef = 0xFFFFFFFFu;
// RGBA bytes read as one little-endian word.
const uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kYellow = 0xFF00FFFFu,
               kWater = 0xFF705048u;

class Sink : public sff_output_stream {
public:
    void write(const void* data, unsigned size) override {
        bytes.append(static_cast<const char*>(data), size);
    }
    std::string bytes;
};

// A horizontal square of one feature (or of one part of it) in one colour.
struct Square {
    float x0, y0, x1, y1, z;
    int16_t classID;
    int64_t featureID;
    bool water;
    float rgba[4];
};

std::string LeafBytes(const std::vector<Square>& squares) {
    Sink sink;
    {
        sff_writer w(sink, true);
        for (const Square& s : squares) {
            w.begin_node(s.classID);
            w.begin_node(s.featureID);
            if (s.water)
                w.begin_node(int64_t(1) << 32); // the material hint of water
            w.begin_material(0);
            w.diffuse_color(s.rgba);
            if (s.water)
                w.effect_id("BUILTIN_WATER_SHADER");
            w.end_object();
            w.begin_mesh(0);
            const float v[] = {s.x0, s.y0, s.z, s.x1, s.y0, s.z, s.x0, s.y1, s.z, s.x1, s.y1, s.z};
            const uint32_t faces[] = {0, 1, 2, 2, 1, 3};
            w.vertices_3f(v, 4);
            w.faces(faces, 6);
            w.end_object();
            if (s.water)
                w.end_object();
            w.end_object();
            w.end_object();
        }
    }
    return sink.bytes;
}

uint32_t Word(const IImage& image, uint32_t x, uint32_t y) {
    uint32_t v = 0;
    std::memcpy(&v, image.lineData(y, 0) + x * 4, 4);
    return v;
}

float Float(const IImage& image, uint32_t x, uint32_t y) {
    float v = 0;
    std::memcpy(&v, image.lineData(y, 0) + x * 4, 4);
    return v;
}

// A tile source that counts the loads of every tile.
class CountingSource : public orv::SFFTileSource {
public:
    using SFFTileSource::loadTileData;
    using SFFTileSource::SFFTileSource;
    std::shared_ptr<orv::TileData> loadTileData(const TileCoords& tile,
                                                bool disableWarnings) const override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_loads[tile];
        }
        return SFFTileSource::loadTileData(tile, disableWarnings);
    }
    std::map<TileCoords, int> loads() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_loads;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::map<TileCoords, int> m_loads;
};

class TerrainLODCreatorGL : public svvisualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (!dev)
            return;
        effects = std::make_shared<orv::EffectManager>(AutoPtr<vd::AVirtualDevice>(dev));
        tileSet = std::make_shared<orv::TileSetInfo>();
        tileSet->cacheFolder = dir.wsub("city/TileCache/");
        tileSet->namePrefix = L"ground";
        tileSet->rootTileSize = 100;
        source = std::make_shared<CountingSource>(tileSet, dir.wsub("city/"), dir.wsub("res"),
                                                  std::vector<TileCoords>{TileCoords(0, 0, 0)},
                                                  effects, false);
    }
    std::unique_ptr<TerrainLODCreator> Creator(unsigned heightSize = 4, unsigned textureSize = 32) {
        return std::make_unique<TerrainLODCreator>(source, heightSize, textureSize,
                                                   AutoPtr<vd::AVirtualDevice>(dev), effects);
    }
    std::string tileFile(const TileCoords& tile) const {
        std::wstring file;
        orv::TileCacheFileUtil::GetTileFile(file, tileSet->cacheFolder, tileSet->namePrefix, tile);
        return orv::StringUtils::WString2Utf8String(file);
    }
    void writeLeaf(const TileCoords& tile, const std::vector<Square>& squares) {
        ASSERT_TRUE(svtest::WriteText(tileFile(tile), LeafBytes(squares)));
    }
    // The square of a tile at height z as feature (7, feature) in a colour.
    Square ground(const TileCoords& tile, float z, int64_t feature, const float (&rgba)[4]) const {
        const double side = tileSet->rootTileSize / double(1 << tile.level);
        const float x0 = float(tile.column * side), y0 = float(tile.row * side);
        return Square{x0,
                      y0,
                      x0 + float(side),
                      y0 + float(side),
                      z,
                      7,
                      feature,
                      false,
                      {rgba[0], rgba[1], rgba[2], rgba[3]}};
    }
    // Children of the root: child i is ground of feature 100 + i at height 1 + i, child 1
    // with a water square over its lower left quarter.
    void writeFourLeaves() {
        const float colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
        for (int i = 0; i < 4; ++i) {
            const TileCoords child = TileCoords(0, 0, 0).getChild(i);
            std::vector<Square> squares = {ground(child, 1.0f + i, 100 + i, colours[i])};
            if (i == 1)
                squares.push_back(Square{50, 0, 75, 25, 2.5f, 8, 500, true, {0, 0, 0, 1}});
            writeLeaf(child, squares);
        }
    }
    std::shared_ptr<orv::EffectManager> effects;
    std::shared_ptr<orv::TileSetInfo> tileSet;
    std::shared_ptr<CountingSource> source;
    svtest::TempDir dir{"terrainlod"};
};

// The feature named by pixel (x, y) of an id image coded against table.
ObjectInfo FeatureAt(const IImage& ids, const orv::TileIDData& table, uint32_t x, uint32_t y) {
    ObjectInfo out;
    table.localID2ObjectInfo(
        ObjectInfoManager::ColorCode2LocalID(Word(ids, x, y), table.highlightingTableSize()), out);
    return out;
}

ObjectInfo Water(int64_t feature) {
    ObjectInfo o(8, feature);
    o.setMaterialHint(ObjectInfo::MaterialHint(1));
    return o;
}

} // namespace

// Four leaves make the root's impostor: a picture file beside the tile, a tile of one grid
// with the picture, the id texture and (for the water) a mask, and the root cached at half size
// in place of its children.
TEST_F(TerrainLODCreatorGL, FourLeavesGiveTheirParent) {
    writeFourLeaves();
    auto creator = Creator();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(creator->createImpostorDataIfMissing(TileCoords(0, 0, 0).getChild(i)));
    // Again: from the cache, without loading.
    EXPECT_TRUE(creator->createImpostorDataIfMissing(TileCoords(1, 0, 0)));
    for (const auto& entry : source->loads())
        EXPECT_EQ(entry.second, 1) << entry.first.level << "/" << entry.first.row;
    EXPECT_EQ(source->loads().size(), 4u);

    // A leaf at half the parent sizes, its ids reduced to whole features.
    TerrainLODUtil::LODData leaf;
    ASSERT_TRUE(creator->cachedLODData(TileCoords(1, 0, 1), leaf));
    ASSERT_TRUE(leaf.colorImage && leaf.heightImage && leaf.idImage && leaf.idData);
    EXPECT_EQ(leaf.colorImage->width(), 16u);
    EXPECT_EQ(leaf.heightImage->width(), 2u);
    EXPECT_EQ(leaf.heightImage->format(), IImage::FLOAT32);
    EXPECT_EQ(leaf.idImage->width(), 16u);
    EXPECT_TRUE(leaf.box == Vesk::Objects::SBox3(V3(50, 0, 1.5f), V3(100, 50, 3.0f)));
    // Column 0 on the smallest x, row 0 on the largest y: the water lies bottom left.
    EXPECT_EQ(Word(*leaf.colorImage, 3, 12), kWater) << "water is pictured in its fixed colour";
    EXPECT_EQ(Word(*leaf.colorImage, 12, 12), kGreen);
    EXPECT_EQ(Word(*leaf.colorImage, 3, 3), kGreen);
    EXPECT_FLOAT_EQ(Float(*leaf.heightImage, 0, 1), 2.5f);
    EXPECT_FLOAT_EQ(Float(*leaf.heightImage, 1, 0), 2.0f);
    ASSERT_EQ(leaf.idData->localIDCount(), 2u);
    EXPECT_EQ(FeatureAt(*leaf.idImage, *leaf.idData, 3, 12), Water(500));
    EXPECT_EQ(FeatureAt(*leaf.idImage, *leaf.idData, 12, 3), ObjectInfo(7, 101));

    const orv::BBox<3, float> box = creator->processInnerTile(TileCoords(0, 0, 0));
    EXPECT_FLOAT_EQ(box.minimum()[0], 0.0f);
    EXPECT_FLOAT_EQ(box.maximum()[1], 100.0f);
    EXPECT_FLOAT_EQ(box.minimum()[2], 0.5f);
    EXPECT_FLOAT_EQ(box.maximum()[2], 4.5f);
    EXPECT_EQ(source->loads().size(), 4u) << "the parent is composed, not drawn";

    // Only the parent stays cached, at half size: 16 x 16 colour, 2 x 2 heights, 16 x 16 ids.
    EXPECT_EQ(creator->cacheSize(), 1u);
    TerrainLODUtil::LODData parent;
    ASSERT_TRUE(creator->cachedLODData(TileCoords(0, 0, 0), parent));
    ASSERT_TRUE(parent.colorImage && parent.heightImage && parent.idImage && parent.idData);
    EXPECT_EQ(parent.colorImage->width(), 16u);
    EXPECT_EQ(parent.heightImage->width(), 2u);
    EXPECT_EQ(parent.idImage->width(), 16u);
    EXPECT_EQ(Word(*parent.colorImage, 2, 13), kRed);    // child 0: bottom left
    EXPECT_EQ(Word(*parent.colorImage, 13, 9), kGreen);  // child 1: bottom right
    EXPECT_EQ(Word(*parent.colorImage, 9, 14), kWater);  // and its water
    EXPECT_EQ(Word(*parent.colorImage, 2, 2), kBlue);    // child 2: top left
    EXPECT_EQ(Word(*parent.colorImage, 13, 2), kYellow); // child 3: top right
    ASSERT_EQ(parent.idData->localIDCount(), 5u);
    EXPECT_EQ(FeatureAt(*parent.idImage, *parent.idData, 2, 13), ObjectInfo(7, 100));
    EXPECT_EQ(FeatureAt(*parent.idImage, *parent.idData, 13, 9), ObjectInfo(7, 101));
    EXPECT_EQ(FeatureAt(*parent.idImage, *parent.idData, 9, 14), Water(500));
    EXPECT_EQ(FeatureAt(*parent.idImage, *parent.idData, 2, 2), ObjectInfo(7, 102));
    EXPECT_EQ(FeatureAt(*parent.idImage, *parent.idData, 13, 2), ObjectInfo(7, 103));

    // The picture beside the tile, named after it.
    const std::wstring folder =
        orv::TileCacheFileUtil::GetTileFolder(tileSet->cacheFolder, TileCoords(0, 0, 0));
    const std::wstring picture = folder + L"/terrain_impostor_texture_0_0_0.dds";
    ASSERT_TRUE(orv::File::Exists(picture));
    std::shared_ptr<IImage> saved = orv::ImageUtil::Load(picture, IImage::RGBA);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->width(), 32u);
    EXPECT_GT(saved->mipLevels(), 1u);

    // Reloaded: one grid with the picture by name, the id texture inside the tile and the
    // water mask added on loading.
    std::shared_ptr<orv::TileData> tile = source->loadTileData(TileCoords(0, 0, 0), false);
    ASSERT_TRUE(tile);
    ASSERT_EQ(tile->models.size(), 1u);
    const orv::ModelData& grid = tile->models[0];
    EXPECT_EQ(grid.material.effectID, orv::BuiltInStyles::ImpostorEffectID());
    ASSERT_EQ(grid.material.textures.size(), 3u);
    EXPECT_EQ(orv::File::NormalizedPathString(grid.material.textures[0].fileLink),
              orv::File::NormalizedPathString(picture));
    ASSERT_TRUE(grid.material.textures[1].image);
    EXPECT_EQ(grid.material.textures[1].image->width(), 32u);
    EXPECT_TRUE(grid.material.textures[2].image);
    EXPECT_EQ(grid.vertexBuffer->VertexCount(), 49u) << "a 4 x 4 height image: 7 x 7 vertices";
    ASSERT_TRUE(tile->idData);
    EXPECT_EQ(tile->idData->localIDCount(), 5u);

    // Picking the reloaded parent names the children's features.
    auto shaders = std::make_shared<orv::SelectionShaders>(*dev);
    auto manager = std::make_shared<ObjectInfoManager>(dev, shaders);
    const orv::TileID id(TileCoords(0, 0, 0), 1);
    manager->registerTile(id, tile, nullptr);
    AutoPtr<orv::TileGeometryNode> node(new orv::TileGeometryNode(id, 0));
    node->RenderGeometry(orv::Tile2GPU::MeshData2SimpleMesh(grid, dev, nullptr).Get());
    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    world->Insert(node.Get());
    const Vesk::Objects::ADevMatrix view =
        Vesk::Objects::ADevMatrix::LookAtMatrix(V3(50, 50, 100), V3(50, 50, 0), V3(0, 1, 0));
    const Vesk::Objects::ADevMatrix projection =
        Vesk::Objects::ADevMatrix::ComputeOrthoProjection(96, 96, 1, 200);
    AutoPtr<vd::ARenderCamera> camera(new vd::ARenderCamera(
        new Vesk::Objects::SharedMatrix(view), new Vesk::Objects::SharedMatrix(projection)));
    AutoPtr<vd::ATarget> target = dev->CreateRenderTarget(32, 32, 1, vd::eFormatRGBA8);
    orv::IDBufferSelection selection(dev, *shaders, true);
    selection.registerGroupIDAgent(
        new orv::HighlightingAgent(manager, orv::HighlightingAgent::IDBuffer));
    std::set<orv::IDBufferSelection::IDColor> colours;
    selection.getIDBufferRegion(orv::Vec<2, int>(0, 0), orv::Vec<2, int>(31, 31), *camera,
                                target.Get(), nullptr, world.Get(), colours);
    std::set<ObjectInfo> picked;
    for (const auto& c : colours) {
        orv::TileID hit;
        ObjectInfo info;
        if (manager->decodeIDColors(c, hit, info)) {
            EXPECT_EQ(hit, id);
            picked.insert(info);
        }
    }
    EXPECT_EQ(picked, (std::set<ObjectInfo>{ObjectInfo(7, 100), ObjectInfo(7, 101),
                                            ObjectInfo(7, 102), ObjectInfo(7, 103), Water(500)}));
}

// A parent of one child: that quarter holds it, the others are blank and name nothing; without
// water its impostor has two textures.
TEST_F(TerrainLODCreatorGL, OneChildFillsItsQuarter) {
    const float blue[4] = {0, 0, 1, 1};
    writeLeaf(TileCoords(1, 0, 1), {ground(TileCoords(1, 0, 1), 3, 42, blue)});
    auto creator = Creator();
    for (int i = 0; i < 4; ++i) {
        const TileCoords child = TileCoords(0, 0, 0).getChild(i);
        EXPECT_EQ(creator->createImpostorDataIfMissing(child), i == 1) << i;
    }
    creator->processInnerTile(TileCoords(0, 0, 0));
    TerrainLODUtil::LODData parent;
    ASSERT_TRUE(creator->cachedLODData(TileCoords(0, 0, 0), parent));
    for (uint32_t y = 0; y < 16; y += 3)
        for (uint32_t x = 0; x < 16; x += 3) {
            const bool inside = x >= 8 && y >= 8;
            EXPECT_EQ(Word(*parent.colorImage, x, y), inside ? kBlue : 0u) << x << "," << y;
            EXPECT_EQ(FeatureAt(*parent.idImage, *parent.idData, x, y),
                      inside ? ObjectInfo(7, 42) : ObjectInfo())
                << x << "," << y;
        }
    // Heights outside the child: the top of the box (3.5).
    EXPECT_FLOAT_EQ(Float(*parent.heightImage, 0, 0), 3.5f);
    std::shared_ptr<orv::TileData> tile = source->loadTileData(TileCoords(0, 0, 0), false);
    ASSERT_TRUE(tile && tile->models.size() == 1);
    EXPECT_EQ(tile->models[0].material.textures.size(), 2u);
}

// Children without anything to show leave no entries, and their parent is an empty tile.
TEST_F(TerrainLODCreatorGL, EmptyChildrenGiveAnEmptyParent) {
    for (int i = 0; i < 4; ++i)
        writeLeaf(TileCoords(0, 0, 0).getChild(i), {});
    auto creator = Creator();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(creator->createImpostorDataIfMissing(TileCoords(0, 0, 0).getChild(i)));
    EXPECT_EQ(creator->cacheSize(), 0u);
    const orv::BBox<3, float> box = creator->processInnerTile(TileCoords(0, 0, 0));
    EXPECT_TRUE(std::isinf(box.minimum()[0]) && box.minimum()[0] > 0);
    EXPECT_TRUE(std::isinf(box.maximum()[2]) && box.maximum()[2] < 0);
    std::shared_ptr<orv::TileData> tile = source->loadTileData(TileCoords(0, 0, 0), false);
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->models.empty());
    EXPECT_EQ(creator->cacheSize(), 0u);
    EXPECT_FALSE(creator->createImpostorDataIfMissing(TileCoords(3, 0, 0))) << "no tile file";
}

// An impostor tile saved earlier is cached with its own id texture halved when that has twice
// the cached size; otherwise the ids are drawn from its grid, which names nothing.
TEST_F(TerrainLODCreatorGL, StoredImpostorsKeepTheirIDTexture) {
    writeFourLeaves();
    {
        auto first = Creator();
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(first->createImpostorDataIfMissing(TileCoords(0, 0, 0).getChild(i)));
        first->processInnerTile(TileCoords(0, 0, 0));
    }
    auto again = Creator(4, 32);
    ASSERT_TRUE(again->createImpostorDataIfMissing(TileCoords(0, 0, 0)));
    TerrainLODUtil::LODData stored;
    ASSERT_TRUE(again->cachedLODData(TileCoords(0, 0, 0), stored));
    ASSERT_TRUE(stored.idImage && stored.idData);
    EXPECT_EQ(stored.idImage->width(), 16u);
    EXPECT_EQ(stored.colorImage->width(), 16u);
    EXPECT_EQ(stored.idData->localIDCount(), 5u);
    EXPECT_EQ(FeatureAt(*stored.idImage, *stored.idData, 4, 4), ObjectInfo(7, 102));
    EXPECT_EQ(FeatureAt(*stored.idImage, *stored.idData, 13, 13), ObjectInfo(7, 101));

    auto other = Creator(4, 16);
    ASSERT_TRUE(other->createImpostorDataIfMissing(TileCoords(0, 0, 0)));
    TerrainLODUtil::LODData drawn;
    ASSERT_TRUE(other->cachedLODData(TileCoords(0, 0, 0), drawn));
    ASSERT_TRUE(drawn.idImage);
    EXPECT_EQ(drawn.idImage->width(), 8u);
    EXPECT_EQ(FeatureAt(*drawn.idImage, *drawn.idData, 2, 2), ObjectInfo());
}

// Two workers build the level-1 tiles of sixteen leaves side by side, then the root: every leaf
// is loaded once and nothing above the leaves is loaded at all.
TEST_F(TerrainLODCreatorGL, TwoWorkersLoadEachLeafOnce) {
    const float colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    std::vector<TileCoords> parents;
    for (int p = 0; p < 4; ++p) {
        const TileCoords parent = TileCoords(0, 0, 0).getChild(p);
        parents.push_back(parent);
        for (int i = 0; i < 4; ++i)
            writeLeaf(parent.getChild(i),
                      {ground(parent.getChild(i), float(p), 100 + 10 * p + i, colours[i])});
    }
    auto creator = Creator();
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    auto worker = [&] {
        for (int k = next++; k < 4; k = next++) {
            for (int i = 0; i < 4; ++i)
                if (!creator->createImpostorDataIfMissing(parents[k].getChild(i)))
                    ++failures;
            creator->processInnerTile(parents[k]);
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(creator->cacheSize(), 4u);
    for (int p = 0; p < 4; ++p)
        ASSERT_TRUE(creator->createImpostorDataIfMissing(parents[p]));
    creator->processInnerTile(TileCoords(0, 0, 0));
    const std::map<TileCoords, int> loads = source->loads();
    EXPECT_EQ(loads.size(), 16u);
    for (const auto& entry : loads) {
        EXPECT_EQ(entry.first.level, 2);
        EXPECT_EQ(entry.second, 1);
    }
    TerrainLODUtil::LODData root;
    ASSERT_TRUE(creator->cachedLODData(TileCoords(0, 0, 0), root));
    EXPECT_EQ(creator->cacheSize(), 1u);
    ASSERT_EQ(root.idData->localIDCount(), 16u);
    // Leaf (2, 3, 0), child 2 of child 2: top left of the root, feature 122.
    EXPECT_EQ(FeatureAt(*root.idImage, *root.idData, 1, 1), ObjectInfo(7, 122));
    EXPECT_EQ(Word(*root.colorImage, 1, 1), kBlue);
    // Leaf (2, 0, 3), child 1 of child 1: bottom right, feature 111.
    EXPECT_EQ(FeatureAt(*root.idImage, *root.idData, 14, 14), ObjectInfo(7, 111));
    EXPECT_TRUE(orv::File::Exists(
        orv::TileCacheFileUtil::GetTileFolder(tileSet->cacheFolder, TileCoords(0, 0, 0)) +
        L"/terrain_impostor_texture_0_0_0.dds"));
}

} // namespace terrain_lod_creator_test
