// Transforms applied to geometry buffers.

#include <gtest/gtest.h>

#include <memory>

#include "svcore/coordsys/CompositeTransform.h"
#include "svcore/coordsys/MatrixTransform.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/geometry/GeometryBuffer.h"

namespace transform_geometry_test {

using namespace orv;

namespace {

// The offset goes in row 3 because points are multiplied as row vectors. The other elements are
// left as constructed, which relies on a new matrix being the identity.
Mat4d Translation(double x, double y, double z) {
    Mat4d m;
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

// Fails for points with x above a limit; otherwise leaves them.
class FailAbove final : public ITransform {
public:
    explicit FailAbove(double limit) : m_limit(limit) {}
    using ITransform::Transform;
    // In a chain this sees x as the elements before it left it, not the original value.
    bool Transform(double& x, double&, double&) const override { return x <= m_limit; }
    bool Transform(double& x, double&) const override { return x <= m_limit; }

private:
    double m_limit;
};

GeometryBuffer Line() {
    GeometryBuffer g;
    g.MoveTo(Vec3d(0, 0, 10));
    // 3937 US survey feet are exactly 1200 metres, which gives round expected values.
    g.LineTo(Vec3d(3937, 100, 20));
    g.LineTo(Vec3d(7874, 200, 30));
    g.RecomputeBBox();
    return g;
}

} // namespace

TEST(TransformGeometryTest, CoordinateTransformScalesZEvenIn2D) {
    auto t = SRSTransform::Create(L"XY-FT", L"XY-M");
    ASSERT_TRUE(t);
    GeometryBuffer g = Line();
    g.To2D();
    ASSERT_TRUE(t->Transform(g));
    EXPECT_NEAR(g.GetPoint(1).x(), 1200.0, 1e-9);
    // The buffer was made 2D, yet its stored z is scaled too: 20 feet become about 6.096 metres.
    EXPECT_NEAR(g.GetPoint(1).z(), 20 * 0.3048006096012192, 1e-12);
    EXPECT_NEAR(g.GetBBox2d().maximum().x(), 2400.0, 1e-9);
}

TEST(TransformGeometryTest, MatrixThroughTheDefaultRecomputesBounds) {
    MatrixTransform move(Translation(5, 0, 1));
    GeometryBuffer g = Line();
    ASSERT_TRUE(move.Transform(g));
    EXPECT_EQ(g.GetPoint(0), Vec3d(5, 0, 11));
    // The caller does not recompute the bounds; the transform has already done so.
    EXPECT_DOUBLE_EQ(g.GetBBox2d().minimum().x(), 5.0);
}

TEST(TransformGeometryTest, CompositeStopsAtTheFailingElement) {
    CompositeTransform chain;
    chain.add(std::make_shared<const MatrixTransform>(Translation(1, 0, 0)));
    chain.add(std::make_shared<const FailAbove>(5000.0));
    GeometryBuffer g = Line();
    EXPECT_FALSE(chain.Transform(g));
    // The move gives x values 1, 3938 and 7875, and the last exceeds the limit of 5000. The points
    // are not rolled back, so a caller must not treat the buffer as unchanged after a failure.
    EXPECT_EQ(g.GetPoint(2), Vec3d(7875, 200, 30));     // moved by the first element
    EXPECT_DOUBLE_EQ(g.GetBBox2d().minimum().x(), 0.0); // bounds left stale

    CompositeTransform empty;
    // Sets a point outside the stale bounds: a chain with no elements succeeds and still
    // recomputes them.
    g.SetPoint(0, Vec3d(-10, 0, 0));
    EXPECT_TRUE(empty.Transform(g));
    EXPECT_DOUBLE_EQ(g.GetBBox2d().minimum().x(), -10.0);
}

} // namespace transform_geometry_test
