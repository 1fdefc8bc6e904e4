/*
 * Checks the quadtree arithmetic of tiles with signed rows and columns, and the conversion between
 * tiles and world-space boxes. Children are numbered outwards from the origin, so the numbering is
 * mirrored for negative rows and columns, and parents are found by floor division. The region
 * tests go from a tile to its box; the index tests go back from a box to the tiles it covers.
 * Tiles are written as level, row, column, but index ranges hold the column in x and the row in y.
 */
#include <gtest/gtest.h>

#include <set>

#include "svcore/sff/TileCoords.h"
#include "svcore/sff/TileSetInfo.h"

namespace tile_coords_test {

using orv::TileCoords;
using orv::TileSetInfo;

namespace {
using V2 = orv::Vec<2, double>;
using V2i = orv::Vec<2, int32_t>;
using V3 = orv::Vec<3, double>;
TileCoords T(int l, int r, int c) {
    return TileCoords(l, r, c);
}
} // namespace

TEST(TileCoords, DefaultIsTheInvalidTile) {
    const TileCoords t;
    EXPECT_EQ(t, T(-1, 0, 0));
    EXPECT_FALSE(t.isValid());
    // Comparing addresses shows that the calls return a reference to one shared object.
    EXPECT_EQ(&TileCoords::InvalidTileCoords(), &TileCoords::InvalidTileCoords());
    EXPECT_EQ(TileCoords::InvalidTileCoords(), t);
    // Negative rows and columns are ordinary positions; what marks the default tile as invalid is
    // its level of -1.
    EXPECT_TRUE(T(0, -5, 3).isValid());
    // The index is 2 * row offset + column offset, here 2 * 1 + 0.
    EXPECT_EQ(TileCoords::ChildIndex(1, 0), 2);
}

TEST(TileCoords, ChildrenAndParents) {
    EXPECT_EQ(T(0, 0, 0).getChild(3), T(1, 1, 1));
    EXPECT_EQ(T(1, 0, 0).getChild(1, 0), T(2, 1, 0));
    const TileCoords neg = T(1, -1, -1);
    // Row -1 covers rows -1 and -2 one level down. Offset 0 takes -1, the one nearer the origin,
    // and offset 1 takes -2; columns work the same way.
    const TileCoords kids[] = {T(2, -1, -1), T(2, -1, -2), T(2, -2, -1), T(2, -2, -2)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(neg.getChild(i), kids[i]) << i;
        EXPECT_EQ(kids[i].getParent(), neg);
        EXPECT_EQ(kids[i].getChildIndex(), i);
    }
    // A level 0 tile has no parent: the result is the shared invalid tile's value, not a tile at
    // level -1 with halved indices.
    EXPECT_EQ(T(0, 5, 5).getParent(), TileCoords::InvalidTileCoords());
    EXPECT_EQ(TileCoords().getParent(), TileCoords::InvalidTileCoords());
    EXPECT_EQ(TileCoords().getChild(0), TileCoords::InvalidTileCoords());
    // Three halvings, each rounded down: row 5, 2, 1, 0 and column -3, -2, -1, -1. Truncation
    // towards zero would end at column 0.
    EXPECT_EQ(T(3, 5, -3).getParentAtLevel(0), T(0, 0, -1));
    EXPECT_EQ(T(3, 5, -3).getParentAtLevel(3), T(3, 5, -3));
    // A level deeper than the tile's own has no ancestor to give.
    EXPECT_EQ(T(3, 5, -3).getParentAtLevel(4), TileCoords::InvalidTileCoords());
    // At the root level the index is 0, although an odd row and column would give 3 on a deeper
    // level.
    EXPECT_EQ(T(0, 7, 7).getChildIndex(), 0);
    // Floor division: -1, -2 -> -1; -3, -4 -> -2.
    for (int r : {-1, -2})
        EXPECT_EQ(T(2, r, 0).getParent().row, -1);
    for (int r : {-3, -4})
        EXPECT_EQ(T(2, r, 0).getParent().row, -2);
}

TEST(TileCoords, EveryChildRoundTripsAcrossQuadrants) {
    // The range covers both signs and zero on each axis, where mirrored numbering and rounding
    // could disagree.
    for (int r = -6; r <= 6; ++r)
        for (int c = -6; c <= 6; ++c) {
            const TileCoords t = T(3, r, c);
            std::set<std::pair<int, int>> seen;
            for (int i = 0; i < 4; ++i) {
                const TileCoords k = t.getChild(i);
                EXPECT_EQ(k.getParent(), t);
                EXPECT_EQ(k.getChildIndex(), i);
                EXPECT_TRUE(k.isSubTileOf(t));
                EXPECT_EQ(k.getChild(2).getParentAtLevel(3), t);
                seen.insert({k.row, k.column});
                // Offset 0 is the half nearer the origin.
                const int near = i / 2 == 0 ? k.row : t.getChild(i - 2).row;
                // A tile's centre is at n + 0.5, so 2n + 1 compares doubled distances in whole
                // numbers. For parent row -1 the children are at rows -1 and -2, giving 1 and 3.
                EXPECT_LE(std::abs(2 * near + 1), std::abs(2 * t.getChild(i | 2).row + 1));
            }
            // Four distinct positions: no two indices lead to the same child.
            EXPECT_EQ(seen.size(), 4u);
        }
}

TEST(TileCoords, SubTilesAndOrdering) {
    EXPECT_TRUE(T(3, 5, 5).isSubTileOf(T(1, 1, 1)));
    EXPECT_TRUE(T(3, 5, 5).isSubTileOf(T(3, 5, 5)));
    EXPECT_FALSE(T(1, 1, 1).isSubTileOf(T(3, 5, 5)));
    EXPECT_FALSE(T(3, 5, 5).isSubTileOf(T(1, 1, 0)));
    // Rows are compared first, then columns, and the level only breaks ties, so a deeper tile can
    // sort before a shallower one.
    EXPECT_TRUE(T(0, 1, 5) < T(0, 2, 0));
    EXPECT_TRUE(T(2, 1, 1) < T(1, 1, 2));
    EXPECT_TRUE(T(1, 1, 1) < T(2, 1, 1));
    EXPECT_TRUE(T(0, 2, 0) > T(0, 1, 5));
    EXPECT_FALSE(T(0, 1, 1) < T(0, 1, 1));
    EXPECT_NE(T(0, 1, 1), T(1, 1, 1));
}

TEST(TileSetInfo, TileRegions) {
    // At level 2 a tile is 100 / 4 = 25 wide. Column 3 starts at 1000 + 75, and row -1 at 2000 -
    // 25; the origin's z plays no part.
    const auto r = TileSetInfo::GetTileRegion(T(2, -1, 3), 100, V3(1000, 2000, 5));
    EXPECT_EQ(r.minimum(), V2(1075, 1975));
    EXPECT_EQ(r.maximum(), V2(1100, 2000));
    TileSetInfo info;
    info.rootTileSize = 64;
    info.origin = V3(-10, 20, 0);
    const auto r0 = info.getTileRegion(T(0, 0, 0));
    EXPECT_EQ(r0.minimum(), V2(-10, 20));
    EXPECT_EQ(r0.maximum(), V2(54, 84));
    // A negative root size still gives an ordered box.
    const auto rn = TileSetInfo::GetTileRegion(T(1, 0, 0), -10, V3(0, 0, 0));
    EXPECT_EQ(rn.minimum(), V2(-5, -5));
    EXPECT_EQ(rn.maximum(), V2(0, 0));
}

TEST(TileSetInfo, IndexRanges) {
    struct Case {
        unsigned level;
        double x0, y0, x1, y1;
        int c0, r0, c1, r1;
    } cases[] = {
        {0, 0, 0, 100, 100, 0, 0, 0, 0},       {0, 0, 0, 100.5, 250, 0, 0, 1, 2},
        {0, 100, 100, 100, 100, 1, 1, 1, 1},   {0, -50, -150, -10, -100, -1, -2, -1, -2},
        {1, 0, 0, 100, 100, 0, 0, 1, 1},       {2, -1, -1, 1, 1, -1, -1, 0, 0},
        {0, -100, -100, 0, 0, -1, -1, -1, -1}, {3, 12.5, 0, 12.5, 37.5, 1, 0, 1, 2},
    };
    const orv::Vec<2, double> o(0, 0);
    for (const auto& c : cases) {
        // The box's upper edge is exclusive: 0 to 100 covers only tile 0, while 100.5 reaches tile
        // 1. A box of no size still gives the tile it lies in, so 100 to 100 yields 1 and not an
        // inverted range. Below zero, y from -150 to -100 is row -2 alone.
        const auto r = TileSetInfo::GetIndexRange(
            c.level, o, orv::BBox<2, double>({c.x0, c.y0}, {c.x1, c.y1}), 100);
        EXPECT_EQ(r.minimum(), V2i(c.c0, c.r0)) << c.x0 << " " << c.y0;
        EXPECT_EQ(r.maximum(), V2i(c.c1, c.r1)) << c.x1 << " " << c.y1;
    }
    // The 3D form takes x and y of the box and origin, corners in any order.
    TileSetInfo info;
    info.rootTileSize = 100;
    info.origin = V3(1000, 2000, 99);
    info.extent = orv::BBox<3, double>({1250, 2100, 5}, {1000, 2000, -5});
    // Less the origin, the box spans x 0 to 250 and y 0 to 100: columns 0 to 2, and row 0 alone
    // because 100 is an exclusive edge.
    const auto r = info.GetIndexRange(0);
    EXPECT_EQ(r.minimum(), V2i(0, 0));
    EXPECT_EQ(r.maximum(), V2i(2, 0));
}

TEST(TileSetInfo, DefaultsAndDeepCopies) {
    TileSetInfo a;
    EXPECT_EQ(a.lod, TileSetInfo::LOD_Low);
    EXPECT_EQ(a.tileSetType, TileSetInfo::TileSet_None);
    // The extent starts inverted, with its minimum at plus infinity, so it must be set before it
    // describes an area.
    EXPECT_FALSE(a.extent.isValid());
    EXPECT_EQ(a.extent.minimum().x(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(a.origin, V3(0, 0, 0));
    EXPECT_TRUE(a.classIds.empty());
    EXPECT_FALSE(a.coordSys);
    EXPECT_TRUE(a.namePrefix.empty() && a.cacheFolder.empty() && a.generationTime.empty());
    a.classIds = {3, 7};
    a.namePrefix = L"b";
    a.tileSetType = static_cast<TileSetInfo::TileSetType>(0x309E);
    TileSetInfo b(a);
    EXPECT_EQ(b.tileSetType, 0x309E);
    // Changes to the copy must not show in the source. Assignment is checked separately below,
    // since it is a different operation from copy construction.
    b.classIds.push_back(9);
    b.namePrefix += L"x";
    EXPECT_EQ(a.classIds.size(), 2u);
    EXPECT_EQ(a.namePrefix, L"b");
    TileSetInfo c;
    c = b;
    EXPECT_EQ(c.classIds, b.classIds);
    EXPECT_EQ(c.namePrefix, L"bx");
    EXPECT_EQ(c.tileSetType, 0x309E);
}

} // namespace tile_coords_test
