/*
 * Builds a bounding volume hierarchy over numbered primitives and finds the nearest one along a
 * ray. bvh::build asks an iterator for boxes and reorders m_indices so that a leaf covers one
 * contiguous range. Nodes lie in a flat array with the root at 0: a count above 0 marks a leaf
 * whose index starts its range, and a count of 0 marks an inner node whose index is its first
 * child, the second following directly. intersect walks these nodes and leaves the exact test to
 * the intersector. setNodes and setIndices load a finished tree instead, and their arrays must
 * belong together.
 */
#include "svcore/sff/Bvh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace fdo {

bvh_primitive_iterator::~bvh_primitive_iterator() = default;
bvh_primitive_intersector::~bvh_primitive_intersector() = default;

// Keeps the caller's pointers without copying, so both arrays must outlive the iterator. The
// stride is the number of bytes from one vertex to the next.
simple_primitive_iterator::simple_primitive_iterator(const void* vertices, int stride,
                                                     const int* triangles, int triangleCount)
    : m_vertices(static_cast<const unsigned char*>(vertices)), m_stride(stride),
      m_triangles(triangles), m_count(triangleCount > 0 ? triangleCount : 0) {}

void simple_primitive_iterator::bounds(int primitive, bvh_box& box) const {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int k = 0; k < 3; ++k) {
        float v[3];
        // The cast comes before the multiplication, so that the byte offset is not limited to int;
        // memcpy allows for vertices that are not aligned for float.
        std::memcpy(v, m_vertices + std::ptrdiff_t(m_stride) * m_triangles[3 * primitive + k],
                    sizeof v);
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            hi[a] = std::max(hi[a], v[a]);
        }
    }
    box.min = {lo[0], lo[1], lo[2], 0};
    box.max = {hi[0], hi[1], hi[2], 0};
}

namespace {

inline float comp(const bvh_vec4& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

inline void unite(bvh_box& a, const bvh_box& b) {
    a.min.x = std::min(a.min.x, b.min.x);
    a.min.y = std::min(a.min.y, b.min.y);
    a.min.z = std::min(a.min.z, b.min.z);
    a.max.x = std::max(a.max.x, b.max.x);
    a.max.y = std::max(a.max.y, b.max.y);
    a.max.z = std::max(a.max.z, b.max.z);
}

inline void unite(bvh_box& a, const bvh_vec4& p) {
    a.min.x = std::min(a.min.x, p.x);
    a.min.y = std::min(a.min.y, p.y);
    a.min.z = std::min(a.min.z, p.z);
    a.max.x = std::max(a.max.x, p.x);
    a.max.y = std::max(a.max.y, p.y);
    a.max.z = std::max(a.max.z, p.z);
}

// An inverted box: the first unite with ordinary coordinates replaces all six bounds.
bvh_box emptyBox() {
    bvh_box b;
    b.min = {FLT_MAX, FLT_MAX, FLT_MAX, 0};
    b.max = {-FLT_MAX, -FLT_MAX, -FLT_MAX, 0};
    return b;
}

// Enough for any int count: build goes on with the smaller part and stacks the larger, so each
// stacked entry at least halves the current range, and 31 halvings use up the largest int.
constexpr int kMaxPending = 32;

// Rounding in the slab test must never lose a box that the exact arithmetic
// would hit, or a triangle whose edge lies on the box face could be missed.
constexpr float kExitSlack = 1.0f + 6.0f * FLT_EPSILON;

// Slab test: entry and exit distances; false when the box is missed.
inline bool slab(const bvh_node& n, const bvh_ray& r, float& entry) {
    const float o[3] = {r.origin.x, r.origin.y, r.origin.z};
    const float inv[3] = {r.inv_direction.x, r.inv_direction.y, r.inv_direction.z};
    float tin = -std::numeric_limits<float>::infinity();
    float tout = std::numeric_limits<float>::infinity();
    // Each axis narrows the common interval. With an origin of 5, a direction of -1 and a box from
    // 2 to 4, t1 is 3 and t2 is 1; min and max put them in order.
    for (int a = 0; a < 3; ++a) {
        const float t1 = (n.min[a] - o[a]) * inv[a];
        const float t2 = (n.max[a] - o[a]) * inv[a];
        // A zero direction with the origin on a face gives NaN: that axis does
        // not limit the ray.
        const float lo = std::isnan(t1) || std::isnan(t2) ? -std::numeric_limits<float>::infinity()
                                                          : std::min(t1, t2);
        const float hi = std::isnan(t1) || std::isnan(t2) ? std::numeric_limits<float>::infinity()
                                                          : std::max(t1, t2);
        tin = std::max(tin, lo);
        tout = std::min(tout, hi);
    }
    entry = tin;
    // The exit moves later whatever its sign: a positive one is multiplied, a negative one
    // divided. A box behind the origin keeps its negative exit and is missed.
    const float exitSlack = tout * (tout > 0 ? kExitSlack : 1.0f / kExitSlack);
    return exitSlack >= 0 && exitSlack >= tin;
}

// A ray straight up or down: the box is hit when the origin lies over it.
inline bool vertical(const bvh_node& n, const bvh_ray& r, float& entry) {
    if (r.origin.x < n.min[0] || r.origin.x > n.max[0] || r.origin.y < n.min[1] ||
        r.origin.y > n.max[1])
        return false;
    // The direction is 1 or -1 here, so differences in z are distances. Looking down from 50 at a
    // box from 0 to 10 gives an entry of 40; looking up, 10 - 50 is negative and the box is
    // missed.
    if (r.direction.z > 0) {
        entry = n.min[2] - r.origin.z;
        return n.max[2] - r.origin.z >= 0;
    }
    entry = r.origin.z - n.max[2];
    return r.origin.z - n.min[2] >= 0;
}

} // namespace

bvh::bvh() = default;
bvh::~bvh() = default;

void bvh::reserveNodes(int needed) {
    if (needed <= m_nodeCapacity)
        return;
    int cap = std::max(m_nodeCapacity + m_nodeCapacity / 2, m_nodeCapacity + 2);
    cap = std::max(cap, needed);
    std::unique_ptr<bvh_node[]> grown(new bvh_node[cap]);
    if (m_nodeCount)
        std::memcpy(grown.get(), m_nodes.get(), sizeof(bvh_node) * std::size_t(m_nodeCount));
    m_nodes = std::move(grown);
    m_nodeCapacity = cap;
}

void bvh::build(const bvh_primitive_iterator& primitives) {
    m_nodes.reset();
    m_indices.reset();
    m_nodeCount = m_nodeCapacity = m_primitiveCount = 0;
    const int n = primitives.count();
    if (n <= 0)
        return;

    m_indices.reset(new int[n]);
    m_primitiveCount = n;
    std::vector<bvh_box> boxes(static_cast<std::size_t>(n));
    std::vector<bvh_vec4> centres(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        m_indices[i] = i;
        primitives.bounds(i, boxes[i]);
        centres[i] = {(boxes[i].min.x + boxes[i].max.x) * 0.5f,
                      (boxes[i].min.y + boxes[i].max.y) * 0.5f,
                      (boxes[i].min.z + boxes[i].max.z) * 0.5f, 0};
    }

    const int half = n / 2;
    // A first guess, not a bound: 10 primitives get 5 + 2 + 1 = 8 nodes, and reserveNodes adds
    // more when splits need them.
    m_nodeCapacity = half + half / 2 + 1;
    m_nodes.reset(new bvh_node[m_nodeCapacity]);
    m_nodes[0].index = 0;
    m_nodes[0].count = n;
    m_nodeCount = 1;

    int pending[kMaxPending];
    int pendingCount = 0;
    int current = 0;
    for (;;) {
        bvh_node& node = m_nodes[current];
        const int first = node.index, count = node.count;
        bvh_box box = emptyBox(), cbox = emptyBox();
        for (int k = first; k < first + count; ++k) {
            unite(box, boxes[m_indices[k]]);
            unite(cbox, centres[m_indices[k]]);
        }
        node.min[0] = box.min.x;
        node.min[1] = box.min.y;
        node.min[2] = box.min.z;
        node.max[0] = box.max.x;
        node.max[1] = box.max.y;
        node.max[2] = box.max.z;
        const float ext[3] = {cbox.max.x - cbox.min.x, cbox.max.y - cbox.min.y,
                              cbox.max.z - cbox.min.z};
        // Nodes whose centres spread less than this are not split. It is taken from the first node
        // reached while it is still 0: a diagonal of 100 gives 0.001.
        if (m_epsilon == 0)
            m_epsilon = 0.00001f * std::sqrt(ext[0] * ext[0] + ext[1] * ext[1] + ext[2] * ext[2]);
        const int axis0 =
            ext[0] >= ext[1] ? (ext[0] >= ext[2] ? 0 : 2) : (ext[1] >= ext[2] ? 1 : 2);

        int split = -1;
        if (count > 4 && pendingCount < kMaxPending && ext[axis0] >= m_epsilon) {
            for (int t = 0; t < 3 && split < 0; ++t) {
                const int axis = (axis0 + t) % 3;
                const float value = comp(box.min, axis) + ext[axis] * 0.5f;
                // Partitions the range in place: centres below value go to the front, the rest to
                // the back. Once the scans have crossed, i is the start of the back part.
                int i = first, j = first + count - 1;
                for (;;) {
                    while (i <= j && comp(centres[m_indices[i]], axis) < value)
                        ++i;
                    while (i <= j && !(comp(centres[m_indices[j]], axis) < value))
                        --j;
                    if (i >= j)
                        break;
                    std::swap(m_indices[i], m_indices[j]);
                    ++i;
                    --j;
                }
                // Both parts must hold something, or one child would get its parent's whole range
                // again. If one is empty the next axis is tried; when all three fail, the node
                // stays a leaf even with more than 4 primitives.
                if (i > first && i < first + count)
                    split = i;
            }
        }

        if (split < 0) {
            // Leaf: node keeps its range.
            if (pendingCount == 0)
                break;
            current = pending[--pendingCount];
            continue;
        }

        reserveNodes(m_nodeCount + 2);
        // Siblings are adjacent and come after their parent; intersect relies on both.
        const int a = m_nodeCount, b = m_nodeCount + 1;
        m_nodeCount += 2;
        bvh_node& self = m_nodes[current]; // the array may have moved
        m_nodes[a].index = first;
        m_nodes[a].count = split - first;
        m_nodes[b].index = split;
        m_nodes[b].count = first + count - split;
        self.index = a;
        self.count = 0;
        if (m_nodes[a].count >= m_nodes[b].count) {
            pending[pendingCount++] = a;
            current = b;
        } else {
            pending[pendingCount++] = b;
            current = a;
        }
    }
}

// Closest-hit search. hit.distance is also an input: the caller sets it to the farthest distance
// of interest, and only nearer hits replace it. Without one, hit stays unchanged.
void bvh::intersect(bvh_hit& hit, const bvh_ray& ray,
                    const bvh_primitive_intersector& intersector) const {
    if (m_nodeCount <= 0)
        return;
    const bool straight = (ray.direction.z == 1.0f || ray.direction.z == -1.0f) &&
                          ray.direction.x == 0 && ray.direction.y == 0;
    auto test = [&](const bvh_node& n, float& entry) {
        return straight ? vertical(n, ray, entry) : slab(n, ray, entry);
    };

    float entry = 0;
    if (!test(m_nodes[0], entry) || entry > hit.distance)
        return;

    // Pending entries: a small stack on the frame, spilling over for the
    // rare tree deeper than it.
    struct Pending {
        int node;
        float entry;
    };
    Pending local[64];
    std::vector<Pending> spill;
    int localCount = 0;
    auto push = [&](int node, float e) {
        if (localCount < 64)
            local[localCount++] = {node, e};
        else
            spill.push_back({node, e});
    };
    auto pop = [&](Pending& p) {
        // Spilled entries are newer than those in local, which stays full while spill holds any,
        // so taking them first keeps the last-in, first-out order.
        if (!spill.empty()) {
            p = spill.back();
            spill.pop_back();
            return true;
        }
        if (localCount == 0)
            return false;
        p = local[--localCount];
        return true;
    };

    int current = 0;
    for (;;) {
        bool next = false;
        if (entry < hit.distance) {
            const bvh_node& n = m_nodes[current];
            if (n.count > 0) {
                // Leaf; a range outside the index array (a damaged file) is skipped.
                if (n.index >= 0 && n.count <= m_primitiveCount &&
                    n.index <= m_primitiveCount - n.count) {
                    for (int k = n.index; k < n.index + n.count; ++k) {
                        float r[3];
                        const int prim = m_indices[k];
                        if (intersector.intersect(prim, ray, r) && r[0] < hit.distance) {
                            hit.primitive = prim;
                            hit.distance = r[0];
                        }
                    }
                }
            } else if (n.index > current && n.index < m_nodeCount - 1) {
                // Children always follow their parent, so the walk cannot loop.
                float e0 = 0, e1 = 0;
                const bool h0 = test(m_nodes[n.index], e0);
                const bool h1 = test(m_nodes[n.index + 1], e1);
                if (h0 && h1) {
                    // The nearer child goes first, so that its hits can rule out the other. With
                    // e0 = 5 and e1 = 3 the second child is walked; after a hit at 4 the pushed
                    // entry of 5 fails the distance test when it is popped.
                    if (e1 < e0) {
                        push(n.index, e0);
                        current = n.index + 1;
                        entry = e1;
                    } else {
                        push(n.index + 1, e1);
                        current = n.index;
                        entry = e0;
                    }
                    next = true;
                } else if (h0 || h1) {
                    current = h0 ? n.index : n.index + 1;
                    entry = h0 ? e0 : e1;
                    next = true;
                }
            }
        }
        if (next)
            continue;
        Pending p;
        if (!pop(p))
            return;
        current = p.node;
        entry = p.entry;
    }
}

void bvh::setNodes(const void* nodes, int count) {
    if (!nodes || count < 0)
        count = 0;
    m_nodes.reset(count ? new bvh_node[count] : nullptr);
    if (count)
        std::memcpy(m_nodes.get(), nodes, sizeof(bvh_node) * std::size_t(count));
    m_nodeCount = m_nodeCapacity = count;
}

// The count becomes m_primitiveCount, against which intersect checks each leaf's range. With no
// indices loaded, every leaf is skipped and nothing is hit.
void bvh::setIndices(const int* indices, int count) {
    if (!indices || count < 0)
        count = 0;
    m_indices.reset(count ? new int[count] : nullptr);
    if (count)
        std::memcpy(m_indices.get(), indices, sizeof(int) * std::size_t(count));
    m_primitiveCount = count;
}

// Mirrors the boxes at the plane z = 0. Negation reverses the order, so the bounds also swap: 2 to
// 5 becomes -5 to -2. Only the nodes change; the primitives need the same mirroring elsewhere.
void bvh::flipZ() {
    for (int i = 0; i < m_nodeCount; ++i) {
        const float lo = m_nodes[i].min[2];
        m_nodes[i].min[2] = -m_nodes[i].max[2];
        m_nodes[i].max[2] = -lo;
    }
}

void bvh::printRootBox() const {
    if (m_nodeCount <= 0)
        return;
    const bvh_node& n = m_nodes[0];
    std::fprintf(stderr, "BVH box: %f   %f   %f : %f   %f   %f\n\n", n.min[0], n.min[1], n.min[2],
                 n.max[0], n.max[1], n.max[2]);
}

} // namespace fdo
