// Terrain impostor pieces: boxes, grids, composing four children, id images and water masks.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "Vesk/Buffers.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/EffectDefinition.h"
#include "svtest/LogCapture.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/TileCacheRenderer/LODTileGeneration/TerrainLODUtil.h"

namespace terrain_lod_util_test {

using orv::IImage;
using orv::ObjectInfo;
using orv::ObjectInfoManager;
using orv::TerrainLODUtil;
using orv::TileCoords;
using orv::TileIDData;
using Vesk::Objects::SBox3;
using V3 = Vesk::vec3<float>;
using ImagePtr = std::shared_ptr<IImage>;

namespace {

// Local id that stands for no object. Id images store it as the pixel word 0, which is why tests
// below compare either the raw word with 0 or the decoded id with this value.
const uint32_t kUndef = 0xFFFFFFFFu;

// Copies the pixel out with memcpy, so the row pointer needs no 4-byte alignment. It holds only
// for formats of 4 bytes per pixel, and x and y must lie inside the image because nothing is
// checked here.
uint32_t Word(const IImage& image, uint32_t x, uint32_t y) {
    uint32_t v = 0;
    std::memcpy(&v, image.lineData(y, 0) + x * 4, 4);
    return v;
}

float Float(const IImage& image, uint32_t x, uint32_t y) {
    float v = 0;
    std::memcpy(&v, image.lineData(y, 0) + x * 4, 4);
    return v;
}

// Asks for each row through lineData instead of stepping over the whole buffer, so it does not
// depend on how rows are spaced in memory. The format must have 4 bytes per pixel, since word is
// copied as it is.
ImagePtr Filled(uint32_t side, IImage::Format format, uint32_t word) {
    ImagePtr image = orv::ImageUtil::CreateImage(side, side, format, 1);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            std::memcpy(image->lineData(y, 0) + x * 4, &word, 4);
    return image;
}

// Passes the bit pattern of value to Filled, not its integer conversion: the word must read back
// as the same float.
ImagePtr Heights(uint32_t side, float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return Filled(side, IImage::FLOAT32, word);
}

// An id image whose pixels hold, row by row, the codes of ids against a table of count ids.
ImagePtr Codes(uint32_t side, const std::vector<uint32_t>& ids, uint32_t count) {
    // Starting from 0 makes every pixel past the end of ids undefined, so Codes(16, {}, 0) is an
    // image that names nothing. ids may hold at most side * side entries.
    ImagePtr image = Filled(side, IImage::RGBA, 0);
    // The code of an id depends on the side of the table, and that side on count. A reader has to
    // pass the same count to Decode or it gets other ids.
    const uint32_t tableSide = TileIDData::HighlightingTableSize(count);
    for (uint32_t i = 0; i < ids.size(); ++i) {
        const uint32_t code = ObjectInfoManager::LocalID2ColorCode(ids[i], tableSide);
        std::memcpy(image->lineData(i / side, 0) + (i % side) * 4, &code, 4);
    }
    return image;
}

// count must be the one the image is currently encoded for, which after composing or repairing is
// the new table's count and not the child's. A zero word comes back as kUndef.
uint32_t Decode(const IImage& image, uint32_t x, uint32_t y, uint32_t count) {
    return ObjectInfoManager::ColorCode2LocalID(Word(image, x, y),
                                                TileIDData::HighlightingTableSize(count));
}

// Identity of one part of a feature. Parts with equal cls and feature are distinct entries in a
// table until composing or combining collapses them to ObjectInfo(cls, feature). A hint of 1 is
// what the water mask test expects to be marked.
ObjectInfo Part(int16_t cls, int64_t feature, int16_t part, int hint = 0) {
    ObjectInfo o(cls, feature);
    o.setBuildingPart(ObjectInfo::BuildingPart(part), 0);
    o.setMaterialHint(ObjectInfo::MaterialHint(hint));
    return o;
}

// Each identity gets a range holding just its own index, from i up to but not including i + 1, so
// parts of one feature are listed separately here.
std::shared_ptr<TileIDData> Table(const std::vector<ObjectInfo>& ids) {
    auto table = std::make_shared<TileIDData>();
    table->localIDs = ids;
    for (uint32_t i = 0; i < ids.size(); ++i)
        table->featureRanges.emplace(ids[i], std::make_pair(i, i + 1));
    return table;
}

// Returns three floats per vertex, so vertex v starts at index v * 3 whatever else the buffer
// holds. The stride counts 32-bit words, and the position is taken from the first three words of
// each vertex.
std::vector<float> Positions(const orv::ModelData& model) {
    const std::vector<uint32_t> words = model.vertexBuffer->CopyData();
    const unsigned stride = model.vertexBuffer->Stride();
    std::vector<float> out;
    for (unsigned v = 0; v < model.vertexBuffer->VertexCount(); ++v)
        for (unsigned k = 0; k < 3; ++k) {
            float f;
            std::memcpy(&f, &words[v * stride + k], 4);
            out.push_back(f);
        }
    return out;
}

} // namespace

// Id codes only mean something with the table size they were written for; re-encoding keeps
// the ids and follows the new size.
TEST(TerrainLODUtil, IDCodesFollowTheirTableSize) {
    // Row by row, pixel (0, 1) holds id 2 and pixel (1, 1) is undefined.
    ImagePtr image = Codes(2, {0, 1, 2, kUndef}, 3);
    EXPECT_EQ(Decode(*image, 0, 1, 3), 2u);
    // Id 2 is row 1, column 0 in a table of side 2 (1 * 2 + 0). The same cell in a table of side 4
    // is 1 * 4 + 0 = 4, so an image kept while its table grows would name the wrong object.
    EXPECT_EQ(Decode(*image, 0, 1, 5), 4u) << "side 2 read as side 4";
    // Takes the old count first, then the new one, and rewrites the image in place. Swapping the
    // two would decode with the wrong side.
    TerrainLODUtil::RepairIDTexture(image, 3, 5);
    EXPECT_EQ(Decode(*image, 0, 0, 5), 0u);
    EXPECT_EQ(Decode(*image, 1, 0, 5), 1u);
    EXPECT_EQ(Decode(*image, 0, 1, 5), 2u);
    // An undefined pixel has to stay 0 through the re-encoding and must not turn into a valid id
    // of the larger table.
    EXPECT_EQ(Word(*image, 1, 1), 0u);

    // Remapping: ids beyond the remap become undefined, with one warning per such pixel.
    svtest::LogCapture log;
    ImagePtr remapped = Codes(2, {0, 1, 2, 3}, 4);
    // The remap is indexed by old id: 0 becomes 3, 1 becomes undefined, 2 becomes 0. Id 3 has no
    // entry in the list of three.
    TerrainLODUtil::RemapIDTexture(remapped, {3, kUndef, 0}, 4, 4);
    EXPECT_EQ(Decode(*remapped, 0, 0, 4), 3u);
    EXPECT_EQ(Word(*remapped, 1, 0), 0u);
    EXPECT_EQ(Decode(*remapped, 0, 1, 4), 0u);
    EXPECT_EQ(Word(*remapped, 1, 1), 0u);
    // One warning, not two: id 1 was sent to undefined on purpose by its remap entry, and only id
    // 3 lies outside the remap.
    EXPECT_EQ(log.warnings(), std::vector<std::string>{"unexpected ID texture value. Should be "
                                                       "either Undef-constant or a valid ID"});
}

// Codes cannot be averaged like colours, as a blend of two could name a third object. Pixel (x, y)
// therefore takes source pixel (2x, 2y): (1, 1) reads (2, 2), which is id 2 * 4 + 2 = 10.
TEST(TerrainLODUtil, ShrinkingPicksEverySecondPixel) {
    ImagePtr image = Codes(4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 16);
    ImagePtr half = TerrainLODUtil::ShrinkIDTexture(image);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->width(), 2u);
    EXPECT_EQ(half->mipLevels(), 1u);
    EXPECT_EQ(Decode(*half, 0, 0, 16), 0u);
    EXPECT_EQ(Decode(*half, 1, 0, 16), 2u);
    EXPECT_EQ(Decode(*half, 0, 1, 16), 8u);
    EXPECT_EQ(Decode(*half, 1, 1, 16), 10u);
    EXPECT_FALSE(TerrainLODUtil::ShrinkIDTexture(nullptr));
}

// A 1 x 1 height image: a 2 x 2 interior plus the skirt ring, 3 x 3 cells.
TEST(TerrainLODUtil, GridOfOnePixel) {
    struct Case {
        float zMin, zMax, skirtDrop;
    };
    // The skirt drops by half the box height, or by 3 when that is more.
    for (const Case& c : {Case{0, 2, 3}, Case{0, 20, 10}}) {
        orv::ModelData model;
        const SBox3 box(V3(100, 200, c.zMin), V3(110, 220, c.zMax));
        // In the first case 7.5 lies above the box top of 2, yet the vertices below are expected
        // at 7.5: heights are taken from the image and not clamped to the box.
        ASSERT_TRUE(TerrainLODUtil::CreateImpostorGrid(Heights(1, 7.5f), box, model));
        ASSERT_TRUE(model.vertexBuffer && model.indexBuffer);
        // Four rows of four vertices, and 3 * 3 cells of two triangles with three indices each: 9
        // * 6 = 54.
        EXPECT_EQ(model.vertexBuffer->VertexCount(), 16u);
        EXPECT_EQ(model.indexBuffer->IndexCount(), 54u);
        EXPECT_TRUE(model.indexBuffer->Is16Bit());
        // The model keeps the box it was given, although the skirt vertices reach outside it in x,
        // y and z.
        EXPECT_TRUE(model.box == box);
        EXPECT_TRUE(model.bvh);
        const std::vector<float> p = Positions(model);
        for (int i = -1; i <= 2; ++i)
            for (int j = -1; j <= 2; ++j) {
                // Rows and columns count from -1 for the skirt ring, hence the + 1. Interior
                // corner (0, 0) is vertex 5, (1, 1) is 10, and the outermost skirt corner (2, 2)
                // is 15.
                const int v = (i + 1) * 4 + (j + 1);
                const bool skirt = i < 0 || j < 0 || i > 1 || j > 1;
                EXPECT_FLOAT_EQ(p[v * 3 + 2], skirt ? 7.5f - c.skirtDrop : 7.5f) << i << "," << j;
            }
        // Row 0 on the largest y, column 0 on the smallest x; the skirt a quarter cell out.
        EXPECT_FLOAT_EQ(p[5 * 3 + 0], 100.0f);
        EXPECT_FLOAT_EQ(p[5 * 3 + 1], 220.0f);
        EXPECT_FLOAT_EQ(p[10 * 3 + 0], 110.0f);
        EXPECT_FLOAT_EQ(p[10 * 3 + 1], 200.0f);
        // The single cell is 10 wide and 20 deep, so a quarter is 2.5 in x and 5 in y: 100 - 2.5 =
        // 97.5 and 220 + 5 = 225.
        EXPECT_FLOAT_EQ(p[0 * 3 + 0], 97.5f);
        EXPECT_FLOAT_EQ(p[0 * 3 + 1], 225.0f);
        EXPECT_FLOAT_EQ(p[15 * 3 + 0], 112.5f);
        EXPECT_FLOAT_EQ(p[15 * 3 + 1], 195.0f);
        // The first cell: (d, e, a) and (a, e, b), counter-clockwise seen from above.
        EXPECT_EQ(model.indexBuffer->Index(0), 4u);
        EXPECT_EQ(model.indexBuffer->Index(1), 5u);
        EXPECT_EQ(model.indexBuffer->Index(2), 0u);
        EXPECT_EQ(model.indexBuffer->Index(3), 0u);
        EXPECT_EQ(model.indexBuffer->Index(4), 5u);
        EXPECT_EQ(model.indexBuffer->Index(5), 1u);
    }
}

TEST(TerrainLODUtil, GridInterpolatesCornersAndRefusesBadImages) {
    // 2 x 2 heights 0 1 / 2 3: the centre corner is their mean, the corners their pixel.
    ImagePtr h = orv::ImageUtil::CreateImage(2, 2, IImage::FLOAT32, 1);
    const float values[4] = {0, 1, 2, 3};
    std::memcpy(h->lineData(0, 0), values, 8);
    std::memcpy(h->lineData(1, 0), values + 2, 8);
    orv::ModelData model;
    ASSERT_TRUE(TerrainLODUtil::CreateImpostorGrid(h, SBox3(V3(0, 0, 0), V3(4, 4, 3)), model));
    const std::vector<float> p = Positions(model);
    // Two pixels per side give three interior corners, five with the skirt, so a row has 5
    // vertices. i is the image row and j the column.
    auto z = [&](int i, int j) { return p[((i + 1) * 5 + (j + 1)) * 3 + 2]; };
    // All four pixels touch this corner: (0 + 1 + 2 + 3) / 4 = 1.5.
    EXPECT_FLOAT_EQ(z(1, 1), 1.5f);
    EXPECT_FLOAT_EQ(z(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(z(0, 2), 1.0f);
    EXPECT_FLOAT_EQ(z(2, 0), 2.0f);
    // On the border only the two pixels of row 0 touch the corner, so it is (0 + 1) / 2 = 0.5. The
    // skirt does not take part in the mean.
    EXPECT_FLOAT_EQ(z(0, 1), 0.5f);

    orv::ModelData untouched;
    const SBox3 box(V3(0, 0, 0), V3(1, 1, 1));
    // A missing image, a format other than FLOAT32 and a size of zero are each refused, and the
    // checks must come before the model is written: its buffer and box are expected unchanged.
    EXPECT_FALSE(TerrainLODUtil::CreateImpostorGrid(nullptr, box, untouched));
    EXPECT_FALSE(TerrainLODUtil::CreateImpostorGrid(Filled(2, IImage::RGBA, 0), box, untouched));
    EXPECT_FALSE(TerrainLODUtil::CreateImpostorGrid(
        orv::ImageUtil::CreateImage(0, 0, IImage::FLOAT32, 1), box, untouched));
    EXPECT_FALSE(untouched.vertexBuffer);
    EXPECT_TRUE(untouched.box.IsEmpty());
}

// 259 x 258 vertices do not fit 16-bit indices.
TEST(TerrainLODUtil, LargeGridTakes32BitIndices) {
    // 256 pixels across make 257 corners and 259 with the skirt; 255 down make 258. The product,
    // 66822, is just above the 65536 vertices that 16-bit indices can reach.
    ImagePtr h = orv::ImageUtil::CreateImage(256, 255, IImage::FLOAT32, 1);
    orv::ImageUtil::Clear(h, 1.0f);
    orv::ModelData model;
    ASSERT_TRUE(TerrainLODUtil::CreateImpostorGrid(h, SBox3(V3(0, 0, 0), V3(1, 1, 2)), model));
    EXPECT_EQ(model.vertexBuffer->VertexCount(), 66822u);
    EXPECT_EQ(model.indexBuffer->IndexCount(), 258u * 257u * 6u);
    EXPECT_FALSE(model.indexBuffer->Is16Bit());
}

TEST(TerrainLODUtil, ParentBoxSpansTheChildrenHeights) {
    SBox3 boxes[4];
    SBox3 out(V3(0, 0, 0), V3(1, 1, 1));
    // With four empty children the result is set to empty; the box that out held before the call
    // must not survive.
    TerrainLODUtil::ComposeParentImpostorBBox(boxes, TileCoords(1, 0, 1), 100, out);
    EXPECT_TRUE(out.IsEmpty());
    boxes[2] = SBox3(V3(0, 0, 10), V3(25, 25, 20));
    TerrainLODUtil::ComposeParentImpostorBBox(boxes, TileCoords(1, 0, 1), 100, out);
    // x and y come from the tile coordinates alone: level 1 halves the 100 m root, row 0 starts at
    // y 0 and column 1 at x 50. The child supplies only its heights, 10 to 20, and its own x and y
    // are ignored.
    EXPECT_TRUE(out == SBox3(V3(50, 0, 10), V3(100, 50, 20)));
    boxes[0] = SBox3(V3(0, 0, -4), V3(25, 25, 12));
    TerrainLODUtil::ComposeParentImpostorBBox(boxes, TileCoords(1, 0, 1), 100, out);
    // Heights are joined over the children that have a box: min(-4, 10) = -4 and max(12, 20) = 20.
    // Empty boxes do not pull the range towards 0.
    EXPECT_TRUE(out == SBox3(V3(50, 0, -4), V3(100, 50, 20)));
    // Tile (2, 3, 1) of a 100 m root: 25 m squares, row 3 at y 75.
    EXPECT_TRUE(TerrainLODUtil::GetImpostorBox(TileCoords(2, 3, 1), 100, 1, 2) ==
                SBox3(V3(25, 75, 1), V3(50, 100, 2)));
}

// Child i lands right when odd and on top when i >= 2 (the row of tiles with larger y).
TEST(TerrainLODUtil, ChildrenTakeTheirQuarters) {
    std::array<TerrainLODUtil::LODData, 4> data;
    std::array<const TerrainLODUtil::LODData*, 4> children;
    for (int i = 0; i < 4; ++i) {
        data[i].colorImage = Filled(2, IImage::RGBA, 0xFF000010u + uint32_t(i));
        data[i].heightImage = Heights(1, float(10 + i));
        children[i] = &data[i];
    }
    ImagePtr colour, height;
    // The sizes here are those of one child, 2 for colour and 1 for height, and the results are
    // twice as wide. ComposeIDTextures and ComposeParentLODData take the size of the parent
    // instead.
    TerrainLODUtil::ComposeParentLODImage(children, 2, 1, -1, colour, height);
    ASSERT_TRUE(colour && height);
    EXPECT_EQ(colour->width(), 4u);
    // Image row 0 lies at the largest y, so the children with the smaller y fill the lower rows.
    EXPECT_EQ(Word(*colour, 0, 3), 0xFF000010u); // bottom left: child 0
    EXPECT_EQ(Word(*colour, 3, 3), 0xFF000011u); // bottom right: child 1
    EXPECT_EQ(Word(*colour, 0, 0), 0xFF000012u); // top left: child 2
    EXPECT_EQ(Word(*colour, 3, 0), 0xFF000013u); // top right: child 3
    EXPECT_FLOAT_EQ(Float(*height, 0, 1), 10.0f);
    EXPECT_FLOAT_EQ(Float(*height, 1, 1), 11.0f);
    EXPECT_FLOAT_EQ(Float(*height, 0, 0), 12.0f);
    EXPECT_FLOAT_EQ(Float(*height, 1, 0), 13.0f);

    // Only child 3: the rest is blank colour and the background height.
    TerrainLODUtil::LODData empty;
    children = {&empty, &empty, &empty, &data[3]};
    // colour and height still hold the images of the first call, so this also shows that nothing
    // of them shines through in the blank quarters.
    TerrainLODUtil::ComposeParentLODImage(children, 2, 1, 42.0f, colour, height);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(Word(*colour, x, y), x >= 2 && y < 2 ? 0xFF000013u : 0u) << x << "," << y;
    EXPECT_FLOAT_EQ(Float(*height, 1, 0), 13.0f);
    EXPECT_FLOAT_EQ(Float(*height, 0, 0), 42.0f);
    EXPECT_FLOAT_EQ(Float(*height, 0, 1), 42.0f);
    EXPECT_FLOAT_EQ(Float(*height, 1, 1), 42.0f);
}

// Children 0 (five identities, four features) and 2 (two): child 2's ids follow child 0's.
TEST(TerrainLODUtil, ComposedIDsFollowTheChildOrder) {
    TerrainLODUtil::LODData child0, child2, empty;
    child0.idData =
        Table({Part(5, 1, 1), Part(5, 1, 2), ObjectInfo(5, 2), ObjectInfo(5, 3), ObjectInfo(5, 4)});
    // Parts 1 and 2 of feature (5, 1) collapse into one entry, so child 0's ids 0, 1, 2, 3, 4
    // become 0, 0, 1, 2, 3.
    child0.idImage = Codes(2, {0, 1, 3, 4}, 5);
    child2.idData = Table({ObjectInfo(6, 7), ObjectInfo(6, 8)});
    // Child 0 leaves four features, so child 2's ids shift by 4: 0 becomes 4 and 1 becomes 5. An
    // undefined pixel must not be shifted.
    child2.idImage = Codes(2, {1, kUndef, 0, 1}, 2);
    std::shared_ptr<const TileIDData> table;
    ImagePtr ids;
    TerrainLODUtil::ComposeIDTextures(table, ids, 4, {&child0, &empty, &child2, &empty});
    ASSERT_TRUE(table && ids);
    // Four features from child 0 and two from child 2. The parent image is encoded for these 6,
    // not for the children's 5 and 2.
    ASSERT_EQ(table->localIDCount(), 6u);
    EXPECT_EQ(table->localIDs[0], ObjectInfo(5, 1));
    EXPECT_EQ(table->localIDs[3], ObjectInfo(5, 4));
    EXPECT_EQ(table->localIDs[4], ObjectInfo(6, 7));
    EXPECT_EQ(table->localIDs[5], ObjectInfo(6, 8));
    EXPECT_EQ(ids->width(), 4u);
    // Child 2 on top left, child 0 below it.
    EXPECT_EQ(Decode(*ids, 0, 0, 6), 5u);
    EXPECT_EQ(Word(*ids, 1, 0), 0u);
    EXPECT_EQ(Decode(*ids, 0, 1, 6), 4u);
    EXPECT_EQ(Decode(*ids, 1, 1, 6), 5u);
    EXPECT_EQ(Decode(*ids, 0, 2, 6), 0u);
    EXPECT_EQ(Decode(*ids, 1, 2, 6), 0u);
    EXPECT_EQ(Decode(*ids, 0, 3, 6), 2u);
    EXPECT_EQ(Decode(*ids, 1, 3, 6), 3u);
    // The right half (children 1 and 3) names nothing.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 2; x < 4; ++x)
            EXPECT_EQ(Decode(*ids, x, y, 6), kUndef);

    // A child image of the wrong size is never read beyond its pixels.
    child2.idImage = Codes(1, {0}, 2);
    TerrainLODUtil::ComposeIDTextures(table, ids, 4, {&child0, &empty, &child2, &empty});
    // The one pixel there is, id 0 of child 2, still arrives as 0 + 4; the rest of that quarter
    // stays undefined.
    EXPECT_EQ(Decode(*ids, 0, 0, 6), 4u);
    EXPECT_EQ(Decode(*ids, 1, 1, 6), kUndef);
}

TEST(TerrainLODUtil, ComposingAParentNeedsAChildWithContent) {
    TerrainLODUtil::ChildrenLODData children;
    TerrainLODUtil::LODData out;
    // With no content below it, the parent gets no images at all, not blank ones, so a caller can
    // tell an empty tile by its missing pictures and empty box.
    TerrainLODUtil::ComposeParentLODData(out, children, 100, TileCoords(0, 0, 0), 4, 2, 4);
    EXPECT_TRUE(out.box.IsEmpty());
    EXPECT_FALSE(out.colorImage || out.heightImage || out.idImage || out.idData);

    TerrainLODUtil::LODDataMap cache;
    TerrainLODUtil::LODData& child1 = cache[TileCoords(1, 0, 1)];
    child1.colorImage = Filled(2, IImage::RGBA, 0xFF00FF00u);
    child1.heightImage = Heights(1, 5);
    child1.idData = Table({ObjectInfo(3, 9)});
    child1.idImage = Codes(2, {0, 0, 0, 0}, 1);
    child1.box = SBox3(V3(50, 0, 2), V3(100, 50, 6));
    cache[TileCoords(1, 5, 5)] = child1; // not a child of (0, 0, 0)
    TerrainLODUtil::FillChildrenLODData(children, cache, TileCoords(0, 0, 0));
    // The entries point into the cache and are not copies, so the cache entries must outlive their
    // use in composing.
    EXPECT_EQ(children.children[1], &cache[TileCoords(1, 0, 1)]);
    // A child that is not in the cache points at emptyData inside the same struct, so composing
    // needs no null check, but children must stay alive while its pointers are used.
    EXPECT_EQ(children.children[0], &children.emptyData);
    TerrainLODUtil::ComposeParentLODData(out, children, 100, TileCoords(0, 0, 0), 4, 2, 4);
    // The box covers the whole root square in x and y, though the only child fills a quarter; the
    // heights 2 to 6 are the child's.
    EXPECT_TRUE(out.box == SBox3(V3(0, 0, 2), V3(100, 100, 6)));
    ASSERT_TRUE(out.colorImage && out.heightImage && out.idImage && out.idData);
    EXPECT_EQ(Word(*out.colorImage, 3, 3), 0xFF00FF00u);
    EXPECT_EQ(Word(*out.colorImage, 0, 3), 0u);
    EXPECT_FLOAT_EQ(Float(*out.heightImage, 1, 1), 5.0f);
    EXPECT_FLOAT_EQ(Float(*out.heightImage, 0, 0), 6.0f) << "background: the box's top";
    EXPECT_EQ(Decode(*out.idImage, 3, 3, 1), 0u);
    EXPECT_EQ(Decode(*out.idImage, 0, 0, 1), kUndef);
}

TEST(TerrainLODUtil, ImpostorModelDrapesPictureAndIDs) {
    TerrainLODUtil::LODData data;
    data.colorImage = Filled(16, IImage::RGBA, 0xFF336699u);
    data.heightImage = Heights(4, 3);
    data.idImage = Codes(16, {}, 0);
    data.box = SBox3(V3(0, 0, 2), V3(10, 10, 4));
    orv::ModelData model;
    ASSERT_TRUE(TerrainLODUtil::CreateImpostorModel(data, model));
    EXPECT_EQ(model.material.effectID, orv::BuiltInStyles::ImpostorEffectID());
    ASSERT_EQ(model.material.textures.size(), 2u);
    const auto& picture = model.material.textures[0];
    ASSERT_TRUE(picture.image);
    EXPECT_EQ(picture.image->format(), IImage::DXT5);
    EXPECT_EQ(picture.image->mipLevels(), 3u) << "16, 8, 4: block-compressed levels stop at 4";
    // The id image goes in as the same object, uncompressed: lossy block compression would change
    // codes and so name other objects.
    EXPECT_EQ(model.material.textures[1].image, data.idImage);
    for (const auto& t : model.material.textures) {
        // Clamping keeps filtering at the border from mixing in texels of the opposite edge, which
        // would show as seams between tiles.
        EXPECT_EQ(t.sampler.addressU, orv::EffectDefinition::AddressClamp);
        EXPECT_EQ(t.sampler.addressV, orv::EffectDefinition::AddressClamp);
    }
    // Four height pixels per side give 5 corners, 7 with the skirt, and 7 * 7 = 49. The picture's
    // 16 pixels have no influence on the grid.
    EXPECT_EQ(model.vertexBuffer->VertexCount(), 49u);

    orv::ModelData failed;
    data.heightImage = Filled(4, IImage::RGBA, 0);
    // The unusable height image makes the whole call fail, and the material must not be left with
    // textures for a grid that does not exist.
    EXPECT_FALSE(TerrainLODUtil::CreateImpostorModel(data, failed));
    EXPECT_TRUE(failed.material.textures.empty());
}

TEST(TerrainLODUtil, StoredIDTextureIsReusedOnlyAtTwiceTheSize) {
    orv::TileData tile;
    tile.models.resize(2);
    // Only the second model carries the impostor effect, so the search has to go by effect and not
    // take the first model.
    tile.models[1].material.effectID = orv::BuiltInStyles::ImpostorEffectID();
    tile.models[1].material.textures.resize(2);
    tile.models[1].material.textures[1].image = Codes(512, {7}, 8);
    svtest::LogCapture log;
    ImagePtr out;
    // A stored side of 512 is twice the 256 asked for, so the image is shrunk by one step. Pixel
    // (0, 0) survives that, which is why id 7 sits there.
    ASSERT_TRUE(TerrainLODUtil::ExtractIDTexture(tile, out, 256));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), 256u);
    EXPECT_EQ(out->height(), 256u);
    EXPECT_EQ(Decode(*out, 0, 0, 8), 7u);
    ImagePtr other;
    // From 512 to 128 would take two halvings; that is refused, without a warning, and the output
    // pointer stays null.
    EXPECT_FALSE(TerrainLODUtil::ExtractIDTexture(tile, other, 128));
    EXPECT_FALSE(other);
    EXPECT_TRUE(log.warnings().empty());

    tile.models[1].material.textures.resize(1);
    EXPECT_FALSE(TerrainLODUtil::ExtractIDTexture(tile, other, 256));
    EXPECT_EQ(log.warnings(),
              std::vector<std::string>{"ID Texture missing. Impostor effect requires 2 textures."});
    tile.models[1].material.effectID = orv::BuiltInStyles::LitTexturedID();
    EXPECT_FALSE(TerrainLODUtil::ExtractIDTexture(tile, other, 256));
    // A tile without an impostor is an ordinary case and adds no warning; the single one is left
    // from the missing texture above.
    EXPECT_EQ(log.warnings().size(), 1u);
}

TEST(TerrainLODUtil, WaterMaskMarksWaterPixels) {
    auto table = Table({ObjectInfo(1, 1), Part(1, 2, 0, 1), Part(1, 3, 0, 0)});
    orv::EffectDefinition material;
    material.effectID = orv::BuiltInStyles::ImpostorEffectID();
    material.textures.resize(2);
    // Of the three identities only id 1 has the water hint. Row by row it sits at pixel 1 and
    // pixel 4, which is (0, 1) in an image 4 wide. The count of 3 must match the table given to
    // AddWaterMask.
    material.textures[1].image = Codes(4, {0, 1, kUndef, 2, 1}, 3);
    TerrainLODUtil::AddWaterMask(material, *table);
    ASSERT_EQ(material.textures.size(), 3u);
    const auto& mask = material.textures[2].image;
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->format(), IImage::RGBA);
    EXPECT_EQ(mask->mipLevels(), 1u);
    EXPECT_EQ(Word(*mask, 0, 0), 0u);
    EXPECT_EQ(Word(*mask, 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Word(*mask, 2, 0), 0u);
    EXPECT_EQ(Word(*mask, 3, 0), 0u);
    EXPECT_EQ(Word(*mask, 0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(material.textures[2].sampler.addressU, orv::EffectDefinition::AddressWrap);

    // A third entry already there, one entry only, or no water: left alone.
    TerrainLODUtil::AddWaterMask(material, *table);
    EXPECT_EQ(material.textures.size(), 3u);
    material.textures.resize(1);
    TerrainLODUtil::AddWaterMask(material, *table);
    EXPECT_EQ(material.textures.size(), 1u);
    material.textures.resize(2);
    material.textures[1].image = Codes(4, {0, 1}, 3);
    // Without any water identity no third texture is added, not even an all-zero one.
    TerrainLODUtil::AddWaterMask(material, *Table({ObjectInfo(1, 1), ObjectInfo(1, 2)}));
    EXPECT_EQ(material.textures.size(), 2u);

    // Wider than 8: compressed with its mip levels.
    material.textures[1].image = Codes(16, {1}, 3);
    TerrainLODUtil::AddWaterMask(material, *table);
    ASSERT_EQ(material.textures.size(), 3u);
    EXPECT_EQ(material.textures[2].image->format(), IImage::DXT5);
    EXPECT_GT(material.textures[2].image->mipLevels(), 1u);
}

TEST(TerrainLODUtil, CombiningIdentitiesPutsTheModelsFirst) {
    // A tile without identities takes the model's table and the model.
    auto bare = std::make_shared<orv::TileData>();
    auto lod = Table({ObjectInfo(2, 20), ObjectInfo(2, 21)});
    orv::ModelData impostor;
    impostor.material.effectID = orv::BuiltInStyles::ImpostorEffectID();
    TerrainLODUtil::CombineIDData(bare, lod, impostor, false);
    // Compares pointers: the tile shares the model's table, so a later change to one would show in
    // the other.
    EXPECT_EQ(bare->idData, lod);
    ASSERT_EQ(bare->models.size(), 1u);
    EXPECT_EQ(bare->models[0].material.effectID, orv::BuiltInStyles::ImpostorEffectID());

    // A tile with parts: they collapse to features and follow the model's ids.
    auto tile = std::make_shared<orv::TileData>();
    tile->idData = Table({Part(4, 1, 1), Part(4, 1, 2), ObjectInfo(4, 2)});
    tile->models.resize(1);
    auto shared = std::make_shared<orv::DynamicBuffer<unsigned int>>();
    // The tile has three ids, so 0, 1 and 2 are valid, kUndef has to stay as it is, and 9 lies
    // beyond the table and becomes undefined.
    for (unsigned v : {0u, 1u, 2u, kUndef, 9u})
        shared->push_back(v);
    tile->models[0].vertexIDs = shared;
    tile->instancedModels.resize(1);
    tile->instancedModels[0].instances.resize(2);
    tile->instancedModels[0].instances[0].localID = 2;
    tile->instancedModels[0].instances[1].localID = kUndef;
    TerrainLODUtil::CombineIDData(tile, lod, impostor, false);
    // The model's two identities keep ids 0 and 1. The tile's two parts collapse to feature (4, 1)
    // at id 2, and (4, 2) follows at 3.
    ASSERT_EQ(tile->idData->localIDCount(), 4u);
    EXPECT_EQ(tile->idData->localIDs[2], ObjectInfo(4, 1));
    EXPECT_EQ(tile->idData->localIDs[3], ObjectInfo(4, 2));
    // Has to be fetched after the call, because the model then points at a new buffer; the old one
    // may be shared with other holders and is not rewritten.
    const auto& ids = *tile->models[0].vertexIDs;
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids[0], 2u);
    EXPECT_EQ(ids[1], 2u);
    EXPECT_EQ(ids[2], 3u);
    EXPECT_EQ(ids[3], kUndef);
    EXPECT_EQ(ids[4], kUndef);
    EXPECT_EQ((*shared)[0], 0u) << "another copy's buffer is left as it was";
    // Instances go through the same mapping as vertices: old id 2, feature (4, 2), becomes 3.
    EXPECT_EQ(tile->instancedModels[0].instances[0].localID, 3u);
    EXPECT_EQ(tile->instancedModels[0].instances[1].localID, kUndef);
    // The impostor is added to the tile's own model, which is kept.
    EXPECT_EQ(tile->models.size(), 2u);
}

} // namespace terrain_lod_util_test
