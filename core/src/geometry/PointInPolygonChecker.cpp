/*
 * Answers whether a point lies in a polygon by counting edge crossings to its right. The
 * constructor takes the bounds and, for shapes with enough points, copies the edges into a spatial
 * index; queries reject by bounds first, then use the index or the geometry's own test. If the
 * index throws while being built or walked, it is dropped and the plain test answers from then on.
 */
#include "svcore/geometry/PointInPolygonChecker.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "svcore/BBox.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/geometry/SpatialIndex.h"
#include "svcore/runtime/Log.h"

namespace orv {

namespace {

// One segment with its lower end first (y0 <= y1).
struct Edge {
    double x0, y0, x1, y1;
};

constexpr int MinIndexedPoints = 16;

} // namespace

struct PointInPolygonChecker::Impl {
    // Shared ownership keeps the buffer alive for the plain test. The edges hold copied
    // coordinates, so later changes to the buffer do not reach the index.
    std::shared_ptr<GeometryBuffer> geometry;
    BBox2d bounds;
    std::unique_ptr<std::vector<Edge>> edges;
    std::unique_ptr<fdo::spatial_index> index;

    // Both go together, since an id from the index means only a position in edges.
    void dropIndex(const char* what) {
        ORV_LOG_ERROR(L"Point-in-polygon edge index unusable, using the plain test: " << what);
        index.reset();
        edges.reset();
    }
};

PointInPolygonChecker::PointInPolygonChecker(std::shared_ptr<GeometryBuffer> geometry)
    : m_impl(new Impl) {
    m_impl->geometry = std::move(geometry);
    const GeometryBuffer* g = m_impl->geometry.get();
    if (!g)
        return;
    m_impl->bounds = g->GetBBox2d();
    if (!m_impl->bounds.isValid() && g->point_count() > 0) {
        // Bounds never computed (built point by point): an empty box would reject everything.
        const RS_Bounds& b = g->bounds();
        m_impl->bounds = BBox2d(Vec2d(b.minx, b.miny), Vec2d(b.maxx, b.maxy));
    }
    if (g->point_count() < MinIndexedPoints)
        return;

    auto edges = std::make_unique<std::vector<Edge>>();
    // Enough for the worst case: a contour of n points gives n - 1 edges plus at most one closing
    // edge.
    edges->reserve(static_cast<size_t>(g->point_count()));
    auto add = [&](int a, int b) {
        const double ax = g->x_coord(a), ay = g->y_coord(a);
        const double bx = g->x_coord(b), by = g->y_coord(b);
        if (ay <= by)
            edges->push_back({ax, ay, bx, by});
        else
            edges->push_back({bx, by, ax, ay});
    };
    for (int c = 0; c < g->cntr_count(); ++c) {
        const int n = g->cntr_size(c);
        if (n < 2)
            continue;
        const int s = g->contour_start_point(c);
        for (int i = s; i + 1 < s + n; ++i)
            add(i, i + 1);
        // A ring that does not repeat its first point is still a ring, as for the plain test.
        const int last = s + n - 1;
        if (g->x_coord(last) != g->x_coord(s) || g->y_coord(last) != g->y_coord(s))
            add(last, s);
    }
    // Must precede the inserts, because the position becomes the id. Index nodes group eight
    // consecutive ids, so edges with close lower ends share a node and its box stays low.
    std::sort(edges->begin(), edges->end(),
              [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });

    try {
        auto index = std::make_unique<fdo::spatial_index>();
        for (size_t i = 0; i < edges->size(); ++i) {
            const Edge& e = (*edges)[i];
            index->insert(i, fdo::box2d(std::min(e.x0, e.x1), e.y0, std::max(e.x0, e.x1), e.y1));
        }
        // Published only once complete, so queries never meet a half-filled index.
        m_impl->index = std::move(index);
        m_impl->edges = std::move(edges);
    } catch (const std::exception& e) {
        m_impl->dropIndex(e.what());
    }
}

PointInPolygonChecker::~PointInPolygonChecker() = default;

bool PointInPolygonChecker::IsIndexed() const {
    return m_impl->index != nullptr;
}

bool PointInPolygonChecker::PointInPolygon(const Vec2d& p) const {
    const double x = p[0], y = p[1];
    const BBox2d& b = m_impl->bounds;
    if (x < b.minimum()[0] || x > b.maximum()[0] || y < b.minimum()[1] || y > b.maximum()[1])
        return false;
    if (m_impl->index) {
        try {
            const std::vector<Edge>& edges = *m_impl->edges;
            bool inside = false;
            m_impl->index->walk_height(y, [&](unsigned id) {
                // The crossing test is multiplied out to avoid a division. For p = (1, 1), the
                // edge (2, 0)-(2, 2) gives 0 >= -2 and flips inside; the edge (0, 0)-(0, 2) gives
                // 0 >= 2 and does not.
                const Edge& e = edges[id];
                // Lower end excluded, upper end included; horizontal edges never count.
                if ((y <= e.y1) == (y <= e.y0))
                    return;
                // Crossing at or to the right of p.
                if ((e.x0 - e.x1) * (e.y1 - y) >= (e.y0 - e.y1) * (e.x1 - x))
                    inside = !inside;
            });
            return inside;
        } catch (const std::exception& e) {
            m_impl->dropIndex(e.what());
        }
    }
    return m_impl->geometry->PointInPolygon(x, y);
}

} // namespace orv
