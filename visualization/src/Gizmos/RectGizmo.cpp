/*
 * Shows a coloured rectangle as an outline and a translucent fill over one shared vertex buffer.
 * The geometry is made once, in the constructor; later changes of a corner only alter the position
 * and size kept by the base class, whose OnGeomChanged rewrites the group node's matrix. The size
 * is a signed offset from the start corner, so set the start before the end.
 */
#include "svvisual/Gizmos/RectGizmo.h"

#include <algorithm>

#include "Vesk/Buffers.h"
#include "Vesk/Mesh.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/Renderer/ORVSolidEffect.h"

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;
using VV = Vesk::vec3<float>;

namespace orv {

RectGizmo::RectGizmo(VeskGraphicsContext* context) : AGizmo2D(context) {
    BuildGeometry();
}

// Without a context or device the gizmo still keeps its position, size and colour, but gets no
// nodes to draw.
void RectGizmo::BuildGeometry() {
    vd::AVirtualDevice* device = m_context ? m_context->Device() : nullptr;
    if (!device)
        return;
    // One unit square; the node's matrix stretches it over the rectangle.
    vd::VertexBufferBuilder corners(vd::eBitPosition, 4);
    for (const VV& p : {VV(0, 0, 0), VV(1, 0, 0), VV(1, 1, 0), VV(0, 1, 0)})
        corners.AddPosition(p);
    AutoPtr<vd::AVertexBuffer> vb = corners.Build(device);

    vd::IndexBufferBuilder strip(5);
    // Corner 0 comes twice so that the line strip closes.
    for (uint32_t i : {0u, 1u, 2u, 3u, 0u})
        strip.Add(i);
    // Both windings: the band may be dragged in any direction.
    vd::IndexBufferBuilder fill(12);
    fill.AddTriangle(0, 2, 1);
    fill.AddTriangle(0, 3, 2);
    fill.AddTriangle(0, 1, 2);
    fill.AddTriangle(0, 2, 3);

    AutoPtr<ORVSolidEffect> outlineEffect(new ORVSolidEffect(device, false));
    AutoPtr<ORVSolidEffect> fillEffect(new ORVSolidEffect(device, false));
    // Outline and fill need an instance each, because SetColor gives an opacity to the fill alone.
    m_outlineEffect = outlineEffect->NewInstance();
    m_fillEffect = fillEffect->NewInstance();

    AutoPtr<vg::GeometryNode> outline(new vg::GeometryNode);
    outline->RenderGeometry(AutoPtr<vd::SimpleMesh>(new vd::SimpleMesh(Vesk::Objects::eLineStrip,
                                                                       vb, strip.Build(device)))
                                .Get());
    outline->EffectInst(m_outlineEffect.Get());
    AutoPtr<vg::GeometryNode> filled(new vg::GeometryNode);
    filled->RenderGeometry(AutoPtr<vd::SimpleMesh>(new vd::SimpleMesh(Vesk::Objects::eTriangleList,
                                                                      vb, fill.Build(device)))
                               .Get());
    filled->EffectInst(m_fillEffect.Get());
    GetGroupNode()->AddChild(outline.Get());
    GetGroupNode()->AddChild(filled.Get());
    SetColor(m_color);
}

Vec<4, float> RectGizmo::Color() const {
    return m_color;
}

void RectGizmo::SetColor(const Vec<4, float>& color) {
    m_color = color;
    const VV rgb(color[0], color[1], color[2]);
    if (auto* outline = static_cast<ORVSolidEffectInstance*>(m_outlineEffect.Get()))
        outline->Color(rgb);
    if (auto* fill = static_cast<ORVSolidEffectInstance*>(m_fillEffect.Get())) {
        fill->Color(rgb);
        // The fourth component is a transparency: 0.75 gives the fill an opacity of 0.25.
        fill->Opacity(1.0f - color[3]);
    }
}

Vec<2, float> RectGizmo::PositionStart() const {
    return Vec<2, float>(m_position[0], m_position[1]);
}

// The size stays as it is, so the end corner moves along with the start.
void RectGizmo::SetPositionStart(const Vec<2, float> p) {
    SetPosition(Vec<3, float>(p[0], p[1], 0.0f));
}

Vec<2, float> RectGizmo::PositionEnd() const {
    return Vec<2, float>(m_position[0] + m_size[0], m_position[1] + m_size[1]);
}

void RectGizmo::SetPositionEnd(const Vec<2, float> p) {
    SetSize(Vec<3, float>(p[0] - m_position[0], p[1] - m_position[1], -m_position[2]));
}

// The size may be negative, hence the min and max. With start (10, 20) and end (4, 50) the size is
// (-6, 30), and (5, 30) is a hit. Points on the border count as inside.
bool RectGizmo::Hit(const Vec<2, float> p) const {
    const Vec<2, float> a = PositionStart(), b = PositionEnd();
    return std::min(a[0], b[0]) <= p[0] && p[0] <= std::max(a[0], b[0]) &&
           std::min(a[1], b[1]) <= p[1] && p[1] <= std::max(a[1], b[1]);
}

} // namespace orv
