/*
 * Gathers buildings into compact groups of near neighbours, and computes convex hulls and smallest
 * enclosing rectangles of points. GroupBuildings takes each ungrouped box in turn as a seed, asks
 * a grid for the boxes around it and adds those that pass the height, span and distance tests.
 * ConvexHull yields the counter-clockwise ring that EnclosingRectangle can take as its input. The
 * functions share no state and work on plain values.
 */
#include "BuildingClusters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace Townweave {

namespace {

using Box2d = orv::BBox<2, double>;
using Vec2d = orv::Vec<2, double>;

// The distance between two boxes along the axis where they lie farthest apart; 0 when they
// touch or overlap.
double Gap(const Box2d& a, const Box2d& b) {
    // Starting at 0 hides the negative differences of overlapping axes. Boxes 3 apart in x and 4
    // apart in y give 4, not the diagonal 5.
    double gap = 0;
    for (int axis = 0; axis < 2; ++axis)
        gap = std::max(
            {gap, a.minimum()[axis] - b.maximum()[axis], b.minimum()[axis] - a.maximum()[axis]});
    return gap;
}

// The boxes by the cell of a square grid that holds their lower corner.
class Grid {
public:
    // Each box is filed once, so a large box that reaches into a cell from outside is not found
    // there. The cell size must be above 0, as cellOf divides by it.
    Grid(const std::vector<Box2d>& boxes, double cell) : m_cell(cell) {
        for (std::size_t i = 0; i < boxes.size(); ++i)
            m_cells[key(cellOf(boxes[i].minimum()))].push_back(i);
    }

    // The boxes whose lower corner lies in the cells that the box touches.
    template <class Visit> void near(const Box2d& box, Visit visit) const {
        // Whole cells are visited, so boxes outside the given box turn up too; the caller has to
        // test each one itself.
        const auto from = cellOf(box.minimum()), to = cellOf(box.maximum());
        for (std::int64_t x = from.first; x <= to.first; ++x)
            for (std::int64_t y = from.second; y <= to.second; ++y) {
                const auto found = m_cells.find(key({x, y}));
                if (found == m_cells.end())
                    continue;
                for (std::size_t i : found->second)
                    visit(i);
            }
    }

private:
    std::pair<std::int64_t, std::int64_t> cellOf(const Vec2d& p) const {
        // Rounding down keeps cells equally wide across zero: with cells of 10, -0.5 falls in cell
        // -1 and 0.5 in cell 0.
        return {static_cast<std::int64_t>(std::floor(p[0] / m_cell)),
                static_cast<std::int64_t>(std::floor(p[1] / m_cell))};
    }
    static std::uint64_t key(const std::pair<std::int64_t, std::int64_t>& c) {
        // The mask stops the sign bits of a negative y from flipping the x half. Cells 2^32 apart
        // share a key, which only adds candidates that the span test rejects.
        return (static_cast<std::uint64_t>(c.first) << 32) ^
               (static_cast<std::uint64_t>(c.second) & 0xffffffffull);
    }

    double m_cell;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> m_cells;
};

// Positive when the path o, a, b turns left, 0 when the points lie on one line: (0,0), (1,0),
// (1,1) gives 1.
double Cross(const Vec2d& o, const Vec2d& a, const Vec2d& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

} // namespace

// Returns indices into boxes, each in exactly one group with the seed first; a building without
// partners forms a group of its own. heights must have an entry for every box. The distance test
// is strict, so a gap of 0 joins nothing, not even touching boxes.
std::vector<std::vector<std::size_t>> GroupBuildings(const std::vector<Box2d>& boxes,
                                                     const std::vector<double>& heights, double gap,
                                                     double span, double rise) {
    std::vector<std::vector<std::size_t>> groups;
    if (boxes.empty())
        return groups;
    // A group spans at most `span`, so its members' lower corners lie within the first
    // member's box grown by the span on every side.
    const double reach = std::max(span, 0.0);
    // The minimum of 1 avoids a division by zero when the span is 0 and keeps a tiny span from
    // producing a very fine grid.
    const Grid grid(boxes, std::max(reach, 1.0));
    // From the south-west: the same boxes give the same groups, whatever their order.
    std::vector<std::size_t> order(boxes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Vec2d& p = boxes[a].minimum();
        const Vec2d& q = boxes[b].minimum();
        if (p[1] != q[1])
            return p[1] < q[1];
        if (p[0] != q[0])
            return p[0] < q[0];
        // std::sort does not keep equal elements in order, so the index settles boxes that share a
        // lower corner.
        return a < b;
    });
    std::vector<char> grouped(boxes.size(), 0);
    for (std::size_t seed : order) {
        if (grouped[seed])
            continue;
        // Marked before the search, so the seed does not become its own candidate.
        grouped[seed] = 1;
        std::vector<std::size_t> group{seed};
        Box2d extent = boxes[seed];
        Box2d around = boxes[seed];
        around.minimum() -= Vec2d(reach, reach);
        around.maximum() += Vec2d(reach, reach);
        std::vector<std::size_t> candidates;
        grid.near(around, [&](std::size_t i) {
            if (!grouped[i])
                candidates.push_back(i);
        });
        // The grid delivers boxes cell by cell. Sorting matters because an early join can use up
        // the span and shut out a later candidate.
        std::sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
            const Vec2d& p = boxes[a].minimum();
            const Vec2d& q = boxes[b].minimum();
            if (p[1] != q[1])
                return p[1] < q[1];
            if (p[0] != q[0])
                return p[0] < q[0];
            return a < b;
        });
        // Grow the group while some candidate is near a member and fits its span.
        for (bool grew = true; grew;) {
            // A join can bring a candidate refused earlier within reach, hence the repeated
            // passes. With gap 5 and boxes level in y, a seed at x 0 to 10 refuses one at 24 to 30
            // until one at 12 to 20 has joined, 4 away from it. Another pass needs a join, so the
            // loop ends.
            grew = false;
            for (std::size_t i : candidates) {
                // Heights are compared with the seed, not the nearest member, so a row of slowly
                // rising buildings cannot drift: seed 10 and rise 3 admit 7 to 13. The negated
                // test also turns away a NaN.
                if (grouped[i] || !(std::fabs(heights[i] - heights[seed]) <= rise))
                    continue;
                Box2d joined = extent;
                joined.extend(boxes[i]);
                // Checked per axis. The extent only grows, so a seed already wider than the span
                // stays alone.
                if (joined.size()[0] > span || joined.size()[1] > span)
                    continue;
                bool near = false;
                // Measured against the members, as the extent may cover empty ground between them.
                for (std::size_t m : group)
                    if (Gap(boxes[m], boxes[i]) < gap) {
                        near = true;
                        break;
                    }
                if (!near)
                    continue;
                grouped[i] = 1;
                group.push_back(i);
                extent = joined;
                grew = true;
            }
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

Ring2 ConvexHull(std::vector<Vec2d> points) {
    std::sort(points.begin(), points.end(), [](const Vec2d& a, const Vec2d& b) {
        return a[0] != b[0] ? a[0] < b[0] : a[1] < b[1];
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    // One or two distinct points come back as they are, and points all on one line shrink to their
    // two ends, so callers must expect fewer than three corners.
    if (points.size() < 3)
        return points;
    // Andrew's monotone chain; points on an edge are dropped (the turn must be strictly left).
    Ring2 hull(2 * points.size());
    std::size_t k = 0;
    for (const Vec2d& p : points) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    // The upper chain runs back from the last point but one, since the last already ends the lower
    // chain. The limit, fixed at k + 1, keeps that shared point from being popped.
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // The upper chain ends by adding the first point again; the ring is returned without that
    // repeat.
    hull.resize(k - 1);
    return hull;
}

Ring2 EnclosingRectangle(const Ring2& hull) {
    if (hull.size() < 3)
        return hull;
    double best = std::numeric_limits<double>::infinity();
    Ring2 rectangle;
    // A smallest enclosing rectangle has a side along some hull edge, so trying each edge, the
    // closing one included, is enough.
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const Vec2d edge = hull[(i + 1) % hull.size()] - hull[i];
        const double length = edge.length();
        if (!(length > 0))
            continue;
        // u runs along the edge and v is u turned a quarter left; the extremes of the projections
        // on them bound the rectangle.
        const Vec2d u = edge * (1 / length), v(-u[1], u[0]);
        double lu = std::numeric_limits<double>::infinity(), hu = -lu, lv = lu, hv = -lu;
        for (const Vec2d& p : hull) {
            const double a = p.dot(u), b = p.dot(v);
            lu = std::min(lu, a);
            hu = std::max(hu, a);
            lv = std::min(lv, b);
            hv = std::max(hv, b);
        }
        const double area = (hu - lu) * (hv - lv);
        // The first of equal areas wins: for (0,0), (4,0), (4,2) the first two edges both give 8
        // and the first is kept.
        if (area < best) {
            best = area;
            rectangle = {u * lu + v * lv, u * hu + v * lv, u * hu + v * hv, u * lu + v * hv};
        }
    }
    // Falls back to the hull when no edge gave a usable area, for instance when all its points
    // coincide.
    return rectangle.empty() ? hull : rectangle;
}

} // namespace Townweave
