/*
 * Checks spatial_index, a tree of bounding boxes over item ids, through its height, point and
 * range queries. Small helpers turn each query style into a plain list or set of ids, which the
 * tests compare with a brute-force scan or with hand-written results. Further tests cover how
 * levels grow with the largest id, what an empty index answers, and which box edges count as
 * inside. The last two tests push level 0 past 2^20 records, so that it moves to a file, and check
 * that the file goes away with the index.
 */
#include "svcore/geometry/SpatialIndex.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "svtest/LogCapture.h"
#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"

namespace spatial_index_test {

namespace {

using fdo::box2d;
using fdo::spatial_index;

// directory_iterator gives no particular order, so callers look at a name only after checking that
// there is exactly one.
std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Keeps the order in which the walk reports ids. The tests compare it unsorted with ascending
// lists, so they check the order as well.
std::vector<unsigned> Heights(spatial_index& index, double y) {
    std::vector<unsigned> ids;
    index.walk_height(y, [&](unsigned id) { ids.push_back(id); });
    return ids;
}

// The point query hands out an int; a global keeps the test's list reachable from it.
std::vector<std::vector<unsigned>> g_hits(1);

std::vector<unsigned> PointHits(spatial_index& index, double x, double y) {
    // The list is shared by all calls, so hits of an earlier query must go first.
    g_hits[0].clear();
    index.point_query(
        x, y,
        [](unsigned id, int user) {
            g_hits[static_cast<size_t>(user)].push_back(id);
            return true;
        },
        0);
    return g_hits[0];
}

// Expands the iterator's half-open ranges into single ids and checks the iterator's contract on
// the way: no range is empty, and a gap lies between two ranges. After 0 to 3, a range starting at
// 3 fails because it should have been joined to the first; one starting at 4 passes.
std::set<unsigned> RangeIds(spatial_index& index, const box2d& query) {
    std::set<unsigned> ids;
    spatial_index::range_iterator it(index, query);
    unsigned first = 0, end = 0, previousEnd = 0;
    bool any = false;
    while (it.next(first, end)) {
        EXPECT_LT(first, end);
        if (any) {
            EXPECT_GT(first, previousEnd) << "ranges are separate and ascending";
        }
        any = true;
        previousEnd = end;
        for (unsigned id = first; id < end; ++id)
            ids.insert(id);
    }
    return ids;
}

TEST(SpatialIndexTest, QueriesAgreeWithBruteForceForAnyInsertionOrder) {
    // A fixed seed keeps the boxes and queries the same from run to run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-500.0, 500.0), size(0.0, 20.0);
    const unsigned n = 3000;
    std::vector<box2d> boxes(n);
    for (auto& b : boxes) {
        const double x = coord(rng), y = coord(rng);
        b = box2d(x, y, x + size(rng), y + size(rng));
    }
    // Random order, and a few ids entered twice: a second box widens the first.
    std::vector<unsigned> order(n);
    for (unsigned i = 0; i < n; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    spatial_index index;
    std::vector<box2d> truth(n);
    for (unsigned id : order) {
        index.insert(id, boxes[id]);
        truth[id] = boxes[id];
    }
    for (unsigned id = 0; id < n; id += 97) {
        // Moves only the left edge out by 30 and the upper edge by 40, so the union with the first
        // box has these two edges new and the other two unchanged.
        const box2d extra(boxes[id].minx - 30, boxes[id].miny, boxes[id].maxx, boxes[id].maxy + 40);
        index.insert(id, extra);
        truth[id] = box2d(extra.minx, boxes[id].miny, boxes[id].maxx, extra.maxy);
    }
    // Exact float comparisons: the test points sit on float-representable offsets.
    auto f = [&](double v, double origin) { return double(float(v - origin)); };
    // The origin is the minimum corner of the box inserted first, hence order[0] and not box 0.
    // The brute force must subtract the same origin before rounding to float, or comparisons near
    // an edge could differ.
    const double ox = boxes[order[0]].minx, oy = boxes[order[0]].miny;

    for (int q = 0; q < 60; ++q) {
        const double x = coord(rng), y = coord(rng);
        std::vector<unsigned> expectHeight, expectPoint;
        for (unsigned id = 0; id < n; ++id) {
            const box2d& b = truth[id];
            const double ey = f(y, oy), ex = f(x, ox);
            // A height matches on both edges, minimum and maximum.
            if (f(b.miny, oy) <= ey && ey <= f(b.maxy, oy))
                expectHeight.push_back(id);
            // A point must lie strictly above the minimum edges but may lie on the maximum ones,
            // so of two boxes sharing an edge only one claims a point on it.
            if (f(b.minx, ox) < ex && ex <= f(b.maxx, ox) && f(b.miny, oy) < ey &&
                ey <= f(b.maxy, oy))
                expectPoint.push_back(id);
        }
        EXPECT_EQ(Heights(index, y), expectHeight);
        std::vector<unsigned> hits = PointHits(index, x, y);
        // Point hits come in no promised order, while the expected list is ascending.
        std::sort(hits.begin(), hits.end());
        EXPECT_EQ(hits, expectPoint);

        const box2d query(x, y, x + size(rng) * 3, y + size(rng) * 3);
        const std::set<unsigned> got = RangeIds(index, query);
        for (unsigned id = 0; id < n; ++id) {
            const box2d& b = truth[id];
            // Two boxes meet unless they are separated along x or y. The comparisons are strict,
            // so boxes that merely touch count as meeting.
            const bool meets =
                !(f(b.maxx, ox) < f(query.minx, ox) || f(b.maxy, oy) < f(query.miny, oy) ||
                  f(query.maxx, ox) < f(b.minx, ox) || f(query.maxy, oy) < f(b.miny, oy));
            EXPECT_EQ(got.count(id) == 1, meets) << id;
        }
    }
    const box2d all = index.bounds();
    // Only the left and upper edges are checked, the two that the second insertions widened. The
    // tolerance allows for edges stored as float offsets.
    double minx = DBL_MAX, maxy = -DBL_MAX;
    for (const auto& b : truth) {
        minx = std::min(minx, b.minx);
        maxy = std::max(maxy, b.maxy);
    }
    EXPECT_NEAR(all.minx, minx, 1e-3);
    EXPECT_NEAR(all.maxy, maxy, 1e-3);
}

TEST(SpatialIndexTest, TreeGrowsOneLevelPerEightfold) {
    spatial_index index;
    // Eight items fit under one parent record, so the top is level 1 and its record spans x from 0
    // to 8. The ninth item needs a second parent, and joining the two parents takes level 2.
    for (unsigned id = 0; id < 8; ++id)
        index.insert(id, box2d(id, 0, id + 1, 1));
    EXPECT_EQ(index.top_level(), 1);
    const auto top = index.get(1, 0);
    EXPECT_EQ(top.minx, 0.f);
    EXPECT_EQ(top.maxx, 8.f);
    index.insert(8, box2d(100, 100, 101, 101));
    EXPECT_EQ(index.top_level(), 2);
    EXPECT_EQ(index.bounds(), box2d(0, 0, 101, 101));
    EXPECT_EQ(index.largest_id(), 8u);
}

TEST(SpatialIndexTest, JumpingSeveralLevelsKeepsEarlierItems) {
    spatial_index index;
    index.insert(0, box2d(0, 0, 1, 1));
    // Id 100 makes 101 records on level 0. Dividing by eight and rounding up gives 13, 2 and 1
    // records above it, so the top is level 3.
    index.insert(100, box2d(50, 50, 51, 51));
    EXPECT_EQ(index.top_level(), 3);
    EXPECT_EQ(index.level_count(0), 101u);
    EXPECT_EQ(Heights(index, 0.5), std::vector<unsigned>{0});
    EXPECT_EQ(Heights(index, 50.5), std::vector<unsigned>{100});
    EXPECT_EQ(PointHits(index, 0.5, 0.5), std::vector<unsigned>{0});
    EXPECT_EQ(index.bounds(), box2d(0, 0, 51, 51));
    // The empty records in between never match.
    EXPECT_TRUE(Heights(index, 20).empty());
    EXPECT_EQ(RangeIds(index, box2d(-1e6, -1e6, 1e6, 1e6)).count(0), 1u);
}

TEST(SpatialIndexTest, EmptyIndexAndBoundaryRules) {
    spatial_index empty;
    // The empty bounds are inside out, with minimum above maximum, so growing them by a first box
    // would give exactly that box.
    EXPECT_EQ(empty.bounds(), box2d(DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX));
    EXPECT_TRUE(Heights(empty, 0).empty());
    EXPECT_TRUE(PointHits(empty, 0, 0).empty());
    EXPECT_TRUE(RangeIds(empty, box2d(-1, -1, 1, 1)).empty());

    spatial_index index;
    index.insert(0, box2d(10, 20, 30, 40));
    index.insert(1, box2d(1e6, 1e6, 1e6 + 2, 1e6 + 2)); // far from the origin
    // For box 0, x = 10 and y = 20 lie on minimum edges and miss, while the corner (30, 40) lies
    // on both maximum edges and hits.
    struct Case {
        double x, y;
        std::vector<unsigned> hits;
    } cases[] = {
        {10, 30, {}},
        {20, 20, {}}, // on a minimum edge
        {30, 40, {0}},
        {20, 30, {0}}, // maximum corner and inside
        {1e6 + 1, 1e6 + 1, {1}},
        {31, 30, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointHits(index, c.x, c.y), c.hits) << c.x << "," << c.y;
    // Height 20 is the minimum edge of box 0 and still matches, unlike the point (20, 20) above.
    EXPECT_EQ(Heights(index, 20), std::vector<unsigned>{0});
    EXPECT_EQ(Heights(index, 1e6 + 1), std::vector<unsigned>{1});
    // MaxId is an exclusive limit: the id itself is already refused.
    EXPECT_THROW(index.insert(spatial_index::MaxId, box2d(0, 0, 1, 1)), std::out_of_range);

    // A callback that says stop ends the query.
    spatial_index many;
    for (unsigned id = 0; id < 20; ++id)
        many.insert(id, box2d(0, 0, 10, 10));
    // Static so that the captureless lambda can reach it; the reset matters when the test is
    // repeated in one process.
    static int calls;
    calls = 0;
    // The third call returns false, so the query stops after 3 of the 20 matching boxes and itself
    // returns false.
    EXPECT_FALSE(many.point_query(
        5, 5, [](unsigned, int) { return ++calls < 3; }, 0));
    EXPECT_EQ(calls, 3);
}

TEST(SpatialIndexTest, LargeLevelMovesToAPrivateFileThatIsRemoved) {
    svtest::TempDir dir;
    svtest::ScopedEnv tmp("TMPDIR", dir.path());
    // 1048577 records on level 0 are enough to move it to a file, while level 1, with an eighth of
    // that, stays in memory.
    const unsigned n = (1u << 20) + 1;
    {
        // The inner scope destroys the index before the folder is checked for leftovers.
        spatial_index index;
        for (unsigned id = 0; id < n; ++id)
            index.insert(id, box2d(id, id, id + 1.0, id + 1.0));
        EXPECT_TRUE(index.level_on_disk(0));
        EXPECT_FALSE(index.level_on_disk(1));
        // Exactly one file (no empty placeholder), private to the user.
        const auto files = Files(dir.path());
        ASSERT_EQ(files.size(), 1u);
        // rfind with position 0 tests for a prefix: the name must begin with "si".
        EXPECT_EQ(files[0].rfind("si", 0), 0u);
        struct stat st;
        ASSERT_EQ(::stat(dir.sub(files[0]).c_str(), &st), 0);
        // The mask drops the file type bits, leaving read and write for the owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Items on either side of the move are found.
        EXPECT_EQ(Heights(index, 3.5), std::vector<unsigned>{3});
        EXPECT_EQ(Heights(index, n - 0.5), std::vector<unsigned>{n - 1});
        EXPECT_EQ(PointHits(index, 1048000.5, 1048000.5), std::vector<unsigned>{1048000});
    }
    EXPECT_TRUE(Files(dir.path()).empty());
}

TEST(SpatialIndexTest, NamedLevelFilesAndFailureToCreateThem) {
    svtest::TempDir dir;
    {
        spatial_index index(dir.wsub("edges").c_str());
        // One insert with id 2^20 makes level 0 as large as a full run of inserts would, so the
        // file appears at once.
        index.insert(1u << 20, box2d(0, 0, 1, 1));
        EXPECT_TRUE(std::filesystem::exists(dir.sub("edges.si.0")));
        EXPECT_EQ(Heights(index, 0.5), std::vector<unsigned>{1u << 20});
    }
    EXPECT_TRUE(Files(dir.path()).empty());

    // This subfolder is never created, so no level file can be opened in it.
    svtest::ScopedEnv tmp("TMPDIR", dir.sub("missing"));
    svtest::LogCapture capture;
    spatial_index index;
    index.insert(0, box2d(0, 0, 1, 1));
    EXPECT_THROW(index.insert(1u << 20, box2d(0, 0, 1, 1)), std::runtime_error);
    EXPECT_FALSE(index.level_on_disk(0));
    // The failed insert must leave level 0 in memory with its earlier item still found.
    EXPECT_EQ(Heights(index, 0.5), std::vector<unsigned>{0});
}

} // namespace

} // namespace spatial_index_test
