/*
 * Checks how loaded tile data becomes device objects: instance records, effect instances, meshes,
 * geometry nodes and textures. Each test builds its input in memory, passes it to static Tile2GPU
 * functions with the fixture's device and, where needed, its effect manager, and then reads
 * buffers back or casts the result to a concrete type. No rendered pixels are compared, so a
 * failure points at the conversion and not at a shader or camera.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/Buffers.h"
#include "Vesk/Device.h"
#include "Vesk/Textures.h"
#include "VisualGL.h"
#include "svcore/images/ImageUtil.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svtest/LogCapture.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TestTileSource.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"
#include "svvisual/VeskHelpers/RangeMesh.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace tile2_gpu_test {

using orv::Tile2GPU;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

namespace {

class Tile2GPUTest : public visualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // The static is initialised in the first SetUp only, so one manager, bound to the device
        // of that first test, serves all later tests of this fixture.
        static std::shared_ptr<orv::EffectManager> shared(
            new orv::EffectManager(AutoPtr<vd::AVirtualDevice>(dev)));
        manager = shared;
    }
    // One square model with the lit textured effect (no image: an empty texture slot).
    std::shared_ptr<orv::TileData> Square(int column) {
        // The root tile is 8 wide, so a tile on level 1 is 4 wide; column 0 covers 0..4 in x and
        // y. The sum in the shared model test depends on this.
        orv::TestTileSource source(Vesk::vec3<float>{0, 0, 0}, 8, L"none.png");
        return source.loadTileData(orv::TileCoords(1, 0, column), false);
    }
    std::shared_ptr<orv::EffectManager> manager;
};

// Sets only the translation, which lies in row 3 because the matrices work on row vectors. The
// rest stays as constructed, and the record test expects ones at words 0 and 15, as in an identity
// matrix.
orv::Instance At(float x, float y, float z, uint32_t localID) {
    orv::Instance i;
    i.matrix.m[3][0] = x;
    i.matrix.m[3][1] = y;
    i.matrix.m[3][2] = z;
    i.localID = localID;
    return i;
}

// Transposing moves the translation from row 3 to column 3: m[3][0] lands in word 3, m[3][1] in
// word 7 and m[3][2] in word 11. The second instance has localID 5 but its record must hold 9, so
// ids come from the list passed in, one per instance in order, and not from Instance::localID.
TEST_F(Tile2GPUTest, InstanceRecordsHoldTheTransposedMatrixAndTheId) {
    std::vector<orv::Instance> instances = {At(10, 20, 30, 0), At(1, 2, 3, 5)};
    auto buffer = Tile2GPU::InstanceData2InstanceBuffer(instances, {7, 9}, dev, manager);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->VertexCount(), 2u);
    // Stride and id offset are used as indices into 32-bit words, not as byte counts.
    const unsigned stride = manager->getInstanceBufferFormat()->Stride();
    const unsigned idAt = manager->getInstanceBufferIDFieldOffset();
    const std::vector<uint32_t> words = buffer->CopyData();
    auto value = [&](unsigned record, unsigned k) {
        float f;
        // Copies the bits, since the buffer is read back as integers while the matrix part holds
        // floats.
        std::memcpy(&f, &words[record * stride + k], 4);
        return f;
    };
    EXPECT_EQ(value(0, 3), 10);
    EXPECT_EQ(value(0, 7), 20);
    EXPECT_EQ(value(0, 11), 30);
    EXPECT_EQ(value(0, 0), 1);
    EXPECT_EQ(value(0, 15), 1);
    EXPECT_EQ(value(1, 3), 1);
    EXPECT_EQ(value(1, 11), 3);
    EXPECT_EQ(words[idAt], 7u);
    EXPECT_EQ(words[stride + idAt], 9u);
}

TEST_F(Tile2GPUTest, EqualMaterialsShareOneEffectInstance) {
    auto tile = Square(0);
    // Column 1 gives a mesh at another place with the same material, so the effect instance can be
    // shared while the geometry cannot.
    tile->models.push_back(Square(1)->models[0]);
    auto render = Tile2GPU::Tile2RenderData(tile, dev, manager);
    ASSERT_EQ(render->nonInstancedNodes.size(), 2u);
    ASSERT_TRUE(render->nonInstancedNodes[0]->EffectInst());
    // Compares identity, not content: both nodes must point to the very same effect instance.
    EXPECT_EQ(render->nonInstancedNodes[0]->EffectInst(),
              render->nonInstancedNodes[1]->EffectInst());
    EXPECT_NE(render->nonInstancedNodes[0]->RenderGeometry(),
              render->nonInstancedNodes[1]->RenderGeometry());
    EXPECT_TRUE(render->instancedNodes.empty());
    // The conversion itself leaves the link back to the source tile empty.
    EXPECT_FALSE(render->tileData);
}

// Two meshes placed three times give two instanced nodes, not six: the node count follows the
// meshes, and the placements sit in one buffer of three records that both nodes refer to.
TEST_F(Tile2GPUTest, SharedModelMeshesDrawOverOneInstanceBuffer) {
    auto model = std::make_shared<orv::SharedModelData>();
    model->models.push_back(Square(0)->models[0]);
    model->models.push_back(Square(1)->models[0]);
    auto tile = std::make_shared<orv::TileData>();
    orv::InstancedModel placed;
    placed.modelFile = L"m.sff";
    placed.model = model;
    placed.instances = {At(0, 0, 0, 0), At(100, 0, 0, 1), At(0, 100, 0, 2)};
    tile->instancedModels.push_back(placed);
    orv::InstancedModel missing; // no model loaded: skipped
    missing.modelFile = L"other.sff";
    missing.instances = {At(0, 0, 0, 0)};
    tile->instancedModels.push_back(missing);
    auto render = Tile2GPU::Tile2RenderData(tile, dev, manager);
    ASSERT_EQ(render->instancedNodes.size(), 2u);
    auto* a =
        dynamic_cast<orv::CallbackInstancedMesh*>(render->instancedNodes[0]->RenderGeometry());
    auto* b =
        dynamic_cast<orv::CallbackInstancedMesh*>(render->instancedNodes[1]->RenderGeometry());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->InstanceBuffer().Get(), b->InstanceBuffer().Get());
    EXPECT_EQ(a->InstanceBuffer()->VertexCount(), 3u);
    // The first mesh covers 0..4 in x and y; placed at x + 100 and y + 100.
    EXPECT_EQ(a->ModelBox().Max().x, 104);
    EXPECT_EQ(a->ModelBox().Max().y, 104);
}

TEST_F(Tile2GPUTest, MeshKindFollowsTheIdBuffer) {
    auto tile = Square(0);
    orv::ModelData& model = tile->models[0];
    // The 4 does not create elements: the ids pushed next must start at vertex 0 for the expected
    // shape ids to come out.
    model.vertexIDs = std::make_shared<orv::DynamicBuffer<unsigned int>>(4);
    for (unsigned id : {3u, 4u, 5u, 6u})
        model.vertexIDs->push_back(id);
    // The model has vertex ids here, yet null is passed: the argument decides the kind of mesh,
    // not the model's own field.
    auto plain = Tile2GPU::MeshData2SimpleMesh(model, dev, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(dynamic_cast<orv::CallbackMesh*>(plain.Get()));
    EXPECT_FALSE(dynamic_cast<orv::RangeSimpleMesh*>(plain.Get()));
    auto ranged = Tile2GPU::MeshData2SimpleMesh(model, dev, model.vertexIDs);
    auto* range = dynamic_cast<orv::RangeSimpleMesh*>(ranged.Get());
    ASSERT_TRUE(range);
    // Triangles 0, 1, 2 and 2, 1, 3: the ids of their first vertices.
    EXPECT_EQ(*range->shapeIDs(), (orv::LocalIDList{3, 5}));
    // A model without buffers gives no mesh but still gives a node, so code that walks the nodes
    // has to expect null geometry.
    orv::ModelData empty;
    EXPECT_FALSE(Tile2GPU::MeshData2SimpleMesh(empty, dev, nullptr));
    auto node = Tile2GPU::ModelData2GeometryNode(empty, dev, manager);
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->RenderGeometry());
}

} // namespace

TEST_F(Tile2GPUTest, ASoftwareRasteriserGetsBlockCompressedPicturesDecoded) {
    // The decoding to RGBA8 checked below is expected only on a software renderer, so other
    // devices skip the test.
    if (!vd::DeviceCaps::IsSoftwareRenderer(dev->DeviceCaps().Renderer))
        GTEST_SKIP() << "graphics hardware samples compressed textures itself";
    auto picture = orv::ImageUtil::CreateImage(16, 16, orv::IImage::RGBA, 1);
    orv::ImageUtil::Clear(picture, 0xFF3264C8u);
    const auto compressed =
        orv::ImageUtil::CreateMipmaps(picture, orv::IImage::DXT1, true, nullptr);
    ASSERT_TRUE(compressed);
    ASSERT_EQ(compressed->format(), orv::IImage::DXT1);
    // The source needs a mip chain of its own, otherwise the check on the texture's level count
    // would say nothing about keeping one.
    ASSERT_GT(compressed->mipLevels(), 1u);
    AutoPtr<vd::IBaseRaster> raster = Tile2GPU::UploadMipmapTexture(*compressed, dev);
    auto* texture = dynamic_cast<vd::ASimpleTexture*>(raster.Get());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Format(), uint32_t(vd::eFormatRGBA8));
    EXPECT_EQ(texture->Width(), 16u);
    EXPECT_GT(texture->Levels(), 1u) << "the mip chain is made again";
    // A picture that is not compressed goes up as it is.
    AutoPtr<vd::IBaseRaster> plain = Tile2GPU::UploadMipmapTexture(*picture, dev);
    ASSERT_TRUE(dynamic_cast<vd::ASimpleTexture*>(plain.Get()));
    // The source picture has one level and the texture must too: no mip chain is added to an
    // uncompressed picture.
    EXPECT_EQ(dynamic_cast<vd::ASimpleTexture*>(plain.Get())->Levels(), 1u);
}

} // namespace tile2_gpu_test
