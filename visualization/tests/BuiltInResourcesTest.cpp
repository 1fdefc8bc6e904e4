// Built-in resources: the instance model's tree and the ids that name no resource.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "VisualGL.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileData.h"
#include "svvisual/VisualizationUtils/BuiltInResources.h"

using orv::BuiltInResources;
using orv::BuiltInStyles;
namespace vd = Vesk::Devices;

TEST(BuiltInResources, TheInstanceModelIsAnUprightLitTree) {
    using V3 = Vesk::vec3<float>;
    auto shared = BuiltInResources::CreateBuiltInModel(BuiltInStyles::InstanceModelID(), nullptr);
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->models.size(), 2u);
    const orv::ModelData& trunk = shared->models[0];
    const orv::ModelData& crown = shared->models[1];
    for (const orv::ModelData* m : {&trunk, &crown}) {
        EXPECT_EQ(m->material.effectID, L"BUILTIN_LIT_UNTEXTURED");
        ASSERT_TRUE(m->vertexBuffer);
        ASSERT_TRUE(m->indexBuffer);
        EXPECT_TRUE(m->vertexBuffer->Format().FormatBits() & vd::eBitNormal);
        EXPECT_FALSE(m->bvh);
        EXPECT_FALSE(m->vertexIDs);
    }
    // A brown trunk, a green crown.
    const orv::Color4B bark = trunk.material.diffuseColor, leaves = crown.material.diffuseColor;
    EXPECT_GT(bark.r(), bark.g());
    EXPECT_GT(bark.g(), bark.b());
    EXPECT_GT(leaves.g(), leaves.r());
    EXPECT_GT(leaves.g(), leaves.b());
    // Upright: the trunk stands on the origin, the crown above it ends at the top.
    EXPECT_FLOAT_EQ(trunk.box.Min().z, 0.0f);
    EXPECT_GT(crown.box.Min().z, 0.2f);
    EXPECT_GT(crown.box.Min().z, trunk.box.Min().z);
    EXPECT_FLOAT_EQ(crown.box.Max().z, 1.0f);
    EXPECT_LT(trunk.box.Max().z, 0.5f);
    EXPECT_GT(crown.box.Max().x, 2 * trunk.box.Max().x);

    // Every normal points out of its (convex) part, and every triangle runs clockwise seen from
    // outside, as the views' front faces do.
    for (const orv::ModelData* m : {&trunk, &crown}) {
        const std::vector<uint32_t> words = m->vertexBuffer->CopyData();
        const unsigned stride = m->vertexBuffer->Stride();
        auto read = [&](unsigned v, unsigned at) {
            float f[3];
            std::memcpy(f, &words[v * stride + at], 12);
            return V3(f[0], f[1], f[2]);
        };
        const unsigned n = m->vertexBuffer->VertexCount();
        const V3 centre((m->box.Min().x + m->box.Max().x) / 2,
                        (m->box.Min().y + m->box.Max().y) / 2,
                        (m->box.Min().z + m->box.Max().z) / 2);
        for (unsigned v = 0; v < n; ++v) {
            const V3 p = read(v, 0), normal = read(v, 3);
            EXPECT_NEAR(normal.Dot(normal), 1.0f, 1e-5);
            EXPECT_GT(normal.Dot(p - centre), 0.0f) << "vertex " << v;
        }
        ASSERT_EQ(m->indexBuffer->IndexCount() % 3, 0u);
        for (unsigned t = 0; t < m->indexBuffer->IndexCount(); t += 3) {
            const V3 a = read(m->indexBuffer->Index(t), 0),
                     b = read(m->indexBuffer->Index(t + 1), 0),
                     c = read(m->indexBuffer->Index(t + 2), 0);
            const V3 middle = (a + b + c) * (1.0f / 3);
            EXPECT_LT((b - a).Cross(c - a).Dot(middle - centre), 0.0f) << "triangle " << t / 3;
        }
    }
    // Nothing is cached.
    EXPECT_NE(BuiltInResources::CreateBuiltInModel(BuiltInStyles::InstanceModelID(), nullptr),
              shared);
    EXPECT_FALSE(BuiltInResources::CreateBuiltInModel(BuiltInStyles::HideModelID(), nullptr));
}

using BuiltInResourcesGL = svvisualtest::GLTest;

TEST_F(BuiltInResourcesGL, IdsThatNameNoEffectGiveNone) {
    for (const std::wstring& id :
         {BuiltInStyles::HideModelID(), std::wstring(), BuiltInStyles::TerrainEffectID()})
        EXPECT_FALSE(BuiltInResources::CreateBuiltInEffect(id, dev));
}
