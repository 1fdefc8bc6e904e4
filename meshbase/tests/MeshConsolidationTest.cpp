/*
 * Checks how meshes are gathered into merged meshes under a key of effect definition and vertex
 * format. Small triangles go through addMesh, which finds or creates the entry for their key, or
 * through the static AddMesh, which appends one mesh to a given target; the tests then read
 * indices, positions and ids back. The fixture registers one effect and keeps its pointer as the
 * shared definition. Expected positions follow from each triangle's x: its corners are (x, 0, 0),
 * (x + 1, 0, 0) and (x, 1, 0).
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MeshTestSupport.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/EffectSet.h"
#include "svmeshbase/MeshConsolidation.h"
#include "svmeshbase/TriangleMesh.h"

namespace mesh_consolidation_test {

using orv::EffectDefinition;
using orv::MeshConsolidation;
using orv::TriangleMesh;
using orv::Vec;

namespace {

// A fresh mesh per call (meshes are not copyable).
const TriangleMesh& Triangle(double x, bool normals) {
    // Owns the meshes until the program ends. The vector holds pointers, so references handed out
    // earlier stay valid when it grows.
    static std::vector<std::unique_ptr<TriangleMesh>> keep;
    keep.push_back(std::make_unique<TriangleMesh>());
    TriangleMesh& mesh = *keep.back();
    meshtest::AddPositions(mesh, {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
    meshtest::AddIndices(mesh, {0, 1, 2});
    if (normals)
        mesh.normals.append(3, Vec<3, float>(0, 0, 1));
    return mesh;
}

class Consolidation : public ::testing::Test {
protected:
    Consolidation() {
        EffectDefinition roof;
        roof.effectID = L"BUILTIN_LIT_UNTEXTURED";
        m_roof = m_set.RegisterEffect(roof);
    }
    // Kept as a member so that the set lives as long as the tests use m_roof, the pointer
    // RegisterEffect returned.
    orv::EffectSet m_set;
    const EffectDefinition* m_roof;
};

TEST_F(Consolidation, MeshWithoutPositionsAddsNoKey) {
    MeshConsolidation c;
    TriangleMesh empty;
    meshtest::AddIndices(empty, {0, 1, 2});
    // Indices alone are not enough: a mesh without positions leaves no entry behind, even with ids
    // asked for.
    c.addMesh(empty, m_roof, nullptr, true, 3);
    EXPECT_TRUE(c.getConsolidation().empty());
}

TEST_F(Consolidation, SameKeyMergesWithOffsetIndicesAndOffsetPositions) {
    MeshConsolidation c;
    const Vec<3, double> offset(-100, -200, -1);
    c.addMesh(Triangle(100, true), m_roof, &offset, false, 0);
    c.addMesh(Triangle(110, true), m_roof, &offset, false, 0);
    ASSERT_EQ(c.getConsolidation().size(), 1u);
    const auto& merged = *c.getConsolidation().begin()->second;
    EXPECT_EQ(meshtest::Indices(merged), (std::vector<unsigned>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(merged.positions.size(), 6u);
    EXPECT_EQ(merged.positions[0], (Vec<3, double>(0, -200, -1)));
    // Vertex 4 is the second corner of the second triangle: x = 110 + 1 - 100 = 11. That
    // triangle's indices were raised by the 3 vertices already there, from 0, 1, 2 to 3, 4, 5.
    EXPECT_EQ(merged.positions[4], (Vec<3, double>(11, -200, -1)));
    EXPECT_EQ(merged.normals.size(), 6u);
    EXPECT_TRUE(merged.ids.empty());
    EXPECT_EQ(c.getConsolidation().begin()->first.effect, m_roof);
    EXPECT_EQ(c.getConsolidation().begin()->first.format.key(), 1 + 2 + 4);
}

TEST_F(Consolidation, NullOffsetCopiesPositionsUnchanged) {
    TriangleMesh target;
    target.copyFrom(Triangle(0, false));
    MeshConsolidation::AddMesh(Triangle(7, false), target, nullptr, false, 0);
    // The copied triangle holds vertices 0 to 2, so position 3 is the first appended one.
    EXPECT_EQ(target.positions[3], (Vec<3, double>(7, 0, 0)));
    EXPECT_EQ(meshtest::Indices(target), (std::vector<unsigned>{0, 1, 2, 3, 4, 5}));
}

TEST_F(Consolidation, LocalIdsForMeshesWithoutIds) {
    MeshConsolidation c;
    c.addMesh(Triangle(0, false), m_roof, nullptr, true, 9);
    TriangleMesh tagged;
    tagged.copyFrom(Triangle(1, false));
    tagged.ids.push_back(1);
    tagged.ids.push_back(2);
    tagged.ids.push_back(3);
    c.addMesh(tagged, m_roof, nullptr, true, 9);
    ASSERT_EQ(c.getConsolidation().size(), 1u);
    const auto& entry = *c.getConsolidation().begin();
    EXPECT_TRUE(entry.first.format.hasIDs());
    // The untagged triangle gets the passed id 9 for each of its three vertices, while the tagged
    // one keeps 1, 2, 3. Both end up with ids, so they share a key.
    EXPECT_EQ(meshtest::Ids(*entry.second), (std::vector<unsigned>{9, 9, 9, 1, 2, 3}));
    // Without addIDs a mesh without ids gets none, and lands under another key.
    c.addMesh(Triangle(2, false), m_roof, nullptr, false, 9);
    EXPECT_EQ(c.getConsolidation().size(), 2u);
}

TEST_F(Consolidation, FormatsAndDefinitionsKeepEntriesApart) {
    MeshConsolidation c;
    c.addMesh(Triangle(0, true), m_roof, nullptr, false, 0);
    c.addMesh(Triangle(0, false), m_roof, nullptr, false, 0);
    EffectDefinition wall;
    wall.effectID = L"BUILTIN_WATER_SHADER"; // orders after the roof's id
    c.addMesh(Triangle(0, false), m_set.RegisterEffect(wall), nullptr, false, 0);
    EXPECT_EQ(c.getConsolidation().size(), 3u);
    // Sorted by definition, then format: the roof entries first, without normals first.
    auto it = c.getConsolidation().begin();
    EXPECT_EQ(it->first.effect, m_roof);
    EXPECT_FALSE(it->first.format.hasNormals());
    ++it;
    EXPECT_TRUE(it->first.format.hasNormals());
}

TEST_F(Consolidation, EqualUnregisteredDefinitionsShareOnlyMatchingFormats) {
    // The model writer passes its own definition objects: equal values share an entry, but a
    // mesh with normals never lands in the same mesh as one without.
    EffectDefinition a, b;
    a.effectID = b.effectID = L"BUILTIN_LIT_UNTEXTURED";
    MeshConsolidation c;
    c.addMesh(Triangle(0, true), &a, nullptr, true, TriangleMesh::UndefLocalID);
    // With addIDs set, UndefLocalID is still written per vertex, so ids match positions in number
    // and only the normals split the key: the triangles at 0 and 2 share one mesh, the one at 1
    // gets another.
    c.addMesh(Triangle(1, false), &b, nullptr, true, TriangleMesh::UndefLocalID);
    c.addMesh(Triangle(2, true), &b, nullptr, true, TriangleMesh::UndefLocalID);
    ASSERT_EQ(c.getConsolidation().size(), 2u);
    for (const auto& entry : c.getConsolidation()) {
        const TriangleMesh& m = *entry.second;
        EXPECT_TRUE(m.normals.empty() || m.normals.size() == m.positions.size());
        EXPECT_EQ(m.ids.size(), m.positions.size());
    }
}

TEST_F(Consolidation, ClearedEntryStaysListedAndCopiesShareMeshes) {
    MeshConsolidation c;
    c.addMesh(Triangle(0, false), m_roof, nullptr, false, 0);
    MeshConsolidation copy = c;
    const MeshConsolidation::ConsolidationKey key = c.getConsolidation().begin()->first;
    EXPECT_EQ(copy.getConsolidation().begin()->second, c.getConsolidation().begin()->second);
    // Clearing drops this object's pointer but leaves the key listed; the copy still holds the
    // mesh through its own pointer.
    c.clearConsolidationEntry(key);
    ASSERT_EQ(c.getConsolidation().size(), 1u);
    EXPECT_FALSE(c.getConsolidation().begin()->second);
    EXPECT_TRUE(copy.getConsolidation().begin()->second);
    // A later mesh of the same key starts a new mesh.
    c.addMesh(Triangle(5, false), m_roof, nullptr, false, 0);
    EXPECT_EQ(c.getConsolidation().begin()->second->positions.size(), 3u);
    MeshConsolidation::ConsolidationKey other;
    other.effect = m_roof;
    other.format.hasColors(true);
    // Clearing a key that was not added before leaves an empty entry for it, hence the two entries
    // below. Code that walks the entries must expect null meshes.
    c.clearConsolidationEntry(other);
    EXPECT_EQ(c.getConsolidation().size(), 2u);
}

} // namespace

namespace {

TEST(ConsolidationAddMesh, MeshAppendedToItself) {
    TriangleMesh mesh;
    meshtest::AddPositions(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    meshtest::AddIndices(mesh, {0, 1, 2});
    const Vec<3, double> offset(10, 0, 0);
    // Source and target are one object, so the append must stop at the original three vertices and
    // not run on into those it adds. The appended ones get the offset: vertex 4 is at x = 1 + 10 =
    // 11.
    MeshConsolidation::AddMesh(mesh, mesh, &offset, true, 4);
    EXPECT_EQ(meshtest::Indices(mesh), (std::vector<unsigned>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(mesh.positions[4], (Vec<3, double>(11, 0, 0)));
    // Ids are written for the appended vertices only; the three that were there before get none.
    EXPECT_EQ(meshtest::Ids(mesh), (std::vector<unsigned>{4, 4, 4}));
}

} // namespace

} // namespace mesh_consolidation_test
