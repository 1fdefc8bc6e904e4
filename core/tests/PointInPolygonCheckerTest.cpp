#include "svcore/geometry/PointInPolygonChecker.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <geos_c.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "svcore/geometry/GeometryBuffer.h"
#include "svtest/LogCapture.h"
#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"

namespace point_in_polygon_checker_test {

namespace {

using orv::GeometryBuffer;
using orv::PointInPolygonChecker;
using orv::Vec2d;
using Ring = std::vector<Vec2d>;

// Star-shaped ring around a centre with n distinct vertices, closed (first point repeated).
Ring StarRing(std::mt19937& rng, Vec2d centre, double rmin, double rmax, int n) {
    std::uniform_real_distribution<double> radius(rmin, rmax);
    Ring ring;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = radius(rng);
        ring.push_back(Vec2d(centre[0] + r * std::cos(a), centre[1] + r * std::sin(a)));
    }
    ring.push_back(ring.front());
    return ring;
}

// Polygons as lists of rings (outer ring first); several polygons make a multipolygon.
using Polygons = std::vector<std::vector<Ring>>;

std::shared_ptr<GeometryBuffer> MakeBuffer(const Polygons& polygons) {
    auto g = std::make_shared<GeometryBuffer>(8, FdoDimensionality_XY, true);
    for (const auto& polygon : polygons) {
        g->NewGeometry();
        for (const Ring& ring : polygon) {
            g->MoveTo(ring[0][0], ring[0][1]);
            for (size_t i = 1; i < ring.size(); ++i)
                g->LineTo(ring[i][0], ring[i][1]);
        }
    }
    g->SetGeometryType(polygons.size() > 1 ? FdoGeometryType_MultiPolygon
                                           : FdoGeometryType_Polygon);
    g->RecomputeBBox();
    return g;
}

class Geos {
public:
    Geos() : m_ctx(GEOS_init_r()) {}
    ~Geos() {
        if (m_prepared)
            GEOSPreparedGeom_destroy_r(m_ctx, m_prepared);
        if (m_geom)
            GEOSGeom_destroy_r(m_ctx, m_geom);
        GEOS_finish_r(m_ctx);
    }
    void Set(const Polygons& polygons) {
        std::vector<GEOSGeometry*> parts;
        for (const auto& polygon : polygons) {
            std::vector<GEOSGeometry*> rings;
            for (const Ring& ring : polygon) {
                GEOSCoordSequence* seq =
                    GEOSCoordSeq_create_r(m_ctx, static_cast<unsigned>(ring.size()), 2);
                for (size_t i = 0; i < ring.size(); ++i)
                    GEOSCoordSeq_setXY_r(m_ctx, seq, static_cast<unsigned>(i), ring[i][0],
                                         ring[i][1]);
                rings.push_back(GEOSGeom_createLinearRing_r(m_ctx, seq));
            }
            parts.push_back(GEOSGeom_createPolygon_r(m_ctx, rings[0], rings.data() + 1,
                                                     static_cast<unsigned>(rings.size() - 1)));
        }
        m_geom = GEOSGeom_createCollection_r(m_ctx, GEOS_MULTIPOLYGON, parts.data(),
                                             static_cast<unsigned>(parts.size()));
        m_prepared = GEOSPrepare_r(m_ctx, m_geom);
    }
    bool Contains(const Vec2d& p) {
        GEOSGeometry* point = GEOSGeom_createPointFromXY_r(m_ctx, p[0], p[1]);
        const char r = GEOSPreparedContains_r(m_ctx, m_prepared, point);
        GEOSGeom_destroy_r(m_ctx, point);
        return r == 1;
    }

private:
    GEOSContextHandle_t m_ctx;
    GEOSGeometry* m_geom = nullptr;
    const GEOSPreparedGeometry* m_prepared = nullptr;
};

double SegmentDistance(const Vec2d& p, const Vec2d& a, const Vec2d& b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

double BoundaryDistance(const Polygons& polygons, const Vec2d& p) {
    double d = INFINITY;
    for (const auto& polygon : polygons)
        for (const Ring& ring : polygon)
            for (size_t i = 0; i + 1 < ring.size(); ++i)
                d = std::min(d, SegmentDistance(p, ring[i], ring[i + 1]));
    return d;
}

TEST(PointInPolygonCheckerTest, AgreesWithGeosAwayFromTheBoundary) {
    std::mt19937 rng(11);
    struct Case {
        const char* name;
        Polygons polygons;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"star with a hole",
         {{StarRing(rng, Vec2d(0, 0), 50, 100, 300), StarRing(rng, Vec2d(5, -3), 10, 30, 40)}}});
    cases.push_back(
        {"two stars",
         {{StarRing(rng, Vec2d(0, 0), 20, 60, 150)}, {StarRing(rng, Vec2d(200, 30), 5, 40, 90)}}});
    cases.push_back({"small star", {{StarRing(rng, Vec2d(1e5, 2e5), 1, 3, 20)}}});
    cases.push_back({"15 points", {{StarRing(rng, Vec2d(0, 0), 1, 3, 14)}}});
    for (const Case& c : cases) {
        auto g = MakeBuffer(c.polygons);
        PointInPolygonChecker checker(g);
        EXPECT_EQ(checker.IsIndexed(), g->point_count() >= 16) << c.name;
        Geos geos;
        geos.Set(c.polygons);
        const auto bb = g->GetBBox2d();
        const Vec2d margin = bb.size() * 0.05;
        const Vec2d lo = bb.minimum() - margin, hi = bb.maximum() + margin;
        std::uniform_real_distribution<double> x(lo[0], hi[0]), y(lo[1], hi[1]);
        const double eps = 1e-9 * (hi[0] - lo[0]);
        int tested = 0, inside = 0, wrong = 0;
        while (tested < 1500) {
            const Vec2d p(x(rng), y(rng));
            if (BoundaryDistance(c.polygons, p) < eps)
                continue;
            ++tested;
            const bool expected = geos.Contains(p);
            inside += expected;
            wrong += checker.PointInPolygon(p) != expected;
        }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_GT(inside, 100) << c.name;
    }
}

TEST(PointInPolygonCheckerTest, EdgesVerticesAndBounds) {
    // A 4 x 4 square with four points per side (17 points with the closing one).
    Ring square;
    for (int i = 0; i < 4; ++i)
        square.push_back(Vec2d(i, 0));
    for (int i = 0; i < 4; ++i)
        square.push_back(Vec2d(4, i));
    for (int i = 4; i > 0; --i)
        square.push_back(Vec2d(i, 4));
    for (int i = 4; i > 0; --i)
        square.push_back(Vec2d(0, i));
    square.push_back(square.front());
    auto g = MakeBuffer({{square}});
    PointInPolygonChecker checker(g);
    ASSERT_TRUE(checker.IsIndexed());
    struct Case {
        double x, y;
        bool inside;
    } cases[] = {
        {2, 2, true},
        {5, 2, false},
        {-0.5, 2, false},
        {2, 4.5, false},
        // On the bottom edge: horizontal edges never count, the sides decide.
        {2, 0, false},
        {2, 4, true},
        // On the left side (its crossing is at p) and on the right side.
        {0, 2.5, false},
        {4, 2.5, true},
        // At the height of vertices of the sides: only edges whose upper end is there count.
        {2, 1, true},
        {2, 3, true},
        {-1, 1, false},
        // Corners and bound-touching points pass the bounds check and are decided in full.
        {0, 0, false},
        {4, 4, true},
        {4, 0, false},
        {0, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checker.PointInPolygon(Vec2d(c.x, c.y)), c.inside) << c.x << "," << c.y;

    // A ring that does not repeat its first point is closed as the plain test closes it.
    Ring open = square;
    open.pop_back();
    PointInPolygonChecker openChecker(MakeBuffer({{open}}));
    EXPECT_TRUE(openChecker.PointInPolygon(Vec2d(0.5, 2)));
    EXPECT_TRUE(openChecker.PointInPolygon(Vec2d(2, 0.5)));
}

TEST(PointInPolygonCheckerTest, EmptyAndDegenerateGeometries) {
    PointInPolygonChecker empty(std::make_shared<GeometryBuffer>());
    EXPECT_FALSE(empty.PointInPolygon(Vec2d(0, 0)));
    PointInPolygonChecker null(nullptr);
    EXPECT_FALSE(null.PointInPolygon(Vec2d(0, 0)));
    // Sixteen single-point contours: an index without edges, nothing is inside.
    auto points = std::make_shared<GeometryBuffer>(8, FdoDimensionality_XY, true);
    for (int i = 0; i < 16; ++i)
        points->MoveTo(i, i % 3);
    points->RecomputeBBox();
    PointInPolygonChecker dots(points);
    EXPECT_FALSE(dots.PointInPolygon(Vec2d(1, 1)));
    // Bounds that were never computed are computed rather than taken as empty.
    auto unbounded = std::make_shared<GeometryBuffer>(8, FdoDimensionality_XY, true);
    for (const Vec2d& p : {Vec2d(0, 0), Vec2d(2, 0), Vec2d(2, 2), Vec2d(0, 2), Vec2d(0, 0)})
        unbounded->LineTo(p[0], p[1]);
    PointInPolygonChecker plain(unbounded);
    EXPECT_TRUE(plain.PointInPolygon(Vec2d(1, 1)));
}

// A zigzag comb with 2^20 + 1 edges (or as many as asked): teeth of width 1 pointing up from
// y = 0 to y = 1.
std::shared_ptr<GeometryBuffer> Comb(int edges = (1 << 20) + 1) {
    auto g = std::make_shared<GeometryBuffer>(edges + 1, FdoDimensionality_XY, true);
    // edges - 2 zigzag segments, then down, back along the bottom and up to close.
    const int zig = edges - 3;
    g->MoveTo(0, 0);
    for (int i = 1; i <= zig; ++i)
        g->LineTo(i, (i % 2) ? 1.0 : 0.25);
    g->LineTo(zig, -1);
    g->LineTo(0, -1);
    g->LineTo(0, 0);
    g->SetGeometryType(FdoGeometryType_Polygon);
    g->RecomputeBBox();
    return g;
}

TEST(PointInPolygonCheckerTest, HugePolygonIndexLivesInAPrivateFileAndFallsBack) {
    auto comb = Comb();
    ASSERT_EQ(comb->point_count(), (1 << 20) + 2);
    const Vec2d probes[] = {Vec2d(0.9, 0.5),   Vec2d(1000.9, 0.9),    Vec2d(1001.5, 0.95),
                            Vec2d(12.5, -0.5), Vec2d(1048000.5, 0.1), Vec2d(20.5, 1.5)};
    const bool expected[] = {true, true, false, true, true, false};
    svtest::TempDir dir;
    {
        svtest::ScopedEnv tmp("TMPDIR", dir.path());
        PointInPolygonChecker checker(comb);
        ASSERT_TRUE(checker.IsIndexed());
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            ++files;
            EXPECT_EQ(entry.status().permissions(),
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
        EXPECT_EQ(files, 1);
        for (size_t i = 0; i < std::size(probes); ++i)
            EXPECT_EQ(checker.PointInPolygon(probes[i]), expected[i]) << i;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // No temporary folder to write to: the index gives up and the plain test answers.
    svtest::LogCapture capture;
    svtest::ScopedEnv tmp("TMPDIR", dir.sub("missing"));
    PointInPolygonChecker checker(comb);
    EXPECT_FALSE(checker.IsIndexed());
    EXPECT_FALSE(capture.at(log4cplus::ERROR_LOG_LEVEL).empty());
    for (size_t i = 0; i < std::size(probes); ++i)
        EXPECT_EQ(checker.PointInPolygon(probes[i]), expected[i]) << i;
}

// The level file fails after the index was built: the query that meets the failure and every
// later one answer as the plain test does.
TEST(PointInPolygonCheckerTest, IndexFailingDuringAQueryFallsBackToThePlainTest) {
    // More edges than the index keeps in memory at once (20 pages of 65536), so that a query
    // has to read pages back from the file.
    auto comb = Comb(3 << 19);
    svtest::TempDir dir;
    svtest::ScopedEnv tmp("TMPDIR", dir.path());
    PointInPolygonChecker checker(comb);
    ASSERT_TRUE(checker.IsIndexed());
    // The level file's descriptor now reads nothing: every page not yet in memory fails.
    int levelFd = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && target.string().rfind(dir.path() + "/", 0) == 0)
            levelFd = std::stoi(entry.path().filename().string());
    }
    ASSERT_GE(levelFd, 0);
    const int writeOnly = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writeOnly, 0);
    ASSERT_EQ(::dup2(writeOnly, levelFd), levelFd);
    ::close(writeOnly);

    svtest::LogCapture capture;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(-1, 3 << 19), y(-1, 2);
    int inside = 0;
    for (int i = 0; i < 20; ++i) {
        const Vec2d p(x(rng), y(rng));
        const bool expected = comb->PointInPolygon(p[0], p[1]);
        ASSERT_EQ(checker.PointInPolygon(p), expected) << i << " at " << p[0] << ", " << p[1];
        inside += expected;
    }
    EXPECT_GT(inside, 0);
    EXPECT_FALSE(checker.IsIndexed());
    bool fellBack = false;
    for (const auto& e : capture.at(log4cplus::ERROR_LOG_LEVEL))
        fellBack |=
            e.message.rfind("Point-in-polygon edge index unusable, using the plain test: ", 0) == 0;
    EXPECT_TRUE(fellBack);
}

} // namespace

} // namespace point_in_polygon_checker_test
