#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include <gtest/gtest.h>

#include "svcore/sff/TileSetInfo.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileInfo.h"

namespace tile_id_test {

using orv::TileCoords;
using orv::TileID;
using orv::TileInfo;

namespace {

TileID Key(int64_t set, int level, int row, int column) {
    return TileID(TileCoords(level, row, column), set);
}

using V3 = orv::Vec<3, double>;
using Box3 = orv::BBox<3, double>;

void ExpectBox(const Vesk::Objects::SBox3& b, float x0, float y0, float z0, float x1, float y1,
               float z1) {
    EXPECT_FLOAT_EQ(b.Min().x, x0);
    EXPECT_FLOAT_EQ(b.Min().y, y0);
    EXPECT_FLOAT_EQ(b.Min().z, z0);
    EXPECT_FLOAT_EQ(b.Max().x, x1);
    EXPECT_FLOAT_EQ(b.Max().y, y1);
    EXPECT_FLOAT_EQ(b.Max().z, z1);
}

} // namespace

TEST(TileID, DefaultIsInvalidAndParentsOfRootsAreInvalid) {
    TileID none;
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(none.tileSetID, -1);
    EXPECT_EQ(none.coords, TileCoords(-1, 0, 0));

    // The tile-set id plays no part in validity.
    EXPECT_TRUE(Key(-1, 0, 0, 0).valid());
    const TileID parent = Key(42, 0, 3, -2).getParent();
    EXPECT_FALSE(parent.valid());
    EXPECT_EQ(parent.tileSetID, 42);
}

TEST(TileID, ChildrenAndAncestorsKeepTheTileSet) {
    const TileID key = Key(-7, 3, 5, 3);
    const TileCoords expected[4] = {{4, 10, 6}, {4, 10, 7}, {4, 11, 6}, {4, 11, 7}};
    for (int i = 0; i < 4; ++i) {
        const TileID child = key.getChild(i);
        EXPECT_EQ(child.coords, expected[i]) << i;
        EXPECT_EQ(child.tileSetID, -7);
        EXPECT_EQ(child.getParent(), key) << i;
    }
    EXPECT_EQ(key.getParentAtLevel(1), Key(-7, 1, 1, 0));
    EXPECT_EQ(key.getParentAtLevel(3), key);
    EXPECT_FALSE(key.getParentAtLevel(4).valid());

    const TileID negative = Key(9, 2, -3, -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(negative.getChild(i).getParent(), negative) << i;
}

TEST(TileID, EqualityAndOrder) {
    // Each row: a < b holds, b < a does not.
    const struct {
        TileID a, b;
    } ordered[] = {
        {Key(1, 2, 3, 4), Key(2, 2, 3, 4)},  // tile set first
        {Key(-5, 9, 9, 9), Key(0, 0, 0, 0)}, // signed tile-set ids
        {TileID(), Key(0, 0, 0, 0)},         // the invalid key sorts before set 0
        {Key(3, 5, 1, 9), Key(3, 0, 2, 0)},  // then row
        {Key(3, 5, 1, 1), Key(3, 0, 1, 2)},  // then column
        {Key(3, 1, 1, 1), Key(3, 2, 1, 1)},  // then level
        {Key(INT64_MIN, 0, 0, 0), Key(INT64_MAX, 0, 0, 0)},
    };
    for (const auto& c : ordered) {
        EXPECT_TRUE(c.a < c.b);
        EXPECT_FALSE(c.b < c.a);
        EXPECT_TRUE(c.b > c.a);
        EXPECT_FALSE(c.a > c.b);
        EXPECT_TRUE(c.a != c.b);
        EXPECT_FALSE(c.a == c.b);
    }
    EXPECT_TRUE(Key(4, 1, 2, 3) == Key(4, 1, 2, 3));
    EXPECT_FALSE(Key(4, 1, 2, 3) < Key(4, 1, 2, 3));
    EXPECT_FALSE(Key(4, 1, 2, 3) > Key(4, 1, 2, 3));
    // Same coordinates, different sets: different keys.
    EXPECT_NE(Key(4, 1, 2, 3), Key(5, 1, 2, 3));

    std::set<TileID> set = {Key(1, 0, 0, 0), Key(0, 1, 0, 1), Key(0, 1, 0, 0), TileID()};
    std::vector<TileID> got(set.begin(), set.end());
    std::vector<TileID> want = {TileID(), Key(0, 1, 0, 0), Key(0, 1, 0, 1), Key(1, 0, 0, 0)};
    EXPECT_EQ(got, want);
}

TEST(TileID, Hash) {
    const struct {
        TileID key;
        uint32_t hash;
    } cases[] = {
        {Key(0, 2, 3, 4), 49u},
        {Key(65535, 2, 3, 4), 49u}, // 65535, not 65536, is the divisor
        {Key(65536, 2, 3, 4), 60u},
        {Key(-1, 2, 3, 4), 38u},     // the remainder keeps the sign
        {Key(-65536, 2, 3, 4), 38u}, //
        {Key(INT64_MIN, 5, -7, INT32_MAX), 2147123173u},
        {Key(INT64_MAX, 0, 0, 0), 360437u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orv::hash_value(c.key), c.hash)
            << c.key.tileSetID << " " << c.key.coords.level << " " << c.key.coords.row;
        EXPECT_EQ(std::hash<TileID>()(c.key), std::size_t(c.hash));
    }

    // Keys that hash alike stay apart in a hash table.
    std::unordered_map<TileID, int, orv::TileIDHash> table;
    table[Key(0, 2, 3, 4)] = 1;
    table[Key(65535, 2, 3, 4)] = 2;
    table[Key(0, 2, 3, 4)] += 10;
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[Key(0, 2, 3, 4)], 11);
    EXPECT_EQ(table[Key(65535, 2, 3, 4)], 2);
}

TEST(TileInfo, ComputeTileBBox) {
    const Box3 root(V3(0, 0, -50), V3(100, 100, 50));
    // Level 0 with an extent over the whole root tile: exactly the root square.
    ExpectBox(TileInfo::ComputeTileBBox(TileCoords(0, 0, 0), 100.f, root, V3(0, 0, 0), 0, 1000), 0,
              0, 0, 100, 100, 1000);

    const Box3 extent(V3(1010, 2020, 0), V3(1070, 2090, 0));
    const V3 origin(1000, 2000, 7);
    const struct {
        TileCoords coords;
        float root;
        float x0, y0, x1, y1;
    } cases[] = {
        {{1, 0, 0}, 100, 10, 20, 50, 50},   // clipped on the low sides
        {{1, 1, 1}, 100, 50, 50, 70, 90},   // clipped on the high sides
        {{2, 1, 1}, 100, 25, 25, 50, 50},   // inside: untouched
        {{1, 0, 3}, 100, 70, 20, 70, 50},   // beyond the extent: squeezed onto its border
        {{0, -1, -1}, 100, 10, 20, 10, 20}, // before it: squeezed onto the low corner
        {{1, 1, 0}, 3, 10, 20, 10, 20},     // root 3: tile 0..1.5 x 1.5..3, before the extent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.coords.level << "/" << c.coords.row << "/"
                                        << c.coords.column << " root " << c.root);
        // z is never clamped, even far outside the extent's own z range.
        ExpectBox(TileInfo::ComputeTileBBox(c.coords, c.root, extent, origin, -5.f, 2000.f), c.x0,
                  c.y0, -5, c.x1, c.y1, 2000);
    }

    // Rows and columns go to single precision before the multiplication.
    const Box3 wide(V3(-1e9, -1e9, 0), V3(1e9, 1e9, 0));
    ExpectBox(TileInfo::ComputeTileBBox(TileCoords(1, 5, 3), 3.f, wide, V3(0, 0, 0), 0, 1), 4.5f,
              7.5f, 0, 6.f, 9.f, 1);
}

TEST(TileInfo, TileSetConstructor) {
    orv::TileSetInfo set;
    set.extent = Box3(V3(1010, 2020, 0), V3(1070, 2090, 30));
    set.origin = V3(1000, 2000, 0);
    set.rootTileSize = 100;

    const TileInfo in(set, TileCoords(1, 1, 1), 0.f, 1000.f);
    ASSERT_TRUE(in.isDefined());
    ExpectBox(in.box, 50, 50, 0, 70, 90, 1000);

    // Outside the index range at its level (columns 0..1, rows 0..1 at level 1): undefined.
    for (const TileCoords& c : {TileCoords(1, 0, 2), TileCoords(1, 2, 0), TileCoords(1, -1, 0),
                                TileCoords(2, 0, 3), TileCoords(-1, 0, 0)}) {
        const TileInfo out(set, c, 0.f, 1000.f);
        EXPECT_FALSE(out.isDefined()) << c.level << "/" << c.row << "/" << c.column;
        EXPECT_TRUE(out.box.IsEmpty());
    }
    // A set without an extent covers no tile.
    EXPECT_FALSE(TileInfo(orv::TileSetInfo(), TileCoords(0, 0, 0), 0.f, 1.f).isDefined());

    EXPECT_FALSE(TileInfo().isDefined());
    EXPECT_FALSE(TileInfo::Undefined().isDefined());
    TileInfo copy;
    copy = in;
    EXPECT_TRUE(copy.box == in.box);
}

} // namespace tile_id_test
