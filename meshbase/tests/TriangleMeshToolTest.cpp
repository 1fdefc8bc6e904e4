/*
 * These tests cover the component mask that describes a mesh and the helper functions that check,
 * weld, flatten, subset and measure meshes. Small meshes are built by hand so that each expected
 * index, count and coordinate can be worked out on paper. The helpers that create a mesh return a
 * pointer that is null when the input is rejected, so the tests assert it before use. Other
 * helpers write into a mesh passed to them, and there the tests also check what must be left alone
 * or replaced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "MeshTestSupport.h"
#include "svmeshbase/TriangleMesh.h"
#include "svmeshbase/TriangleMeshTool.h"

namespace triangle_mesh_tool_test {

using orv::TriangleMesh;
using orv::TriangleMeshTool;
using orv::Vec;
using MeshFormat = TriangleMeshTool::MeshFormat;

namespace {

// The mask prints itself to a wide stream only, so the text is collected in one and compared as a
// wide string.
std::wstring Text(const MeshFormat& f) {
    std::wostringstream out;
    out << f;
    return out.str();
}

// Builds a mask from its number by passing each bit to the matching setter, the reverse of key().
// Bits 0 to 4 are positions, indices, normals, colours and ids; the eight texture channels follow
// from bit 5.
MeshFormat FromKey(int key) {
    MeshFormat f;
    f.hasPositions(key & 1);
    f.hasIndices(key & 2);
    f.hasNormals(key & 4);
    f.hasColors(key & 8);
    f.hasIDs(key & 16);
    // Channel 0 is 32 and channel 7 is 32 << 7 = 4096, the highest bit used.
    for (int c = 0; c < 8; ++c)
        f.hasTexCoords(c, key & (32 << c));
    return f;
}

TEST(MeshFormat, KeyAndTextOfAMesh) {
    TriangleMesh mesh;
    meshtest::AddPositions(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    meshtest::AddIndices(mesh, {0, 1, 2});
    mesh.normals.append(3, Vec<3, float>(0, 0, 1));
    mesh.texCoords[0].append(3, Vec<2, double>(0, 0));
    mesh.texCoords[2].append(3, Vec<2, double>(0, 0));
    const MeshFormat f(mesh);
    // Positions 1, indices 2, normals 4, texture channel 0 as 32 and channel 2 as 128 add up to
    // 167.
    EXPECT_EQ(f.key(), 167);
    // The text does not follow the bit order: texture channels are named before normals, colours
    // and ids.
    EXPECT_EQ(Text(f), L"( Positions Indices TexCoords0 TexCoords2 Normals  )");
    EXPECT_EQ(Text(MeshFormat()), L"(  )");
    EXPECT_EQ(Text(FromKey(1 + 8 + 16 + 4096)), L"( Positions TexCoords7 Colors IDs  )");
    mesh.ids.append(3, 1u);
    mesh.colors.append(3, orv::Color4B(1, 1, 1, 1));
    EXPECT_EQ(MeshFormat(mesh).key(), 167 + 8 + 16);
}

TEST(MeshFormat, BitsSubsetsAndOrder) {
    EXPECT_TRUE(FromKey(1).isSubsetOf(FromKey(3)));
    EXPECT_FALSE(FromKey(3).isSubsetOf(FromKey(1)));
    EXPECT_TRUE(MeshFormat().isSubsetOf(MeshFormat()));
    // The empty mask is a subset of everything, itself included.
    EXPECT_TRUE(MeshFormat().isSubsetOf(FromKey(167)));
    EXPECT_TRUE(FromKey(4096).hasTexCoords(7));
    // 4095 sets all twelve bits below channel 7, so a test that read a neighbouring bit would fail
    // here.
    EXPECT_FALSE(FromKey(4095).hasTexCoords(7));
    EXPECT_EQ(FromKey(4096).key(), 4096);
    MeshFormat f = FromKey(15);
    f.hasColors(false);
    EXPECT_EQ(f.key(), 7);
    // The order compares the numbers and says nothing about subsets: 3 sorts before 4 although the
    // two share no bit.
    EXPECT_TRUE(FromKey(3) < FromKey(4));
    EXPECT_TRUE(FromKey(3) == FromKey(3));
    EXPECT_TRUE(FromKey(3) != FromKey(7));
}

// One mesh described by its counts, with the range check switched on or off and the verdict
// expected. The text is printed when a row fails.
struct ValidityCase {
    const char* what;
    unsigned positions;
    std::vector<unsigned> indices;
    unsigned normals;
    unsigned ids;
    bool checkRange;
    bool valid;
};

TEST(MeshDataValid, Table) {
    // Indices must come in threes, so seven fail. With four positions the highest legal index is
    // 3, but 4 is rejected only when the range check is on. Normals must be absent or match the
    // positions in number; the number of ids is not checked, and an empty mesh is valid.
    const std::vector<ValidityCase> cases = {
        {"seven indices", 4, {0, 1, 2, 0, 1, 2, 3}, 0, 0, false, false},
        {"indices in range", 4, {0, 1, 3}, 0, 0, true, true},
        {"index 4 checked", 4, {0, 1, 4}, 0, 0, true, false},
        {"index 4 unchecked", 4, {0, 1, 4}, 0, 0, false, true},
        {"three normals", 4, {}, 3, 0, false, false},
        {"no normals", 4, {}, 0, 0, true, true},
        {"two ids", 4, {}, 0, 2, true, true},
        {"nothing at all", 0, {}, 0, 0, true, true},
    };
    for (const auto& c : cases) {
        TriangleMesh mesh;
        mesh.positions.append(c.positions, Vec<3, double>());
        for (unsigned i : c.indices)
            mesh.indices.push_back(i);
        mesh.normals.append(c.normals, Vec<3, float>());
        mesh.ids.append(c.ids, 0u);
        EXPECT_EQ(TriangleMeshTool::MeshDataValid(mesh, c.checkRange), c.valid) << c.what;
    }
    // Texture channels follow the same rule as normals, shown with a high channel: three
    // coordinates for four positions are rejected even without the range check.
    TriangleMesh mesh;
    mesh.positions.append(4, Vec<3, double>());
    mesh.texCoords[6].append(3, Vec<2, double>());
    EXPECT_FALSE(TriangleMeshTool::MeshDataValid(mesh, false));
}

// Two triangles over the corners A B C, C B D.
std::unique_ptr<TriangleMesh> TwoTriangles(bool differInTexture) {
    auto result = std::make_unique<TriangleMesh>();
    TriangleMesh& mesh = *result;
    // Entries 2 and 3 are the same point, as are 1 and 4, so six corners cover four distinct
    // places.
    meshtest::AddPositions(mesh,
                           {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}});
    mesh.normals.append(6, Vec<3, float>(0, 0, 1));
    // With the flag set, each corner gets its own u value, which keeps corners apart even where
    // position and normal agree.
    for (int i = 0; i < 6; ++i)
        mesh.texCoords[0].push_back(Vec<2, double>(differInTexture ? i : 0, 0));
    return result;
}

TEST(CreateIndexedMesh, WeldsEqualCorners) {
    auto welded = TriangleMeshTool::CreateIndexedMesh(*TwoTriangles(false));
    ASSERT_TRUE(welded);
    EXPECT_EQ(welded->positions.size(), 4u);
    // New vertices are numbered in order of first appearance. Corners 3 and 4 find the earlier
    // vertices 2 and 1, and the last corner becomes vertex 3.
    EXPECT_EQ(meshtest::Indices(*welded), (std::vector<unsigned>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(welded->positions[3], (Vec<3, double>(1, 1, 0)));
    EXPECT_EQ(welded->normals.size(), 4u);
    EXPECT_EQ(welded->texCoords[0].size(), 4u);
    EXPECT_TRUE(welded->ids.empty());
    // Welding leaves the box unset; a caller who needs it has to compute it afterwards.
    EXPECT_FALSE(welded->bbox.isValid());

    auto apart = TriangleMeshTool::CreateIndexedMesh(*TwoTriangles(true));
    ASSERT_TRUE(apart);
    // A vertex is shared only if all its components match, so differing texture coordinates
    // prevent any welding.
    EXPECT_EQ(apart->positions.size(), 6u);
    EXPECT_EQ(meshtest::Indices(*apart), (std::vector<unsigned>{0, 1, 2, 3, 4, 5}));
}

TEST(CreateIndexedMesh, ExactComparisonIgnoresOldIndicesAndRejectsBadCounts) {
    TriangleMesh mesh;
    const double x = 1.0;
    // The closest double above 1.0: any tolerance in the comparison would merge it with x and
    // leave one vertex instead of two.
    const double next = std::nextafter(x, 2.0);
    meshtest::AddPositions(mesh, {{x, 0, 0}, {next, 0, 0}, {x, 0, 0}});
    meshtest::AddIndices(mesh, {2, 1, 0});
    auto welded = TriangleMeshTool::CreateIndexedMesh(mesh);
    ASSERT_TRUE(welded);
    EXPECT_EQ(welded->positions.size(), 2u);
    EXPECT_EQ(meshtest::Indices(*welded), (std::vector<unsigned>{0, 1, 0}));

    // Following the six old indices would give six corners. The result has four, one for each
    // stored position in order, so the index list of the input plays no part.
    TriangleMesh distinct;
    meshtest::AddPositions(distinct, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    meshtest::AddIndices(distinct, {3, 2, 1, 0, 1, 2});
    auto again = TriangleMeshTool::CreateIndexedMesh(distinct);
    ASSERT_TRUE(again);
    EXPECT_EQ(meshtest::Indices(*again), (std::vector<unsigned>{0, 1, 2, 3}));

    // Three normals for four positions cannot be assigned to vertices, so the result is null; a
    // mesh without positions is refused too.
    TriangleMesh bad;
    bad.positions.append(4, Vec<3, double>());
    bad.normals.append(3, Vec<3, float>());
    EXPECT_FALSE(TriangleMeshTool::CreateIndexedMesh(bad));
    EXPECT_FALSE(TriangleMeshTool::CreateIndexedMesh(TriangleMesh()));
}

TEST(CreateUnindexedMesh, OneVertexPerCorner) {
    TriangleMesh mesh;
    meshtest::AddPositions(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    // The two triangles share corners 0 and 2, so flattening turns four vertices into six.
    meshtest::AddIndices(mesh, {0, 1, 2, 0, 2, 3});
    mesh.ids.append(4, 3u);
    auto flat = TriangleMeshTool::CreateUnindexedMesh(mesh);
    ASSERT_TRUE(flat);
    ASSERT_EQ(flat->positions.size(), 6u);
    const std::vector<Vec<3, double>> expected = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                                  {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(flat->positions[i], expected[i]) << i;
    EXPECT_TRUE(flat->indices.empty());
    // The source had ids, but they are not carried over to the flattened mesh.
    EXPECT_TRUE(flat->ids.empty());
    // The flattened mesh has no indices left to expand, so a second pass returns null.
    EXPECT_FALSE(TriangleMeshTool::CreateUnindexedMesh(*flat));
}

TEST(ExtractVertexSubset, DuplicatesAndOrderInEveryComponent) {
    TriangleMesh source;
    meshtest::AddPositions(source, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    for (unsigned char i = 0; i < 3; ++i) {
        source.colors.push_back(orv::Color4B(i, 0, 0, 255));
        source.texCoords[4].push_back(Vec<2, double>(i, -i));
    }
    TriangleMesh target;
    // Content is put into the target beforehand to tell apart what the call replaces and what it
    // leaves.
    target.normals.append(2, Vec<3, float>()); // the source has none: emptied
    meshtest::AddIndices(target, {7, 7, 7});
    // The list may repeat a vertex and need not be sorted; entry k names the source vertex that
    // becomes target vertex k.
    const std::vector<unsigned> list = {2, 2, 0};
    TriangleMeshTool::ExtractVertexSubset(source, list, target);
    ASSERT_EQ(target.positions.size(), 3u);
    EXPECT_EQ(target.positions[0], (Vec<3, double>(2, 0, 0)));
    EXPECT_EQ(target.positions[1], (Vec<3, double>(2, 0, 0)));
    EXPECT_EQ(target.positions[2], (Vec<3, double>(0, 0, 0)));
    EXPECT_EQ(target.colors[2], orv::Color4B(0, 0, 0, 255));
    EXPECT_EQ(target.texCoords[4][0], (Vec<2, double>(2, -2)));
    EXPECT_TRUE(target.normals.empty());
    // The target's indices are untouched, even though 7 lies outside the three vertices now
    // present. Keeping them consistent is up to the caller.
    EXPECT_EQ(meshtest::Indices(target), (std::vector<unsigned>{7, 7, 7}));
}

TEST(ComputeBBox, SinglePointAndEmptyMesh) {
    TriangleMesh mesh;
    meshtest::AddPositions(mesh, {{1, 2, 3}});
    TriangleMeshTool::ComputeBBox(mesh);
    EXPECT_EQ(mesh.bbox.minimum(), (Vec<3, double>(1, 2, 3)));
    EXPECT_EQ(mesh.bbox.maximum(), (Vec<3, double>(1, 2, 3)));
    // Adds a second point to the first, so the new box must span both: x from -1 to 1 and y from 2
    // to 5.
    meshtest::AddPositions(mesh, {{-1, 5, 3}});
    TriangleMeshTool::ComputeBBox(mesh);
    EXPECT_EQ(mesh.bbox.minimum(), (Vec<3, double>(-1, 2, 3)));
    EXPECT_EQ(mesh.bbox.maximum(), (Vec<3, double>(1, 5, 3)));
    mesh.reset();
    // Gives the empty mesh a valid box first, to prove that the computation starts afresh instead
    // of extending the old one. With no points it ends inverted, from plus infinity down to minus
    // infinity.
    mesh.bbox.extend(Vec<3, double>(0, 0, 0));
    TriangleMeshTool::ComputeBBox(mesh);
    EXPECT_EQ(mesh.bbox.minimum()[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(mesh.bbox.maximum()[2], -std::numeric_limits<double>::infinity());
}

TEST(ComputeTriangleNormal, DoubleAndFloat) {
    using V3 = Vec<3, double>;
    EXPECT_EQ(TriangleMeshTool::ComputeTriangleNormal(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), true),
              V3(0, 0, 1));
    // Without normalising, the result is the plain cross product: (2,0,0) x (0,2,0) = (0,0,4),
    // whose length is twice the triangle's area of 2.
    EXPECT_EQ(TriangleMeshTool::ComputeTriangleNormal(V3(0, 0, 0), V3(2, 0, 0), V3(0, 2, 0), false),
              V3(0, 0, 4));
    EXPECT_EQ(TriangleMeshTool::ComputeTriangleNormal(V3(0, 0, 0), V3(2, 0, 0), V3(0, 2, 0), true),
              V3(0, 0, 1));
    // Clockwise as seen from +z: the normal points away.
    EXPECT_EQ(TriangleMeshTool::ComputeTriangleNormal(V3(0, 0, 0), V3(0, 3, 0), V3(1, 0, 0), false),
              V3(0, 0, -3));
    using F3 = Vec<3, float>;
    EXPECT_EQ(TriangleMeshTool::ComputeTriangleNormal(F3(0, 0, 0), F3(0, 2, 0), F3(0, 0, 2), true),
              F3(1, 0, 0));
    // The three points lie on one line, so the cross product is exactly zero.
    const V3 flat =
        TriangleMeshTool::ComputeTriangleNormal(V3(0, 0, 0), V3(1, 1, 1), V3(2, 2, 2), false);
    EXPECT_EQ(flat, V3(0, 0, 0));
    // Normalising that zero vector divides by a length of zero. No error is raised, so callers
    // that may pass degenerate triangles have to test the result themselves.
    const V3 nan =
        TriangleMeshTool::ComputeTriangleNormal(V3(0, 0, 0), V3(1, 1, 1), V3(2, 2, 2), true);
    EXPECT_FALSE(std::isfinite(nan[0]));
    EXPECT_FALSE(TriangleMeshTool::GetBoundary(TriangleMesh()));
}

} // namespace

} // namespace triangle_mesh_tool_test
