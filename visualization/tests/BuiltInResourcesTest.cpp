// Built-in resources: the instance model's cone and the ids that name no resource.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Vesk/Device.h"
#include "VisualGL.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/Misc/BuiltInResources.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"

namespace built_in_resources_test {

using orv::BuiltInResources;
using orv::BuiltInStyles;
using svvisualtest::AutoPtr;
namespace vd = Vesk::Devices;

// Builds the cone model three ways and compares it with fixed numbers: without an effect manager,
// with one on a null device from a marked loader thread, and with one on the fixture's GL device.
// The manager decides the vertex layout: without one, the test reads positions from the start of
// each vertex; with one, it looks up the position's offset in the format the material's effect
// asks for. The shape stays the same, an apex at z = 0 and a ring of ten vertices of radius 0.3 at
// z = 1.
TEST(BuiltInResources, TheInstanceModelIsATenSidedCone) {
    auto shared = BuiltInResources::CreateBuiltInModel(BuiltInStyles::InstanceModelID(), nullptr);
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->models.size(), 1u);
    const orv::ModelData& m = shared->models[0];
    EXPECT_EQ(m.material.effectID, L"BUILTIN_UNLIT_PER_SHAPE_COLOR");
    EXPECT_EQ(m.material.diffuseColor, orv::Color4B(50, 50, 50, 255));
    ASSERT_TRUE(m.vertexBuffer);
    ASSERT_TRUE(m.indexBuffer);
    EXPECT_EQ(m.vertexBuffer->VertexCount(), 11u);
    EXPECT_EQ(m.indexBuffer->IndexCount(), 54u);
    EXPECT_FALSE(m.bvh);
    EXPECT_FALSE(m.vertexIDs);
    // Three consecutive indices make a triangle, so the 54 indices hold triangles 0 to 17: ten
    // sides first, then eight for the base.
    auto triangle = [&](unsigned t) {
        return std::vector<uint32_t>{m.indexBuffer->Index(3 * t), m.indexBuffer->Index(3 * t + 1),
                                     m.indexBuffer->Index(3 * t + 2)};
    };
    EXPECT_EQ(triangle(0), (std::vector<uint32_t>{0, 1, 2}));
    // The last side wraps from vertex 10 back to vertex 1, which closes the ring.
    EXPECT_EQ(triangle(9), (std::vector<uint32_t>{0, 10, 1}));
    // The base is a fan around vertex 1; a polygon of ten corners needs 10 - 2 = 8 triangles,
    // numbers 10 to 17.
    EXPECT_EQ(triangle(10), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(triangle(17), (std::vector<uint32_t>{1, 9, 10}));
    // The data comes as 32-bit words and the stride is counted in words too, so v * stride + axis
    // indexes it directly; memcpy then reads the word's bits as a float.
    const std::vector<uint32_t> words = m.vertexBuffer->CopyData();
    const unsigned stride = m.vertexBuffer->Stride();
    auto position = [&](unsigned v, int axis) {
        float f;
        std::memcpy(&f, &words[v * stride + axis], 4);
        return f;
    };
    EXPECT_FLOAT_EQ(position(0, 2), 0.0f);
    EXPECT_NEAR(position(1, 0), 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(position(1, 1), -0.3f);
    EXPECT_FLOAT_EQ(position(1, 2), 1.0f);
    // Vertex 6 is five steps of 36 degrees after vertex 1, so it lies opposite and y turns from
    // -0.3 to 0.3. The tolerance allows for rounding in the trigonometry.
    EXPECT_NEAR(position(6, 0), 0.0f, 1e-6);
    EXPECT_NEAR(position(6, 1), 0.3f, 1e-6);
    EXPECT_FLOAT_EQ(m.box.Min().z, 0.0f);
    EXPECT_FLOAT_EQ(m.box.Max().z, 1.0f);
    EXPECT_NEAR(m.box.Max().y, 0.3f, 1e-6);
    // Nothing is cached.
    EXPECT_NE(BuiltInResources::CreateBuiltInModel(BuiltInStyles::InstanceModelID(), nullptr),
              shared);
    EXPECT_FALSE(BuiltInResources::CreateBuiltInModel(BuiltInStyles::HideModelID(), nullptr));
}

// The tile loader's thread loads the instance model for tiles that place it; that thread is
// marked as one that must never reach GL, so loading the model must not compile an effect.
TEST(BuiltInResourcesDeathTest, ALoaderThreadLoadsTheInstanceModelWithoutTakingTheGLLock) {
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // which matters because the statement below starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto manager = std::make_shared<orv::EffectManager>(vd::Sys::CreateNullDevice());
    ASSERT_TRUE(manager->getInstanceModelFormat());
    // The child exits with 0 only if the complete cone arrived in the manager's format; 3 means a
    // missing or different model.
    EXPECT_EXIT(
        {
            std::shared_ptr<orv::SharedModelData> loaded;
            std::thread([&] {
                // The mark lasts as long as this object, on the loader thread; the checks after
                // join run on the child's main thread.
                vd::NoGLThreadScope noGL;
                loaded = orv::TileData::LoadModel(BuiltInStyles::InstanceModelID(), manager, false);
            }).join();
            const bool cone =
                loaded && loaded->models.size() == 1 && loaded->models[0].vertexBuffer &&
                loaded->models[0].vertexBuffer->VertexCount() == 11 &&
                loaded->models[0].vertexBuffer->Format() == *manager->getInstanceModelFormat();
            std::exit(cone ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

using BuiltInResourcesGL = svvisualtest::GLTest;

TEST_F(BuiltInResourcesGL, IdsThatNameNoEffectGiveNone) {
    for (const std::wstring& id :
         {BuiltInStyles::HideModelID(), std::wstring(), BuiltInStyles::TerrainEffectID()})
        EXPECT_FALSE(BuiltInResources::CreateBuiltInEffect(id, dev));
}

// With the renderer's effect manager the cone's vertices come in the format the instanced
// effect for its material reads, positions where that format puts them.
TEST_F(BuiltInResourcesGL, TheInstanceModelTakesItsVertexFormatFromTheEffectManager) {
    auto manager = std::make_shared<orv::EffectManager>(AutoPtr<vd::AVirtualDevice>(dev));
    auto shared = BuiltInResources::CreateBuiltInModel(BuiltInStyles::InstanceModelID(), manager);
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->models.size(), 1u);
    const orv::ModelData& m = shared->models[0];
    // The instance is made from the model's own material, so the format compared below is the one
    // this cone is drawn with.
    AutoPtr<vd::EffectInstance> instance = manager->createNewEffectInstance(m.material, {}, true);
    ASSERT_TRUE(instance);
    AutoPtr<vd::AVertexFormat> required = instance->RequiredVertexFormat();
    ASSERT_TRUE(required);
    ASSERT_TRUE(m.vertexBuffer);
    EXPECT_TRUE(m.vertexBuffer->Format() == *required)
        << "bits " << m.vertexBuffer->Format().FormatBits() << " vs " << required->FormatBits()
        << ", fields " << m.vertexBuffer->Format().FieldCount() << " vs " << required->FieldCount();
    EXPECT_EQ(m.vertexBuffer->VertexCount(), 11u);
    const int at = required->FindField(vd::eUsagePosition);
    // A negative index means the format has no such field, and at is used as an index below.
    ASSERT_GE(at, 0);
    const std::vector<uint32_t> words = m.vertexBuffer->CopyData();
    float y;
    // Skips one whole vertex to reach vertex 1, then goes to its position field and one word
    // further for y.
    std::memcpy(&y, &words[1 * m.vertexBuffer->Stride() + required->Field(at).offset + 1], 4);
    EXPECT_FLOAT_EQ(y, -0.3f);
    EXPECT_FLOAT_EQ(m.box.Max().z, 1.0f);
}

} // namespace built_in_resources_test
