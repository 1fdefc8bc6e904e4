/*
 * Exercises the table that gives each local id of a tile its object identity, and the ranges that
 * lead from an identity back to its ids. TileIDDataBuilder fills such a table from nested begin,
 * reserve and end calls. TileIDData then answers lookups in both directions, enters its features
 * in an index shared by several tiles, and can be reduced to coarser identities or merged with
 * other tables. Ranges are half-open, and 0xFFFFFFFF stands for no id.
 */
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "svvisual/Base/TileIDData.h"
#include "svvisual/TileCacheRenderer/Misc/TileIDDataBuilder.h"

namespace tile_id_data_test {

using orv::ObjectInfo;
using orv::TileCoords;
using orv::TileID;
using orv::TileIDData;
using orv::TileIDDataBuilder;
using Range = TileIDData::LocalIDRange;

namespace {

const uint32_t Undef = 0xFFFFFFFFu;

// With part, hint and facade left at 0 the result is the identity of the feature itself. Note that
// the hint comes before the facade here.
ObjectInfo Info(int16_t cls, int64_t feature, int16_t part = 0, int16_t hint = 0,
                int16_t facade = 0) {
    ObjectInfo info(cls, feature);
    info.setBuildingPart(static_cast<ObjectInfo::BuildingPart>(part), facade);
    info.setMaterialHint(static_cast<ObjectInfo::MaterialHint>(hint));
    return info;
}

// The level value of a part as tile files store it: part, facade and hint in 16-bit fields.
uint64_t PartLevel(uint16_t part, uint16_t hint = 0) {
    // Part 3 with hint 1 gives 3 + 2^32 = 4294967299; the facade field in bits 16 to 31 stays 0.
    return uint64_t(part) | uint64_t(hint) << 32;
}

std::vector<Range> Ranges(const TileIDData& data, const ObjectInfo& info) {
    std::vector<Range> out;
    data.findLocalIDs(info, out);
    return out;
}

} // namespace

TEST(TileIDData, HighlightingTableSize) {
    // The side is the smallest power of two whose square is greater than the number of ids: 3 ids
    // fit a side of 2 because 4 > 3, while 4 ids need a side of 4. The cases sit on both sides of
    // such steps.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 1},
        {1, 2},
        {2, 2},
        {3, 2},
        {4, 4},
        {15, 4},
        {16, 8},
        {63, 8},
        {64, 16},
        {0x3FFFFFFF, 32768},
        // Beyond 2^30 - 1 ids only a side of 65536 holds the table.
        {0x40000000, 65536},
        {0xFFFFFFFE, 65536},
        {0xFFFFFFFF, 65536},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TileIDData::HighlightingTableSize(c.first), c.second) << c.first;

    TileIDData data;
    EXPECT_EQ(data.highlightingTableSize(), 1u);
    data.localIDs.resize(4);
    EXPECT_EQ(data.highlightingTableSize(), 4u);
}

TEST(TileIDData, LocalIDLookupOutOfRangeLeavesOutputAlone) {
    TileIDData data;
    data.localIDs = {Info(1, 10), Info(2, 20)};
    // Starts as an identity that is not in the table, so a lookup that wrote nothing would be
    // noticed.
    ObjectInfo out = Info(9, 99);
    EXPECT_TRUE(data.localID2ObjectInfo(1, out));
    EXPECT_EQ(out, Info(2, 20));
    // Id 2 is the first one past the two entries, and Undef is the largest possible value.
    for (uint32_t id : {2u, Undef}) {
        ObjectInfo untouched = Info(9, 99);
        EXPECT_FALSE(data.localID2ObjectInfo(id, untouched)) << id;
        EXPECT_EQ(untouched, Info(9, 99));
    }
}

TEST(TileIDDataBuilder, LocalIDsAndRanges) {
    TileIDDataBuilder b;
    // Only the class is open: no valid identity yet, no id, no range.
    b.beginObject(5);
    EXPECT_EQ(b.reserveLocalID(), Undef);

    // Each beginObject goes one level deeper: class, then feature, then part. The meaning of its
    // number therefore depends on how many levels are open.
    b.beginObject(7); // feature 7: ids 0 (the feature itself)
    EXPECT_EQ(b.reserveLocalID(), 0u);
    EXPECT_EQ(b.reserveLocalID(), 0u); // same level: same id
    b.beginObject(PartLevel(1));
    EXPECT_EQ(b.reserveLocalID(), 1u);
    b.endObject();
    b.beginObject(PartLevel(2));
    b.endObject(); // no geometry: no id, no range
    b.beginObject(PartLevel(3, 1));
    EXPECT_EQ(b.reserveLocalID(), 2u);
    EXPECT_EQ(b.reserveLocalID(), 2u);
    b.endObject();
    // Back on the feature level after a level change: a fresh id for the feature.
    EXPECT_EQ(b.reserveLocalID(), 3u);
    b.endObject();

    b.beginObject(9); // feature 9 with parts only
    b.beginObject(PartLevel(4));
    EXPECT_EQ(b.reserveLocalID(), 4u);
    b.endObject();
    b.beginObject(PartLevel(5));
    EXPECT_EQ(b.reserveLocalID(), 5u);
    b.endObject();
    b.endObject();
    b.endObject(); // class
    b.endObject(); // unmatched: ignored
    // The unmatched end must not disturb the level count; with nothing open there is again no
    // identity to give an id to.
    EXPECT_EQ(b.reserveLocalID(), Undef);

    const std::shared_ptr<TileIDData> data = b.getIDData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data, b.getIDData());
    // The list index is the local id. Feature 7 appears at 0 and again at 3, because it got a
    // second id after its parts.
    const std::vector<ObjectInfo> ids = {Info(5, 7), Info(5, 7, 1), Info(5, 7, 3, 1),
                                         Info(5, 7), Info(5, 9, 4), Info(5, 9, 5)};
    EXPECT_EQ(data->localIDs, ids);
    EXPECT_EQ(data->localIDCount(), 6u);

    // The feature covers itself and all its parts; each part its own id; the class all.
    EXPECT_EQ(Ranges(*data, Info(5, 7)), (std::vector<Range>{{0, 4}}));
    EXPECT_EQ(Ranges(*data, Info(5, 7, 1)), (std::vector<Range>{{1, 2}}));
    EXPECT_TRUE(Ranges(*data, Info(5, 7, 2)).empty());
    EXPECT_EQ(Ranges(*data, Info(5, 7, 3, 1)), (std::vector<Range>{{2, 3}}));
    // Feature 9 has no id of its own; its range is made up of those of its parts, 4 and 5.
    EXPECT_EQ(Ranges(*data, Info(5, 9)), (std::vector<Range>{{4, 6}}));
    EXPECT_EQ(Ranges(*data, Info(5, -1)), (std::vector<Range>{{0, 6}}));
    // One range each for the class, features 7 and 9, and parts 1, 3, 4 and 5. Part 2 reserved no
    // id and has none.
    EXPECT_EQ(data->featureRanges.size(), 7u);

    // findLocalIDs appends.
    std::vector<Range> twice;
    data->findLocalIDs(Info(5, 9), twice);
    data->findLocalIDs(Info(5, 9), twice);
    EXPECT_EQ(twice, (std::vector<Range>{{4, 6}, {4, 6}}));
}

TEST(TileIDDataBuilder, FeatureWithPartsThreeToFive) {
    TileIDDataBuilder b;
    b.beginObject(2);
    b.beginObject(100);
    b.beginObject(PartLevel(1));
    EXPECT_EQ(b.reserveLocalID(), 0u);
    b.endObject();
    b.endObject();
    b.beginObject(200);
    EXPECT_EQ(b.reserveLocalID(), 1u);
    EXPECT_EQ(b.reserveLocalID(), 1u);
    b.endObject();
    b.beginObject(300);
    EXPECT_EQ(b.reserveLocalID(), 2u);
    b.endObject();
    b.beginObject(400);
    for (uint16_t part = 1; part <= 3; ++part) {
        b.beginObject(PartLevel(part));
        // Features 100, 200 and 300 have used ids 0 to 2, so parts 1, 2 and 3 receive 3, 4 and 5.
        EXPECT_EQ(b.reserveLocalID(), 2u + part);
        b.endObject();
    }
    b.endObject();
    b.endObject();
    const auto data = b.getIDData();
    EXPECT_EQ(Ranges(*data, Info(2, 400)), (std::vector<Range>{{3, 6}}));
    EXPECT_EQ(Ranges(*data, Info(2, 400, 1)), (std::vector<Range>{{3, 4}}));
    EXPECT_EQ(Ranges(*data, Info(2, 400, 2)), (std::vector<Range>{{4, 5}}));
    EXPECT_EQ(Ranges(*data, Info(2, 400, 3)), (std::vector<Range>{{5, 6}}));
}

TEST(TileIDData, RootFeatureRegistration) {
    TileIDData data;
    // Mixes repeated features, parts and invalid identities. Each valid feature is to be
    // registered once, in the order of first appearance, whichever parts it occurs with.
    data.localIDs = {Info(3, 30, 1), Info(3, 30, 2), Info(1, 10), ObjectInfo(),
                     Info(3, 30, 3), Info(1, 11),    Info(-1, 5), Info(1, 10, 4)};
    const TileID tile(TileCoords(2, 1, 1), 8);
    const TileID other(TileCoords(2, 1, 2), 8);

    TileIDData::FeatureIndex index;
    data.registerRootFeatures(index, tile);
    using F = ObjectInfo::ClassFeatureID;
    EXPECT_EQ(data.rootFeatures(), (std::vector<F>{{3, 30}, {1, 10}, {1, 11}}));
    EXPECT_EQ(index.size(), 3u);
    data.registerRootFeatures(index, other);
    data.registerRootFeatures(index, tile); // twice: entries twice
    // Three features registered three times make nine entries; the index does not drop duplicates.
    EXPECT_EQ(index.size(), 9u);
    EXPECT_EQ(index.count(F(3, 30)), 3u);

    // Of the entries tile, other, tile for each feature the first one of this tile goes, which
    // leaves other, tile.
    data.unregisterRootFeatures(index, tile); // one entry per feature goes
    EXPECT_EQ(index.size(), 6u);
    const auto r = index.equal_range(F(1, 10));
    std::vector<TileID> left;
    for (auto it = r.first; it != r.second; ++it)
        left.push_back(it->second);
    EXPECT_EQ(left, (std::vector<TileID>{other, tile}));
    data.unregisterRootFeatures(index, tile);
    data.unregisterRootFeatures(index, tile); // nothing of that tile left: no change
    EXPECT_EQ(index.size(), 3u);
    for (const auto& e : index)
        EXPECT_EQ(e.second, other);

    // A table whose identities are all invalid registers nothing; an unregistered table
    // removes nothing.
    TileIDData invalid;
    // None of these is a root feature: a default identity, a feature number of 0 and a negative
    // class.
    invalid.localIDs = {ObjectInfo(), Info(4, 0), Info(-2, 7)};
    invalid.registerRootFeatures(index, tile);
    EXPECT_EQ(index.size(), 3u);
    TileIDData fresh;
    // Feature (3, 30) is in the index for this very tile, yet it stays: removal goes by what this
    // table registered itself, not by its ids.
    fresh.localIDs = {Info(3, 30)};
    fresh.unregisterRootFeatures(index, other);
    EXPECT_EQ(index.size(), 3u);
}

TEST(TileIDData, ReduceToLODIDs) {
    TileIDData source;
    // Reduction drops the part and the facade but keeps the material hint, so entries that differ
    // only by part fall together.
    source.localIDs = {Info(5, 9, 1, 0), Info(5, 9, 2, 0), Info(5, 9, 3, 1), ObjectInfo(),
                       Info(5, 8, 0, 0, 2)};
    // Too long and filled with junk on purpose: the function has to resize it to the five source
    // ids and overwrite every value.
    std::vector<uint32_t> remap = {77, 77, 77, 77, 77, 77, 77};
    const auto lod = TileIDData::ReduceToLODIDs(source, remap);
    ASSERT_TRUE(lod);
    // Ids 0 and 1 differ only by part and share new id 0; id 2 has another hint and gets 1; the
    // invalid entry maps to Undef; the last one gets 2.
    EXPECT_EQ(remap, (std::vector<uint32_t>{0, 0, 1, Undef, 2}));
    EXPECT_EQ(lod->localIDs,
              (std::vector<ObjectInfo>{Info(5, 9, 0, 0), Info(5, 9, 0, 1), Info(5, 8)}));
    // The range holds id 0 only. The entry with hint 1 is an identity of its own with its own
    // range, not a part covered by the feature.
    EXPECT_EQ(Ranges(*lod, Info(5, 9)), (std::vector<Range>{{0, 1}}));
    EXPECT_EQ(Ranges(*lod, Info(5, 9, 0, 1)), (std::vector<Range>{{1, 2}}));
    EXPECT_EQ(Ranges(*lod, Info(5, 8)), (std::vector<Range>{{2, 3}}));
    EXPECT_EQ(lod->featureRanges.size(), 3u);
    EXPECT_TRUE(lod->rootFeatures().empty());

    // Starts filled, to show that an empty source clears the map.
    std::vector<uint32_t> none = {1, 2};
    EXPECT_EQ(TileIDData::ReduceToLODIDs(TileIDData(), none)->localIDCount(), 0u);
    EXPECT_TRUE(none.empty());
}

TEST(TileIDData, Merge) {
    auto a = std::make_shared<TileIDData>();
    a->localIDs = {Info(1, 1), Info(1, 2), Info(1, 2, 1)};
    a->featureRanges.insert({Info(1, 1), Range(0, 1)});
    a->featureRanges.insert({Info(1, 2), Range(1, 3)});
    auto b = std::make_shared<TileIDData>();
    b->localIDs = {Info(1, 2), Info(4, 4)};
    b->featureRanges.insert({Info(1, 2), Range(0, 1)});
    // Undef as an end marks an open range, and as both ends a range without ids. Merging has to
    // carry such values over unchanged.
    b->featureRanges.insert({Info(4, 4), Range(1, Undef)});
    b->featureRanges.insert({Info(4, 5), Range(Undef, Undef)});
    TileIDData::FeatureIndex index;
    b->registerRootFeatures(index, TileID()); // a filled cache does not travel

    // The null entry is skipped. The ids of b move up by 3, the number of ids in a.
    const auto merged = TileIDData::Merge({a, nullptr, b});
    ASSERT_TRUE(merged);
    // Object (1, 2) is in both tables and keeps both entries, because the vertices of each source
    // refer to their own id.
    EXPECT_EQ(merged->localIDs, (std::vector<ObjectInfo>{Info(1, 1), Info(1, 2), Info(1, 2, 1),
                                                         Info(1, 2), Info(4, 4)}));
    ObjectInfo info;
    ASSERT_TRUE(merged->localID2ObjectInfo(4, info));
    EXPECT_EQ(info, Info(4, 4));
    // The range of b becomes (0 + 3, 1 + 3) and is kept beside the one from a, although the two
    // touch at 3.
    EXPECT_EQ(Ranges(*merged, Info(1, 2)), (std::vector<Range>{{1, 3}, {3, 4}}));
    // The start moves from 1 to 4, but Undef must not be shifted: adding 3 would wrap it round to
    // 2.
    EXPECT_EQ(Ranges(*merged, Info(4, 4)), (std::vector<Range>{{4, Undef}}));
    EXPECT_EQ(Ranges(*merged, Info(4, 5)), (std::vector<Range>{{Undef, Undef}}));
    EXPECT_TRUE(merged->rootFeatures().empty());

    // Merging nothing gives an empty table and not a null pointer, so a caller can use the result
    // directly.
    const auto empty = TileIDData::Merge({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->localIDCount(), 0u);
    EXPECT_TRUE(empty->featureRanges.empty());
}

} // namespace tile_id_data_test
