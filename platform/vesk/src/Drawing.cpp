/*
 * Draws a quad over the whole viewport with a given effect, using meshes cached by depth under a
 * lock. The positions are already in clip space, so the context's matrices are replaced for the
 * draw and put back afterwards.
 */
#include "Vesk/Drawing.h"

#include "Vesk/Device.h"
#include "Vesk/EffectInstance.h"

namespace Vesk {
namespace Devices {

using Objects::ADevMatrix;
using Objects::AutoPtr;

AutoPtr<SimpleMesh> DrawManager::Quad(float depth) {
    std::lock_guard<std::mutex> g(m_lock);
    AutoPtr<SimpleMesh>& q = m_quads[depth];
    if (!q) {
        // Two clockwise triangles in clip space; (0, 0) at the top left.
        VertexBufferBuilder b(eBitPosition | eBitTexCoord0);
        const float corners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
        for (int i : {0, 1, 2, 2, 1, 3}) {
            b.AddPosition({corners[i][0], corners[i][1], depth});
            b.TexCoord({corners[i][2], corners[i][3]});
        }
        q = new SimpleMesh(Objects::eTriangleList, b.Build(), nullptr);
        // Adding a 17th depth empties the map. q refers to an entry inside it and would dangle
        // after the clear, so the new quad is held by a copy first.
        if (m_quads.size() > 16) { // depths are few in practice; keep the map small anyway
            AutoPtr<SimpleMesh> keep = q;
            m_quads.clear();
            m_quads[depth] = keep;
            return keep;
        }
    }
    return q;
}

bool DrawManager::DrawFullScreenQuad(ADrawContext& ctx, int, EffectInstance* instance, float depth,
                                     int) {
    AutoPtr<SimpleMesh> quad = Quad(depth);
    const ADevMatrix world = ctx.World, view = ctx.View, projection = ctx.Projection;
    // An override left in place would win over instance in DrawGeometry. The local AutoPtr holds
    // on to it until it is restored.
    AutoPtr<EffectInstance> override(ctx.OverrideEffectInstance());
    ctx.World = ctx.View = ctx.Projection = ADevMatrix();
    ctx.OverrideEffectInstance(nullptr);
    bool ok = ctx.DrawGeometry(*quad, instance);
    ctx.OverrideEffectInstance(override.Get());
    ctx.World = world;
    ctx.View = view;
    ctx.Projection = projection;
    return ok;
}

} // namespace Devices
} // namespace Vesk
