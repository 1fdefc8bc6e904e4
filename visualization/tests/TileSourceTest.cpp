/*
 * Checks two tile sources: one that reads and writes tile files in a cache folder, and one that
 * generates square tiles. For the file source, tiles are built in memory with the writer, put on
 * disk at the path the source expects, and loaded back. The outcome depends on the file: missing
 * gives nothing, zero bytes a placeholder, rejected content nothing plus deletion of the file.
 * Texture references are resolved against a set of folders on loading, and the tests look at the
 * resulting fileLink.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/Buffers.h"
#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffWriter.h"
#include "svcore/sff/TileSetInfo.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SFFTileSource.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TestTileSource.h"

namespace tile_source_test {

using orv::SFFTileSource;
using orv::TileCoords;
namespace fs = std::filesystem;

namespace {

// Collects what the writer emits, piece by piece in order, so that a test can cut or damage the
// bytes before they reach the disk.
class Sink : public sff_output_stream {
public:
    void write(const void* data, unsigned size) override {
        bytes.append(static_cast<const char*>(data), size);
    }
    std::string bytes;
};

// A tile with one textured triangle whose texture is referenced as given.
std::string TexturedTile(const char* reference) {
    Sink sink;
    {
        // The writer lives in an inner block so that it is destroyed before sink.bytes is read;
        // anything it still held back would otherwise be missing from the result.
        sff_writer w(sink, true);
        w.begin_material(0);
        w.begin_texture(0);
        w.texture_ref(reference);
        // Closes the texture; the next call closes the material around it.
        w.end_object();
        w.end_object();
        w.begin_mesh(0);
        const float tri[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const float uv[] = {0, 0, 1, 0, 0, 1};
        const uint32_t faces[] = {0, 1, 2};
        w.vertices_3f(tri, 3);
        w.texcoords_2f(uv, 3, 0);
        w.faces(faces, 3);
        w.end_object();
    }
    return sink.bytes;
}

// Sets up a temporary city folder with the cache inside it. Tiles lie in level/row/ below the
// cache and are named prefix_level_row_column. The folder member is declared before the source, so
// it exists when the constructor body uses it and is removed after the source is gone.
class SFFTileSourceTest : public ::testing::Test {
protected:
    SFFTileSourceTest() {
        auto info = std::make_shared<orv::TileSetInfo>();
        info->cacheFolder = dir.wsub("city/cache");
        info->namePrefix = L"ts";
        info->rootTileSize = 512;
        source = std::make_unique<SFFTileSource>(info, dir.wsub("city"), dir.wsub("res"),
                                                 std::vector<TileCoords>{}, nullptr, false);
    }
    // Where the tile (2, 1, 3) lives.
    std::string tilePath() const { return dir.sub("city/cache/2/1/ts_2_1_3.sff"); }
    svtest::TempDir dir{"tilesrc"};
    std::unique_ptr<SFFTileSource> source;
    const TileCoords tile{2, 1, 3};
};

TEST_F(SFFTileSourceTest, ZeroByteFileIsAPlaceholderAndMissingFileNothing) {
    // Has to run before the file is written: this is the missing-file case.
    EXPECT_FALSE(source->loadTileData(tile, true));
    dir.write("city/cache/2/1/ts_2_1_3.sff", "");
    auto placeholder = source->loadTileData(tile, true);
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->isPlaceholder);
    EXPECT_TRUE(placeholder->models.empty());
    // A placeholder is a valid state of the cache, so loading it must not delete the file the way
    // rejected content is deleted.
    EXPECT_TRUE(fs::exists(tilePath()));
    EXPECT_EQ(source->getRootTileSize(), 512); // even without root tiles
    EXPECT_TRUE(source->isWritable());
}

// Decision: a file is deleted only when its content was rejected. A path that opens but
// cannot be read as a file (here a folder in the tile's place) is left alone.
TEST_F(SFFTileSourceTest, GarbageIsDeletedButUnreadablePathsAreKept) {
    dir.write("city/cache/2/1/ts_2_1_3.sff", "garbage, not a tile");
    EXPECT_FALSE(source->loadTileData(tile, true));
    EXPECT_FALSE(fs::exists(tilePath()));

    // Only the first 20 bytes of a well-formed tile are written, so the file starts correctly and
    // then breaks off.
    dir.write("city/cache/2/1/ts_2_1_3.sff", TexturedTile("x.png").substr(0, 20));
    EXPECT_FALSE(source->loadTileData(tile, true));
    EXPECT_FALSE(fs::exists(tilePath())); // truncated: a format error too

    // Makes a folder with the tile's own file name. This works because the load before it deleted
    // the truncated file and left the path free.
    fs::create_directories(tilePath());
    EXPECT_FALSE(source->loadTileData(tile, true));
    EXPECT_TRUE(fs::is_directory(tilePath()));
}

// A tile of n separate triangles, plain or compressed.
std::string Triangles(int n, bool compress) {
    Sink sink;
    {
        sff_writer w(sink, compress);
        w.begin_mesh(0);
        std::vector<float> xyz;
        std::vector<uint32_t> faces;
        // Triangles share no vertices. Triangle i = 2 gets the corners (2,0,0), (3,0,0), (2,1,0)
        // and the indices 6, 7, 8.
        for (int i = 0; i < n; ++i) {
            const float x = float(i);
            for (float v : {x, 0.f, 0.f, x + 1, 0.f, 0.f, x, 1.f, 0.f})
                xyz.push_back(v);
            for (uint32_t k = 0; k < 3; ++k)
                faces.push_back(uint32_t(3 * i) + k);
        }
        w.vertices_3f(xyz.data(), unsigned(3 * n));
        // The count is in indices, three for each triangle, not in triangles.
        w.faces(faces.data(), unsigned(3 * n));
        w.end_object();
    }
    return sink.bytes;
}

// Counts indexed triangles; a model without an index buffer adds 0.
std::size_t TriangleCount(const orv::TileData& data) {
    std::size_t n = 0;
    for (const orv::ModelData& m : data.models)
        n += m.indexBuffer ? m.indexBuffer->IndexCount() / 3 : 0;
    return n;
}

// The source reads each file whole into a buffer it keeps between tiles: a file rewritten
// between two loads is read anew, and a shorter file after a longer one leaves nothing of
// the longer one behind (a plain file would read stale bytes as further records).
TEST_F(SFFTileSourceTest, ATileRewrittenOnDiskIsReadAnew) {
    // Both formats run on the same source object, so the second round also starts with a buffer
    // already used by the first.
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        dir.write("city/cache/2/1/ts_2_1_3.sff", Triangles(2000, compress));
        auto big = source->loadTileData(tile, true);
        ASSERT_TRUE(big);
        EXPECT_EQ(TriangleCount(*big), 2000u);
        dir.write("city/cache/2/1/ts_2_1_3.sff", Triangles(3, compress));
        auto small = source->loadTileData(tile, true);
        ASSERT_TRUE(small);
        EXPECT_FALSE(small->isPlaceholder);
        EXPECT_EQ(TriangleCount(*small), 3u);
        EXPECT_EQ(TriangleCount(*big), 2000u); // the first result does not share the buffer
        // The shortest possible successor: with nothing to read, the source must report a
        // placeholder and not the three triangles still in its buffer.
        dir.write("city/cache/2/1/ts_2_1_3.sff", "");
        auto empty = source->loadTileData(tile, true);
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->isPlaceholder);
    }
}

// Every cut of a compressed tile and damaged bodies are rejected and deleted, never crashed
// on, and never taken for a shorter tile.
TEST_F(SFFTileSourceTest, TruncatedOrCorruptTilesAreRejectedAndDeleted) {
    const std::string full = Triangles(40, true);
    ASSERT_GT(full.size(), 40u);
    // Starts at 1 because a zero-byte file is a placeholder, and stops before the full size, which
    // would be a sound tile. The step grows with the position, so cuts are dense at the start (1
    // to 8, then 10, 12, 14, 16, 19) and the number of loads stays small.
    for (std::size_t cut = 1; cut < full.size(); cut += 1 + cut / 8) {
        // Written anew in each round, since the load before has deleted the file.
        dir.write("city/cache/2/1/ts_2_1_3.sff", full.substr(0, cut));
        EXPECT_FALSE(source->loadTileData(tile, true)) << "cut at " << cut;
        EXPECT_FALSE(fs::exists(tilePath())) << "cut at " << cut;
    }
    // The first four bytes stay as written and all later ones are changed, so the rejection has to
    // come from the body.
    std::string corrupt = full;
    for (std::size_t i = 4; i < corrupt.size(); ++i)
        corrupt[i] = char(corrupt[i] ^ 0x5a);
    dir.write("city/cache/2/1/ts_2_1_3.sff", corrupt);
    EXPECT_FALSE(source->loadTileData(tile, true));
    EXPECT_FALSE(fs::exists(tilePath()));
    // Afterwards a sound tile loads whole.
    dir.write("city/cache/2/1/ts_2_1_3.sff", full);
    auto data = source->loadTileData(tile, true);
    ASSERT_TRUE(data);
    EXPECT_EQ(TriangleCount(*data), 40u);
}

TEST_F(SFFTileSourceTest, ReferencesResolveAgainstTheTileFolderFirst) {
    dir.write("city/cache/2/1/ts_2_1_3.sff", TexturedTile("t.png"));
    dir.write("city/cache/2/1/t.png", "x");
    // The same name also exists in the city folder; the expected link shows that the tile's own
    // folder is searched first.
    dir.write("city/t.png", "x");
    auto data = source->loadTileData(tile, true);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->models.size(), 1u);
    EXPECT_EQ(data->models[0].material.textures[0].fileLink, dir.wsub("city/cache/2/1/t.png"));
}

// A tile cache travels with its model: what a tile names is read inside the cache, the model
// and the program's resource folders only.
TEST_F(SFFTileSourceTest, ReferencesOutOfTheFoldersAreDroppedWithAnError) {
    dir.write("secret.png", "the user's own");
    dir.mkdir("city/cache/2/1");
    // The link itself lies in the tile folder and its name looks harmless, so the check has to
    // follow it to its target.
    fs::create_symlink(dir.sub("secret.png"), dir.sub("city/cache/2/1/linked.png"));
    const std::string outside = dir.sub("secret.png");
    // From city/cache/2/1 four steps up lead to the temporary folder, so the second reference
    // names the existing secret.png. A refusal is therefore due to the place and not to a missing
    // file.
    for (const std::string& reference : {outside, std::string("../../../../secret.png"),
                                         std::string("linked.png"), std::string("/etc/passwd")}) {
        SCOPED_TRACE(reference);
        dir.write("city/cache/2/1/ts_2_1_3.sff", TexturedTile(reference.c_str()));
        // Created in each round, so the single error expected below belongs to this reference
        // alone.
        svtest::LogCapture log;
        auto data = source->loadTileData(tile, true);
        ASSERT_TRUE(data);
        ASSERT_EQ(data->models.size(), 1u);
        // The tile still loads with its model; just the link is emptied.
        EXPECT_EQ(data->models[0].material.textures[0].fileLink, L"");
        ASSERT_EQ(log.errors().size(), 1u);
        EXPECT_NE(log.errors()[0].find(reference), std::string::npos) << log.errors()[0];
    }
}

TEST_F(SFFTileSourceTest, SaveWritesReferencesRelativeToTheMostSpecificFolder) {
    // A square with geometry, from the test source; its textures replaced.
    orv::TestTileSource squares(Vesk::vec3<float>{0, 0, 0}, 100, L"");
    auto data = squares.loadTileData(tile, false);
    // A reference into data, so replacing the textures below changes what is saved.
    orv::ModelData& model = data->models[0];
    orv::EffectDefinition::Texture inCity, inTile;
    inCity.fileLink = dir.wsub("city/tex/a.png");
    // This file lies in the tile folder and also below the city folder; the deeper one is the more
    // specific base.
    inTile.fileLink = dir.wsub("city/cache/2/1/b.png");
    model.material.textures = {inCity, inTile};
    dir.write("city/tex/a.png", "x");
    dir.write("city/cache/2/1/b.png", "x");
    {
        svtest::LogCapture log;
        source->saveTileData(tile, data);
    }
    ASSERT_TRUE(fs::exists(tilePath()));
    // Loading resolves them back to the same absolute files.
    auto back = source->loadTileData(tile, true);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->models.size(), 1u);
    // Textures keep their order through saving and loading, so index 0 is still the one from the
    // city folder.
    EXPECT_EQ(back->models[0].material.textures[0].fileLink, dir.wsub("city/tex/a.png"));
    EXPECT_EQ(back->models[0].material.textures[1].fileLink, dir.wsub("city/cache/2/1/b.png"));

    svtest::LogCapture log;
    // Saving null data must leave the tile written above in place.
    source->saveTileData(tile, nullptr);
    EXPECT_TRUE(fs::exists(tilePath()));
}

// A shared model names its textures relative to its own folder. That folder may count during
// loadModel only; a tile loaded afterwards must not find files there.
TEST_F(SFFTileSourceTest, SharedModelReferencesResolveAgainstTheModelFolder) {
    dir.write("city/models/m.sff", TexturedTile("skin.png"));
    dir.write("city/models/skin.png", "x");
    auto model = source->loadModel(dir.wsub("city/models/m.sff"));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->models.size(), 1u);
    EXPECT_EQ(model->models[0].material.textures[0].fileLink, dir.wsub("city/models/skin.png"));
    // The model's folder is not left on the source's resolver.
    dir.write("city/models/t.png", "x");
    dir.write("city/cache/2/1/ts_2_1_3.sff", TexturedTile("t.png"));
    svtest::LogCapture log;
    auto data = source->loadTileData(tile, true);
    ASSERT_TRUE(data);
    // A name found in no folder stays as written, unlike a reference leading out of the folders,
    // which is emptied.
    EXPECT_EQ(data->models[0].material.textures[0].fileLink, L"t.png"); // found nowhere
}

TEST_F(SFFTileSourceTest, SaveTextureWithoutImageStillMakesTheFolder) {
    // With no image there is nothing to write, yet the tile's folder is created and no empty t.dds
    // is left in it.
    svtest::LogCapture log;
    source->saveTileTexture(tile, L"t.dds", nullptr);
    EXPECT_TRUE(fs::is_directory(dir.sub("city/cache/2/1")));
    EXPECT_FALSE(fs::exists(dir.sub("city/cache/2/1/t.dds")));
    source->deleteTileData(tile, L"ts");
}

// Reads the first three words of each vertex as x, y, z, so the position has to come first in the
// layout. Stride() counts words here: for vertex 1, z is at Stride() + 2. The bits are copied with
// memcpy because the buffer does not hold floats as such.
std::vector<float> Positions(const orv::ModelData& m) {
    std::vector<float> out;
    const auto& vb = *m.vertexBuffer;
    const auto words = vb.CopyData();
    for (unsigned v = 0; v < vb.VertexCount(); ++v)
        for (int k = 0; k < 3; ++k) {
            float f;
            std::memcpy(&f, &words[v * vb.Stride() + k], 4);
            out.push_back(f);
        }
    return out;
}

TEST(TestTileSourceTest, SquareCoversTheTile) {
    orv::TestTileSource source(Vesk::vec3<float>{100, 200, 5}, 1000, L"tex.png");
    std::vector<TileCoords> roots;
    source.getRootTiles(roots);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0], TileCoords(0, 0, 0));
    EXPECT_EQ(source.getRootTileSize(), 1000);
    // Level 2 splits the root side into four: 1000 / 4 = 250. Column 3 gives x = 100 + 3 * 250 =
    // 850, row 1 gives y = 200 + 250 = 450, and the far corner is (1100, 700).
    auto data = source.loadTileData(TileCoords(2, 1, 3), false);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->models.size(), 1u);
    const orv::ModelData& m = data->models[0];
    EXPECT_EQ(Positions(m),
              (std::vector<float>{850, 450, 5, 1100, 450, 5, 850, 700, 5, 1100, 700, 5}));
    EXPECT_EQ(m.box.Min().x, 850);
    EXPECT_EQ(m.box.Max().y, 700);
    ASSERT_TRUE(m.indexBuffer);
    std::vector<uint32_t> indices;
    for (unsigned i = 0; i < m.indexBuffer->IndexCount(); ++i)
        indices.push_back(m.indexBuffer->Index(i));
    // The two triangles share the edge between vertices 1 and 2, and both run counterclockwise
    // seen from above.
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_FALSE(m.indexBuffer->Is16Bit());
    ASSERT_EQ(m.material.textures.size(), 1u);
    EXPECT_EQ(m.material.textures[0].fileLink, L"tex.png");
    EXPECT_FALSE(data->idData);

    // The four children cover the parent exactly.
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f, area = 0;
    // Children double the parent's row and column and add 0 or 1: row 1 gives 2 and 3, column 3
    // gives 6 and 7.
    for (int r = 2; r <= 3; ++r)
        for (int c = 6; c <= 7; ++c) {
            auto child = source.loadTileData(TileCoords(3, r, c), false);
            const auto& b = child->models[0].box;
            minX = std::min(minX, b.Min().x);
            minY = std::min(minY, b.Min().y);
            maxX = std::max(maxX, b.Max().x);
            maxY = std::max(maxY, b.Max().y);
            area += (b.Max().x - b.Min().x) * (b.Max().y - b.Min().y);
        }
    EXPECT_EQ(minX, 850);
    EXPECT_EQ(minY, 450);
    EXPECT_EQ(maxX, 1100);
    EXPECT_EQ(maxY, 700);
    // Equal bounds alone would not reveal a gap or an overlap; the sum of the areas, 4 * 125 * 125
    // = 62500, does.
    EXPECT_EQ(area, 250.0f * 250.0f);
    EXPECT_FALSE(source.loadModel(L"x"));
}

} // namespace

} // namespace tile_source_test
