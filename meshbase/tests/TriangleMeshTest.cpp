/*
 * These tests pin down three layers: a growable buffer, a mesh made of such buffers, and the
 * binary file that the mesh writes. The buffer tests fix exact capacities as well as values,
 * because callers can see when storage grows and when it is kept. The mesh tests fill several
 * components, then check what a reset or a copy keeps, empties or replaces. The file tests write
 * into a temporary folder, have a Python script in a separate process decode the result, and
 * compare its text lines, so the writer is not judged by its own reader.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "MeshTestSupport.h"
#include "svmeshbase/TriangleMesh.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace triangle_mesh_test {

using orv::DynamicBuffer;
using orv::TriangleMesh;
using orv::Vec;

namespace {

// One row of the growth rule: the starting capacity, the reserve request and the capacity expected
// afterwards. A request within the capacity changes nothing; a larger one gives the larger of
// twice the capacity and the request.
struct GrowthCase {
    std::uint32_t capacity;
    std::uint32_t request;
    std::uint32_t expected;
};

class DynamicBufferGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(DynamicBufferGrowth, ReserveTakesTheLargerOfDoubleAndRequest) {
    const GrowthCase c = GetParam();
    DynamicBuffer<Vec<3, double>> buffer(c.capacity);
    ASSERT_EQ(buffer.capacity(), c.capacity);
    buffer.reserve(c.request);
    EXPECT_EQ(buffer.capacity(), c.expected);
    // Growth moves the elements to new storage, which must again begin on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 16, 0u);
}

// From 4, a request for 5 gives 8 by doubling, while 9 exceeds the double and is taken as it is.
// Requests for 3 and 4 keep 4. From 0 doubling would stay at 0, so the request for 1 decides.
INSTANTIATE_TEST_SUITE_P(Table, DynamicBufferGrowth,
                         ::testing::Values(GrowthCase{4, 5, 8}, GrowthCase{4, 9, 9},
                                           GrowthCase{4, 3, 4}, GrowthCase{4, 4, 4},
                                           GrowthCase{0, 1, 1}, GrowthCase{8, 17, 17}));

TEST(DynamicBuffer, PushBackDoublesAndKeepsValues) {
    DynamicBuffer<unsigned int> buffer;
    std::vector<std::uint32_t> capacities;
    // The capacity is noted after each push, so growth shows up at the first, second, third, fifth
    // and ninth element: 1, 2, 4, 8, 16.
    for (unsigned i = 0; i < 9; ++i) {
        buffer.push_back(i * 3);
        capacities.push_back(buffer.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<std::uint32_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    // The first elements have been moved several times by now, so reading them back proves that
    // each growth carried the values over.
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(buffer[i], i * 3);
}

TEST(DynamicBuffer, WriteAtOrPastSizeRaisesSizeAndNeverLeavesTheAllocation) {
    DynamicBuffer<int> buffer(4);
    // Writing through the index operator counts as use: index 2 in an empty buffer makes the size
    // 3.
    buffer[2] = 7; // inside the capacity: size follows the index
    EXPECT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer.capacity(), 4u);
    // An index below the size overwrites in place and must not pull the size back to 2.
    buffer[1] = 5;
    EXPECT_EQ(buffer.size(), 3u);
    // Past the capacity the storage grows first (AddressSanitizer would catch a stray write).
    buffer[10] = 9;
    EXPECT_EQ(buffer.size(), 11u);
    // Only a lower bound is tested here; the exact growth rule has its own table. The elements
    // skipped between the written indices are not read, since nothing was stored in them.
    EXPECT_GE(buffer.capacity(), 11u);
    EXPECT_EQ(buffer[2], 7);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(buffer[10], 9);
}

TEST(DynamicBuffer, ResizeAssignClearAndViews) {
    DynamicBuffer<orv::Color4B> buffer;
    // A buffer that holds nothing gives a view with a null pointer, not a pointer to some empty
    // block.
    EXPECT_EQ(buffer.view().data(), nullptr);
    EXPECT_EQ(buffer.view().size(), 0u);
    buffer.resize(3, orv::Color4B(1, 2, 3, 4));
    ASSERT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer[2], orv::Color4B(1, 2, 3, 4));
    // Shrinking lowers the size only; the storage for three elements stays, and the end pointer
    // follows the size, not the capacity.
    buffer.resize(1);
    EXPECT_EQ(buffer.size(), 1u);
    EXPECT_EQ(buffer.capacity(), 3u);
    EXPECT_EQ(buffer.end() - buffer.data(), 1);

    DynamicBuffer<orv::Color4B> other;
    // The copy is sized by the one element in use and not by the source's capacity of 3, which the
    // capacity of 1 below confirms.
    other.assign(buffer);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0], orv::Color4B(1, 2, 3, 4));
    other.clear();
    EXPECT_EQ(other.size(), 0u);
    EXPECT_EQ(other.capacity(), 1u);
    // The null view depends on the size: the cleared buffer still owns storage for one element.
    EXPECT_EQ(other.view().data(), nullptr);
}

TEST(DynamicBuffer, AppendingItsOwnElementsSurvivesGrowth) {
    DynamicBuffer<unsigned int> buffer;
    for (unsigned i = 0; i < 4; ++i)
        buffer.push_back(i);
    // Four elements fill the capacity of 4, so storage must grow while the view still points into
    // the old block. That block has to stay alive until its elements are copied.
    buffer.append(buffer.view()); // grows while reading itself
    // The ninth value also comes from the buffer being extended, so it must survive a move of the
    // storage.
    buffer.push_back(buffer[0]);
    EXPECT_EQ(std::vector<unsigned>(buffer.data(), buffer.end()),
              (std::vector<unsigned>{0, 1, 2, 3, 0, 1, 2, 3, 0}));
}

TEST(TriangleMesh, NewMeshStorageAndResetKeepsCapacities) {
    TriangleMesh mesh;
    // A new mesh has room for eight vertices with normals and six indices; optional components
    // take no storage until they are used.
    EXPECT_EQ(mesh.positions.capacity(), 8u);
    EXPECT_EQ(mesh.normals.capacity(), 8u);
    EXPECT_EQ(mesh.indices.capacity(), 6u);
    EXPECT_EQ(mesh.colors.capacity(), 0u);
    EXPECT_EQ(mesh.ids.capacity(), 0u);
    for (const auto& channel : mesh.texCoords)
        EXPECT_EQ(channel.capacity(), 0u);
    EXPECT_FALSE(mesh.bbox.isValid());
    EXPECT_EQ(TriangleMesh::UndefLocalID, 0xFFFFFFFFu);

    // Twenty entries exceed the initial room for eight positions, so a reset that went back to the
    // starting capacity would be noticed.
    for (int i = 0; i < 20; ++i) {
        mesh.positions.push_back(Vec<3, double>(i, i, i));
        mesh.colors.push_back(orv::Color4B(1, 1, 1, 1));
        mesh.texCoords[5].push_back(Vec<2, double>(i, i));
        mesh.ids.push_back(i);
    }
    mesh.bbox.extend(Vec<3, double>(1, 2, 3));
    const std::uint32_t positionCapacity = mesh.positions.capacity();
    const std::uint32_t texCapacity = mesh.texCoords[5].capacity();
    mesh.reset();
    EXPECT_EQ(mesh.positions.size(), 0u);
    EXPECT_EQ(mesh.colors.size(), 0u);
    EXPECT_EQ(mesh.texCoords[5].size(), 0u);
    EXPECT_EQ(mesh.ids.size(), 0u);
    EXPECT_EQ(mesh.positions.capacity(), positionCapacity);
    EXPECT_EQ(mesh.texCoords[5].capacity(), texCapacity);
    EXPECT_FALSE(mesh.bbox.isValid());
}

TEST(TriangleMesh, CopyFromCopiesEveryComponentAndTheStaleBox) {
    TriangleMesh source;
    meshtest::AddPositions(source, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    for (int i = 0; i < 3; ++i)
        source.texCoords[3].push_back(Vec<2, double>(0.25 * i, 0.5));
    source.ids.append(3, 42u);
    // A box that does not match the positions: it is copied as it stands.
    source.bbox = orv::BBox<3, double>(Vec<3, double>(-5, -5, -5), Vec<3, double>(5, 5, 5));

    TriangleMesh target;
    // The target starts with more vertices than the source and with normals the source lacks, so
    // the copy has to shrink one component and empty another.
    meshtest::AddPositions(target, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
    target.normals.append(4, Vec<3, float>(0, 0, 1));
    target.copyFrom(source);
    EXPECT_EQ(target.positions.size(), 3u);
    EXPECT_EQ(target.positions[1], (Vec<3, double>(1, 0, 0)));
    EXPECT_TRUE(target.normals.empty());
    ASSERT_EQ(target.texCoords[3].size(), 3u);
    EXPECT_EQ(target.texCoords[3][2], (Vec<2, double>(0.5, 0.5)));
    // Channel 3 is the only one filled in the source; the other seven must stay empty, and the
    // channel number is printed on failure.
    for (int c = 0; c < 8; ++c) {
        if (c != 3) {
            EXPECT_TRUE(target.texCoords[c].empty()) << c;
        }
    }
    EXPECT_EQ(meshtest::Ids(target), (std::vector<unsigned>{42, 42, 42}));
    EXPECT_EQ(target.bbox, source.bbox);
}

// writeToSff, read back by the independent walker of the SFF tests.
class MeshSffFile : public ::testing::Test {
protected:
    // Runs the walker script on the file and splits its output into lines without their newlines.
    // A bad exit code is recorded but does not stop the test, so the comparison that follows still
    // shows how far the walker got.
    std::vector<std::string> Walk(const std::string& path) {
        const svtest::ProcessResult r = svtest::RunProcess({"python3", SV_SFF_WALKER, path});
        EXPECT_EQ(r.exitCode, 0);
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < r.out.size()) {
            std::size_t nl = r.out.find('\n', start);
            lines.push_back(r.out.substr(start, nl - start));
            start = nl + 1;
        }
        return lines;
    }
    // The uncompressed body after the four magic bytes.
    std::string Body(const std::string& path) {
        // The unpacked copy is placed next to the original, inside the same temporary folder.
        const std::string plain = path + ".plain";
        EXPECT_EQ(svtest::RunProcess({"python3", SV_SFF_WALKER, "--inflate", path, plain}).exitCode,
                  0);
        return svtest::ReadText(plain).substr(4);
    }
    // The test framework builds a new fixture for each test, so each one gets its own folder
    // object.
    svtest::TempDir dir{"meshsff"};
};

TEST_F(MeshSffFile, EmptyMeshHoldsOnlyTheMeshGroup) {
    TriangleMesh mesh;
    const std::string path = dir.sub("empty.sff");
    // The second argument is the object id, which comes back in both the opening and the closing
    // line of the group. An empty mesh is still a successful write.
    ASSERT_TRUE(mesh.writeToSff(svtest::WidenUtf8(path), 77));
    EXPECT_EQ(svtest::ReadText(path).substr(0, 4), "SFZ0");
    EXPECT_EQ(Walk(path), (std::vector<std::string>{"begin_mesh 77", "end_object 67 77"}));
}

TEST_F(MeshSffFile, UntexturedMeshWritesNoMaterialAndArraysInOrder) {
    TriangleMesh mesh;
    meshtest::AddPositions(mesh, {{1, 2, 3}, {4, 5, 6}, {7.5, 8, 9}});
    mesh.normals.append(3, Vec<3, float>(0, 0, 1));
    mesh.colors.push_back(orv::Color4B(1, 2, 3, 4));
    mesh.colors.push_back(orv::Color4B(5, 6, 7, 8));
    mesh.colors.push_back(orv::Color4B(9, 10, 11, 12));
    // Index 300 does not fit into one byte and also lies past the three positions: it must come
    // back unchanged, as the writer does not check the range.
    meshtest::AddIndices(mesh, {0, 1, 2, 2, 1, 300});
    mesh.texCoords[1].append(3, Vec<2, double>(1, 1)); // channels past 0 are not written
    // Ids are filled as well but have no line in the expected output.
    mesh.ids.append(3, 5u);
    const std::string path = dir.sub("plain.sff");
    ASSERT_TRUE(mesh.writeToSff(svtest::WidenUtf8(path), -3));
    EXPECT_EQ(
        Walk(path),
        (std::vector<std::string>{
            "begin_mesh -3",
            "vertices_3f 3 " + meshtest::HexOfFloats({1, 2, 3, 4, 5, 6, 7.5f, 8, 9}),
            "normals_3f 3 " + meshtest::HexOfFloats({0, 0, 1, 0, 0, 1, 0, 0, 1}),
            "colors 3 0102030405060708090a0b0c", "faces 6 0,1,2,2,1,300", "end_object 67 -3"}));
}

TEST_F(MeshSffFile, TexturedMeshWritesMaterialGroupFirst) {
    TriangleMesh mesh;
    meshtest::AddPositions(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Filling channel 0 is what brings in the material group. It carries the mesh's id, and its
    // own closing line comes before the vertices.
    mesh.texCoords[0].push_back(Vec<2, double>(0, 0));
    mesh.texCoords[0].push_back(Vec<2, double>(1, 0));
    mesh.texCoords[0].push_back(Vec<2, double>(0, 0.5));
    const std::string path = dir.sub("textured.sff");
    ASSERT_TRUE(mesh.writeToSff(svtest::WidenUtf8(path), 12));
    EXPECT_EQ(Walk(path), (std::vector<std::string>{
                              "begin_mesh 12", "begin_material 12",
                              "diffuse_color " + meshtest::HexOfFloats({1, 1, 1, 1}),
                              "ambient_color " + meshtest::HexOfFloats({0.5f, 0.5f, 0.5f, 1}),
                              "end_object 68 12",
                              "vertices_3f 3 " + meshtest::HexOfFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}),
                              "texcoords_2f 3 0 " + meshtest::HexOfFloats({0, 0, 1, 0, 0, 0.5f}),
                              "end_object 67 12"}));
}

TEST_F(MeshSffFile, FiveColoursMakeATwentyByteRecord) {
    TriangleMesh mesh;
    meshtest::AddPositions(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}});
    for (unsigned char i = 0; i < 5; ++i)
        mesh.colors.push_back(orv::Color4B(i, i, i, 255));
    const std::string path = dir.sub("colors.sff");
    ASSERT_TRUE(mesh.writeToSff(svtest::WidenUtf8(path), 1));
    // Record type 43, id 23, length 20, then the bytes.
    const std::string body = Body(path);
    // The length is passed explicitly here and below because the strings hold raw bytes, some of
    // them zero, which would end a C string early. The last byte is five colours times four bytes,
    // 20 or 0x14.
    const std::string header("\x2b\x17\x14", 3);
    const std::size_t at = body.find(header);
    // Stops before the offsets below are computed from a position that was not found.
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(body.substr(at + 3, 4), std::string("\x00\x00\x00\xff", 4));
    // The fifth colour starts four colours of four bytes, 16 bytes, after the first.
    EXPECT_EQ(body.substr(at + 3 + 16, 4), std::string("\x04\x04\x04\xff", 4));
}

TEST_F(MeshSffFile, MissingFolderGivesFalseAndNoFile) {
    TriangleMesh mesh;
    meshtest::AddPositions(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const std::string path = dir.sub("no/such/folder/mesh.sff");
    // Must exist before the write so that the warning is captured.
    meshtest::LogCapture log;
    EXPECT_FALSE(mesh.writeToSff(svtest::WidenUtf8(path), 1));
    EXPECT_FALSE(std::filesystem::exists(path));
    // Not even the first missing folder may be created by the failed write.
    EXPECT_FALSE(std::filesystem::exists(dir.sub("no")));
    EXPECT_EQ(log.warnings().size(), 1u);
}

} // namespace

} // namespace triangle_mesh_test
