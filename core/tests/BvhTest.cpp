/*
 * Tests building, loading and traversing a bounding volume hierarchy over random triangles. Soup
 * supplies the geometry, checkStructure walks the node array to verify the tree, and BoxHitter
 * accepts whatever primitive the traversal offers, so results depend on the boxes and not on
 * triangle geometry. Loaded copies of a built tree are compared with the original, then nodes are
 * damaged on purpose to check that traversal still ends without a hit.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <vector>

#include "svcore/sff/Bvh.h"

namespace bvh_test {

namespace {

// Triangles as flat arrays: three floats per vertex and three vertex indices per triangle.
// iterator() passes raw pointers into these vectors, so the Soup must stay alive and unchanged
// while the iterator is in use.
struct Soup {
    std::vector<float> xyz;
    std::vector<int> tris;
    int count() const { return int(tris.size() / 3); }
    fdo::simple_primitive_iterator iterator() const {
        return fdo::simple_primitive_iterator(xyz.data(), 12, tris.data(), count());
    }
};

// Each triangle gets three vertices of its own, within 3 units of a random centre on each axis;
// triangle t uses indices 3t to 3t + 2. The fixed seed makes runs repeatable.
Soup randomSoup(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> p(-100, 100), o(-3, 3);
    Soup s;
    for (int t = 0; t < n; ++t) {
        const float c[3] = {p(rng), p(rng), p(rng)};
        for (int k = 0; k < 3; ++k) {
            s.xyz.insert(s.xyz.end(), {c[0] + o(rng), c[1] + o(rng), c[2] + o(rng)});
            s.tris.push_back(3 * t + k);
        }
    }
    return s;
}

// Counts the primitives it was asked about, so traversal results can be checked
// without a real geometric test: every primitive whose box the ray reaches.
struct BoxHitter : fdo::bvh_primitive_intersector {
    explicit BoxHitter(const Soup& s) : soup(s) {}
    bool intersect(int t, const fdo::bvh_ray&, float r[3]) const override {
        // The index goes into r[0], so the result differs from one primitive to the next and a
        // comparison can tell them apart.
        r[0] = float(t);
        r[1] = r[2] = 0;
        return true;
    }
    const Soup& soup;
};

void checkStructure(const fdo::bvh& h, int n) {
    ASSERT_GT(h.nodeCount(), 0);
    // A binary tree with at most n leaves has at most n - 1 inner nodes, which gives 2n - 1 in
    // total.
    ASSERT_LE(h.nodeCount(), 2 * n - 1);
    std::vector<int> seen(n, 0);
    const fdo::bvh_node* nodes = h.nodes();
    for (int i = 0; i < h.nodeCount(); ++i) {
        const auto& nd = nodes[i];
        // A positive count marks a leaf, whose index and count select a range of
        // primitiveIndices(). Otherwise index names the first of two adjacent children.
        if (nd.count > 0) {
            for (int k = nd.index; k < nd.index + nd.count; ++k)
                ++seen[h.primitiveIndices()[k]];
        } else {
            // Children stored after their parent rule out cycles, and index + 1 must exist too
            // because the second child sits there.
            ASSERT_GT(nd.index, i);
            ASSERT_LT(nd.index + 1, h.nodeCount());
            for (int c = nd.index; c <= nd.index + 1; ++c)
                for (int a = 0; a < 3; ++a) {
                    EXPECT_LE(nd.min[a], nodes[c].min[a]);
                    EXPECT_GE(nd.max[a], nodes[c].max[a]);
                }
        }
    }
    // A 0 here is a primitive lost by the build, a 2 one placed in two leaves.
    for (int v : seen)
        ASSERT_EQ(v, 1);
}

} // namespace

TEST(Bvh, SmallAndDegenerateInputsGiveOneLeaf) {
    for (int n = 1; n <= 4; ++n) {
        const Soup s = randomSoup(n, 3);
        fdo::bvh h;
        h.build(s.iterator());
        ASSERT_EQ(h.nodeCount(), 1);
        EXPECT_EQ(h.nodes()[0].count, n);
        EXPECT_EQ(h.nodes()[0].index, 0);
    }
    // Fifty identical triangles share one box, so no split can separate them and they stay in a
    // single leaf.
    Soup same;
    for (int t = 0; t < 50; ++t) {
        same.xyz.insert(same.xyz.end(), {0, 0, 0, 1, 0, 0, 0, 1, 0});
        same.tris.insert(same.tris.end(), {3 * t, 3 * t + 1, 3 * t + 2});
    }
    fdo::bvh h;
    h.build(same.iterator());
    ASSERT_EQ(h.nodeCount(), 1);
    EXPECT_EQ(h.nodes()[0].count, 50);
    const auto& root = h.nodes()[0];
    EXPECT_EQ(root.min[0], 0);
    EXPECT_EQ(root.max[1], 1);
    fdo::bvh none;
    Soup empty;
    none.build(empty.iterator());
    EXPECT_EQ(none.nodeCount(), 0);
    fdo::bvh_hit hit;
    hit.distance = FLT_MAX;
    fdo::bvh_ray ray;
    none.intersect(hit, ray, BoxHitter(empty));
    EXPECT_EQ(hit.primitive, -1);
}

TEST(Bvh, BuildCoversEveryPrimitiveOnce) {
    for (int n : {5, 17, 1000, 5000}) {
        const Soup s = randomSoup(n, unsigned(n));
        fdo::bvh h;
        h.build(s.iterator());
        checkStructure(h, n);
        EXPECT_GT(h.epsilon(), 0);
        // A rebuild keeps the first epsilon.
        const float eps = h.epsilon();
        const Soup t = randomSoup(n, 99);
        h.build(t.iterator());
        EXPECT_EQ(h.epsilon(), eps);
        checkStructure(h, n);
    }
}

TEST(Bvh, LoadedNodesTraverseLikeBuiltOnes) {
    const Soup s = randomSoup(800, 5);
    fdo::bvh built;
    built.build(s.iterator());
    fdo::bvh loaded;
    loaded.setNodes(built.nodes(), built.nodeCount());
    loaded.setIndices(built.primitiveIndices(), built.primitiveCount());
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> u(-120, 120), d(-1, 1);
    const BoxHitter all(s);
    for (int i = 0; i < 100; ++i) {
        fdo::bvh_ray r;
        r.origin = {u(rng), u(rng), u(rng), 0};
        r.direction = {d(rng), d(rng), d(rng), 0};
        r.inv_direction = {1 / r.direction.x, 1 / r.direction.y, 1 / r.direction.z, 0};
        fdo::bvh_hit a, b;
        a.distance = b.distance = FLT_MAX;
        built.intersect(a, r, all);
        loaded.intersect(b, r, all);
        EXPECT_EQ(a.primitive, b.primitive);
        EXPECT_EQ(a.distance, b.distance);
    }

    // Damaged nodes: children that point backwards or outside, leaves outside
    // the index array. The traversal neither loops nor reads outside.
    std::vector<fdo::bvh_node> bad(built.nodes(), built.nodes() + built.nodeCount());
    // Count 0 makes the root an inner node, and index 0 makes it its own first child, which would
    // loop forever if followed blindly.
    bad[0].index = 0;
    bad[0].count = 0;
    fdo::bvh looped;
    looped.setNodes(bad.data(), int(bad.size()));
    looped.setIndices(built.primitiveIndices(), built.primitiveCount());
    fdo::bvh_ray r;
    // Starts outside the triangles, whose coordinates stay within 103 of zero, and points at them
    // along x. The zero direction components give infinite inverses.
    r.origin = {-200, 0, 0, 0};
    r.direction = {1, 0, 0, 0};
    r.inv_direction = {1, 1 / 0.0f, 1 / 0.0f, 0};
    fdo::bvh_hit hit;
    hit.distance = FLT_MAX;
    looped.intersect(hit, r, all);
    EXPECT_EQ(hit.primitive, -1);
    fdo::bvh_node leaf = built.nodes()[0];
    // The enlarged box makes sure the ray reaches the leaf, so a miss can only come from its index
    // range.
    leaf.min[0] = leaf.min[1] = leaf.min[2] = -1000;
    leaf.max[0] = leaf.max[1] = leaf.max[2] = 1000;
    // Against 800 indices, the first range starts before the array, the second ends at 810, and
    // the third has a count far beyond the end.
    for (auto range : {std::pair<int, int>{-5, 3}, {790, 20}, {0, 0x7fffffff}}) {
        leaf.index = range.first;
        leaf.count = range.second;
        fdo::bvh outside;
        outside.setNodes(&leaf, 1);
        outside.setIndices(built.primitiveIndices(), built.primitiveCount());
        hit.distance = FLT_MAX;
        outside.intersect(hit, r, all);
        EXPECT_EQ(hit.primitive, -1);
    }
    fdo::bvh empty;
    // A null array counts as no nodes, whatever count is passed with it.
    empty.setNodes(nullptr, 5);
    EXPECT_EQ(empty.nodeCount(), 0);
}

TEST(Bvh, FlipZAndRootBox) {
    fdo::bvh_node n{{1, 2, 3}, 0, {4, 5, 6}, 1};
    fdo::bvh h;
    h.setNodes(&n, 1);
    h.flipZ();
    // Negating z turns the range 3 to 6 into -6 to -3, so the two bounds also swap places to keep
    // min below max.
    EXPECT_EQ(h.nodes()[0].min[2], -6);
    EXPECT_EQ(h.nodes()[0].max[2], -3);
    EXPECT_EQ(h.nodes()[0].min[0], 1);
    testing::internal::CaptureStderr();
    h.printRootBox();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "BVH box: 1.000000   2.000000   -6.000000 : 4.000000   5.000000   -3.000000\n\n");
}

} // namespace bvh_test
