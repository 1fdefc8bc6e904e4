/*
 * Checks what TileData2SFF::SaveTile writes, by two separate readings of the saved file. One loads
 * it again with SFF2TileData::LoadTileData and compares the result with the tile that was saved;
 * the other runs an external Python script and searches the text it prints, so a mistake shared by
 * writer and loader can still show. Source tiles are either filled in memory or produced as raw
 * bytes by sff_writer through FileSink, then stored in the fixture's temporary directory.
 */
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/Buffers.h"
#include "Vesk/VertexFormat.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svcore/sff/Bvh.h"
#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffWriter.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/TileCacheRenderer/IO/TileDataPathUtil.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SFF2TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileData2SFF.h"

namespace tile_data2_sff_test {

using orv::SFF2TileData;
using orv::TileData;
using orv::TileData2SFF;
namespace vd = Vesk::Devices;

namespace {

// Gathers what sff_writer emits in memory; each write appends, so bytes holds the whole stream in
// order.
class FileSink : public sff_output_stream {
public:
    void write(const void* data, unsigned size) override {
        bytes.append(static_cast<const char*>(data), size);
    }
    std::string bytes;
};

// Runs the independent walker of the SFF format on a file; its lines, empty on failure.
std::string Walk(const std::string& path) {
    // SV_SFF_WALKER has to be a string literal, since it is joined to its neighbours at compile
    // time. Both paths sit in single quotes, so they may contain spaces but no single quote.
    const std::string command = "python3 '" SV_SFF_WALKER "' '" + path + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        // A non-zero exit discards even partial output, so a walk that breaks off midway cannot
        // satisfy a search for text it printed earlier.
        if (pclose(p) != 0)
            out.clear();
    }
    return out;
}

// A tile file with three objects; objects 1 and 3 own a triangle each, with two materials,
// and each record has a one-leaf BVH.
std::string SourceTile() {
    FileSink sink;
    {
        // The inner block ends the writer's life before sink.bytes is copied out.
        sff_writer w(sink, false);
        const float tri[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const uint32_t faces[] = {0, 1, 2};
        const float colours[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
        for (int object = 1; object <= 3; ++object) {
            w.begin_node(object);
            w.begin_node(1000 + object);
            if (object != 2) {
                w.begin_material(0);
                // Object 1 gets red and glossiness 1, object 3 blue and glossiness 3, so swapped
                // records would be noticed after a reload.
                w.diffuse_color(colours[object == 1 ? 0 : 1]);
                w.glossiness(float(object));
                w.end_object();
                w.begin_mesh(0);
                w.vertices_3f(tri, 3);
                w.faces(faces, 3);
            } else {
                // Object 2 has a mesh without vertices: it adds no model on loading but still
                // counts as an identity, hence two models and three ids in the round trip test.
                w.begin_mesh(0);
            }
            // Closes the mesh, the inner node and the outer node, in that order; the material was
            // already closed in its own branch.
            w.end_object();
            w.end_object();
            w.end_object();
        }
        w.begin_bvh();
        // These nodes are numbered by geometry record, 0 and 1, not by object id, so the empty
        // object 2 has none.
        for (int i = 0; i < 2; ++i) {
            w.begin_node(i);
            fdo::bvh_node leaf{};
            leaf.count = 1;
            w.bvh_nodes(&leaf, sizeof leaf);
            const uint32_t index = 0;
            w.bvh_indices(&index, 1);
            w.end_object();
        }
        w.end_object();
    }
    return sink.bytes;
}

std::vector<uint32_t> Indices(const orv::ModelData& m) {
    std::vector<uint32_t> out;
    // A null index buffer gives an empty list, the same as a buffer with no indices.
    for (unsigned i = 0; m.indexBuffer && i < m.indexBuffer->IndexCount(); ++i)
        out.push_back(m.indexBuffer->Index(i));
    return out;
}

// Positions only: per-vertex object ids are not written, the file keeps the identity table.
std::vector<float> Positions(const orv::ModelData& m) {
    std::vector<float> out;
    const auto& vb = *m.vertexBuffer;
    const int field = vb.Format().FindField(vd::eUsagePosition);
    const unsigned offset = vb.Format().Field(unsigned(field)).offset;
    const auto words = vb.CopyData();
    for (unsigned v = 0; v < vb.VertexCount(); ++v)
        for (unsigned k = 0; k < 3; ++k) {
            float f;
            // Stride and offset count 4-byte words, not bytes: with stride 4 and offset 0, the y
            // of vertex 2 is word 2 * 4 + 0 + 1 = 9. The memcpy reinterprets the bits as a float
            // without breaking aliasing rules.
            std::memcpy(&f, &words[v * vb.Stride() + offset + k], 4);
            out.push_back(f);
        }
    return out;
}

class TileData2SFFTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so files of one test are not seen by another.
    svtest::TempDir dir{"sffwrite"};
};

TEST_F(TileData2SFFTest, SaveAndReloadKeepContent) {
    dir.write("in.sff", SourceTile());
    auto tile = SFF2TileData::LoadTileData(dir.wsub("in.sff"), false, true);
    ASSERT_TRUE(tile);
    ASSERT_EQ(tile->models.size(), 2u);
    // Nothing here creates out/deep, so the test also requires SaveTile to make missing parent
    // directories.
    TileData2SFF::SaveTile(*tile, dir.wsub("out/deep/out.sff"), nullptr);
    const std::string bytes = svtest::ReadText(dir.sub("out/deep/out.sff"));
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 4), "SFZ0");

    auto back = SFF2TileData::LoadTileData(dir.wsub("out/deep/out.sff"), false, true);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->models.size(), tile->models.size());
    for (size_t i = 0; i < tile->models.size(); ++i) {
        SCOPED_TRACE(i);
        const orv::ModelData& a = tile->models[i];
        const orv::ModelData& b = back->models[i];
        EXPECT_EQ(b.material.diffuseColor, a.material.diffuseColor);
        EXPECT_EQ(b.material.glossiness, a.material.glossiness);
        EXPECT_EQ(b.material.effectID, a.material.effectID);
        EXPECT_EQ(Indices(b), Indices(a));
        EXPECT_EQ(Positions(b), Positions(a));
        ASSERT_TRUE(b.bvh);
        EXPECT_EQ(b.bvh->primitiveCount(), 1);
        EXPECT_EQ(b.bvh->nodeCount(), 1);
    }
    // Red (glossiness 1) before blue (3): the record order of the source.
    EXPECT_EQ(back->models[0].material.diffuseColor, orv::Color4B(255, 0, 0, 255));
    ASSERT_TRUE(back->idData);
    ASSERT_EQ(back->idData->localIDCount(), 3u);
    for (uint32_t id = 0; id < 3; ++id) {
        orv::ObjectInfo a, b;
        tile->idData->localID2ObjectInfo(id, a);
        back->idData->localID2ObjectInfo(id, b);
        EXPECT_TRUE(a == b) << id;
    }
    // The independent walker reads the compressed file to its end.
    const std::string walked = Walk(dir.sub("out/deep/out.sff"));
    EXPECT_NE(walked.find("begin_bvh"), std::string::npos) << walked;
}

TEST_F(TileData2SFFTest, EmptyTileHoldsOnlyTheBvhContainer) {
    TileData empty;
    TileData2SFF::SaveTile(empty, dir.wsub("e.sff"), nullptr);
    const std::string walked = Walk(dir.sub("e.sff"));
    // Compared in full rather than searched, so an extra record, or the empty string of a failed
    // walk, fails the test.
    EXPECT_EQ(walked, "begin_bvh\nend_object 71 0\n");
    auto back = SFF2TileData::LoadTileData(dir.wsub("e.sff"), false, true);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->models.empty());
}

TEST_F(TileData2SFFTest, FloatColoursBecomeBytesAndEmptyIndexBufferGivesNoFaces) {
    Vesk::Objects::AutoPtr<vd::AVertexFormat> format(new vd::AVertexFormat());
    format->AddField(vd::eFloat3, vd::eUsagePosition, 0, 0, 0, 0);
    format->AddField(vd::eFloat4, vd::eUsageColor, 0, 0, 0, 3);
    // One vertex: floats 0 to 2 are the position, 3 to 6 the colour.
    const float data[7] = {1, 2, 3, 0.5f, 1, 0, 1};
    orv::ModelData m;
    m.vertexBuffer = new vd::AVertexBuffer(format, 1, 1, data);
    // A buffer that exists but holds no indices, which is a different case from a null pointer.
    m.indexBuffer = new vd::AIndexBuffer(0, 0, false, nullptr);
    TileData tile;
    tile.models.push_back(m);
    svtest::LogCapture log;
    TileData2SFF::SaveTile(tile, dir.wsub("c.sff"), nullptr);
    const std::string walked = Walk(dir.sub("c.sff"));
    // 0.5 * 255 = 127.5 is cut to 127, hence 7f; rounding up would print 80.
    EXPECT_NE(walked.find("colors 1 7fff00ff"), std::string::npos) << walked;
    // Absence alone would also hold for empty output; the colour check above rules that out.
    EXPECT_EQ(walked.find("faces"), std::string::npos) << walked;
    // No BVH on the record: reported, the file is still written.
    EXPECT_NE(walked.find("begin_bvh"), std::string::npos);
}

TEST_F(TileData2SFFTest, PackedColoursSurviveTheRoundTrip) {
    FileSink sink;
    {
        sff_writer w(sink, false);
        const float tri[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const orv::Color4B colours[3] = {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}};
        w.begin_mesh(0);
        w.vertices_3f(tri, 3);
        w.colors(colours, 3);
        w.end_object();
    }
    dir.write("p.sff", sink.bytes);
    auto tile = SFF2TileData::LoadTileData(dir.wsub("p.sff"), false, true);
    ASSERT_TRUE(tile);
    TileData2SFF::SaveTile(*tile, dir.wsub("p2.sff"), nullptr);
    // Each colour prints as four bytes in red, green, blue, alpha order: 10, 20, 30, 255 becomes
    // 0a141eff.
    EXPECT_NE(Walk(dir.sub("p2.sff")).find("colors 3 0a141eff28323cff46505aff"), std::string::npos);
}

TEST_F(TileData2SFFTest, TextureReferencesGoThroughTheVisitor) {
    const std::wstring city = dir.wsub("city");
    TileData tile;
    orv::ModelData m;
    orv::EffectDefinition::Texture inside, outside;
    inside.fileLink = city + L"/tex/a.png";
    outside.fileLink = L"/elsewhere/b.png";
    m.material.textures = {inside, outside};
    tile.models.push_back(m);
    // The city directory lies inside the first base, so both match a.png. Expecting tex/a.png
    // rather than city/tex/a.png demands that the deeper base wins although it is listed second.
    orv::ReversePathResolver reverse({dir.wpath(), city});
    svtest::LogCapture log;
    TileData2SFF::SaveTile(tile, dir.wsub("v.sff"), &reverse);
    const std::string walked = Walk(dir.sub("v.sff"));
    // The walker prints the reference as hex, so the expected text is encoded alike: "t" is 0x74
    // and gives "74". The unsigned char keeps bytes above 127 from becoming negative table
    // indices.
    auto hex = [](const std::string& s) {
        static const char d[] = "0123456789abcdef";
        std::string h;
        for (unsigned char c : s)
            h += std::string{d[c >> 4], d[c & 15]};
        return h;
    };
    EXPECT_NE(walked.find("texture_ref " + hex("tex/a.png")), std::string::npos) << walked;
    // This path is under neither base and has to be kept whole.
    EXPECT_NE(walked.find("texture_ref " + hex("/elsewhere/b.png")), std::string::npos);
}

TEST_F(TileData2SFFTest, UncreatableFileThrows) {
    // A regular file stands where a directory is needed, so creation fails whatever permissions
    // the user running the test has.
    dir.write("blocker", "x");
    TileData tile;
    EXPECT_THROW(TileData2SFF::SaveTile(tile, dir.wsub("blocker/t.sff"), nullptr),
                 std::runtime_error);
}

} // namespace

} // namespace tile_data2_sff_test
