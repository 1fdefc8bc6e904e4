/*
 * Checks how the triangles, vertices and bytes of tiles are counted, and how these counts are
 * added up over the loaded tiles. ComputeWorkload turns one tile into a record: totals for what
 * belongs to the tile itself, and named sizes for textures and models that several tiles may
 * share. The tracker adds and removes such records, charging a shared name once for as long as
 * some tile holds it. A record must therefore be removed with the same content it was added with.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/Buffers.h"
#include "svcore/images/IImage.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileWorkloadTracker.h"

namespace tile_workload_tracker_test {

using orv::ModelData;
using orv::SharedModelData;
using orv::TileData;
using orv::TileWorkloadInfo;
using orv::TileWorkloadTracker;
using orv::WorkloadTracker;

namespace {

// An image that only knows its size.
class SizedImage : public orv::IImage {
public:
    // The size is set freely and has nothing to do with the 1 x 1 dimensions, which lets the tests
    // use round byte counts.
    explicit SizedImage(uint64_t bytes) : m_bytes(bytes) {}
    uint32_t width() const override { return 1; }
    uint32_t height() const override { return 1; }
    Format format() const override { return RGBA; }
    uint32_t mipLevels() const override { return 1; }
    // There are no pixels behind this image; size accounting has to get by with sizeInBytes().
    unsigned char* lineData(uint32_t, uint32_t) override { return nullptr; }
    uint64_t sizeInBytes() const override { return m_bytes; }

private:
    uint64_t m_bytes;
};

// Each call makes a separate image object. To share an image between textures, a test must keep
// the pointer and pass it again.
std::shared_ptr<const orv::IImage> Image(uint64_t bytes) {
    return std::make_shared<SizedImage>(bytes);
}

orv::EffectDefinition::Texture Texture(const std::wstring& id,
                                       const std::shared_ptr<const orv::IImage>& image) {
    orv::EffectDefinition::Texture t;
    t.fileLink = id;
    t.image = image;
    return t;
}

// vertices of `bits` (position only: 12 bytes each; with normal: 24), and indices unless
// indexCount is 0.
ModelData Model(unsigned vertices, unsigned indexCount, bool sixteenBit = true,
                uint32_t bits = Vesk::Devices::eBitPosition) {
    Vesk::Devices::VertexBufferBuilder v(bits);
    for (unsigned i = 0; i < vertices; ++i)
        v.AddPosition({float(i), 0, 0});
    ModelData m;
    m.vertexBuffer = v.Build();
    // With no indices the index buffer stays null, which is the case where triangles are counted
    // from the vertices.
    if (indexCount) {
        Vesk::Devices::IndexBufferBuilder b;
        // Indices wrap around to stay in range: 30 vertices and 300 indices run through 0 to 29
        // ten times. An indexed model therefore needs at least one vertex.
        for (unsigned i = 0; i < indexCount; ++i)
            b.Add(i % vertices);
        m.indexBuffer = b.Build(nullptr, sixteenBit);
    }
    return m;
}

// Turns the records into pairs, which can be compared as a whole list, order included.
std::vector<std::pair<std::wstring, uint32_t>>
Named(const std::vector<TileWorkloadInfo::NamedSize>& v) {
    std::vector<std::pair<std::wstring, uint32_t>> out;
    for (const auto& e : v)
        out.emplace_back(e.name, e.bytes);
    return out;
}

using NamedList = std::vector<std::pair<std::wstring, uint32_t>>;

} // namespace

TEST(TileWorkloadTracker, Counts) {
    // 300 indices: 100 triangles; the vertices are counted as they are, not divided.
    const ModelData indexed = Model(30, 300);
    EXPECT_EQ(TileWorkloadTracker::TriangleCount(indexed), 100u);
    EXPECT_EQ(TileWorkloadTracker::VertexCount(indexed), 30u);
    const ModelData plain = Model(31, 0);
    // No index buffer: 31 / 3 rounds down to 10, and the leftover vertex still counts as a vertex.
    EXPECT_EQ(TileWorkloadTracker::TriangleCount(plain), 10u);
    EXPECT_EQ(TileWorkloadTracker::VertexCount(plain), 31u);
    EXPECT_EQ(TileWorkloadTracker::TriangleCount(ModelData()), 0u);
    EXPECT_EQ(TileWorkloadTracker::VertexCount(ModelData()), 0u);

    SharedModelData shared;
    shared.models = {indexed, plain};
    EXPECT_EQ(TileWorkloadTracker::TriangleCount(shared), 110u);
    EXPECT_EQ(TileWorkloadTracker::VertexCount(shared), 61u);
}

TEST(TileWorkloadTracker, Sizes) {
    ModelData m = Model(4, 6); // 48 bytes of vertices, 12 of 16-bit indices
    m.material.textures = {Texture(L"a.png", Image(1000)), Texture(L"b.png", nullptr),
                           Texture(L"", Image(300))};
    // 1000 + 0 + 300: a texture without an image adds nothing, one without a name counts in full.
    EXPECT_EQ(TileWorkloadTracker::SizeInBytes(m.material), 1300u);
    EXPECT_EQ(TileWorkloadTracker::SizeInBytes(m, false), 60u);
    EXPECT_EQ(TileWorkloadTracker::SizeInBytes(m, true), 1360u);
    SharedModelData shared;
    shared.models = {m, Model(3, 3, false)}; // 36 + 12
    EXPECT_EQ(TileWorkloadTracker::SizeInBytes(shared, false), 108u);
    // (60 + 1300) + 48, since the second model has no textures.
    EXPECT_EQ(TileWorkloadTracker::SizeInBytes(shared, true), 1408u);

    WorkloadTracker::Budget b;
    TileWorkloadTracker::AddWorkload(b, m.material);
    // A material adds one to the texture count, however many textures it has; here there are
    // three.
    EXPECT_EQ(b.textureCount, 1);
    EXPECT_EQ(b.gpuMemory, 1300);
    EXPECT_EQ(b.mainMemory, 1300);
    TileWorkloadTracker::AddWorkload(b, m, true);
    // Calls add up without remembering earlier ones: 1300 + 1360, so the same images are now in
    // the sum twice. The texture count stays at 1, as adding a model does not raise it.
    EXPECT_EQ(b.gpuMemory, 2660);
    EXPECT_EQ(b.mainMemory, 2660);
    EXPECT_EQ(b.triCount, 2);
    EXPECT_EQ(b.vertexCount, 4);
    EXPECT_EQ(b.textureCount, 1);
}

TEST(TileWorkloadTracker, EmptyTileGivesAZeroRecord) {
    // Even a tile with nothing in it gives a record and not null.
    const auto info = TileWorkloadTracker::ComputeWorkload(TileData());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->totals.triCount, 0);
    EXPECT_EQ(info->totals.textureCount, 0);
    EXPECT_EQ(info->totals.vertexCount, 0);
    EXPECT_EQ(info->totals.gpuMemory, 0);
    EXPECT_EQ(info->totals.mainMemory, 0);
    EXPECT_TRUE(info->textureSizes.empty());
    EXPECT_TRUE(info->modelSizes.empty());
}

TEST(TileWorkloadTracker, ComputeWorkload) {
    const auto roof = Image(1000), wall = Image(300), bark = Image(500);
    TileData tile;
    ModelData a = Model(4, 6); // 60 bytes, 2 triangles, 4 vertices
    // The roof twice (one entry), the wall without a name (charged to the tile).
    a.material.textures = {Texture(L"roof.png", roof), Texture(L"", wall),
                           Texture(L"roof2.png", roof)};
    // Position and normal take 24 bytes, so 9 * 24 = 216; without indices the triangles are 9 / 3.
    const ModelData b = Model(9, 0, true, Vesk::Devices::eBitPosition | Vesk::Devices::eBitNormal);
    tile.models = {a, b}; // b: 216 bytes, 3 triangles, 9 vertices

    auto shared = std::make_shared<SharedModelData>();
    ModelData trunk = Model(3, 3, false); // 48 bytes, 1 triangle, 3 vertices
    // The roof image appears here again. It was already recorded with the tile's own model, so
    // just the bark gets a new entry.
    trunk.material.textures = {Texture(L"bark.png", bark), Texture(L"roof.png", roof)};
    shared->models = {trunk};
    orv::InstancedModel tree;
    tree.modelFile = L"tree.sff";
    tree.model = shared;
    tree.instances.resize(3);
    // The copy shares the model pointer, so the model is listed once, under the first reference,
    // while the instances of both count.
    orv::InstancedModel sameTree = tree; // the same model object under another reference
    sameTree.modelFile = L"other/tree.sff";
    sameTree.instances.resize(2);
    // Its model pointer stays null: the five instances add no triangles and no entry.
    orv::InstancedModel unresolved;
    unresolved.modelFile = L"missing.sff";
    unresolved.instances.resize(5);
    tile.instancedModels = {tree, sameTree, unresolved};

    const auto info = TileWorkloadTracker::ComputeWorkload(tile);
    ASSERT_TRUE(info);
    // Own models give 2 + 3, then each instance draws the trunk's single triangle again: 3 + 2
    // more, 10 in all.
    EXPECT_EQ(info->totals.triCount, 2 + 3 + 3 * 1 + 2 * 1);
    EXPECT_EQ(info->totals.vertexCount, 4 + 9 + 3 * 3 + 2 * 3);
    EXPECT_EQ(info->totals.textureCount, 0);
    // Buffers 60 + 216, and the unnamed wall charged with its material's images (2300).
    EXPECT_EQ(info->totals.gpuMemory, 60 + 216 + 2300);
    EXPECT_EQ(info->totals.mainMemory, 60 + 216 + 2300);
    // Each entry carries the bytes of all images in its material, not of its own image: 1000 + 300
    // + 1000 = 2300 for the first two, 500 + 1000 = 1500 for the bark. Repeats are recognised by
    // the image object, so "roof2.png" has no entry.
    EXPECT_EQ(Named(info->textureSizes),
              (NamedList{{L"roof.png", 2300}, {L"", 2300}, {L"bark.png", 1500}}));
    // 3 * 12 bytes of vertices and 3 * 4 of 32-bit indices; neither the textures nor the five
    // instances change the size.
    EXPECT_EQ(Named(info->modelSizes), (NamedList{{L"tree.sff", 48}}));
}

TEST(TileWorkloadTracker, SharedNamesStayCountedWhileATileHoldsThem) {
    TileWorkloadInfo one;
    one.totals.triCount = 10;
    one.totals.vertexCount = 20;
    one.totals.gpuMemory = 100;
    one.totals.mainMemory = 999; // not tracked here
    one.textureSizes = {{L"shared.png", 4000}, {L"", 7}};
    one.modelSizes = {{L"tree.sff", 300}};
    TileWorkloadInfo two;
    two.totals.triCount = 1;
    two.totals.vertexCount = 2;
    two.totals.gpuMemory = 3;
    // Same name and size as in the first record; the tracker has to see one texture held by two
    // tiles.
    two.textureSizes = {{L"shared.png", 4000}};
    two.modelSizes = {{L"tree.sff", 300}};

    TileWorkloadTracker t{WorkloadTracker::Budget()};
    t.addTileWorkload(one);
    t.addTileWorkload(two);
    EXPECT_EQ(t.currentWorkload().triCount, 11);
    EXPECT_EQ(t.currentWorkload().vertexCount, 22);
    EXPECT_EQ(t.currentWorkload().textureCount, 2); // "shared.png" and the unnamed one
    // 100 + 3 from the tiles themselves, then the shared texture, the unnamed one and the tree
    // once each, although both tiles list the texture and the tree.
    EXPECT_EQ(t.currentWorkload().gpuMemory, 103 + 4000 + 7 + 300);
    EXPECT_EQ(t.currentWorkload().mainMemory, 0);

    t.removeTileWorkload(one);
    EXPECT_EQ(t.currentWorkload().triCount, 1);
    EXPECT_EQ(t.currentWorkload().vertexCount, 2);
    EXPECT_EQ(t.currentWorkload().textureCount, 1);
    // The unnamed 7 bytes leave with their single holder, while the texture and the tree remain
    // because the second tile still holds them.
    EXPECT_EQ(t.currentWorkload().gpuMemory, 3 + 4000 + 300);

    t.removeTileWorkload(two);
    EXPECT_EQ(t.currentWorkload().triCount, 0);
    EXPECT_EQ(t.currentWorkload().textureCount, 0);
    // Removing the last holder takes the shared 4000 and 300 out too, so the sum returns exactly
    // to zero.
    EXPECT_EQ(t.currentWorkload().gpuMemory, 0);
}

} // namespace tile_workload_tracker_test
