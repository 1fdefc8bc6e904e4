/*
 * Reduces the number of vertices in a set of polygons by repeatedly taking out whatever changes
 * the weighted area least, either one vertex or a whole contour. Simplify builds a Reducer and
 * calls load, reduce and write in that order, because each step relies on the state left by the
 * one before. load turns the contours into linked rings and queues every ring and vertex with its
 * cost, reduce takes entries from the cheap end and re-prices the neighbours, and write builds new
 * buffers from the vertices still linked. The input buffers are only read, and polygons that lost
 * nothing are shared with the output.
 */
#include "svmeshbase/PolygonSimplifier.h"

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"

namespace orv {

namespace {

// One contour as a circular doubly linked list over its original vertex numbers. A removed vertex
// gets -1 in both links, while the arrays keep their length so that the numbers stay valid for
// reading coordinates.
struct Ring {
    std::vector<std::int32_t> next, previous;
    std::int32_t live = 0;
    std::size_t input = 0;
    int contour = 0;
};

using Entry = std::tuple<float, std::int32_t, std::int32_t>; // cost, ring, vertex (-1: ring)
using EntryKey = std::pair<std::int32_t, std::int32_t>;

// Keeps references to the caller's buffers and weights, so both must outlive it.
class Reducer {
public:
    Reducer(const std::vector<std::shared_ptr<GeometryBuffer>>& in,
            const std::vector<double>& weights)
        : m_in(in), m_weights(weights) {}

    // False when there is nothing to remove.
    bool load(int target) {
        for (std::size_t b = 0; b < m_in.size(); ++b) {
            const GeometryBuffer* buffer = m_in[b].get();
            if (!buffer || buffer->geom_count() == 0)
                continue;
            if (buffer->geom_count() > 1)
                ORV_LOG_WARN("multiple geometries per GeometryBuffer unexpected");
            // Rings are appended in buffer and contour order, with the same buffers skipped as in
            // write, which finds a buffer's rings by counting along. Changing one skip condition
            // without the other would pair rings with the wrong buffer.
            for (int k = 0; k < buffer->cntr_count(); ++k) {
                Ring ring;
                const std::int32_t m = buffer->cntr_size(k);
                ring.live = m;
                ring.input = b;
                ring.contour = k;
                ring.next.resize(static_cast<std::size_t>(m));
                ring.previous.resize(static_cast<std::size_t>(m));
                for (std::int32_t j = 0; j < m; ++j) {
                    ring.next[j] = (j + 1) % m;
                    // Adding m keeps the operand from going negative: with m = 4, vertex 0 gets (4
                    // + 0 - 1) % 4 = 3.
                    ring.previous[j] = (m + j - 1) % m;
                }
                m_total += m;
                m_rings.push_back(std::move(ring));
            }
        }
        if (target >= m_total)
            return false;
        for (std::size_t r = 0; r < m_rings.size(); ++r) {
            const Ring& ring = m_rings[r];
            // A ring costs its full area. This price is set once and not renewed as the ring loses
            // vertices.
            const float cost = static_cast<float>(
                std::fabs(m_in[ring.input]->PolygonArea(ring.contour)) * weight(ring.input));
            insert(cost, static_cast<std::int32_t>(r), -1);
        }
        for (std::size_t r = 0; r < m_rings.size(); ++r)
            for (std::int32_t j = 0; j < static_cast<std::int32_t>(m_rings[r].next.size()); ++j)
                insert(vertexCost(static_cast<std::int32_t>(r), j), static_cast<std::int32_t>(r),
                       j);
        return true;
    }

    // The total may end below the target, because a ring goes as a whole: 10 vertices with a
    // target of 9 become 6 if a ring of 4 is the cheapest entry.
    void reduce(int target) {
        while (m_total > target && !m_queue.empty()) {
            // Equal costs are settled by ring and then vertex number, so the order is repeatable,
            // and a ring's own entry (-1) comes before its vertices.
            const Entry entry = *m_queue.begin();
            const std::int32_t r = std::get<1>(entry), j = std::get<2>(entry);
            erase(r, j);
            Ring& ring = m_rings[static_cast<std::size_t>(r)];
            // Fewer than three vertices enclose no area, so what is left of such a ring goes
            // together. Its own entry may still be queued; when that comes up later, live is 0 and
            // nothing more is subtracted.
            if (j == -1 || ring.live < 3) {
                removeRing(r);
                continue;
            }
            --m_total;
            --ring.live;
            const std::int32_t p = ring.previous[j], n = ring.next[j];
            ring.next[p] = n;
            ring.previous[n] = p;
            ring.next[j] = ring.previous[j] = -1;
            // The triangles at both neighbours now have a different corner, so their old prices no
            // longer hold. In a square with corners 0 to 3, removing 0 links 3 to 1 and re-prices
            // these two; vertex 2 keeps its cost.
            for (std::int32_t neighbour : {p, n}) {
                erase(r, neighbour);
                insert(vertexCost(r, neighbour), r, neighbour);
            }
        }
    }

    void write(std::vector<std::shared_ptr<GeometryBuffer>>& out) const {
        out.resize(m_in.size());
        std::size_t ringIndex = 0;
        for (std::size_t b = 0; b < m_in.size(); ++b) {
            const std::shared_ptr<GeometryBuffer>& buffer = m_in[b];
            if (!buffer || buffer->geom_count() == 0) {
                // Buffers without geometry hold no rings; one with contours but no geometry
                // cannot be built through the buffer's own operations.
                if (buffer && buffer->cntr_count() == 0)
                    out[b] = buffer;
                continue;
            }
            const int contours = buffer->cntr_count();
            const std::size_t first = ringIndex;
            ringIndex += static_cast<std::size_t>(contours);
            if (contours == 0) {
                out[b] = buffer;
                continue;
            }
            if (m_rings[first].live == 0)
                continue; // the outer boundary went: the polygon is dropped
            // Live counts only go down, so equal counts mean that no vertex was removed and the
            // input buffer can be reused.
            bool unchanged = true;
            for (std::size_t r = first; r < ringIndex; ++r)
                unchanged = unchanged && m_rings[r].live == buffer->cntr_size(m_rings[r].contour);
            if (unchanged) {
                out[b] = buffer;
                continue;
            }
            auto simplified = std::make_shared<GeometryBuffer>(
                buffer->point_count(), static_cast<FdoDimensionality>(buffer->dimensionality()),
                buffer->ignoreZ());
            for (std::size_t r = first; r < ringIndex; ++r) {
                const Ring& ring = m_rings[r];
                if (ring.live == 0)
                    continue;
                const int start = buffer->contour_start_point(ring.contour);
                bool firstPoint = true;
                for (std::size_t j = 0; j < ring.next.size(); ++j) {
                    if (ring.next[j] == -1)
                        continue;
                    // Links are numbered within the contour, so its start point is added to read
                    // the original coordinates.
                    const int point = start + static_cast<int>(j);
                    const Vec<2, double> xy(buffer->x_coord(point), buffer->y_coord(point));
                    // The contour begins at its first surviving vertex, since vertex 0 may be
                    // gone.
                    if (firstPoint)
                        simplified->MoveTo(xy);
                    else
                        simplified->LineTo(xy);
                    firstPoint = false;
                }
                simplified->Close();
            }
            out[b] = simplified;
        }
    }

private:
    double weight(std::size_t input) const {
        // Inputs beyond the end of the weight list count as 1.
        return input < m_weights.size() ? m_weights[input] : 1.0;
    }

    // The weighted area of the triangle a vertex forms with its current neighbours, which is the
    // area gained or lost by cutting it off. For (0,0), (2,0), (2,2) and weight 1 the cross
    // product is 4 and the cost 2. Vertex j must still be linked, as its links are used as
    // indices.
    float vertexCost(std::int32_t r, std::int32_t j) const {
        const Ring& ring = m_rings[static_cast<std::size_t>(r)];
        const GeometryBuffer& buffer = *m_in[ring.input];
        const int start = buffer.contour_start_point(ring.contour);
        const int p = start + ring.previous[j], c = start + j, n = start + ring.next[j];
        const long double px = buffer.x_coord(p), py = buffer.y_coord(p);
        const long double area = (buffer.x_coord(c) - px) * (buffer.y_coord(n) - py) -
                                 (buffer.x_coord(n) - px) * (buffer.y_coord(c) - py);
        return static_cast<float>(std::fabs(area) * weight(ring.input) * 0.5L);
    }

    // The key must not be queued already: a second insert would overwrite the remembered cost and
    // leave the older queue entry impossible to find.
    void insert(float cost, std::int32_t r, std::int32_t j) {
        m_queue.insert(Entry(cost, r, j));
        m_costs[EntryKey(r, j)] = cost;
    }

    void erase(std::int32_t r, std::int32_t j) {
        auto it = m_costs.find(EntryKey(r, j));
        if (it == m_costs.end())
            return;
        // The queue is sorted by cost first, so an entry can only be found with the exact float it
        // was inserted with; m_costs keeps that value.
        m_queue.erase(Entry(it->second, r, j));
        m_costs.erase(it);
    }

    void removeRing(std::int32_t r) {
        Ring& ring = m_rings[static_cast<std::size_t>(r)];
        m_total -= ring.live;
        ring.live = 0;
        for (std::int32_t j = 0; j < static_cast<std::int32_t>(ring.next.size()); ++j)
            if (ring.next[j] != -1)
                erase(r, j);
    }

    const std::vector<std::shared_ptr<GeometryBuffer>>& m_in;
    const std::vector<double>& m_weights;
    std::vector<Ring> m_rings;
    std::set<Entry> m_queue;
    std::map<EntryKey, float> m_costs;
    // Live vertices over all rings, the number compared with the target.
    int m_total = 0;
};

} // namespace

// The target counts the vertices of all buffers together. When it is not below the current total
// the result is false and out is left untouched.
bool PolygonSimplifier::Simplify(std::vector<std::shared_ptr<GeometryBuffer>>& out,
                                 const std::vector<std::shared_ptr<GeometryBuffer>>& in,
                                 const std::vector<double>& weights, int target) {
    Reducer reducer(in, weights);
    if (!reducer.load(target))
        return false;
    reducer.reduce(target);
    reducer.write(out);
    return true;
}

} // namespace orv
