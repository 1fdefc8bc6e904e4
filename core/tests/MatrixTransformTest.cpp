/*
 * Checks point transforms: a 4x4 matrix applied to row vectors, and a composite that passes points
 * through its elements in the order they were added. Translation and Scale build the matrices,
 * while FailAbove is an element that can reject a point. With it the tests pin down what
 * coordinates hold after a chain fails halfway.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "svcore/coordsys/CompositeTransform.h"
#include "svcore/coordsys/MatrixTransform.h"
#include "svcore/coordsys/SRSTransform.h"

namespace matrix_transform_test {

using namespace orv;

namespace {

Mat4d Translation(double x, double y, double z) {
    Mat4d m;
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

Mat4d Scale(double s) {
    Mat4d m(s);
    // The scalar also fills the corner that yields w; left at s, the division by w would cancel
    // the scaling.
    m(3, 3) = 1.0;
    return m;
}

// Fails for points with x above a limit; otherwise adds 1 to x.
class FailAbove final : public ITransform {
public:
    explicit FailAbove(double limit) : m_limit(limit) {}
    using ITransform::Transform;
    bool Transform(double& x, double& y, double& z) const override {
        (void)y;
        (void)z;
        // The limit is tested before x changes, so a rejected point keeps its value.
        if (x > m_limit)
            return false;
        x += 1.0;
        return true;
    }
    bool Transform(double& x, double& y) const override {
        double z = 0.0;
        return Transform(x, y, z);
    }

private:
    double m_limit;
};

} // namespace

TEST(MatrixTransformTest, RowVectorConvention) {
    MatrixTransform identity{Mat4d()};
    Vec3d p(1, 2, 3);
    EXPECT_TRUE(identity.Transform(p));
    EXPECT_EQ(p, Vec3d(1, 2, 3));

    MatrixTransform up(Translation(0, 0, 5));
    EXPECT_TRUE(up.Transform(p));
    EXPECT_EQ(p, Vec3d(1, 2, 8));
    double x = 1, y = 2;
    EXPECT_TRUE(up.Transform(x, y)); // z is lost, x and y stay
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 2.0);

    Mat4d halve;
    // This makes w equal 2, and the result is divided by it: (4, 6, 8) becomes (2, 3, 4).
    halve(3, 3) = 2.0;
    MatrixTransform h(halve);
    Vec3d q(4, 6, 8);
    EXPECT_TRUE(h.Transform(q));
    EXPECT_EQ(q, Vec3d(2, 3, 4));

    Mat4d out(0.0);
    up.getMatrix(out);
    EXPECT_EQ(out, Translation(0, 0, 5));
}

TEST(CompositeTransformTest, AdjacentMatricesMerge) {
    CompositeTransform chain;
    chain.add(std::make_shared<const MatrixTransform>(Scale(2)));
    chain.add(std::make_shared<const MatrixTransform>(Translation(10, 0, 0)));
    ASSERT_EQ(chain.chain().size(), 1u);
    Vec3d p(1, 1, 1);
    // The merged matrix must keep the order: 1 * 2 + 10 = 12, whereas moving first would give 22.
    EXPECT_TRUE(chain.Transform(p));
    EXPECT_EQ(p, Vec3d(12, 2, 2)); // scaled first, then moved

    auto srs = SRSTransform::Create(L"XY-FT", L"XY-M");
    ASSERT_TRUE(srs);
    CompositeTransform three;
    three.add(std::make_shared<const MatrixTransform>(Scale(2)));
    // This element separates the two matrices, so they are not neighbours and cannot merge.
    three.add(std::shared_ptr<const ITransform>(srs));
    three.add(std::make_shared<const MatrixTransform>(Translation(1, 0, 0)));
    EXPECT_EQ(three.chain().size(), 3u);

    // A copy shares the elements; adding to it leaves the original alone.
    CompositeTransform copy = three;
    // The new matrix merges with the last one, so the count stays 3. That matrix is shared with
    // the original, so merging has to replace the element instead of changing it in place.
    copy.add(std::make_shared<const MatrixTransform>(Scale(3)));
    EXPECT_EQ(copy.chain().size(), 3u);
    EXPECT_EQ(three.chain().size(), 3u);
    Mat4d last;
    static_cast<const MatrixTransform&>(*three.chain().back()).getMatrix(last);
    EXPECT_EQ(last, Translation(1, 0, 0));
}

TEST(CompositeTransformTest, OrderAndFailure) {
    CompositeTransform empty;
    double x = 3, y = 4;
    EXPECT_TRUE(empty.Transform(x, y));
    EXPECT_EQ(x, 3.0);

    CompositeTransform chain;
    chain.add(std::make_shared<const MatrixTransform>(Translation(5, 0, 0)));
    chain.add(std::make_shared<const FailAbove>(6.0));
    // Transform-major: the matrix moves every point before the second element sees any.
    std::vector<Vec2d> points = {{0, 0}, {2, 0}, {0, 1}};
    // The matrix turns x into 5, 7 and 5. The second element then raises the first to 6, rejects 7
    // and stops, so the third point stays at 5.
    EXPECT_FALSE(chain.Transform(IDataArray<Vec2d>(points)));
    EXPECT_EQ(points[0], Vec2d(6, 0));
    EXPECT_EQ(points[1], Vec2d(7, 0));
    EXPECT_EQ(points[2], Vec2d(5, 1));

    double a = 0, b = 0, c = 0;
    EXPECT_TRUE(chain.Transform(a, b, c));
    EXPECT_EQ(a, 6.0);
    a = 3;
    EXPECT_FALSE(chain.Transform(a, b, c));
    // 3 + 5 = 8 is rejected, and the matrix step before it is not undone.
    EXPECT_EQ(a, 8.0);

    // The upper x arrives at exactly 6, which is not above the limit, so it passes and becomes 7.
    BBox2d box(Vec2d(0, 0), Vec2d(1, 1));
    EXPECT_TRUE(chain.Transform(box));
    EXPECT_EQ(box, BBox2d(Vec2d(6, 0), Vec2d(7, 1)));
}

} // namespace matrix_transform_test
