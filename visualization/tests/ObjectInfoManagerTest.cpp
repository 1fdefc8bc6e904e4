// Object identities, tile indices, gizmo ids, decoding of id-buffer pixels and the highlighting
// tables of loaded tiles.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "VisualGL.h"
#include "svtest/LogCapture.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/IHighlighting.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/SelectionShaders.h"

namespace object_info_manager_test {

using orv::Color4B;
using orv::ObjectInfo;
using orv::ObjectInfoManager;
using orv::SelectionShaders;
using orv::TileCoords;
using orv::TileData;
using orv::TileID;
using orv::TileIDData;
using svvisualtest::AutoPtr;
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;

namespace {

// All four components 0 stands for "not highlighted", both in answers of the manager and as a
// table texel.
const Color4B kNone(0, 0, 0, 0);
const Color4B kRed(255, 0, 0, 255);
const Color4B kGreen(0, 255, 0, 255);

ObjectInfo Feature(int64_t id, int16_t cls = 5) {
    return ObjectInfo(cls, id);
}

// Shares class and feature id with Feature(id) and differs only in the building part, so a colour
// set for the feature can be tested on its parts.
ObjectInfo Part(int64_t id, int16_t part, int16_t cls = 5) {
    ObjectInfo info(cls, id);
    info.setBuildingPart(static_cast<ObjectInfo::BuildingPart>(part), 0);
    return info;
}

// A tile whose local ids name the given objects, each object's ids one run.
std::shared_ptr<TileData> Tile(const std::vector<ObjectInfo>& objects) {
    auto ids = std::make_shared<TileIDData>();
    ids->localIDs = objects;
    for (uint32_t i = 0; i < objects.size(); ++i) {
        // Ranges are half open. An id directly after the object's current end extends the range,
        // otherwise a new one is added: objects 1, 2, 3, 3 give [0, 1), [1, 2) and [2, 4). Callers
        // have to keep equal objects next to each other, since one range cannot describe two
        // separate runs.
        auto it = ids->featureRanges.find(objects[i]);
        if (it != ids->featureRanges.end() && it->second.second == i)
            it->second.second = i + 1;
        else
            ids->featureRanges.emplace(objects[i], TileIDData::LocalIDRange(i, i + 1));
    }
    auto data = std::make_shared<TileData>();
    data->idData = ids;
    return data;
}

// A highlighting source with fixed colours.
class FixedHighlighting : public orv::IHighlighting {
public:
    // The caller supplies the objects as keys. Colours are filled in for those known here, the
    // others keep the value they came with, and the result tells whether at least one was found.
    bool getColors(std::map<ObjectInfo, Color4B>& colors) override {
        ++queries;
        bool any = false;
        for (auto& c : colors) {
            const auto found = colors_.find(c.first);
            if (found != colors_.end()) {
                c.second = found->second;
                any = true;
            }
        }
        return any;
    }
    bool isEmpty() const override { return colors_.empty(); }
    // Tests change this map directly. The manager is not told, so tables it has already built stay
    // as they are until an update call.
    std::map<ObjectInfo, Color4B> colors_;
    // Counts the calls of getColors, which lets a test prove that an update did not go back to the
    // source.
    int queries = 0;
};

// The bytes of level 0 of a table, row after row.
std::vector<uint8_t> TableBytes(vd::ASimpleTexture* table) {
    return table ? table->LevelData(0, 0) : std::vector<uint8_t>();
}

// Texel (x, y) of a table as the word A<<24 | R<<16 | G<<8 | B.
uint32_t Texel(vd::ASimpleTexture* table, unsigned x, unsigned y) {
    // The table must not be null and (x, y) must lie inside it, since the bytes are indexed
    // unchecked. Texels are stored as B, G, R, A, which a little-endian read turns into the A, R,
    // G, B word.
    const std::vector<uint8_t> bytes = TableBytes(table);
    uint32_t v = 0;
    std::memcpy(&v, &bytes[(std::size_t(y) * table->Width() + x) * 4], 4);
    return v;
}

// Gives each test a fresh manager with its own tile indices, gizmo ids and an empty highlighting
// source. Tests that want colours put them into the source before registering tiles, or ask for an
// update afterwards.
class ObjectInfoManagerGL : public svvisualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // Without a device the three members stay null.
        if (!dev)
            return;
        shaders = std::make_shared<SelectionShaders>(*dev);
        manager = std::make_shared<ObjectInfoManager>(dev, shaders);
        source = std::make_shared<FixedHighlighting>();
        manager->setHighlighting(source);
    }
    std::shared_ptr<SelectionShaders> shaders;
    std::shared_ptr<ObjectInfoManager> manager;
    std::shared_ptr<FixedHighlighting> source;
};

} // namespace

TEST(ObjectInfoManagerCodes, PixelCoordsAndDistinctCodes) {
    // The cell is id + 1, split into x = cell % size and y = cell / size: id 3 with width 4 is
    // cell 4 = (0, 1). Id 15 is cell 16 = (0, 4), one row below a 4 x 4 table, so the function
    // does no range check. 0xFFFFFFFF wraps to cell 0, the cell for "no object".
    const struct {
        uint32_t id, size;
        unsigned x, y;
    } cases[] = {{0, 4, 1, 0},  {2, 4, 3, 0},           {3, 4, 0, 1},          {14, 4, 3, 3},
                 {15, 4, 0, 4}, {0xFFFFFFFFu, 4, 0, 0}, {70000, 1024, 369, 68}};
    for (const auto& c : cases) {
        const orv::Vec<2, unsigned> p = ObjectInfoManager::LocalID2PixelCoords(c.id, c.size);
        EXPECT_EQ(p[0], c.x) << c.id;
        EXPECT_EQ(p[1], c.y) << c.id;
    }
    std::set<uint32_t> codes;
    // A 4 x 4 table has 16 cells, and cell 0 is taken by "no object", so 0 to 14 are all the ids
    // it can hold.
    for (uint32_t id = 0; id < 15; ++id) {
        const uint32_t code = ObjectInfoManager::LocalID2ColorCode(id, 4);
        EXPECT_NE(code, 0u);
        EXPECT_EQ(ObjectInfoManager::ColorCode2LocalID(code, 4), id);
        codes.insert(code);
    }
    EXPECT_EQ(codes.size(), 15u);
    EXPECT_EQ(ObjectInfoManager::LocalID2ColorCode(70000, 1024), 0x710144u);
    EXPECT_EQ(ObjectInfoManager::GetHighlightingTextureFormat(true), 52u);
    EXPECT_EQ(ObjectInfoManager::GetHighlightingTextureFormat(false), 46u);
}

TEST(ObjectInfoManagerCodes, GroupColours) {
    // The value is split into bytes, with bits 16 to 23 in red, 8 to 15 in green, 0 to 7 in blue
    // and 24 to 31 in alpha, each divided by 255. 0x01020304 thus gives 2, 3, 4, 1, and a small
    // group value shows up in blue alone.
    const struct {
        uint32_t value;
        float r, g, b, a;
    } cases[] = {
        {1, 0, 0, 1, 0}, {2, 0, 0, 2, 0}, {0x01020304, 2, 3, 4, 1}, {0xFF000000, 0, 0, 0, 255}};
    for (const auto& c : cases) {
        const Vesk::vec4<float> v = ObjectInfoManager::GroupColor(c.value);
        EXPECT_FLOAT_EQ(v.x * 255.0f, c.r);
        EXPECT_FLOAT_EQ(v.y * 255.0f, c.g);
        EXPECT_FLOAT_EQ(v.z * 255.0f, c.b);
        EXPECT_FLOAT_EQ(v.w * 255.0f, c.a);
    }
}

TEST_F(ObjectInfoManagerGL, SelectionShadersLoadEveryVariantAndSetTheirParameters) {
    for (int v = 0; v < SelectionShaders::VariantCount; ++v)
        EXPECT_TRUE(shaders->loaded(SelectionShaders::ShaderVariant(v))) << v;
    AutoPtr<vd::EffectInstance> plain =
        shaders->newHighlightingEffectInstance(SelectionShaders::Plain, nullptr, nullptr);
    ASSERT_TRUE(plain);
    // Without table and id texture the sampler is bound all the same.
    EXPECT_NE(plain->Values().GetSampler(plain->ParameterIndex(L"gPointSampler")), nullptr);
    // The value is in A, R, G, B order: red 0xFF becomes x = 1, and alpha 0x80 = 128 becomes 128 /
    // 255, about 0.502.
    SelectionShaders::SetHighlightingValue(plain.Get(), 0x80FF0000u);
    const Vesk::vec4<float> value =
        plain->Values().GetFloat4(plain->ParameterIndex(L"gHighlightingValue"));
    EXPECT_FLOAT_EQ(value.x, 1.0f);
    EXPECT_FLOAT_EQ(value.y, 0.0f);
    EXPECT_FLOAT_EQ(value.z, 0.0f);
    EXPECT_NEAR(value.w, 0.502f, 0.0005f);

    AutoPtr<vd::EffectInstance> tiled =
        shaders->newHighlightingEffectInstance(SelectionShaders::PerVertexIDs, nullptr, nullptr);
    ASSERT_TRUE(tiled);
    AutoPtr<vd::ASimpleTexture> table(new vd::ASimpleTexture(32, 32, 1, vd::eFormatRGBA8, 1));
    const int size = tiled->ParameterIndex(L"gHighlightingValueTableSize");
    // Setting the table also sets its width as a float parameter, so the two stay in step. A null
    // table has to bring the size back to 0, or the old 32 would remain.
    SelectionShaders::SetHighlightingTable(tiled.Get(), table.Get());
    EXPECT_FLOAT_EQ(tiled->Values().GetFloat(size), 32.0f);
    SelectionShaders::SetHighlightingTable(tiled.Get(), nullptr);
    EXPECT_FLOAT_EQ(tiled->Values().GetFloat(size), 0.0f);

    AutoPtr<vd::EffectInstance> ids = shaders->newIDBufferEffectInstance(
        SelectionShaders::Instanced, ObjectInfoManager::GroupColor(7), nullptr);
    ASSERT_TRUE(ids);
    EXPECT_FLOAT_EQ(ids->Values().GetFloat4(ids->ParameterIndex(L"gGroupIDColor")).z * 255.0f,
                    7.0f);
}

TEST_F(ObjectInfoManagerGL, TileIndicesStartAtTwoAndAreReusedLastReleasedFirst) {
    std::vector<TileID> tiles;
    for (int i = 0; i < 4; ++i) {
        tiles.emplace_back(TileCoords(3, i, 0), 10);
        manager->registerTile(tiles.back(), Tile({Feature(i + 1)}), nullptr);
        // Tile indices begin at 2 because group value 0 decodes to nothing and 1 marks gizmos.
        EXPECT_EQ(manager->tileIndex(tiles.back()), uint32_t(i + 2));
    }
    // Indices freed as 5 and then 3 come back in reverse: the next tiles get 3 and 5, and only
    // then does a new number, 6, begin.
    manager->unregisterTile(tiles[3], nullptr); // index 5
    manager->unregisterTile(tiles[1], nullptr); // index 3
    const TileID a(TileCoords(4, 0, 0), 10), b(TileCoords(4, 1, 0), 10), c(TileCoords(4, 2, 0), 10);
    manager->registerTile(a, Tile({}), nullptr);
    manager->registerTile(b, Tile({}), nullptr);
    manager->registerTile(c, Tile({}), nullptr);
    EXPECT_EQ(manager->tileIndex(a), 3u);
    EXPECT_EQ(manager->tileIndex(b), 5u);
    EXPECT_EQ(manager->tileIndex(c), 6u);
    // A tile that is not registered changes nothing when unregistered.
    manager->unregisterTile(TileID(TileCoords(9, 9, 9), 10), nullptr);
    const TileID d(TileCoords(4, 3, 0), 10);
    manager->registerTile(d, Tile({}), nullptr);
    // Had the unknown tile put an index on the free list, this tile would have received that one
    // and not the next new number.
    EXPECT_EQ(manager->tileIndex(d), 7u);
}

TEST_F(ObjectInfoManagerGL, DecodingTilesAndGizmos) {
    const TileID tile(TileCoords(2, 1, 1), 42);
    const auto data = Tile({Feature(7), Feature(8), Part(8, 2)});
    manager->registerTile(tile, data, nullptr);
    const uint32_t group = manager->tileIndex(tile);
    ASSERT_EQ(group, 2u);
    // The width has to match the one the manager derives from the number of local ids, as codes
    // depend on it: 2 x 2 cells less cell 0 leave room for exactly three ids.
    const uint32_t size = 2; // three local ids fit a 2 x 2 table
    TileID outTile;
    ObjectInfo out;
    using IDColor = orv::IDBufferSelection::IDColor;
    // Group value 0 is no object at all, and 3 belongs to no registered tile; both are refused
    // even though the local code is a valid one.
    EXPECT_FALSE(manager->decodeIDColors(IDColor(0, 0x10000), outTile, out));
    EXPECT_FALSE(manager->decodeIDColors(IDColor(3, 0x10000), outTile, out));
    // Local id 2 is cell 3 = (1, 1) of the 2 x 2 table, which names the third object, the part.
    ASSERT_TRUE(manager->decodeIDColors(
        IDColor(group, ObjectInfoManager::LocalID2ColorCode(2, size)), outTile, out));
    EXPECT_EQ(outTile, tile);
    EXPECT_EQ(out, Part(8, 2));
    // A gizmo: group value 1, the feature id is the local word; the tile is left alone.
    outTile = TileID();
    ASSERT_TRUE(manager->decodeIDColors(IDColor(1, 0x12345678), outTile, out));
    EXPECT_EQ(out, ObjectInfo(-42, 0x12345678));
    EXPECT_FALSE(outTile.valid());
    // A code past the table decodes to nothing but still answers for the tile.
    out = Feature(99);
    // Local id 3 is one past the three objects. The result is true because the tile is known, so
    // callers can't take true as proof that the object was filled in; here it keeps its earlier
    // value.
    EXPECT_TRUE(manager->decodeIDColor(tile, ObjectInfoManager::LocalID2ColorCode(3, size), out));
    EXPECT_EQ(out, Feature(99));
    EXPECT_FALSE(manager->decodeIDColor(TileID(TileCoords(0, 0, 0), 1), 0x10000, out));
    std::set<TileID> containing;
    manager->findContainingTiles(Feature(8).classFeatureID(), containing);
    EXPECT_EQ(containing, std::set<TileID>{tile});
    // Once the tile is unregistered, neither the search by feature nor the group value may lead to
    // it any more.
    manager->unregisterTile(tile, data->idData);
    containing.clear();
    manager->findContainingTiles(Feature(8).classFeatureID(), containing);
    EXPECT_TRUE(containing.empty());
    EXPECT_FALSE(manager->decodeIDColors(IDColor(group, 0x10000), outTile, out));
}

TEST_F(ObjectInfoManagerGL, GizmoRegistration) {
    svtest::LogCapture log;
    AutoPtr<vg::GroupNode> a(new vg::GroupNode), b(new vg::GroupNode);
    const ObjectInfo ia = manager->registerGizmo(a.Get());
    EXPECT_EQ(ia.classID(), -42);
    EXPECT_EQ(uint32_t(ia.featureID()), uint32_t(reinterpret_cast<uintptr_t>(a.Get())));
    // Gizmo identities use class -42 and do not count as valid, so valid() can't be used to tell
    // whether a registration succeeded.
    EXPECT_FALSE(ia.valid());
    // Registering a node again returns the id it already has and logs one warning each time; the
    // two repeats account for the two messages.
    EXPECT_EQ(manager->registerGizmo(a.Get()), ia);
    EXPECT_EQ(manager->registerGizmo(a.Get()), ia);
    EXPECT_EQ(log.warnings(), (std::vector<std::string>(
                                  2, "This custom shape has been registered registered already.")));
    const ObjectInfo ib = manager->registerGizmo(b.Get());
    EXPECT_NE(ib, ia);
    ObjectInfo out;
    EXPECT_TRUE(manager->getGizmoID(out, b.Get()));
    EXPECT_EQ(out, ib);
    // The id-buffer effect exists from registration on, without any highlighting being set.
    EXPECT_NE(manager->getGizmoEffectInstance(a.Get(), orv::HighlightingAgent::IDBuffer), nullptr);

    // Highlighting by gizmo id.
    EXPECT_EQ(manager->getGizmoHighlighting(ia), kNone);
    manager->setGizmoHighlighting(ia, kRed);
    EXPECT_EQ(manager->getGizmoHighlighting(ia), kRed);
    vd::EffectInstance* h =
        manager->getGizmoEffectInstance(a.Get(), orv::HighlightingAgent::Highlighting);
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->Values().GetFloat4(h->ParameterIndex(L"gHighlightingValue")).x, 1.0f);
    // Flipping the top bit gives a number different from a's id. Working in uint32_t first keeps
    // the widened value from being sign-extended.
    const ObjectInfo unknown(-42, int64_t(uint32_t(ia.featureID()) ^ 0x80000000u));
    manager->setGizmoHighlighting(unknown, kGreen);
    EXPECT_EQ(log.warnings().back(),
              "tried to set highlighting value for an unknown Gizmo ID. Ignored.");
    EXPECT_EQ(manager->getGizmoHighlighting(unknown), kNone);

    manager->unregisterGizmo(a.Get());
    EXPECT_FALSE(manager->getGizmoID(out, a.Get()));
    EXPECT_EQ(manager->getGizmoEffectInstance(a.Get(), orv::HighlightingAgent::IDBuffer), nullptr);
    // An id outlives its gizmo in the caller's hands; asking with it must give "not highlighted"
    // and not the red set earlier.
    EXPECT_EQ(manager->getGizmoHighlighting(ia), kNone);
    manager->unregisterGizmo(a.Get()); // again: nothing
}

TEST_F(ObjectInfoManagerGL, TableOfThreeIDsWithTheSecondObjectRed) {
    source->colors_[Feature(2)] = kRed;
    const TileID tile(TileCoords(1, 0, 0), 3);
    manager->registerTile(tile, Tile({Feature(1), Feature(2), Feature(3)}), nullptr);
    vd::ASimpleTexture* table = manager->getHighlightingTable(tile);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Width(), 2u);
    EXPECT_EQ(table->Format(), 46u);
    // Cell 0 is "no object" and cells 1 to 3 are local ids 0 to 2. The second object is therefore
    // cell 2, bytes 8 to 11, with red stored as 0, 0, 255, 255 in B, G, R, A order.
    EXPECT_EQ(TableBytes(table),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0}));
    EXPECT_TRUE(manager->highlightingActive());
    EXPECT_NE(manager->getEffectInstance(tile, 0, false, orv::HighlightingAgent::Highlighting),
              nullptr);
    // The flag in the third argument selects a separate effect instance for the same tile and
    // purpose.
    EXPECT_NE(manager->getEffectInstance(tile, 0, true, orv::HighlightingAgent::Highlighting),
              manager->getEffectInstance(tile, 0, false, orv::HighlightingAgent::Highlighting));
}

TEST_F(ObjectInfoManagerGL, PartsTakeTheColourOfTheirFeature) {
    // The colour is given for the feature as a whole, while the tile holds only its parts 1 and 2.
    // Both parts must pick it up, and their neighbours on either side must stay clear.
    source->colors_[Feature(4)] = kGreen;
    const TileID tile(TileCoords(1, 0, 1), 3);
    manager->registerTile(tile, Tile({Feature(1), Part(4, 1), Part(4, 2), Feature(5)}), nullptr);
    vd::ASimpleTexture* table = manager->getHighlightingTable(tile);
    ASSERT_NE(table, nullptr);
    // Four ids and cell 0 make five cells, and the width goes from 2 straight to 4.
    ASSERT_EQ(table->Width(), 4u); // 4 ids and "no object" need more than 2 x 2
    EXPECT_EQ(Texel(table, 1, 0), 0u);
    EXPECT_EQ(Texel(table, 2, 0), 0xFF00FF00u);
    EXPECT_EQ(Texel(table, 3, 0), 0xFF00FF00u);
    EXPECT_EQ(Texel(table, 0, 1), 0u);
}

TEST_F(ObjectInfoManagerGL, IncrementalUpdatesTouchOnlyTheChangedRuns) {
    // Six ids give a table of width 4. Local id 1 (object 2) is texel (2, 0), id 2 (object 9) is
    // (3, 0), and ids 3 to 5 (object 3) are (0, 1) to (2, 1).
    source->colors_[Feature(2)] = kRed;
    const TileID tile(TileCoords(1, 1, 0), 3), other(TileCoords(1, 1, 1), 3);
    // Object 3 owns local ids 3 to 5, one run.
    manager->registerTile(
        tile, Tile({Feature(1), Feature(2), Feature(9), Feature(3), Feature(3), Feature(3)}),
        nullptr);
    manager->registerTile(other, Tile({Feature(8)}), nullptr);
    vd::ASimpleTexture* table = manager->getHighlightingTable(tile);
    ASSERT_NE(table, nullptr);
    // No object of this tile has a colour, so no table is made for it.
    EXPECT_EQ(manager->getHighlightingTable(other), nullptr);
    // A mark in the texel of local id 2 (object 9): a rebuild would clear it.
    void* data = nullptr;
    unsigned pitch = 0;
    ASSERT_TRUE(table->MapLevel(0, 0, vd::eMapWrite, &data, &pitch));
    const uint32_t mark = 0x11223344;
    // Texel 3 of row 0 is at byte 12; in the first row the pitch does not come into it.
    std::memcpy(static_cast<uint8_t*>(data) + 3 * 4, &mark, 4);
    table->UnmapLevel();
    const int queries = source->queries;

    manager->updateHighlighting(std::map<ObjectInfo, Color4B>{{Feature(3), kGreen}});
    EXPECT_EQ(source->queries, queries); // the source is not asked again
    // The same texture is written in place, so the pointer taken before the update still reads the
    // current table.
    EXPECT_EQ(manager->getHighlightingTable(tile), table);
    EXPECT_EQ(Texel(table, 2, 0), 0xFFFF0000u); // object 2 stays red
    EXPECT_EQ(Texel(table, 3, 0), mark);
    EXPECT_EQ(Texel(table, 0, 1), 0xFF00FF00u);
    EXPECT_EQ(Texel(table, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(Texel(table, 2, 1), 0xFF00FF00u);
    // This texel lies just after the end of the run [3, 6) and shows that the update stops there.
    EXPECT_EQ(Texel(table, 3, 1), 0u);
    EXPECT_EQ(manager->getHighlightingTable(other), nullptr);

    // A change to (0, 0, 0, 0) for a tile without table leaves it without one; a colour
    // makes one.
    manager->updateHighlighting(std::map<ObjectInfo, Color4B>{{Feature(8), kNone}});
    EXPECT_EQ(manager->getHighlightingTable(other), nullptr);
    manager->updateHighlighting(std::map<ObjectInfo, Color4B>{{Feature(8), kRed}});
    ASSERT_NE(manager->getHighlightingTable(other), nullptr);
    EXPECT_EQ(Texel(manager->getHighlightingTable(other), 1, 0), 0xFFFF0000u);
}

TEST_F(ObjectInfoManagerGL, ClearingAndRebuildingByLayer) {
    source->colors_[Feature(1)] = kRed;
    // a and b have the same coordinates and differ only in their layer, 1 and 2, so the checks
    // below fail if a layer is ignored or mixed up.
    const TileID a(TileCoords(0, 0, 0), 1), b(TileCoords(0, 0, 0), 2), c(TileCoords(1, 0, 0), 2);
    manager->registerTile(a, Tile({Feature(1)}), nullptr);
    manager->registerTile(b, Tile({Feature(1)}), nullptr);
    manager->registerTile(c, Tile({Feature(6)}), nullptr);
    EXPECT_NE(manager->getHighlightingTable(a), nullptr);
    EXPECT_NE(manager->getHighlightingTable(b), nullptr);
    EXPECT_EQ(manager->getHighlightingTable(c), nullptr);
    manager->clearHighlighting(2);
    EXPECT_NE(manager->getHighlightingTable(a), nullptr);
    EXPECT_EQ(manager->getHighlightingTable(b), nullptr);
    // Without a table there is no highlighting effect either, but the id-buffer effect below
    // stays, so the tile can still be picked.
    EXPECT_EQ(manager->getEffectInstance(b, 0, false, orv::HighlightingAgent::Highlighting),
              nullptr);
    EXPECT_NE(manager->getEffectInstance(b, 0, false, orv::HighlightingAgent::IDBuffer), nullptr);
    // The invalid layer id means all layers. Clearing drops the tables but leaves the source's
    // colours alone, which is why the full update can bring them back.
    manager->clearHighlighting(orv::InvalidLayerID());
    EXPECT_EQ(manager->getHighlightingTable(a), nullptr);
    manager->updateAllHighlighting();
    EXPECT_NE(manager->getHighlightingTable(a), nullptr);
    EXPECT_NE(manager->getHighlightingTable(b), nullptr);
    EXPECT_EQ(manager->getHighlightingTable(c), nullptr);
    // Nothing highlighted any more: the rebuild of a layer drops its tables.
    source->colors_.clear();
    // Follows the source at once, while the tables remain until their layer is rebuilt: the update
    // of layer 1 drops a's table, and b in layer 2 still has its old one.
    EXPECT_FALSE(manager->highlightingActive());
    manager->updateHighlighting(int64_t(1));
    EXPECT_EQ(manager->getHighlightingTable(a), nullptr);
    EXPECT_NE(manager->getHighlightingTable(b), nullptr);
}

// Gizmo ids are the low 32 bits of the node's address, the next free number when taken. Nodes
// placed at addresses whose low 32 bits are 0xFFFFFFF8 (one per 4 GiB window of a reserved,
// uncommitted range) take 0xFFFFFFF8 to 0xFFFFFFFE; the next one would get the undefined id,
// which is never handed out, and nothing may be recorded for it.
TEST_F(ObjectInfoManagerGL, AGizmoIdThatWouldBeTheUndefinedIdIsRefusedAndNotRecorded) {
    constexpr std::uint64_t kWindow = std::uint64_t(1) << 32;
    constexpr int kNodes = 8;
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    // Eight windows hold the nodes. One more covers rounding the base up to a 4 GiB boundary, and
    // another the tail of the last node, which runs past the end of its window.
    const std::size_t bytes = std::size_t(kNodes + 2) * kWindow;
    // With PROT_NONE and MAP_NORESERVE this takes 40 GiB of address space but no memory; only the
    // pages opened below are ever used.
    void* reserved =
        mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED) << "cannot reserve " << bytes << " bytes of address space";
    const std::uintptr_t base =
        (reinterpret_cast<std::uintptr_t>(reserved) + kWindow - 1) & ~std::uintptr_t(kWindow - 1);
    std::vector<vg::GroupNode*> nodes;
    for (int k = 0; k < kNodes; ++k) {
        // Adding whole windows changes only the upper half of the address, so each node has the
        // same low word, 0xFFFFFFF8. That is 8 bytes before a page boundary, which is why two
        // pages are opened for each node.
        const std::uintptr_t at = base + std::uintptr_t(k) * kWindow + 0xFFFFFFF8u;
        // The page holding the node's start and the next one, which its tail runs into.
        const std::uintptr_t first = at & ~std::uintptr_t(page - 1);
        ASSERT_EQ(mprotect(reinterpret_cast<void*>(first), 2 * page, PROT_READ | PROT_WRITE), 0);
        auto* node = new (reinterpret_cast<void*>(at)) vg::GroupNode;
        node->AddRef(); // never released: the memory is not the heap's
        nodes.push_back(node);
    }
    // Every node wants 0xFFFFFFF8, and node k finds the first k numbers taken and gets 0xFFFFFFF8
    // + k. The seventh receives 0xFFFFFFFE, the last number that may be given out.
    for (int k = 0; k + 1 < kNodes; ++k) {
        const ObjectInfo id = manager->registerGizmo(nodes[k]);
        EXPECT_EQ(id, ObjectInfo(-42, int64_t(0xFFFFFFF8u + unsigned(k))));
    }
    svtest::LogCapture log;
    const ObjectInfo refused = manager->registerGizmo(nodes[kNodes - 1]);
    // A refusal is reported as a default ObjectInfo, and the node must stay unknown to the
    // look-ups that follow.
    EXPECT_EQ(refused, ObjectInfo());
    ObjectInfo out;
    EXPECT_FALSE(manager->getGizmoID(out, nodes[kNodes - 1]));
    EXPECT_EQ(manager->getGizmoEffectInstance(nodes[kNodes - 1], orv::HighlightingAgent::IDBuffer),
              nullptr);
    // Nothing answers for the undefined id.
    manager->setGizmoHighlighting(ObjectInfo(-42, int64_t(0xFFFFFFFFu)), kRed);
    EXPECT_EQ(log.warnings(),
              std::vector<std::string>{
                  "tried to set highlighting value for an unknown Gizmo ID. Ignored."});
    // Once one of the others is gone, its number is free again.
    manager->unregisterGizmo(nodes[2]);
    // The search starts again from the node's own low word and takes the first free number, the
    // one node 2 gave up: 0xFFFFFFF8 + 2 = 0xFFFFFFFA.
    EXPECT_EQ(manager->registerGizmo(nodes[kNodes - 1]), ObjectInfo(-42, int64_t(0xFFFFFFFAu)));
    // The order matters: the manager lets go of the nodes first, then their destructors are called
    // by hand because they were built with placement new, and only then is the memory under them
    // unmapped.
    for (int k = 0; k < kNodes; ++k)
        manager->unregisterGizmo(nodes[k]);
    for (vg::GroupNode* node : nodes)
        node->~GroupNode();
    munmap(reserved, bytes);
}

} // namespace object_info_manager_test
