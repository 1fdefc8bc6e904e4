/*
 * Builds small vertex and index buffers in memory and checks the triangle count and the
 * per-triangle boxes that the iterator derives from them. Vertices and Indices make the buffers,
 * BoundsOf copies a box into plain arrays, and ExpectBox compares it with hand-computed numbers.
 * The tests cover both index widths, indices past the last vertex, an absent buffer on either
 * side, and the unmapping of both buffers when the iterator is destroyed.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/Buffers.h"
#include "svvisual/Base/VbPrimitiveIterator.h"

namespace vb_primitive_iterator_test {

using Vesk::Devices::AIndexBuffer;
using Vesk::Devices::AVertexBuffer;
using Vesk::Objects::AutoPtr;

namespace {

// Vertices of position and normal (stride 6 words): the normal must never be read as a
// position.
AutoPtr<AVertexBuffer> Vertices(const std::vector<Vesk::vec3<float>>& positions) {
    Vesk::Devices::VertexBufferBuilder b(Vesk::Devices::eBitPosition | Vesk::Devices::eBitNormal);
    for (const auto& p : positions) {
        b.AddPosition(p);
        // The components lie far outside the positions used in these tests, so a wrong stride or
        // offset shows up at once in a box.
        b.Normal(Vesk::vec3<float>(1000, -1000, 1000));
    }
    return b.Build();
}

AutoPtr<AIndexBuffer> Indices(const std::vector<uint32_t>& indices, bool sixteenBit) {
    Vesk::Devices::IndexBufferBuilder b;
    b.Add(indices.data(), unsigned(indices.size()));
    return b.Build(nullptr, sixteenBit);
}

struct Box {
    float min[3], max[3];
};

Box BoundsOf(const orv::vb_primitive_iterator& it, int i) {
    fdo::bvh_box b;
    it.bounds(i, b);
    return {{b.min.x, b.min.y, b.min.z}, {b.max.x, b.max.y, b.max.z}};
}

// Takes six values, the minimum x, y, z and then the maximum. Exact comparison works because the
// coordinates are small whole numbers, which a float holds exactly.
void ExpectBox(const Box& b, std::vector<float> want) {
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(b.min[a], want[a]) << "min " << a;
        EXPECT_EQ(b.max[a], want[3 + a]) << "max " << a;
    }
}

} // namespace

TEST(VbPrimitiveIterator, CountsWholeTrianglesAndBoxesThem) {
    const auto vertices = Vertices({{0, 0, 0}, {4, 1, -2}, {1, 5, 3}, {-3, 2, 7}, {9, 9, 9}});
    for (bool sixteen : {true, false}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "32-bit");
        const auto indices = Indices({0, 1, 2, 3, 1, 0, 4}, sixteen);
        ASSERT_EQ(indices->IndexBytes(), sixteen ? 2u : 4u);
        orv::vb_primitive_iterator it(vertices, indices);
        EXPECT_EQ(it.count(), 2); // the seventh index starts no triangle
        ExpectBox(BoundsOf(it, 0), {0, 0, -2, 4, 5, 3});
        // Vertices 3, 1 and 0 are (-3, 2, 7), (4, 1, -2) and (0, 0, 0), hence the minimum (-3, 0,
        // -2) and the maximum (4, 2, 7).
        ExpectBox(BoundsOf(it, 1), {-3, 0, -2, 4, 2, 7});
    }
}

TEST(VbPrimitiveIterator, IndicesBeyondTheVerticesAreNotRead) {
    const auto vertices = Vertices({{1, 2, 3}, {4, 6, 8}});
    // 70000 needs 32-bit indices. The first triangle still has two valid corners and its box spans
    // just those; the second has none and gets an all-zero box.
    orv::vb_primitive_iterator it(vertices, Indices({0, 1, 70000, 90000, 80000, 70000}, false));
    ASSERT_EQ(it.count(), 2);
    ExpectBox(BoundsOf(it, 0), {1, 2, 3, 4, 6, 8});
    ExpectBox(BoundsOf(it, 1), {0, 0, 0, 0, 0, 0});
}

TEST(VbPrimitiveIterator, MissingBuffersGiveNoTriangles) {
    EXPECT_EQ(orv::vb_primitive_iterator(Vertices({{1, 1, 1}}), AutoPtr<AIndexBuffer>()).count(),
              0);
    EXPECT_EQ(
        orv::vb_primitive_iterator(AutoPtr<AVertexBuffer>(), Indices({0, 0, 0}, true)).count(), 0);
}

TEST(VbPrimitiveIterator, BuffersAreMappedOnlyWhileItLives) {
    const auto vertices = Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const auto indices = Indices({0, 1, 2}, true);
    { orv::vb_primitive_iterator it(vertices, indices); }
    // Mapping again succeeds at once: the iterator let go of both buffers.
    ASSERT_NE(vertices->Map(Vesk::Devices::eMapRead), nullptr);
    vertices->Unmap();
    ASSERT_NE(indices->Map(Vesk::Devices::eMapRead), nullptr);
    indices->Unmap();
}

} // namespace vb_primitive_iterator_test
