// Picking structure of SFF tiles: triangles collected from a tile file, the
// hierarchy built over them, and ray hits compared with a test of every triangle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "SffTestSupport.h"
#include "svcore/sff/Bvh.h"
#include "svcore/sff/SFF2BVH.h"
#include "svcore/sff/SffWriter.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"

namespace sff2_bvh_test {

using namespace sfftest;

namespace {

struct Mesh {
    std::vector<float> xyz;
    std::vector<uint32_t> faces; // empty: a plain triangle list
};

std::wstring writeTile(svtest::TempDir& dir, const std::string& name,
                       const std::vector<Mesh>& meshes, bool compress = true) {
    const std::string path = dir.sub(name);
    {
        sff_file_os out(path.c_str());
        sff_writer w(out, compress);
        w.begin_model();
        // The object table and a material ahead of the meshes, as tile files have them.
        w.begin_node(7);
        w.begin_mesh(0);
        w.end_object();
        w.end_object();
        for (const Mesh& m : meshes) {
            w.begin_material(0);
            w.effect_id("style");
            w.end_object();
            w.begin_mesh(0);
            w.vertices_3f(m.xyz.data(), unsigned(m.xyz.size() / 3));
            w.normals_3f(m.xyz.data(), unsigned(m.xyz.size() / 3));
            if (!m.faces.empty())
                w.faces(m.faces.data(), unsigned(m.faces.size()));
            w.end_object();
        }
        w.end_object();
    }
    return std::wstring(path.begin(), path.end());
}

fdo::bvh_ray makeRay(float ox, float oy, float oz, float dx, float dy, float dz) {
    fdo::bvh_ray r;
    r.origin = {ox, oy, oz, 0};
    r.direction = {dx, dy, dz, 0};
    r.inv_direction = {1 / dx, 1 / dy, 1 / dz, 0};
    return r;
}

fdo::bvh_hit traverse(const orv::SFF2BVH& s, const fdo::bvh_ray& ray) {
    fdo::bvh_hit hit;
    hit.distance = FLT_MAX;
    s.getBVH()->intersect(hit, ray, *s.getIntersector());
    return hit;
}

// Closest hit over every triangle with the same ray/triangle test.
fdo::bvh_hit bruteForce(const fdo::bvh_primitive_intersector& isect, int triangles,
                        const fdo::bvh_ray& ray) {
    fdo::bvh_hit hit;
    hit.distance = FLT_MAX;
    for (int t = 0; t < triangles; ++t) {
        float r[3];
        if (isect.intersect(t, ray, r) && r[0] < hit.distance) {
            hit.distance = r[0];
            hit.primitive = t;
        }
    }
    return hit;
}

int hitTriangle(const orv::SFF2BVH& s, const fdo::bvh_ray& ray) {
    return traverse(s, ray).primitive;
}

} // namespace

TEST(SFF2BVH, MeshesBecomeOneTriangleList) {
    svtest::TempDir dir;
    // Two meshes of three vertices without faces: triangles (0,1,2) and (3,4,5).
    const auto path = writeTile(
        dir, "two.sff", {{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {}}, {{10, 0, 0, 11, 0, 0, 10, 1, 0}, {}}});
    orv::SFF2BVH s(path);
    ASSERT_TRUE(s.valid());
    EXPECT_EQ(s.getBVH()->primitiveCount(), 2);
    EXPECT_EQ(hitTriangle(s, makeRay(0.2f, 0.2f, 5, 0, 0, -1)), 0);
    EXPECT_EQ(hitTriangle(s, makeRay(10.2f, 0.2f, 5, 0, 0, -1)), 1);
    EXPECT_EQ(hitTriangle(s, makeRay(5, 0.2f, 5, 0, 0, -1)), -1);

    // Faces are relative to their own mesh: after a mesh of 4 vertices, (0,1,2)
    // is the triangle (4,5,6).
    const auto withFaces = writeTile(dir, "faces.sff",
                                     {{{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}},
                                      {{20, 0, 0, 21, 0, 0, 20, 1, 0}, {0, 1, 2}}});
    orv::SFF2BVH f(withFaces);
    ASSERT_TRUE(f.valid());
    EXPECT_EQ(f.getBVH()->primitiveCount(), 3);
    EXPECT_EQ(hitTriangle(f, makeRay(20.2f, 0.2f, 5, 0, 0, -1)), 2);
    EXPECT_EQ(hitTriangle(f, makeRay(0.2f, 0.8f, 5, 0, 0, -1)), 1);
    float r[3];
    EXPECT_TRUE(f.getIntersector()->intersect(2, makeRay(20.2f, 0.2f, 5, 0, 0, -1), r));
    EXPECT_FLOAT_EQ(r[0], 5);

    // One mesh of nine vertices without faces: three triangles.
    Mesh nine;
    for (int t = 0; t < 3; ++t)
        nine.xyz.insert(nine.xyz.end(), {float(t), 0, 0, float(t) + 1, 0, 0, float(t), 1, 0});
    orv::SFF2BVH n(writeTile(dir, "nine.sff", {nine}, false));
    EXPECT_EQ(n.getBVH()->primitiveCount(), 3);
}

TEST(SFF2BVH, RepeatedArraysAreIgnoredAndDamageIsContained) {
    svtest::TempDir dir;
    const std::string path = dir.sub("repeat.sff");
    {
        sff_file_os out(path.c_str());
        sff_writer w(out, true);
        const float a[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const float b[9] = {5, 5, 0, 6, 5, 0, 5, 6, 0};
        const uint32_t f1[3] = {0, 1, 2}, f2[3] = {0, 0, 0};
        const uint32_t bad[6] = {0, 1, 2, 0, 1, 999};
        w.begin_model();
        w.begin_mesh(0);
        w.vertices_3f(a, 3);
        w.vertices_3f(b, 3); // ignored with a warning
        w.faces(f1, 3);
        w.faces(f2, 3); // ignored with a warning
        w.end_object();
        w.begin_mesh(0);
        w.vertices_3f(b, 3);
        w.faces(bad, 6); // the second triangle names a vertex that does not exist
        w.end_object();
        w.begin_mesh(0);
        w.vertices_3f(a, 2); // not a whole triangle
        w.end_object();
        w.end_object();
    }
    svtest::LogCapture capture;
    orv::SFF2BVH s(std::wstring(path.begin(), path.end()));
    const auto logged = capture.entries();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].level, log4cplus::WARN_LOG_LEVEL);
    EXPECT_EQ(logged[0].message, "Invalid SFF file: Only one vertex-array per mesh expected. "
                                 "Ignoring further vertex-arrays");
    EXPECT_EQ(logged[1].message,
              "Invalid SFF file: Only one index-array per mesh expected. Ignoring further arrays");
    ASSERT_TRUE(s.valid());
    EXPECT_EQ(s.getBVH()->primitiveCount(), 2);
    EXPECT_EQ(hitTriangle(s, makeRay(0.2f, 0.2f, 1, 0, 0, -1)), 0);
    EXPECT_EQ(hitTriangle(s, makeRay(5.2f, 5.2f, 1, 0, 0, -1)), 1);
}

TEST(SFF2BVH, EmptyAndMissingTiles) {
    svtest::TempDir dir;
    const std::string empty = dir.sub("empty.sff");
    toFile(empty, {'S', 'F', 'F', '0', 0x00, 0x40, 0x00, 0x00, 0x50});
    orv::SFF2BVH e(std::wstring(empty.begin(), empty.end()));
    EXPECT_FALSE(e.valid());
    EXPECT_FALSE(e.getBVH());
    EXPECT_FALSE(e.getIntersector());
    try {
        orv::SFF2BVH m(L"/nonexistent/tile.sff");
        FAIL();
    } catch (const std::runtime_error& ex) {
        EXPECT_STREQ(ex.what(), "Failed to open SFF file.");
    }
    const std::string bad = dir.sub("bad.sff");
    toFile(bad, {'S', 'F', 'F', '0', 0x22, 0x10, 0x30, 1, 2});
    EXPECT_THROW(orv::SFF2BVH(std::wstring(bad.begin(), bad.end())), std::runtime_error);
    // Copies share the structure.
    orv::SFF2BVH c = e;
    EXPECT_FALSE(c.valid());
}

namespace {

// A soup of random triangles plus a flat grid with exactly shared edges.
Mesh soup(std::mt19937& rng, int triangles) {
    std::uniform_real_distribution<float> pos(-50, 50), off(-4, 4);
    Mesh m;
    for (int t = 0; t < triangles; ++t) {
        const float cx = pos(rng), cy = pos(rng), cz = pos(rng) / 5;
        for (int k = 0; k < 3; ++k)
            m.xyz.insert(m.xyz.end(), {cx + off(rng), cy + off(rng), cz + off(rng)});
    }
    return m;
}

Mesh grid(int n) {
    Mesh m;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            m.xyz.insert(m.xyz.end(), {float(x), float(y), 0});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            m.faces.insert(m.faces.end(), {a, b, d, a, d, c});
        }
    return m;
}

void expectSameAsBruteForce(const orv::SFF2BVH& s, const fdo::bvh_ray& ray, int& hits) {
    const fdo::bvh_hit fast = traverse(s, ray);
    const fdo::bvh_hit slow = bruteForce(*s.getIntersector(), s.getBVH()->primitiveCount(), ray);
    ASSERT_EQ(fast.distance, slow.distance)
        << ray.origin.x << "," << ray.origin.y << "," << ray.origin.z << " -> " << ray.direction.x
        << "," << ray.direction.y << "," << ray.direction.z;
    if (slow.primitive >= 0) {
        ++hits;
        float r[3];
        ASSERT_TRUE(s.getIntersector()->intersect(fast.primitive, ray, r));
        ASSERT_EQ(r[0], fast.distance);
    } else {
        ASSERT_EQ(fast.primitive, -1);
    }
}

} // namespace

TEST(SFF2BVH, RayHitsEqualATestOfEveryTriangle) {
    svtest::TempDir dir;
    std::mt19937 rng(1234);
    Mesh g = grid(16);
    for (std::size_t i = 0; i < g.xyz.size(); i += 3) {
        g.xyz[i] = g.xyz[i] * 4 - 32;
        g.xyz[i + 1] = g.xyz[i + 1] * 4 - 32;
        g.xyz[i + 2] = -12;
    }
    const Mesh sm = soup(rng, 1500);
    const auto path = writeTile(dir, "soup.sff", {sm, g});
    orv::SFF2BVH s(path);
    ASSERT_TRUE(s.valid());
    const int triangles = s.getBVH()->primitiveCount();
    ASSERT_EQ(triangles, 1500 + 2 * 16 * 16);

    std::uniform_real_distribution<float> u(-60, 60), dir1(-1, 1), unit(0, 1);
    int hits = 0;
    // Random rays, normalised and not.
    for (int i = 0; i < 400; ++i) {
        float d[3] = {dir1(rng), dir1(rng), dir1(rng)};
        if (i % 2) {
            const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (float& c : d)
                c /= l;
        }
        expectSameAsBruteForce(s, makeRay(u(rng), u(rng), u(rng), d[0], d[1], d[2]), hits);
    }
    // Vertical rays down and up, and a slanted ray with z = 1 (not vertical).
    for (int i = 0; i < 300; ++i) {
        expectSameAsBruteForce(s, makeRay(u(rng), u(rng), 100, 0, 0, -1), hits);
        expectSameAsBruteForce(s, makeRay(u(rng), u(rng), -100, 0, 0, 1), hits);
        expectSameAsBruteForce(s, makeRay(u(rng), u(rng), -100, 0.3f, -0.2f, 1), hits);
    }
    // Vertical rays exactly through the grid's shared edges and corners.
    for (int x = -32; x <= 32; x += 2)
        for (int y = -32; y <= 32; y += 4)
            expectSameAsBruteForce(s, makeRay(float(x), float(y), 100, 0, 0, -1), hits);
    // Slanted rays through points on triangle edges and corners.
    for (int i = 0; i < 600; ++i) {
        const int t = int(rng() % 1500u), k = int(rng() % 3u);
        const float* a = &sm.xyz[9 * t + 3 * k];
        const float* b = &sm.xyz[9 * t + 3 * ((k + 1) % 3)];
        const float e = i % 5 == 0 ? 0.0f : unit(rng);
        float d[3] = {dir1(rng), dir1(rng), dir1(rng)};
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float back = 5 + 30 * unit(rng);
        float o[3];
        for (int c = 0; c < 3; ++c) {
            d[c] /= l;
            o[c] = a[c] + e * (b[c] - a[c]) - back * d[c];
        }
        expectSameAsBruteForce(s, makeRay(o[0], o[1], o[2], d[0], d[1], d[2]), hits);
    }
    EXPECT_GT(hits, 300);
}

namespace {

// One tile's meshes as a writer makes them, each step done on the file's writer and on the
// collection of triangles handed over beside it.
struct Handover {
    sff_writer& w;
    orv::SFF2BVH::Triangles& t;
    void beginMesh() {
        w.begin_mesh(0);
        t.beginMesh();
    }
    void vertices(const std::vector<float>& xyz, unsigned count) {
        w.vertices_3f(xyz.data(), count);
        t.vertices(xyz.data(), count);
    }
    void faces(const std::vector<uint32_t>& f) {
        w.faces(f.data(), unsigned(f.size()));
        t.faces(f.data(), unsigned(f.size()));
    }
    void endMesh() {
        w.end_object();
        t.endMesh();
    }
};

} // namespace

// A writer that hands over what it writes gets the structure that a read of its file gives,
// whatever the meshes hold: plain lists, faces, repeated arrays, faces that name vertices of
// later meshes or none at all, and parts of triangles.
TEST(SFF2BVH, TrianglesHandedOverGiveTheStructureOfTheFile) {
    svtest::TempDir dir;
    std::mt19937 rng(77);
    const Mesh sm = soup(rng, 700), g = grid(12);
    const std::string path = dir.sub("handover.sff");
    orv::SFF2BVH::Triangles triangles;
    svtest::LogCapture capture;
    {
        sff_file_os out(path.c_str());
        sff_writer w(out, true);
        Handover h{w, triangles};
        w.begin_model();
        w.begin_node(3);
        h.beginMesh();
        h.vertices(sm.xyz, unsigned(sm.xyz.size() / 3));
        h.endMesh();
        // Faces ahead of any vertices of their own: they name the grid's, which follow.
        h.beginMesh();
        h.faces({0, 1, 2, 3, 4, 5, 700, 701, 9999});
        h.endMesh();
        h.beginMesh();
        h.vertices(g.xyz, unsigned(g.xyz.size() / 3));
        h.vertices(sm.xyz, 3);
        h.faces(g.faces);
        h.faces({0, 0, 0});
        h.endMesh();
        h.beginMesh();
        h.vertices(sm.xyz, 5);
        h.endMesh();
        w.end_object();
        w.end_object();
    }
    const orv::SFF2BVH handed(triangles);
    const orv::SFF2BVH read(std::wstring(path.begin(), path.end()));
    ASSERT_TRUE(read.valid());
    ASSERT_TRUE(handed.valid());
    const fdo::bvh &a = *handed.getBVH(), &b = *read.getBVH();
    ASSERT_EQ(a.primitiveCount(), b.primitiveCount());
    EXPECT_GT(b.primitiveCount(), 700 + 2 * 12 * 12);
    ASSERT_EQ(a.nodeCount(), b.nodeCount());
    EXPECT_EQ(std::memcmp(a.nodes(), b.nodes(), sizeof(fdo::bvh_node) * a.nodeCount()), 0);
    EXPECT_TRUE(std::equal(a.primitiveIndices(), a.primitiveIndices() + a.primitiveCount(),
                           b.primitiveIndices()));
    // The same triangles behind the same numbers.
    std::uniform_real_distribution<float> u(-60, 60);
    int hits = 0;
    for (int i = 0; i < 500; ++i) {
        const fdo::bvh_ray ray = makeRay(u(rng), u(rng), 100, 0.01f, 0.02f, -1);
        const fdo::bvh_hit ha = traverse(handed, ray), hb = traverse(read, ray);
        ASSERT_EQ(ha.primitive, hb.primitive);
        ASSERT_EQ(ha.distance, hb.distance);
        hits += hb.primitive >= 0;
    }
    EXPECT_GT(hits, 50);
    // Taken: what is left makes no structure.
    EXPECT_FALSE(orv::SFF2BVH(triangles).valid());
}

} // namespace sff2_bvh_test
