#include "svmeshbase/TriangleMeshSimplifier.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include <sys/mman.h>

#include "svmeshbase/Quadric.h"
#include "svmeshbase/TriangleMesh.h"
#include "svmeshbase/TriangleMeshTool.h"
#include "svmeshbase/TriangleMeshTopology.h"

namespace orv {

namespace {

using V3 = Vec<3, double>;

constexpr std::uint32_t None = 0xFFFFFFFFu;

// The working arrays of a large mesh run to tens of megabytes, touched all over: large ones
// come straight from the kernel as transparent huge pages, which saves most of the page
// faults (they cost more than the simplification's own work on small pages).
template <typename T> struct BigAllocator {
    using value_type = T;
    static constexpr std::size_t Threshold = std::size_t(4) << 20;

    BigAllocator() = default;
    template <typename U> BigAllocator(const BigAllocator<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < Threshold)
            return static_cast<T*>(::operator new(bytes));
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        madvise(p, bytes, MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < Threshold)
            ::operator delete(p);
        else
            munmap(p, bytes);
    }
    template <typename U> bool operator==(const BigAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const BigAllocator<U>&) const { return false; }
};

template <typename T> using BigVector = std::vector<T, BigAllocator<T>>;

// The known candidate pairs: an open-addressing table from the pair (removed, kept) to the
// candidate's place in the queue (None once it was taken out). Flat arrays instead of a node
// map: a simplification adds and withdraws millions of pairs.
class PairTable {
public:
    static constexpr std::uint64_t Empty = ~std::uint64_t(0);

    PairTable(std::uint32_t expected, std::uint32_t vertexCount) : m_vertexCount(vertexCount) {
        std::uint32_t capacity = 64;
        while (4 * std::uint64_t(capacity) < 5 * std::uint64_t(expected) && capacity < (1u << 31))
            capacity *= 2;
        m_keys.assign(capacity, Empty);
        m_places.assign(capacity, None);
        setCapacity(capacity);
    }

    static std::uint64_t Key(unsigned int removed, unsigned int kept) {
        return std::uint64_t(removed) << 32 | kept;
    }

    // The slot of key, or None.
    std::uint32_t find(std::uint64_t key) const {
        for (std::uint32_t i = home(key);; i = (i + 1) & m_mask) {
            if (m_keys[i] == key)
                return i;
            if (m_keys[i] == Empty)
                return None;
        }
    }

    // The slot of a key not in the table yet. Moving an entry calls onMove(place, newSlot).
    template <typename OnMove> std::uint32_t insert(std::uint64_t key, OnMove&& onMove) {
        if (8 * std::uint64_t(m_size + 1) > 7 * std::uint64_t(m_keys.size()))
            grow(onMove);
        ++m_size;
        std::uint32_t i = home(key);
        while (m_keys[i] != Empty)
            i = (i + 1) & m_mask;
        m_keys[i] = key;
        return i;
    }

    // Frees a slot; later entries of its probe run shift back.
    template <typename OnMove> void erase(std::uint32_t slot, OnMove&& onMove) {
        --m_size;
        std::uint32_t hole = slot;
        for (std::uint32_t i = (slot + 1) & m_mask; m_keys[i] != Empty; i = (i + 1) & m_mask) {
            // The entry at i may fill the hole when its home does not lie in (hole, i].
            if (((i - home(m_keys[i])) & m_mask) >= ((i - hole) & m_mask)) {
                m_keys[hole] = m_keys[i];
                m_places[hole] = m_places[i];
                onMove(m_places[hole], hole);
                hole = i;
            }
        }
        m_keys[hole] = Empty;
        m_places[hole] = None;
    }

    std::uint32_t& place(std::uint32_t slot) { return m_places[slot]; }
    std::uint64_t key(std::uint32_t slot) const { return m_keys[slot]; }
    void prefetchHome(std::uint64_t key) const {
        const std::uint32_t slot = home(key);
        __builtin_prefetch(&m_keys[slot]);
        __builtin_prefetch(&m_places[slot]);
    }
    void prefetch(std::uint32_t slot) const {
        __builtin_prefetch(&m_keys[slot]);
        __builtin_prefetch(&m_places[slot]);
    }

private:
    // A pair's home lies in a run of slots owned by its lower vertex, whichever way round the
    // pair is: both look-ups of a pair and the pairs of neighbouring vertices (which have
    // near numbers in most meshes) share cache lines.
    std::uint32_t home(std::uint64_t key) const {
        const auto a = static_cast<std::uint32_t>(key >> 32), b = static_cast<std::uint32_t>(key);
        const std::uint32_t low = std::min(a, b), high = std::max(a, b);
        return static_cast<std::uint32_t>((std::uint64_t(low) << m_shift) +
                                          (high & ((1u << m_shift) - 1))) &
               m_mask;
    }

    void setCapacity(std::uint32_t capacity) {
        m_mask = capacity - 1;
        m_shift = 0;
        while (m_shift < 4 && (std::uint64_t(m_vertexCount) << (m_shift + 1)) <= capacity)
            ++m_shift;
    }

    template <typename OnMove> void grow(OnMove& onMove) {
        BigVector<std::uint64_t> keys(2 * m_keys.size(), Empty);
        BigVector<std::uint32_t> places(2 * m_keys.size(), None);
        keys.swap(m_keys);
        places.swap(m_places);
        setCapacity(static_cast<std::uint32_t>(m_keys.size()));
        for (std::uint32_t from = 0; from < keys.size(); ++from) {
            if (keys[from] == Empty)
                continue;
            std::uint32_t to = home(keys[from]);
            while (m_keys[to] != Empty)
                to = (to + 1) & m_mask;
            m_keys[to] = keys[from];
            m_places[to] = places[from];
            onMove(m_places[to], to);
        }
    }

    BigVector<std::uint64_t> m_keys;
    BigVector<std::uint32_t> m_places;
    std::uint32_t m_vertexCount;
    std::uint32_t m_mask = 0;
    std::uint32_t m_shift = 0;
    std::uint32_t m_size = 0;
};

class Collapser {
public:
    Collapser(const TriangleMesh& source, double maxError, DynamicBuffer<unsigned int>& work)
        : m_maxError(maxError), m_positions(source.positions), m_work(work),
          m_quadrics(source.positions.size()), m_topology(source.positions.size(), work.view()),
          m_pairs(source.indices.size() / 2, source.positions.size()) {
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
        m_restCosts.reserve(source.indices.size() / 2);
        m_restSlots.reserve(source.indices.size() / 2);
        for (std::uint32_t v = 0; v < n; ++v)
            addCandidates(v, true);
    }

    // The number of collapses made.
    std::uint32_t run() {
        std::uint32_t collapses = 0;
        while (!m_heap.empty() || refill()) {
            const Candidate candidate = m_heap.front();
            const std::uint64_t key = m_pairs.key(candidate.slot);
            const auto removed = static_cast<unsigned int>(key >> 32);
            const auto kept = static_cast<unsigned int>(key);
            // Taken out of the queue; the pair stays known until one of its vertices moves.
            m_pairs.place(candidate.slot) = None;
            removeFromHeap(0);
            if (candidate.cost > m_maxError)
                break;
            // The next candidate lies anywhere in the mesh, so its data is rarely cached; most
            // often it is the one now first, and this collapse leaves time to load its data.
            if (!m_heap.empty())
                m_pairs.prefetch(m_heap.front().slot);
            if (flips(removed, kept))
                continue;
            prefetchNext();
            withdraw(removed);
            withdraw(kept);
            m_topology.replaceVertex(m_work, removed, kept);
            if (!m_heap.empty())
                m_topology.prefetchCorners(static_cast<unsigned int>(keyOf(m_heap.front()) >> 32));
            m_quadrics[kept] += m_quadrics[removed];
            addCandidates(kept, false);
            ++collapses;
        }
        return collapses;
    }

    const TriangleMeshTopology& topology() const { return m_topology; }

private:
    void prefetchVertex(unsigned int v) const {
        const auto* q = reinterpret_cast<const char*>(&m_quadrics[v]);
        __builtin_prefetch(q);
        __builtin_prefetch(q + sizeof(Quadric) - 1);
        __builtin_prefetch(&m_positions[v]);
    }

    // Starts loading what the first candidate's collapse reads first.
    void prefetchNext() const {
        if (m_heap.empty())
            return;
        const std::uint64_t key = keyOf(m_heap.front());
        const auto r = static_cast<unsigned int>(key >> 32), k = static_cast<unsigned int>(key);
        m_topology.prefetchCorners(r);
        m_topology.prefetchCorners(k);
        prefetchVertex(r);
        prefetchVertex(k);
    }

    // The queue has two levels. The front is a four-way heap (half the depth of a binary one)
    // ordered by cost, then removed vertex, then kept vertex, cheapest first; it holds every
    // queued candidate that costs at most m_limit. The rest, dearer ones lie unordered in flat
    // arrays. Most candidates are withdrawn before they come up, so they never pay for a place
    // in a large heap, whose deep levels miss the cache on every pop; the front stays small
    // enough to be cached. When the front runs empty, the limit rises to a cost taken from a
    // sample of the rest, and the candidates up to it move into the front. The order in which
    // candidates come out is the heap's alone, so it does not depend on how the two levels are
    // cut. Every pair's table slot knows the candidate's place: a front index, or RestTag and
    // an index into the rest.
    // 16 bytes, so that four siblings share a cache line; the vertices come from the pair
    // table when costs tie.
    struct Candidate {
        double cost;
        std::uint32_t slot;
    };

    static constexpr std::uint32_t RestTag = 0x80000000u;
    // The front takes about 1/FrontShare of the rest at a time, within these bounds.
    static constexpr std::size_t FrontShare = 32, MinFront = 1024, MaxFront = 32768;
    static constexpr std::size_t Samples = 4096;

    // The heap's array, stored three entries in: with 16-byte entries on a page-aligned block,
    // the four children of an entry then fill one cache line.
    class CandidateHeap {
    public:
        CandidateHeap() : m_entries(Offset) {}
        Candidate& operator[](std::uint32_t i) { return m_entries[i + Offset]; }
        const Candidate& operator[](std::uint32_t i) const { return m_entries[i + Offset]; }
        const Candidate& front() const { return m_entries[Offset]; }
        const Candidate& back() const { return m_entries.back(); }
        std::size_t size() const { return m_entries.size() - Offset; }
        bool empty() const { return m_entries.size() == Offset; }
        void reserve(std::size_t n) { m_entries.reserve(n + Offset); }
        void push_back(const Candidate& c) { m_entries.push_back(c); }
        void pop_back() { m_entries.pop_back(); }

    private:
        static constexpr std::size_t Offset = 3;
        BigVector<Candidate> m_entries;
    };

    std::uint64_t keyOf(const Candidate& c) const { return m_pairs.key(c.slot); }

    // Cost, then removed vertex, then kept vertex (the key's two halves).
    bool less(const Candidate& a, const Candidate& b) const {
        if (a.cost != b.cost)
            return a.cost < b.cost;
        return keyOf(a) < keyOf(b);
    }

    void setAt(std::uint32_t i, const Candidate& c) {
        m_heap[i] = c;
        m_pairs.place(c.slot) = i;
    }

    // Puts c at place i of the heap and restores the order.
    void placeAt(std::uint32_t i, const Candidate& c) {
        if (i > 0 && less(c, m_heap[(i - 1) / 4]))
            siftUp(i, c);
        else
            siftDown(i, c);
    }

    void siftUp(std::uint32_t i, const Candidate& c) {
        while (i > 0) {
            const std::uint32_t parent = (i - 1) / 4;
            if (!less(c, m_heap[parent]))
                break;
            setAt(i, m_heap[parent]);
            i = parent;
        }
        setAt(i, c);
    }

    void siftDown(std::uint32_t i, const Candidate& c) {
        const auto size = static_cast<std::uint32_t>(m_heap.size());
        for (;;) {
            const std::uint32_t first = 4 * i + 1;
            if (first >= size)
                break;
            std::uint32_t child = first;
            const std::uint32_t end = std::min(first + 4, size);
            for (std::uint32_t other = first + 1; other < end; ++other)
                if (less(m_heap[other], m_heap[child]))
                    child = other;
            if (!less(m_heap[child], c))
                break;
            setAt(i, m_heap[child]);
            i = child;
        }
        setAt(i, c);
    }

    void removeFromHeap(std::uint32_t i) {
        const Candidate last = m_heap.back();
        m_heap.pop_back();
        if (i < m_heap.size())
            placeAt(i, last);
    }

    void enqueue(const Candidate& c) {
        if (c.cost <= m_limit) {
            m_heap.push_back(c);
            siftUp(static_cast<std::uint32_t>(m_heap.size() - 1), c);
            return;
        }
        m_pairs.place(c.slot) = RestTag | static_cast<std::uint32_t>(m_restCosts.size());
        m_restCosts.push_back(c.cost);
        m_restSlots.push_back(c.slot);
    }

    // Takes the candidate at place out of the queue.
    void dequeue(std::uint32_t place) {
        if (!(place & RestTag)) {
            removeFromHeap(place);
            return;
        }
        removeFromRest(place & ~RestTag);
    }

    void removeFromRest(std::uint32_t i) {
        const auto last = static_cast<std::uint32_t>(m_restCosts.size() - 1);
        if (i != last) {
            m_restCosts[i] = m_restCosts[last];
            m_restSlots[i] = m_restSlots[last];
            m_pairs.place(m_restSlots[i]) = RestTag | i;
        }
        m_restCosts.pop_back();
        m_restSlots.pop_back();
    }

    // Moves the cheapest part of the rest into the (empty) front; false when nothing is left.
    bool refill() {
        const std::size_t n = m_restCosts.size();
        if (n == 0)
            return false;
        // The new limit: a cost of the sample below which about a share of the rest lies.
        // Any cost of the rest will do for the order; the share only sets how often the rest
        // is scanned against how large (and uncached) the front grows.
        const std::size_t wanted =
            std::min<std::size_t>(std::max<std::size_t>(n / FrontShare, MinFront), MaxFront);
        double limit;
        if (wanted >= n) {
            limit = *std::max_element(m_restCosts.begin(), m_restCosts.end());
        } else {
            const std::size_t stride = std::max<std::size_t>(1, n / Samples);
            m_samples.clear();
            for (std::size_t i = stride / 2; i < n; i += stride)
                m_samples.push_back(m_restCosts[i]);
            const std::size_t k = m_samples.size() * wanted / n;
            std::nth_element(m_samples.begin(), m_samples.begin() + std::ptrdiff_t(k),
                             m_samples.end());
            limit = m_samples[k];
        }
        for (std::uint32_t i = 0; i < m_restCosts.size();) {
            if (m_restCosts[i] <= limit) {
                m_heap.push_back(Candidate{m_restCosts[i], m_restSlots[i]});
                removeFromRest(i);
            } else {
                ++i;
            }
        }
        m_limit = limit;
        const auto size = static_cast<std::uint32_t>(m_heap.size());
        for (std::uint32_t i = 0; i < size; ++i)
            m_pairs.place(m_heap[i].slot) = i;
        for (std::uint32_t i = size > 1 ? (size - 2) / 4 + 1 : 0; i-- > 0;) {
            const Candidate c = m_heap[i];
            siftDown(i, c);
        }
        return true;
    }

    // Keeps the queue's slot references right when the pair table moves an entry.
    auto slotMover() {
        return [this](std::uint32_t place, std::uint32_t slot) {
            if (place == None)
                return;
            if (place & RestTag)
                m_restSlots[place & ~RestTag] = slot;
            else
                m_heap[place].slot = slot;
        };
    }

    bool known(unsigned int a, unsigned int b) const {
        return m_pairs.find(PairTable::Key(a, b)) != None ||
               m_pairs.find(PairTable::Key(b, a)) != None;
    }

    void addCandidates(unsigned int v, bool onlyHigher) {
        if (m_topology.isBoundaryVertex(v))
            return;
        m_topology.getNeighbors(m_neighbors, v);
        const auto vertexCount = static_cast<std::uint32_t>(m_quadrics.size());
        // The neighbours' data is loaded side by side first rather than one after another.
        for (unsigned int b : m_neighbors)
            if (b < vertexCount)
                prefetchVertex(b);
        for (unsigned int b : m_neighbors) {
            // A corner may name a vertex the mesh lacks: no candidate with it.
            if (b >= vertexCount || (onlyHigher && b < v) || m_topology.isBoundaryVertex(b))
                continue;
            // No look-up is needed. A known pair joins two vertices that share a triangle, and
            // only a collapse of one of them ends that; a collapse withdraws every pair of both
            // its vertices before it adds the kept vertex's. In the first pass every known
            // pair has its lower vertex below v.
            assert(!known(v, b));
            const Quadric sum = m_quadrics[v] + m_quadrics[b];
            const double ev = sum.evaluate(m_positions[v]);
            const double eb = sum.evaluate(m_positions[b]);
            const Candidate c{ev <= eb ? ev : eb,
                              m_pairs.insert(ev <= eb ? PairTable::Key(b, v) : PairTable::Key(v, b),
                                             slotMover())};
            // A candidate dearer than the maximum would only end the run when it came up:
            // it stays known (the pair is not offered again) but never enters the queue. Nor
            // does one whose cost is not a number (from positions that are not finite): it
            // has no place in the order.
            if (c.cost > m_maxError || c.cost != c.cost)
                continue;
            enqueue(c);
        }
    }

    void withdraw(unsigned int x) {
        m_topology.getNeighbors(m_neighbors, x);
        // Loads side by side: first the pairs' table runs, then the queue entries they name.
        // The neighbours' quadrics and positions are loaded here too: they are the kept
        // vertex's neighbours once the collapse is made, whose candidates come next.
        const auto vertexCount = static_cast<std::uint32_t>(m_quadrics.size());
        for (unsigned int n : m_neighbors) {
            m_pairs.prefetchHome(PairTable::Key(x, n));
            if (n < vertexCount)
                prefetchVertex(n);
        }
        for (unsigned int n : m_neighbors) {
            std::uint32_t slot = m_pairs.find(PairTable::Key(x, n));
            if (slot == None)
                slot = m_pairs.find(PairTable::Key(n, x));
            if (slot == None)
                continue;
            const std::uint32_t place = m_pairs.place(slot);
            if (place == None)
                continue;
            if (place & RestTag) {
                __builtin_prefetch(&m_restCosts[place & ~RestTag]);
                __builtin_prefetch(&m_restSlots[place & ~RestTag]);
            } else {
                __builtin_prefetch(&m_heap[place]);
            }
        }
        for (unsigned int n : m_neighbors) {
            std::uint32_t slot = m_pairs.find(PairTable::Key(x, n));
            if (slot == None)
                slot = m_pairs.find(PairTable::Key(n, x));
            if (slot == None)
                continue;
            const std::uint32_t place = m_pairs.place(slot);
            if (place != None) {
                m_pairs.place(slot) = None;
                dequeue(place);
            }
            m_pairs.erase(slot, slotMover());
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
        const std::uint32_t complete = m_work.size() - m_work.size() % 3;
        for (unsigned int c : m_corners) {
            if (c >= complete)
                continue; // the incomplete last triangle is no triangle
            const unsigned int i = m_work[TriangleMeshTopology::NextCorner(c)];
            const unsigned int j =
                m_work[TriangleMeshTopology::NextCorner(TriangleMeshTopology::NextCorner(c))];
            if (i == k || j == k)
                continue;
            if (i >= m_positions.size() || j >= m_positions.size())
                return true; // a triangle with a vertex the mesh lacks: leave it as it is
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

    const double m_maxError;
    const DynamicBuffer<V3>& m_positions;
    DynamicBuffer<unsigned int>& m_work;
    BigVector<Quadric> m_quadrics;
    TriangleMeshTopology m_topology;
    PairTable m_pairs;
    CandidateHeap m_heap; // the front
    double m_limit = -std::numeric_limits<double>::infinity();
    BigVector<double> m_restCosts;
    BigVector<std::uint32_t> m_restSlots;
    std::vector<double> m_samples;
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
    Collapser collapser(source, maxError, work);
    if (collapser.run() == 0)
        return false;
    DynamicBuffer<unsigned int> vertices;
    collapser.topology().getCleanedMesh(out.indices, vertices);
    TriangleMeshTool::ExtractVertexSubset(source, vertices, out);
    out.ids.clear();
    return true;
}

} // namespace orv
