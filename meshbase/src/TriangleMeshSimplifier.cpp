#include "svmeshbase/TriangleMeshSimplifier.h"

#include <cstdint>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "svmeshbase/Quadric.h"
#include "svmeshbase/TriangleMesh.h"
#include "svmeshbase/TriangleMeshTool.h"
#include "svmeshbase/TriangleMeshTopology.h"

namespace orv {

namespace {

using V3 = Vec<3, double>;

class Collapser {
public:
    Collapser(const TriangleMesh& source, DynamicBuffer<unsigned int>& work)
        : m_positions(source.positions), m_work(work), m_quadrics(source.positions.size()),
          m_topology(source.positions.size(), work.view()) {
        const std::uint32_t n = source.positions.size();
        for (std::uint32_t t = 0; t + 2 < source.indices.size(); t += 3) {
            const unsigned int i = source.indices[t], j = source.indices[t + 1],
                               k = source.indices[t + 2];
            if (i >= n || j >= n || k >= n)
                continue;
            const Quadric q(m_positions[i], m_positions[j], m_positions[k]);
            m_quadrics[i] += q;
            m_quadrics[j] += q;
            m_quadrics[k] += q;
        }
        m_topology.excludeDegenerateTriangles();
        for (std::uint32_t v = 0; v < n; ++v)
            addCandidates(v, true);
    }

    // The number of collapses made.
    std::uint32_t run(double maxError) {
        std::uint32_t collapses = 0;
        while (!m_queue.empty()) {
            const Candidate candidate = m_queue.top();
            m_queue.pop();
            // Withdrawn candidates stay in the heap; their map entry is gone or newer.
            auto entry = m_costs.find(Key(candidate.removed, candidate.kept));
            if (entry == m_costs.end() || entry->second.serial != candidate.serial ||
                !entry->second.queued)
                continue;
            // Taken out of the queue; the pair stays known until one of its vertices moves.
            entry->second.queued = false;
            if (candidate.cost > maxError)
                break;
            if (flips(candidate.removed, candidate.kept))
                continue;
            withdraw(candidate.removed);
            withdraw(candidate.kept);
            compactQueue();
            m_topology.replaceVertex(m_work, candidate.removed, candidate.kept);
            m_quadrics[candidate.kept] += m_quadrics[candidate.removed];
            addCandidates(candidate.kept, false);
            ++collapses;
        }
        return collapses;
    }

    const TriangleMeshTopology& topology() const { return m_topology; }

private:
    // The queue orders candidates by cost, then removed vertex, then kept vertex, cheapest
    // first. It is a binary heap; a candidate withdrawn from the map is skipped when it comes
    // up, which takes the same candidates in the same order as an ordered set would.
    struct Candidate {
        double cost;
        unsigned int removed, kept;
        std::uint64_t serial;
        bool operator>(const Candidate& o) const {
            if (cost != o.cost)
                return cost > o.cost;
            if (removed != o.removed)
                return removed > o.removed;
            return kept > o.kept;
        }
    };
    struct Known {
        double cost;
        std::uint64_t serial;
        bool queued;
    };
    static std::uint64_t Key(unsigned int removed, unsigned int kept) {
        return std::uint64_t(removed) << 32 | kept;
    }

    void addCandidates(unsigned int v, bool onlyHigher) {
        if (m_topology.isBoundaryVertex(v))
            return;
        m_topology.getNeighbors(m_neighbors, v);
        for (unsigned int b : m_neighbors) {
            if (onlyHigher && b < v)
                continue;
            if (m_costs.count(Key(v, b)) || m_costs.count(Key(b, v)) ||
                m_topology.isBoundaryVertex(b))
                continue;
            const Quadric sum = m_quadrics[v] + m_quadrics[b];
            const double ev = sum.evaluate(m_positions[v]);
            const double eb = sum.evaluate(m_positions[b]);
            const Candidate c =
                ev <= eb ? Candidate{ev, b, v, ++m_serial} : Candidate{eb, v, b, ++m_serial};
            m_queue.push(c);
            m_costs[Key(c.removed, c.kept)] = Known{c.cost, c.serial, true};
        }
    }

    // Rebuilds the heap from the queued candidates once withdrawn ones make up most of it,
    // so that the heap stays near the size of the live queue.
    void compactQueue() {
        if (m_queue.size() < 4096 || m_queue.size() < 3 * m_costs.size())
            return;
        std::vector<Candidate> live;
        live.reserve(m_costs.size());
        for (const auto& [key, known] : m_costs)
            if (known.queued)
                live.push_back(Candidate{known.cost, static_cast<unsigned int>(key >> 32),
                                         static_cast<unsigned int>(key), known.serial});
        m_queue = decltype(m_queue)(std::greater<Candidate>(), std::move(live));
    }

    void withdraw(unsigned int x) {
        m_topology.getNeighbors(m_neighbors, x);
        for (unsigned int n : m_neighbors) {
            auto it = m_costs.find(Key(x, n));
            if (it == m_costs.end())
                it = m_costs.find(Key(n, x));
            if (it != m_costs.end())
                m_costs.erase(it); // its heap entry is skipped from now on
        }
    }

    // Whether collapsing r into k turns a surviving triangle around r over: r and k lie
    // strictly on opposite sides of the plane through the triangle's far edge that stands
    // perpendicular on the triangle.
    bool flips(unsigned int r, unsigned int k) {
        m_corners.clear();
        m_topology.getAdjacentCorners(m_corners, r);
        const V3& pr = m_positions[r];
        const V3& pk = m_positions[k];
        for (unsigned int c : m_corners) {
            const unsigned int i = m_work[TriangleMeshTopology::NextCorner(c)];
            const unsigned int j =
                m_work[TriangleMeshTopology::NextCorner(TriangleMeshTopology::NextCorner(c))];
            if (i == k || j == k)
                continue;
            const V3& pi = m_positions[i];
            const V3 e = m_positions[j] - pi, f = pr - pi;
            const V3 n = cross(e, f);
            const V3 m = cross(e, n);
            const double sideK = m.dot(pk - pi), sideR = m.dot(pr - pi);
            if ((sideK > 0 && sideR < 0) || (sideK < 0 && sideR > 0))
                return true;
        }
        return false;
    }

    const DynamicBuffer<V3>& m_positions;
    DynamicBuffer<unsigned int>& m_work;
    std::vector<Quadric> m_quadrics;
    TriangleMeshTopology m_topology;
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> m_queue;
    std::unordered_map<std::uint64_t, Known> m_costs;
    std::uint64_t m_serial = 0;
    DynamicBuffer<unsigned int> m_neighbors;
    DynamicBuffer<unsigned int> m_corners;
};

} // namespace

bool TriangleMeshSimplifier::SimplifyMesh(const TriangleMesh& source, double maxError,
                                          TriangleMesh& out) {
    if (source.positions.empty() || source.indices.empty())
        return false;
    DynamicBuffer<unsigned int> work;
    work.append(source.indices);
    Collapser collapser(source, work);
    if (collapser.run(maxError) == 0)
        return false;
    DynamicBuffer<unsigned int> vertices;
    collapser.topology().getCleanedMesh(out.indices, vertices);
    TriangleMeshTool::ExtractVertexSubset(source, vertices, out);
    out.ids.clear();
    return true;
}

} // namespace orv
