// Ray tests over a model's vertex and index buffers, through the bounding-volume hierarchy.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Vesk/Buffers.h"
#include "svcore/sff/Bvh.h"
#include "svvisual/Base/VbPrimitiveIterator.h"
#include "svvisual/VisualizationUtils/VbPrimitiveIntersector.h"

namespace vb_primitive_intersector_test {

using orv::ModelData;
using orv::TileCoords;
using orv::TileID;
using orv::vb_primitive_intersector;
using orv::vb_primitive_iterator;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

namespace {

// Two unit triangles: one in z = 0 (counter-clockwise seen from +z), one in z = 2 above it,
// positions followed by a normal (stride 6 words), indices 16- or 32-bit.
ModelData Model(bool sixteenBit) {
    vd::VertexBufferBuilder vb(vd::eBitPosition | vd::eBitNormal);
    for (const auto& p :
         {Vesk::vec3<float>(0, 0, 0), Vesk::vec3<float>(1, 0, 0), Vesk::vec3<float>(0, 1, 0),
          Vesk::vec3<float>(0, 0, 2), Vesk::vec3<float>(1, 0, 2), Vesk::vec3<float>(0, 1, 2)}) {
        vb.AddPosition(p);
        vb.Normal({0, 0, 1});
    }
    vd::IndexBufferBuilder ib;
    ib.AddTriangle(0, 1, 2);
    ib.AddTriangle(3, 4, 5);
    ModelData m;
    m.vertexBuffer = vb.Build();
    m.indexBuffer = ib.Build(nullptr, sixteenBit);
    return m;
}

fdo::bvh_ray Ray(float ox, float oy, float oz, float dx, float dy, float dz) {
    fdo::bvh_ray r;
    r.origin = {ox, oy, oz, 0};
    r.direction = {dx, dy, dz, 0};
    r.inv_direction = {1 / dx, 1 / dy, 1 / dz, 0};
    return r;
}

} // namespace

TEST(VbPrimitiveIntersector, SingleTriangleCases) {
    const float v0[3] = {0, 0, 0}, v1[3] = {1, 0, 0}, v2[3] = {0, 1, 0};
    const float max = 3.4028235e38f;
    float r[3];
    const struct {
        float o[3], d[3];
        bool hit;
        float t;
    } cases[] = {
        {{0.25f, 0.25f, 1}, {0, 0, -1}, true, 1},   // from the front
        {{0.25f, 0.25f, -3}, {0, 0, 1}, true, 3},   // from behind
        {{0.25f, 0.25f, 1}, {1, 0, 0}, false, 0},   // parallel to the plane
        {{0, 0.5f, 1}, {0, 0, -1}, true, 1},        // on the edge u = 0
        {{0.5f, 0.5f, 1}, {0, 0, -1}, true, 1},     // on the edge u + v = 1
        {{0.25f, 0.25f, -1}, {0, 0, -1}, false, 0}, // triangle behind the origin
        {{0.75f, 0.75f, 1}, {0, 0, -1}, false, 0},  // outside
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vb_primitive_intersector::IntersectRayTriangle(c.o, c.d, v0, v1, v2, max, r),
                  c.hit)
            << c.o[0] << "," << c.o[1] << "," << c.o[2];
        if (c.hit) {
            EXPECT_FLOAT_EQ(r[0], c.t);
        }
    }
}

TEST(VbPrimitiveIntersector, HierarchyFindsTheNearestTriangleOverEitherIndexWidth) {
    for (bool sixteen : {true, false}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "32-bit");
        ModelData model = Model(sixteen);
        ASSERT_EQ(model.indexBuffer->IndexBytes(), sixteen ? 2u : 4u);
        fdo::bvh tree;
        {
            vb_primitive_iterator it(model.vertexBuffer, model.indexBuffer);
            ASSERT_EQ(it.count(), 2);
            fdo::bvh_box box;
            it.bounds(1, box);
            EXPECT_FLOAT_EQ(box.min.z, 2.0f);
            EXPECT_FLOAT_EQ(box.max.x, 1.0f);
            tree.build(it);
        }
        vb_primitive_intersector hits(model, TileID(TileCoords(1, 2, 3), 4));
        fdo::bvh_hit hit;
        hit.distance = 3.4028235e38f;
        tree.intersect(hit, Ray(0.2f, 0.2f, 10, 1e-30f, 1e-30f, -1), hits);
        EXPECT_EQ(hit.primitive, 1);
        EXPECT_FLOAT_EQ(hit.distance, 8.0f);
        const Vesk::vec3<float> n = hits.normal(hit.primitive);
        EXPECT_FLOAT_EQ(n.z, 1.0f);
        // From below the lower triangle is the nearer one, hit from behind.
        fdo::bvh_hit below;
        below.distance = 3.4028235e38f;
        tree.intersect(below, Ray(0.2f, 0.2f, -5, 1e-30f, 1e-30f, 1), hits);
        EXPECT_EQ(below.primitive, 0);
        EXPECT_FLOAT_EQ(below.distance, 5.0f);
        // A miss.
        fdo::bvh_hit miss;
        miss.distance = 3.4028235e38f;
        tree.intersect(miss, Ray(5, 5, 10, 1e-30f, 1e-30f, -1), hits);
        EXPECT_EQ(miss.primitive, -1);
    }
}

TEST(VbPrimitiveIntersector, ModelsWithoutBuffersOrWithBrokenIndicesNeverHit) {
    ModelData empty;
    vb_primitive_intersector none(empty, TileID());
    float r[3];
    EXPECT_FALSE(none.intersect(0, Ray(0.2f, 0.2f, 1, 1e-30f, 1e-30f, -1), r));
    // An index past the vertices.
    ModelData broken = Model(false);
    vd::IndexBufferBuilder ib;
    ib.AddTriangle(0, 1, 99);
    ib.Add(0); // a trailing incomplete triangle is ignored
    broken.indexBuffer = ib.Build();
    vb_primitive_intersector bad(broken, TileID());
    EXPECT_FALSE(bad.intersect(0, Ray(0.2f, 0.2f, 1, 1e-30f, 1e-30f, -1), r));
    EXPECT_FALSE(bad.intersect(1, Ray(0.2f, 0.2f, 1, 1e-30f, 1e-30f, -1), r));
}

} // namespace vb_primitive_intersector_test
