/*
 * Feeds triangle meshes, instance placements and hierarchies to a TileDataBuilder and checks the
 * records that come out. Each test makes a builder with a mode and an origin, adds its input and
 * then calls finishTileCreation or finishModelCreation once, since the records are read from that
 * result. The helpers keep the input small: one triangle, a material that differs by its red
 * value, and a hierarchy given nothing but a number of primitives.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/Buffers.h"
#include "svcore/Mat.h"
#include "svcore/sff/Bvh.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/TriangleMesh.h"
#include "svtest/LogCapture.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/TileCacheRenderer/Misc/TileDataBuilder.h"

namespace tile_data_builder_test {

using orv::BuiltInStyles;
using orv::TileDataBuilder;
using orv::TriangleMesh;

namespace {

// A triangle; with uv it carries texture coordinates in channel 0.
void Triangle(TriangleMesh& m, bool uv) {
    // The reset lets a test refill one mesh object with another vertex format; otherwise the
    // corners of the previous call would stay in it.
    m.reset();
    for (int i = 0; i < 3; ++i) {
        // The comparisons convert to 0 or 1, so the corners are (0, 0, 0), (1, 0, 0) and (0, 1,
        // 0).
        m.positions.push_back(orv::Vec<3, double>(i == 1, i == 2, 0));
        if (uv)
            m.texCoords[0].push_back(orv::Vec<2, double>(0, 0));
        m.indices.push_back(unsigned(i));
    }
}

orv::EffectDefinition Material(uint8_t red) {
    orv::EffectDefinition m;
    m.diffuseColor = orv::Color4B(red, 0, 0, 255);
    return m;
}

std::shared_ptr<fdo::bvh> Bvh(int primitives) {
    auto b = std::make_shared<fdo::bvh>();
    // Every index is 0, because the tests depend on how many there are and not on their values.
    std::vector<int> indices(primitives);
    b->setIndices(indices.data(), primitives);
    return b;
}

TEST(TileDataBuilderTest, MergesByMaterialAndFormat) {
    TileDataBuilder builder(TileDataBuilder::Tile, orv::Vec<3, double>(0, 0, 0));
    TriangleMesh mesh;
    Triangle(mesh, false);
    builder.addMesh(mesh, Material(10));
    builder.addMesh(mesh, Material(10)); // same material, same format: merged
    Triangle(mesh, true);
    builder.addMesh(mesh, Material(10)); // another format
    Triangle(mesh, false);
    builder.addMesh(mesh, Material(20));
    auto tile = builder.finishTileCreation();
    ASSERT_EQ(tile->models.size(), 3u);
    unsigned vertices = 0;
    for (const auto& r : tile->models)
        vertices += r.vertexBuffer->VertexCount();
    // Four triangles of three corners make 12 vertices however they are grouped, here 6 + 3 + 3,
    // so the sum shows that merging loses none.
    EXPECT_EQ(vertices, 12u);
    // The merged record is searched for instead of indexed, so the test does not depend on the
    // order of the records.
    bool merged = false;
    for (const auto& r : tile->models)
        merged |= r.vertexBuffer->VertexCount() == 6;
    EXPECT_TRUE(merged);
}

TEST(TileDataBuilderTest, MeshOutsideObjectsGetsTheUndefinedId) {
    TileDataBuilder builder(TileDataBuilder::Tile, orv::Vec<3, double>(0, 0, 0));
    EXPECT_EQ(builder.buildMode(), TileDataBuilder::Tile);
    TriangleMesh mesh;
    Triangle(mesh, false);
    builder.addMesh(mesh, Material(1));
    auto tile = builder.finishTileCreation();
    ASSERT_EQ(tile->models.size(), 1u);
    ASSERT_TRUE(tile->models[0].vertexIDs);
    ASSERT_EQ(tile->models[0].vertexIDs->size(), 3u);
    EXPECT_EQ((*tile->models[0].vertexIDs)[0], TriangleMesh::UndefLocalID);
    // The undefined id only marks the vertices; it takes no entry in the id table.
    EXPECT_EQ(tile->idData->localIDCount(), 0u);
}

TEST(TileDataBuilderTest, InstancesShareEntriesAndHideModelsAreDropped) {
    TileDataBuilder builder(TileDataBuilder::Model, orv::Vec<3, double>(10, 20, 30));
    EXPECT_EQ(builder.buildMode(), TileDataBuilder::Model);
    orv::Mat<4, double> m;
    // Elements 12 to 14 hold the translation. The builder's origin is subtracted from it, so 11,
    // 22, 33 against 10, 20, 30 gives 1, 2, 3 below.
    m.data()[12] = 11;
    m.data()[13] = 22;
    m.data()[14] = 33;
    builder.addInstanceMesh(m, L"tree.sff");
    builder.addInstanceMesh(m, BuiltInStyles::HideModelID().c_str());
    builder.addInstanceMesh(m, L"bench.sff");
    // The second tree joins the first tree's entry although a bench was added in between; its x
    // becomes 12 - 10 = 2.
    m.data()[12] = 12;
    builder.addInstanceMesh(m, L"tree.sff");
    auto tile = builder.finishTileCreation();
    ASSERT_EQ(tile->instancedModels.size(), 2u);
    EXPECT_EQ(tile->instancedModels[0].modelFile, L"tree.sff");
    ASSERT_EQ(tile->instancedModels[0].instances.size(), 2u);
    const float* first = tile->instancedModels[0].instances[0].matrix.Data();
    EXPECT_EQ(first[12], 1);
    EXPECT_EQ(first[13], 2);
    EXPECT_EQ(first[14], 3);
    EXPECT_EQ(tile->instancedModels[0].instances[1].matrix.Data()[12], 2);
    EXPECT_EQ(tile->instancedModels[0].instances[0].localID, TriangleMesh::UndefLocalID);
}

TEST(TileDataBuilderTest, BvhsMatchRecordsByPosition) {
    TriangleMesh mesh;
    Triangle(mesh, false);
    {
        TileDataBuilder builder(TileDataBuilder::Model, orv::Vec<3, double>(0, 0, 0));
        // Three different red values keep the meshes from merging, so there are three records for
        // two hierarchies.
        for (uint8_t red : {1, 2, 3})
            builder.addMesh(mesh, Material(red));
        builder.addBVH(Bvh(1));
        builder.addBVH(Bvh(1));
        // The capture starts after the input is added, so the check below covers what finishing
        // logs: a record left without a hierarchy is no reason for a message.
        svtest::LogCapture log;
        auto model = builder.finishModelCreation();
        ASSERT_EQ(model->models.size(), 3u);
        EXPECT_TRUE(model->models[0].bvh);
        EXPECT_TRUE(model->models[1].bvh);
        EXPECT_FALSE(model->models[2].bvh);
        EXPECT_TRUE(log.entries().empty());
        EXPECT_GT(model->sizeInBytes, 0u);
    }
    TileDataBuilder builder(TileDataBuilder::Model, orv::Vec<3, double>(0, 0, 0));
    builder.addMesh(mesh, Material(1));
    builder.addBVH(Bvh(2)); // two primitives for one triangle
    svtest::LogCapture log;
    auto model = builder.finishModelCreation();
    // The hierarchy with the wrong primitive count is left out of the record and reported by a
    // single entry.
    EXPECT_FALSE(model->models[0].bvh);
    ASSERT_EQ(log.entries().size(), 1u);
}

TEST(TileDataBuilderTest, EffectIdNamingAFileBecomesTheTexture) {
    TileDataBuilder builder(TileDataBuilder::Model, orv::Vec<3, double>(0, 0, 0));
    TriangleMesh mesh;
    Triangle(mesh, true);
    orv::EffectDefinition material;
    material.effectID = L"/textures/wall.png";
    builder.addMesh(mesh, material);
    Triangle(mesh, false);
    orv::EffectDefinition water;
    // Only the first of the two slots names the water effect. The id moves to the record's
    // effectID and both slots go away.
    water.textures.resize(2);
    water.textures[0].fileLink = BuiltInStyles::WaterEffectID();
    builder.addMesh(mesh, water);
    auto model = builder.finishModelCreation();
    ASSERT_EQ(model->models.size(), 2u);
    // Records are told apart by their effect, so their order does not matter here.
    for (const auto& r : model->models) {
        if (BuiltInStyles::IsWaterEffect(r.material.effectID)) {
            EXPECT_TRUE(r.material.textures.empty());
            continue;
        }
        ASSERT_EQ(r.material.textures.size(), 1u);
        EXPECT_EQ(r.material.textures[0].fileLink, L"/textures/wall.png");
        EXPECT_EQ(r.material.effectID, BuiltInStyles::UnlitTexturedID()); // no normals
    }
}

} // namespace

} // namespace tile_data_builder_test
