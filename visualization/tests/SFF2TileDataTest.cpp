/*
 * Writes small SFF streams in memory, saves them to a temporary directory and checks what
 * SFF2TileData makes of them. Sff runs a callback against a writer on a MemorySink, the fixture's
 * put stores the bytes and returns the path, and LoadTileData or LoadSharedModel reads that file.
 * The callbacks must close each begin call with its own end_object, innermost first. The tests go
 * from well-formed tiles over contradictory content to files cut short or altered at random.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/Buffers.h"
#include "svcore/images/Color4B.h"
#include "svcore/sff/Bvh.h"
#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffWriter.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/EffectDefinition.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SFF2TileData.h"

namespace sff2_tile_data_test {

using orv::EffectDefinition;
using orv::SFF2TileData;

namespace {

// Gathers the writer's output in one string. The explicit size in append keeps the zero bytes of
// the binary stream, which a plain C string append would stop at.
class MemorySink : public sff_output_stream {
public:
    void write(const void* data, unsigned size) override {
        const auto* p = static_cast<const char*>(data);
        bytes.append(p, size);
    }
    std::string bytes;
};

// The bytes of an SFF stream written by fill.
std::string Sff(const std::function<void(sff_writer&)>& fill, bool compress = false) {
    MemorySink sink;
    {
        // The writer lives in a block of its own, so anything it still emits on destruction has
        // reached the sink before the bytes are returned.
        sff_writer w(sink, compress);
        fill(w);
    }
    return sink.bytes;
}

// Three xyz positions in the plane z = 0, with x and y between 0 and 1. Tests that look at the
// bounding box rely on the largest x being 1.
const float kTriangle[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const uint32_t kFaces[] = {0, 1, 2};

// One object (class 7, feature 70) holding one triangle with a diffuse material, then `extra`
// inside the mesh.
void Triangle(sff_writer& w, const std::function<void(sff_writer&)>& extra = {}) {
    // The material is closed before the mesh begins, so it is a sibling of the mesh inside node 70
    // and not a part of it.
    w.begin_node(7);
    w.begin_node(70);
    w.begin_material(0);
    const float red[] = {1, 0, 0, 1};
    w.diffuse_color(red);
    w.end_object();
    w.begin_mesh(0);
    w.vertices_3f(kTriangle, 3);
    // extra takes the place of the default faces call. A callback that wants indices has to write
    // them itself, which lets a test supply faulty ones.
    if (extra)
        extra(w);
    else
        w.faces(kFaces, 3);
    // These close the mesh, node 70 and node 7, in that order.
    w.end_object();
    w.end_object();
    w.end_object();
}

// Gives each test a temporary directory and a way to turn stream bytes into a file there.
class SFF2TileDataTest : public ::testing::Test {
protected:
    // Takes a narrow name and returns the wide path that the loader expects. The extension
    // matters, as a valid stream stored as t.obj is refused. Loops pass the same name again to
    // replace the file of the previous case.
    std::wstring put(const std::string& name, const std::string& bytes) {
        dir.write(name, bytes);
        return dir.wsub(name);
    }
    svtest::TempDir dir{"sffread"};
};

TEST_F(SFF2TileDataTest, ReadsMeshMaterialAndIdentity) {
    // Written with compression on, so this test also covers the compressed form; most other tests
    // use the uncompressed default.
    const std::wstring path = put("t.sff", Sff([](sff_writer& w) { Triangle(w); }, true));
    auto tile = SFF2TileData::LoadTileData(path, false, true);
    ASSERT_TRUE(tile);
    ASSERT_EQ(tile->models.size(), 1u);
    const orv::ModelData& m = tile->models[0];
    ASSERT_TRUE(m.vertexBuffer);
    EXPECT_EQ(m.vertexBuffer->VertexCount(), 3u);
    ASSERT_TRUE(m.indexBuffer);
    EXPECT_EQ(m.indexBuffer->IndexCount(), 3u);
    // The float colour 1, 0, 0, 1 comes back as bytes, with 1 mapped to 255.
    EXPECT_EQ(m.material.diffuseColor, orv::Color4B(255, 0, 0, 255));
    // No normals, no texture: the unlit per-shape colour effect.
    EXPECT_EQ(m.material.effectID, orv::BuiltInStyles::UnlitPerShapeColorID());
    ASSERT_TRUE(tile->idData);
    // The one pair of class 7 and feature 70 takes one local ID.
    EXPECT_EQ(tile->idData->localIDCount(), 1u);
}

TEST_F(SFF2TileDataTest, EmptyMeshesOnlyReserveIdentities) {
    const std::wstring path = put("e.sff", Sff([](sff_writer& w) {
                                      // Writes the pairs 1/101, 2/102 and 3/103, each with a mesh
                                      // that has neither vertices nor faces. No model comes of
                                      // them, yet each pair must still take a local ID, hence the
                                      // count of 3 below.
                                      for (int i = 1; i <= 3; ++i) {
                                          w.begin_node(i);
                                          w.begin_node(100 + i);
                                          w.begin_mesh(0);
                                          w.end_object();
                                          w.end_object();
                                          w.end_object();
                                      }
                                  }));
    auto tile = SFF2TileData::LoadTileData(path, false, true);
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->models.empty());
    ASSERT_TRUE(tile->idData);
    EXPECT_EQ(tile->idData->localIDCount(), 3u);
}

TEST_F(SFF2TileDataTest, TextureIndexExtendsListAndReferenceAddsInstance) {
    const std::wstring path = put("r.sff", Sff([](sff_writer& w) {
                                      w.begin_material(0);
                                      // Index 3 is the first texture written, so the list has to
                                      // grow to four entries. Slots 0 to 2 are fillers with an
                                      // empty file link.
                                      w.begin_texture(3);
                                      w.end_object();
                                      w.texture_ref("late.png"); // still the current texture
                                      w.end_object();
                                      w.begin_mesh(0);
                                      w.vertices_3f(kTriangle, 3);
                                      w.faces(kFaces, 3);
                                      w.end_object();
                                      // The reference is closed without naming a model file. It
                                      // still adds an entry with one instance, and that entry's
                                      // modelFile stays empty.
                                      w.begin_reference(0);
                                      w.end_object();
                                  }));
    auto tile = SFF2TileData::LoadTileData(path, false, true);
    ASSERT_TRUE(tile);
    ASSERT_EQ(tile->models.size(), 1u);
    const auto& textures = tile->models[0].material.textures;
    ASSERT_EQ(textures.size(), 4u);
    EXPECT_TRUE(textures[0].fileLink.empty());
    EXPECT_EQ(textures[3].fileLink, L"late.png");
    ASSERT_EQ(tile->instancedModels.size(), 1u);
    EXPECT_TRUE(tile->instancedModels[0].modelFile.empty());
    EXPECT_EQ(tile->instancedModels[0].instances.size(), 1u);
}

// Address modes are one byte in the file; one no sampler knows keeps the texture's own mode
// instead of becoming a mode that does not exist.
TEST_F(SFF2TileDataTest, UnknownTextureAddressModesKeepTheDefault) {
    const std::wstring path = put("a.sff", Sff([](sff_writer& w) {
                                      w.begin_material(0);
                                      w.begin_texture(0);
                                      w.texture_addressModeU(2);
                                      // 0x87 fits into the byte but is no known mode, so V is
                                      // expected to stay at wrap, while the valid 2 for U is taken
                                      // as clamp.
                                      w.texture_addressModeV(0x87);
                                      w.end_object();
                                      w.begin_texture(1);
                                      w.texture_addressModeU(5);
                                      // Only the low byte is stored, so 0xffffff04 arrives as 4
                                      // and is read as mirror-once. The 5 above it is one past
                                      // that and falls back to wrap.
                                      w.texture_addressModeV(0xffffff04);
                                      w.end_object();
                                      w.end_object();
                                      w.begin_mesh(0);
                                      w.vertices_3f(kTriangle, 3);
                                      w.faces(kFaces, 3);
                                      w.end_object();
                                  }));
    auto tile = SFF2TileData::LoadTileData(path, false, true);
    ASSERT_TRUE(tile);
    ASSERT_EQ(tile->models.size(), 1u);
    const auto& textures = tile->models[0].material.textures;
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(int(textures[0].sampler.addressU), int(EffectDefinition::AddressClamp));
    EXPECT_EQ(int(textures[0].sampler.addressV), int(EffectDefinition::AddressWrap));
    EXPECT_EQ(int(textures[1].sampler.addressU), int(EffectDefinition::AddressWrap));
    EXPECT_EQ(int(textures[1].sampler.addressV), int(EffectDefinition::AddressMirrorOnce));
}

TEST_F(SFF2TileDataTest, SecondVertexArrayIsIgnoredWithAWarning) {
    // Shares no coordinate with kTriangle, so the box tells which array was kept: its largest x
    // would be 9 from this one and is 1 from the first.
    const float far[] = {9, 9, 9, 8, 8, 8, 7, 7, 7};
    const std::wstring path = put("v.sff", Sff([&](sff_writer& w) {
                                      Triangle(w, [&](sff_writer& inner) {
                                          inner.vertices_3f(far, 3);
                                          inner.faces(kFaces, 3);
                                      });
                                  }));
    // Has to exist before the load, or the warning would be logged before anyone listens.
    svtest::LogCapture log;
    auto model = SFF2TileData::LoadSharedModel(path, false, true);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->models.size(), 1u);
    EXPECT_EQ(model->models[0].box.Max().x, 1); // the first array's triangle
    int warnings = 0;
    // Counts only the messages with this text, so other log entries do not disturb the test. The
    // warning has to come exactly once.
    for (const auto& e : log.entries())
        warnings += e.message.find("Only one vertex-array per mesh expected") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_GT(model->sizeInBytes, 0u);
}

// Content that would put out-of-range indices or short arrays into the graphics buffers.
TEST_F(SFF2TileDataTest, InconsistentMeshesGiveNoTile) {
    // Holds two xyz triples. With a count of 2 it gives two normals, or two uv pairs from its
    // first four floats, where the mesh has three vertices.
    const float two[] = {0, 0, 1, 0, 0, 1};
    const orv::Color4B colours[2] = {};
    const std::vector<std::pair<const char*, std::function<void(sff_writer&)>>> cases = {
        {"index beyond vertices",
         [](sff_writer& w) {
             // Three vertices allow the indices 0 to 2, so 3 is the first one out of range.
             const uint32_t f[] = {0, 1, 3};
             w.faces(f, 3);
         }},
        {"index count not a multiple of 3",
         [](sff_writer& w) {
             // The indices are all in range, but the fourth is left over after one whole triangle.
             const uint32_t f[] = {0, 1, 2, 0};
             w.faces(f, 4);
         }},
        {"short normals", [&](sff_writer& w) { w.normals_3f(two, 2); }},
        {"short colours", [&](sff_writer& w) { w.colors(colours, 2); }},
        {"short texture coordinates", [&](sff_writer& w) { w.texcoords_2f(two, 2, 1); }},
    };
    // Both entry points must refuse each case, since a shared model ends in the same kind of
    // buffers as a tile. The trace names the case that failed, as the file name is the same for
    // all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::wstring path =
            put("bad.sff", Sff([&](sff_writer& w) { Triangle(w, c.second); }));
        EXPECT_FALSE(SFF2TileData::LoadTileData(path, false, true));
        EXPECT_FALSE(SFF2TileData::LoadSharedModel(path, false, true));
    }
}

// Appends a tree block with a single node 0 in it. It is called once the mesh's objects are
// closed, so the block stands beside them at the top level.
void Bvh(sff_writer& w, const std::vector<fdo::bvh_node>& nodes,
         const std::vector<uint32_t>& indices) {
    w.begin_bvh();
    w.begin_node(0);
    // The nodes are passed with their size in bytes, the indices below with their number of
    // elements.
    w.bvh_nodes(nodes.data(), unsigned(nodes.size() * sizeof(fdo::bvh_node)));
    w.bvh_indices(indices.data(), unsigned(indices.size()));
    w.end_object();
    w.end_object();
}

// Makes a leaf that covers count entries of the index list from position first. The other fields
// are zeroed by the braces. A count of 0 would mark an inner node, whose index names its first
// child.
fdo::bvh_node Leaf(int32_t first, int32_t count) {
    fdo::bvh_node n{};
    n.index = first;
    n.count = count;
    return n;
}

TEST_F(SFF2TileDataTest, BvhIsKeptWhenConsistentAndRejectedOutOfRange) {
    const std::wstring good = put("g.sff", Sff([](sff_writer& w) {
                                      Triangle(w);
                                      // One leaf covers one list entry, and that entry names
                                      // primitive 0, the only triangle of the mesh.
                                      Bvh(w, {Leaf(0, 1)}, {0});
                                  }));
    auto tile = SFF2TileData::LoadTileData(good, false, true);
    ASSERT_TRUE(tile);
    ASSERT_TRUE(tile->models[0].bvh);
    EXPECT_EQ(tile->models[0].bvh->primitiveCount(), 1);

    fdo::bvh_node inner{};
    inner.index = 5; // children 5 and 6 of a two-node tree
    inner.count = 0;
    // Each case breaks one link of the chain from node to index list to triangle. Leaf(0, 2), for
    // example, needs the entries 0 and 1 where the list has just one, and the list {4} names a
    // fifth triangle in a mesh of one.
    const std::vector<
        std::pair<const char*, std::pair<std::vector<fdo::bvh_node>, std::vector<uint32_t>>>>
        cases = {
            {"primitive index beyond the list", {{Leaf(0, 1)}, {4}}},
            {"leaf range beyond the list", {{Leaf(0, 2)}, {0}}},
            {"negative leaf start", {{Leaf(-1, 1)}, {0}}},
            {"child beyond the nodes", {{inner, Leaf(0, 1)}, {0}}},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::wstring path = put("b.sff", Sff([&](sff_writer& w) {
                                          Triangle(w);
                                          Bvh(w, c.second.first, c.second.second);
                                      }));
        EXPECT_FALSE(SFF2TileData::LoadTileData(path, false, true));
    }
}

TEST_F(SFF2TileDataTest, TruncatedEmbeddedDdsFailsTheLoad) {
    const std::wstring path = put("d.sff", Sff([](sff_writer& w) {
                                      w.begin_material(0);
                                      w.begin_texture(0);
                                      // The DDS magic followed by the header's size field, 124
                                      // ('|' is 0x7C), with the rest of the header cut off. The
                                      // length 8 below leaves out the literal's own terminator.
                                      const char header[] = "DDS |\0\0\0";
                                      w.texture_dds(header, 8);
                                      w.end_object();
                                      w.end_object();
                                  }));
    EXPECT_FALSE(SFF2TileData::LoadTileData(path, false, true));
}

TEST_F(SFF2TileDataTest, RefusesOtherExtensionsMissingFilesAndGarbage) {
    // The content is a valid tile, so the refusal can only come from the extension.
    const std::wstring other = put("t.obj", Sff([](sff_writer& w) { Triangle(w); }));
    EXPECT_FALSE(SFF2TileData::LoadTileData(other, false, true));
    EXPECT_FALSE(SFF2TileData::LoadTileData(dir.wsub("missing.sff"), false, true));
    EXPECT_FALSE(SFF2TileData::LoadSharedModel(dir.wsub("missing.sff"), false, true));
    EXPECT_FALSE(SFF2TileData::LoadTileData(put("g.sff", "not an sff file"), false, true));
    // Upper-case extensions are tiles too.
    EXPECT_TRUE(SFF2TileData::LoadTileData(put("u.SFF", Sff([](sff_writer& w) { Triangle(w); })),
                                           false, true));
}

// A model file a tile names that is no model of the tile cache is reported to the user through
// the log, not as a developer's warning with a source path on the terminal.
TEST_F(SFF2TileDataTest, AForeignSharedModelIsLoggedForTheUser) {
    svtest::LogCapture log;
    // The last argument is the quiet switch: false lets the message through here, and true
    // suppresses it in the second call below.
    EXPECT_FALSE(SFF2TileData::LoadSharedModel(L"lamp.fbx", false, false));
    const std::vector<std::string> warnings = log.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("The 3D model lamp.fbx that the tile cache places is not drawn"),
              std::string::npos)
        << warnings[0];
    EXPECT_EQ(warnings[0].find(".cpp"), std::string::npos) << warnings[0];
    // Asked to keep quiet, it does.
    EXPECT_FALSE(SFF2TileData::LoadSharedModel(L"lamp.fbx", false, true));
    // The log still holds just the entry of the first call, so the quiet call added nothing.
    EXPECT_EQ(log.warnings().size(), 1u);
}

// A bounded run over truncations and byte flips of a valid tile: the reader must reject or
// read each, never crash (run under the sanitizers).
TEST_F(SFF2TileDataTest, TruncatedAndCorruptedFilesNeverCrash) {
    for (bool compress : {false, true}) {
        const std::string valid = Sff(
            [](sff_writer& w) {
                // The tile has a texture, normals, texture coordinates, faces and a tree, so that
                // damage can strike many kinds of record.
                w.begin_node(1);
                w.begin_material(0);
                w.begin_texture(0);
                w.texture_ref("a.png");
                w.end_object();
                w.end_object();
                w.begin_mesh(0);
                w.vertices_3f(kTriangle, 3);
                w.normals_3f(kTriangle, 3);
                const float uv[] = {0, 0, 1, 0, 0, 1};
                w.texcoords_2f(uv, 3, 0);
                w.faces(kFaces, 3);
                w.end_object();
                w.end_object();
                Bvh(w, {Leaf(0, 1)}, {0});
            },
            compress);
        const std::wstring path = dir.wsub("f.sff");
        // Tries each proper prefix, from the empty file to one byte short of the whole. The result
        // is ignored, because a prefix may hold enough to load.
        for (size_t n = 0; n < valid.size(); ++n) {
            dir.write("f.sff", valid.substr(0, n));
            SFF2TileData::LoadTileData(path, false, true);
        }
        // A fixed seed makes the run repeatable, so a failing round can be reached again.
        uint32_t seed = 12345;
        for (int round = 0; round < 300; ++round) {
            // Each round starts from the valid bytes, so damage does not pile up.
            std::string bytes = valid;
            for (int k = 0; k < 3; ++k) {
                // A linear congruential step in which unsigned overflow wraps by design. The
                // position comes from bit 8 upwards and the change from bit 20 upwards. The change
                // is 1 to 255, so the XOR alters the byte each time. The first step gives
                // 3554416254, and with it the change 1 + 3389 % 255 = 75.
                seed = seed * 1103515245u + 12345u;
                bytes[(seed >> 8) % bytes.size()] ^= char(1 + ((seed >> 20) % 255));
            }
            dir.write("f.sff", bytes);
            SFF2TileData::LoadTileData(path, false, true);
        }
    }
}

} // namespace

} // namespace sff2_tile_data_test
