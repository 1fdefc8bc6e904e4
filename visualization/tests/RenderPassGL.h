/*
 * Builds small scenes for the render tests and reads the drawn result back on the CPU. A test
 * makes a mesh with Quad and an effect instance with Solid, joins them with Node, has a renderer
 * draw the node, and then checks single pixels through Pixel, DepthAt and EXPECT_RGBA. The readers
 * fetch the target afresh on each call, so they suit a few spot checks rather than whole images.
 */
#pragma once
// Helpers of the render-pass tests: clip-space and world-space quads, solid instances of our
// own effect, and targets read back as bytes.

#include <cstdint>
#include <vector>

#include "Vesk/Buffers.h"
#include "Vesk/Camera.h"
#include "Vesk/Mesh.h"
#include "Vesk/RenderList.h"
#include "VisualGL.h"
#include "svvisual/Renderer/ORVSolidEffect.h"

namespace passtest {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;
using V3 = Vesk::vec3<float>;

// A quad over x0..x1, y0..y1 at depth z (clockwise on screen, so front-facing with the
// identity camera), with normals towards the viewer when asked.
inline AutoPtr<vd::SimpleMesh> Quad(float x0, float y0, float x1, float y1, float z,
                                    bool normals = false) {
    vd::VertexBufferBuilder b(vd::eBitPosition | (normals ? vd::eBitNormal : 0u) |
                              vd::eBitTexCoord0);
    // Two unindexed triangles that share the diagonal from (x1, y1) to (x0, y0).
    const V3 corners[6] = {V3(x0, y1, z), V3(x1, y1, z), V3(x0, y0, z),
                           V3(x1, y1, z), V3(x1, y0, z), V3(x0, y0, z)};
    for (const V3& p : corners) {
        b.AddPosition(p);
        if (normals)
            b.Normal(V3(0, 0, -1));
        // Corner (x0, y1) gets (0, 0) and corner (x1, y0) gets (1, 1), so v runs downwards. The
        // divisions need x0 != x1 and y0 != y1.
        b.TexCoord(Vesk::vec2<float>((p.x - x0) / (x1 - x0), (y1 - p.y) / (y1 - y0)));
    }
    AutoPtr<vd::SimpleMesh> mesh(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    mesh->ModelBox(mesh->ComputeBox());
    return mesh;
}

inline AutoPtr<vd::EffectInstance> Solid(vd::AVirtualDevice* dev, const V3& colour,
                                         float opacity = 1.0f) {
    AutoPtr<vd::IRenderEffect> effect(new orv::ORVSolidEffect(dev, false));
    AutoPtr<vd::EffectInstance> instance(effect->NewInstance());
    // The cast is unchecked and relies on the effect made just above.
    auto* solid = static_cast<orv::ORVSolidEffectInstance*>(instance.Get());
    solid->Color(colour);
    solid->Opacity(opacity);
    return instance;
}

inline AutoPtr<vg::GeometryNode> Node(const AutoPtr<vd::SimpleMesh>& mesh,
                                      const AutoPtr<vd::EffectInstance>& effect) {
    AutoPtr<vg::GeometryNode> node(new vg::GeometryNode);
    node->RenderGeometry(mesh.Get());
    node->EffectInst(effect.Get());
    return node;
}

// Bytes (r, g, b, a) of one pixel of an RGBA8 target.
struct RGBA {
    int r, g, b, a;
};
inline RGBA Pixel(vd::ATarget* t, unsigned x, unsigned y) {
    const std::vector<uint32_t> px = svvisualtest::ReadWords(t);
    // Rows follow each other without padding, and at() throws for a pixel outside the target. The
    // word 0x80FF0001 gives r 1, g 0, b 255, a 128.
    const uint32_t v = px.at(std::size_t(y) * t->Width() + x);
    return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)};
}

inline float DepthAt(vd::ATarget* t, unsigned x, unsigned y) {
    AutoPtr<vd::IMappableRaster> r = t->MappableRaster();
    void* data = nullptr;
    unsigned pitch = 0;
    // Without a mappable raster, or when mapping fails, the answer is -1, which lies outside the
    // depth range 0 to 1.
    if (!r || !r->Map(vd::eMapRead, &data, &pitch))
        return -1.0f;
    // Rows lie pitch bytes apart, so the row offset is added in bytes before the cast to float.
    // The value is copied out before Unmap ends the access.
    float v = reinterpret_cast<const float*>(static_cast<const uint8_t*>(data) +
                                             std::size_t(y) * pitch)[x];
    r->Unmap();
    return v;
}

} // namespace passtest

// px is evaluated once, so an argument that reads a target back does so a single time. tol is in
// byte steps and applies to each channel.
#define EXPECT_RGBA(px, R, G, B, A, tol)                                                           \
    do {                                                                                           \
        const passtest::RGBA p_ = (px);                                                            \
        EXPECT_NEAR(p_.r, R, tol);                                                                 \
        EXPECT_NEAR(p_.g, G, tol);                                                                 \
        EXPECT_NEAR(p_.b, B, tol);                                                                 \
        EXPECT_NEAR(p_.a, A, tol);                                                                 \
    } while (0)
