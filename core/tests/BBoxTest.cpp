/*
 * Checks how 2D boxes start out empty, grow by points and by other boxes, and order their corners,
 * with double and integer coordinates.
 */
#include <gtest/gtest.h>

#include <limits>

#include "svcore/BBox.h"

namespace b_box_test {

using namespace orv;

TEST(BBox, EmptyBoxExtends) {
    BBox2d box;
    EXPECT_FALSE(box.isValid());
    // With the minimum at +infinity and the maximum at -infinity, the first point added becomes
    // both corners.
    EXPECT_EQ(std::numeric_limits<double>::infinity(), box.minimum().x());
    EXPECT_EQ(-std::numeric_limits<double>::infinity(), box.maximum().y());
    box.extend(Vec2d(1, 2));
    EXPECT_TRUE(box.isValid());
    EXPECT_EQ(Vec2d(1, 2), box.minimum());
    EXPECT_EQ(Vec2d(1, 2), box.maximum());
    EXPECT_TRUE(box.contains(Vec2d(1, 2)));
    // The bounds are inclusive, so the single point is inside but a y just above 2 is not.
    EXPECT_FALSE(box.contains(Vec2d(1, 2.0000001)));
    box.extend(BBox2d(Vec2d(-1, 5), Vec2d(0, 6)));
    EXPECT_EQ(Vec2d(-1, 2), box.minimum());
    EXPECT_EQ(Vec2d(1, 6), box.maximum());
    BBox2d other;
    // Adding an empty box must not make the target valid.
    other.extend(BBox2d());
    EXPECT_FALSE(other.isValid());
    static_assert(sizeof(BBox2d) == 4 * sizeof(double), "min x, min y, max x, max y");
}

TEST(BBox, CornersInAnyOrder) {
    const BBox2d b(Vec2d(5, 1), Vec2d(2, 3));
    // Corners are sorted per axis: x runs from 2 to 5 and y from 1 to 3, whichever corner came
    // first.
    EXPECT_EQ(Vec2d(2, 1), b.minimum());
    EXPECT_EQ(Vec2d(5, 3), b.maximum());
    EXPECT_EQ(Vec2d(3, 2), b.size());
    EXPECT_EQ(Vec2d(3.5, 2), b.center());
    EXPECT_TRUE(b.contains(Vec2d(2, 3)));
    EXPECT_TRUE(b.contains(Vec2d(5, 1)));
    EXPECT_FALSE(b.contains(Vec2d(5.5, 2)));
}

TEST(BBox, IntegerBoxes) {
    const BBox2i b(Vec2i(4, -2), Vec2i(-4, 6));
    // (4 + -4) / 2 = 0 and (-2 + 6) / 2 = 2.
    EXPECT_EQ(Vec2i(0, 2), b.center());
    EXPECT_EQ(Vec2i(8, 8), b.size());
    BBox2i grown;
    EXPECT_FALSE(grown.isValid());
    grown.extend(Vec2i(3, 4));
    EXPECT_EQ(BBox2i(Vec2i(3, 4), Vec2i(3, 4)), grown);
}

} // namespace b_box_test
