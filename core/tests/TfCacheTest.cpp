#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "svcore/coordsys/MatrixTransform.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/coordsys/TfCache.h"
#include "svtest/LogCapture.h"

namespace tf_cache_test {

using namespace orv;
using svtest::LogCapture;

namespace {

// (x, y) -> (x * x, y), counting the calls.
class Square final : public ITransform {
public:
    mutable int calls = 0;
    using ITransform::Transform;
    bool Transform(double& x, double& y, double& z) const override {
        (void)z;
        return Transform(x, y);
    }
    bool Transform(double& x, double& y) const override {
        (void)y;
        ++calls;
        x = x * x;
        return true;
    }
};

} // namespace

TEST(TfCacheTest, NullTransformChangesNothing) {
    TfCache cache(BBox2d(Vec2d(0, 0), Vec2d(10, 10)), 0.1, nullptr, 0);
    Vec2d p(3, 4);
    cache.transform(p);
    EXPECT_EQ(p, Vec2d(3, 4));
    EXPECT_EQ(cache.sampleCount(), 0u);
    EXPECT_EQ(cache.nodeCount(), 0u);
}

TEST(TfCacheTest, AffineTransformIsExactFromTheRoot) {
    Mat4d m;
    m(0, 0) = 2.0;
    m(1, 0) = 0.5;
    m(0, 1) = -0.25;
    m(1, 1) = 3.0;
    m(3, 0) = 100.0;
    m(3, 1) = -7.0;
    MatrixTransform affine(m);
    TfCache cache(BBox2d(Vec2d(-50, -50), Vec2d(50, 50)), 1e-9, &affine, 8);
    for (double x : {-50.0, -12.5, 0.0, 3.3, 49.0, 75.0})
        for (double y : {-50.0, 0.1, 20.0, 50.0, -80.0}) {
            Vec2d p(x, y), e(x, y);
            cache.transform(p);
            affine.Transform(e);
            EXPECT_NEAR(p.x(), e.x(), 1e-9);
            EXPECT_NEAR(p.y(), e.y(), 1e-9);
        }
    EXPECT_EQ(cache.nodeCount(), 1u); // the root was accurate enough: never split
    EXPECT_EQ(cache.sampleCount(), 4u);
}

TEST(TfCacheTest, CoordinateTransformWithinTolerance) {
    auto t = SRSTransform::Create(L"LL84", L"UTM84-32N");
    ASSERT_TRUE(t);
    const double tolerance = 0.01;
    TfCache cache(BBox2d(Vec2d(8, 47), Vec2d(10, 49)), tolerance, t.get(), 0);
    double worst = 0.0;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            Vec2d p(8 + 0.1 * i, 47 + 0.1 * j), e = p;
            cache.transform(p);
            t->Transform(e);
            worst = std::max(worst, std::hypot(p.x() - e.x(), p.y() - e.y()));
        }
    EXPECT_LT(worst, 10 * tolerance); // tested at cell centres only
    EXPECT_GT(cache.nodeCount(), 1u);
}

TEST(TfCacheTest, CallsAndSplits) {
    Square square;
    TfCache cache(BBox2d(Vec2d(0, 0), Vec2d(4, 4)), 1e-6, &square, 0);
    EXPECT_EQ(square.calls, 4);
    EXPECT_EQ(cache.nodeCount(), 1u);
    // Root centre: exact 4, interpolated 8: split. The lower-left child (0..2) is then tested:
    // centre exact 1, interpolated 2, split again, and so on until the tolerance holds.
    Vec2d p(3.0, 1.0);
    cache.transform(p);
    EXPECT_NEAR(p.x(), 9.0, 1e-5);
    EXPECT_EQ(cache.sampleCount(), 4u + 5u * ((cache.nodeCount() - 1) / 4));
    // Every sample cost one call, and the accepted leaf's centre one more.
    EXPECT_EQ(square.calls, static_cast<int>(cache.sampleCount()) + 1);
    // A second lookup in the same leaf costs nothing.
    int calls = square.calls;
    Vec2d q(3.0, 1.0);
    cache.transform(q);
    EXPECT_EQ(square.calls, calls);
    EXPECT_EQ(q, p);
}

TEST(TfCacheTest, DepthLimit) {
    Square square;
    TfCache cache(BBox2d(Vec2d(0, 0), Vec2d(4, 4)), 1e-6, &square, 1);
    LogCapture capture;
    Vec2d p(3.0, 1.0);
    cache.transform(p);
    EXPECT_EQ(p, Vec2d(9.0, 1.0));    // exact
    EXPECT_EQ(cache.nodeCount(), 5u); // the root was tested and split
    cache.transform(p = Vec2d(1.0, 1.0));
    EXPECT_EQ(p, Vec2d(1.0, 1.0));
    auto w = capture.at(log4cplus::WARN_LOG_LEVEL);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].message, "Search tree depth exceeded. Performing slow transform.");
}

TEST(TfCacheTest, PointsOutsideAndOnTheMiddleLine) {
    Square square;
    TfCache cache(BBox2d(Vec2d(0, 0), Vec2d(4, 4)), 100.0, &square, 0);
    // Tolerance so large that the root is a leaf: bilinear between x*x at 0 and 4, i.e. 4x.
    Vec2d outside(6.0, -2.0);
    cache.transform(outside);
    EXPECT_DOUBLE_EQ(outside.x(), 24.0);
    EXPECT_DOUBLE_EQ(outside.y(), -2.0);

    Square fine;
    TfCache split(BBox2d(Vec2d(0, 0), Vec2d(4, 4)), 1.5, &fine, 0);
    // Root splits (error 4); the right half [2, 4] interpolates 6x - 8, exact at x = 2.
    Vec2d onLine(2.0, 3.0);
    split.transform(onLine);
    EXPECT_DOUBLE_EQ(onLine.x(), 4.0);
    EXPECT_EQ(split.nodeCount(), 5u);
}

namespace {

// (x, y) -> (x⁴ + y², x³y²): curved in both directions, more so further out, so that cells
// split to depths that differ from place to place.
class Curved final : public ITransform {
public:
    using ITransform::Transform;
    bool Transform(double& x, double& y, double& z) const override {
        (void)z;
        return Transform(x, y);
    }
    bool Transform(double& x, double& y) const override {
        const double u = x * x * x * x + y * y;
        y = x * x * x * y * y;
        x = u;
        return true;
    }
};

// Points just below cell bounds, each followed by the bound itself, along x and along y, and
// the same the other way round.
std::vector<Vec2d> BoundPairs() {
    const double hair = std::ldexp(1.0, -20); // narrower than any leaf here
    std::vector<Vec2d> points;
    for (double bound : {0.5, 1.0, 1.25, 2.0, 2.5, 3.0, 3.5, 3.75})
        for (double other : {0.3, 1.7, 3.1}) {
            points.insert(points.end(), {{bound - hair, other}, {bound, other}});
            points.insert(points.end(), {{other, bound - hair}, {other, bound}});
            points.insert(points.end(), {{bound, other}, {bound - hair, other}});
            points.insert(points.end(), {{other, bound}, {other, bound - hair}});
        }
    return points;
}

// A box whose middles are rounded (its bounds are no binary fractions): points on middles
// nine halvings deep, as a descent computes them, a hair either side, and beyond the box.
std::vector<Vec2d> RoundedMiddles(const BBox2d& box) {
    std::vector<double> xs = {box.minimum().x(), box.maximum().x()};
    std::vector<double> ys = {box.minimum().y(), box.maximum().y()};
    for (int level = 0; level < 9; ++level) {
        for (std::vector<double>* lines : {&xs, &ys}) {
            std::vector<double> finer;
            for (size_t i = 0; i + 1 < lines->size(); ++i)
                finer.insert(finer.end(), {(*lines)[i], ((*lines)[i] + (*lines)[i + 1]) * 0.5});
            finer.push_back(lines->back());
            *lines = finer;
        }
    }
    std::vector<Vec2d> points;
    for (size_t i = 0; i < xs.size(); i += 37) {
        const double x = xs[i], y = ys[(i * 7) % ys.size()];
        points.insert(points.end(), {{x, y},
                                     {std::nextafter(x, -1.0), y},
                                     {x, std::nextafter(y, -1.0)},
                                     {std::nextafter(x, 9.0), std::nextafter(y, 9.0)},
                                     {x, y + 9.0},
                                     {x - 9.0, y}});
    }
    return points;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// A lookup's leaf depends only on the point and the cells' tests, never on the lookups before
// it: a cache that has answered other points first (and remembers where they ended) gives
// bit for bit what a new cache gives for the point alone.
TEST(TfCacheTest, AnswersDoNotDependOnTheLookupsBefore) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        BBox2d box;
        unsigned depth;
        std::vector<Vec2d> points;
        double tolerance = 1e-3;
    };
    const BBox2d box(Vec2d(0, 0), Vec2d(4, 4));
    const std::vector<Case> cases = {
        // Neighbours across the middle lines, and points exactly on them after a point beside.
        {"middle lines",
         box,
         0,
         {{1.9, 1.9}, {2.0, 1.9}, {1.9, 1.9}, {1.9, 2.0}, {2.0, 2.0}, {1.999, 1.999}, {1.0, 1.0}}},
        // A leaf's region ends where the next cell's begins: on a cell bound (a multiple of a
        // power of two here) just after a point a hair below it, in either direction, and back.
        {"leaf bounds", box, 0, BoundPairs()},
        // Border cells reach outwards; inner cells do not.
        {"outside",
         box,
         0,
         {{0.1, 0.1}, {-5.0, -5.0}, {0.1, 0.1}, {9.0, 0.1}, {3.9, 3.9}, {9.0, 9.0}, {-1.0, 9.0}}},
        // NaN is in no cell's region and goes right and up at every middle.
        {"nan", box, 0, {{3.9, 3.9}, {nan, 1.0}, {3.9, 3.9}, {1.0, nan}, {nan, nan}, {0.5, 0.5}}},
        // A cell of no width: every middle line is the same one (and no test passes).
        {"no width",
         BBox2d(Vec2d(1, 0), Vec2d(1, 4)),
         4,
         {{0.5, 1.0}, {1.0, 1.0}, {0.5, 1.0}, {2.0, 1.0}, {1.0, 3.0}, {0.9, 3.0}}},
        // Middles that are rounded, in cells deeper than the first steps a lookup may skip.
        {"rounded middles", BBox2d(Vec2d(0.1, 0.3), Vec2d(3.7, 3.9)), 0,
         RoundedMiddles(BBox2d(Vec2d(0.1, 0.3), Vec2d(3.7, 3.9))), 1e-7},
        {"rounded middles, depth limit", BBox2d(Vec2d(0.1, 0.3), Vec2d(3.7, 3.9)), 10,
         RoundedMiddles(BBox2d(Vec2d(0.1, 0.3), Vec2d(3.7, 3.9))), 1e-7},
        // A box whose middles overflow.
        {"beyond the doubles",
         BBox2d(Vec2d(-1e308, -1e308), Vec2d(1.7e308, 1.7e308)),
         6,
         {{1.0, 1.0}, {1e308, 1.0}, {1.0, -1e308}, {1.0, 1.0}}},
        // With a depth limit, points beyond it are exact, whatever came before.
        {"depth limit",
         box,
         3,
         {{0.1, 0.1}, {0.11, 0.1}, {3.0, 3.0}, {0.1, 0.1}, {2.0, 0.5}, {2.01, 0.5}}},
    };
    Curved curved;
    LogCapture capture; // the depth limit's warnings
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfCache sequence(c.box, c.tolerance, &curved, c.depth);
        for (const Vec2d& point : c.points) {
            TfCache alone(c.box, c.tolerance, &curved, c.depth);
            Vec2d expected = point, actual = point;
            alone.transform(expected);
            sequence.transform(actual);
            EXPECT_TRUE(SameBits(actual.x(), expected.x()) && SameBits(actual.y(), expected.y()))
                << "(" << point.x() << ", " << point.y() << ") -> (" << actual.x() << ", "
                << actual.y() << "), alone (" << expected.x() << ", " << expected.y() << ")";
        }
    }
}

// A copy answers as the original, whichever lookups either made before.
TEST(TfCacheTest, CopyAnswersAsTheOriginal) {
    Curved curved;
    TfCache original(BBox2d(Vec2d(0, 0), Vec2d(4, 4)), 1e-3, &curved, 0);
    Vec2d p(3.1, 0.2);
    original.transform(p);
    TfCache copy(original);
    for (const Vec2d& point : {Vec2d(3.1, 0.2), Vec2d(3.11, 0.2), Vec2d(0.3, 3.3)}) {
        Vec2d a = point, b = point;
        original.transform(a);
        copy.transform(b);
        EXPECT_EQ(a, b);
    }
    EXPECT_EQ(copy.nodeCount(), original.nodeCount());
}

// A rectangle of no width never passes the test: once its cells cannot be halved any more,
// a point is transformed exactly (with the depth warning) instead of splitting for ever.
TEST(TfCacheTest, CellsTooSmallToSplitTransformExactly) {
    Curved curved;
    TfCache cache(BBox2d(Vec2d(1, 0), Vec2d(1, 4)), 1e-3, &curved, 0);
    LogCapture capture;
    for (const Vec2d& point : {Vec2d(1.0, 3.0), Vec2d(1.0, 3.0), Vec2d(0.5, 1.0)}) {
        Vec2d actual = point, exact = point;
        cache.transform(actual);
        curved.Transform(exact);
        EXPECT_EQ(actual, exact);
    }
    EXPECT_EQ(capture.at(log4cplus::WARN_LOG_LEVEL).size(), 3u);
    EXPECT_LT(cache.nodeCount(), 20000u); // some thousand levels along each path, no more
}

} // namespace tf_cache_test
