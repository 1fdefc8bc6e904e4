/*
 * Builds handles out of simple shapes: an arrow of cylinder and cone, a square with two frame
 * lines, and a triad combining one square and up to three arrows. Each constructor calls InitNode,
 * which creates the nodes and hangs them in the gizmo's group node; the triad hangs in the render
 * nodes of its parts. A hit is found by comparing an ObjectInfo with the gizmo's selection ID, and
 * the triad asks its parts one after another.
 */
#include "svvisual/Gizmos/HandleGizmos.h"

#include "svvisual/GraphicsContext/VeskGeometry.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/ObjectInfoManager.h"

namespace vg = Vesk::Graphics;

namespace orv {

namespace {

constexpr int kSegments = 10;
constexpr float kShaftRadius = 0.35f * AxisGizmo::HandleRadius;

bool IsGizmoHit(const ObjectInfo& info, const ObjectInfo& own) {
    return info.classID() == ObjectInfoManager::GizmoClassID && info == own;
}

Vec<3, float> DefaultDirection(AxisGizmo::AxisType type) {
    switch (type) {
    case AxisGizmo::XAxis:
        return Vec<3, float>(1.0f, 0.0f, 0.0f);
    case AxisGizmo::YAxis:
        return Vec<3, float>(0.0f, 1.0f, 0.0f);
    case AxisGizmo::ZAxis:
        return Vec<3, float>(0.0f, 0.0f, 1.0f);
    default:
        // This direction is not of unit length, so such an arrow is drawn about 1.73 times as long
        // as one along a main axis.
        return Vec<3, float>(1.0f, 1.0f, 1.0f);
    }
}

Vec<4, float> DefaultColor(AxisGizmo::AxisType type) {
    switch (type) {
    case AxisGizmo::XAxis:
        return Vec<4, float>(1.0f, 0.25f, 0.0f, 1.0f);
    case AxisGizmo::YAxis:
        return Vec<4, float>(0.0f, 1.0f, 0.0f, 1.0f);
    case AxisGizmo::ZAxis:
        return Vec<4, float>(0.0f, 0.0f, 1.0f, 1.0f);
    default:
        return Vec<4, float>(0.6f, 0.6f, 0.6f, 1.0f);
    }
}

} // namespace

// ---- AxisGizmo ----

AxisGizmo::AxisGizmo(VeskGraphicsContext* context, AxisType type, const Vec<3, float>& position,
                     const Vec<3, float>& origin)
    : AGizmo3D(context, position, true), m_axisType(type), m_axisDirection(DefaultDirection(type)),
      m_color(DefaultColor(type)) {
    InitNode(context, origin);
}

void AxisGizmo::InitNode(VeskGraphicsContext* context, const Vec<3, float>& origin) {
    // Without a device the nodes stay empty, and hit then returns false for any info.
    if (!context || !context->Device())
        return;
    // The head starts where the shaft ends. origin moves only the drawn arrow; handlePosition does
    // not take it into account.
    const Vec<3, float> shaftEnd = origin + m_axisDirection * ShaftLength;
    const Vec<3, float> headEnd = shaftEnd + m_axisDirection * HeadLength;
    m_shaftNode = VeskGeometry::CreateCylinderNode(*context->Device(), origin, shaftEnd,
                                                   kShaftRadius, m_color, kSegments);
    m_headNode =
        VeskGeometry::CreateConeNode(context, shaftEnd, headEnd, HandleRadius, m_color, kSegments);
    GetGroupNode()->AddChild(m_shaftNode.Get());
    GetGroupNode()->AddChild(m_headNode.Get());
}

AxisGizmo::AxisType AxisGizmo::axisType() const {
    return m_axisType;
}

Vec<3, float> AxisGizmo::handlePosition() const {
    // Lies one direction vector away from the position, whatever the drawn length: an X axis at
    // (2,0,0) gives (3,0,0).
    return m_position + m_axisDirection;
}

Vec<3, float> AxisGizmo::axisDirection() const {
    return m_axisDirection;
}

void AxisGizmo::setAxisDirection(const Vec<3, float>& direction) {
    m_axisDirection = direction;
    // The type follows from an exact comparison with the three main directions, so (1,0,0) gives
    // XAxis but (2,0,0) or (-1,0,0) stays OtherAxis.
    m_axisType = OtherAxis;
    for (AxisType t : {XAxis, YAxis, ZAxis})
        if (direction == DefaultDirection(t))
            m_axisType = t;
}

bool AxisGizmo::hit(const ObjectInfo& info) const {
    return m_shaftNode && m_headNode && IsGizmoHit(info, m_selectionID);
}

// ---- BoundedPlaneHandleGizmo ----

BoundedPlaneHandleGizmo::BoundedPlaneHandleGizmo(VeskGraphicsContext* context,
                                                 const Vec<3, float>& position,
                                                 const Vec<3, float>& origin)
    : AGizmo3D(context, position, true) {
    InitNode(context, origin);
}

void BoundedPlaneHandleGizmo::InitNode(VeskGraphicsContext* context, const Vec<3, float>& o) {
    if (!context || !context->Device())
        return;
    Vesk::Devices::AVirtualDevice& device = *context->Device();
    // The frame lines run FrameOffset outside the two far sides of the square and meet at the
    // corner (frame, frame) from o. The two sides that start at o get no line.
    const float frame = PlaneHandleSize + FrameOffset;
    const Vec<4, float> frameColor(1.0f, 1.0f, 1.0f, 0.5f);
    m_planeNode = VeskGeometry::CreateBoundedPlaneNode(
        device, o, Vec<3, float>(PlaneHandleSize, 0.0f, 0.0f),
        Vec<3, float>(0.0f, PlaneHandleSize, 0.0f), Vec<4, float>(0.6f, 0.6f, 0.6f, 0.5f));
    m_frameLine1 =
        VeskGeometry::CreateLineNode(device, Vec<3, float>(o[0], o[1] + frame, o[2]),
                                     Vec<3, float>(o[0] + frame, o[1] + frame, o[2]), frameColor);
    m_frameLine2 =
        VeskGeometry::CreateLineNode(device, Vec<3, float>(o[0] + frame, o[1], o[2]),
                                     Vec<3, float>(o[0] + frame, o[1] + frame, o[2]), frameColor);
    GetGroupNode()->AddChild(m_planeNode.Get());
    GetGroupNode()->AddChild(m_frameLine1.Get());
    GetGroupNode()->AddChild(m_frameLine2.Get());
}

bool BoundedPlaneHandleGizmo::hit(const ObjectInfo& info) const {
    return m_planeNode && m_frameLine1 && m_frameLine2 && IsGizmoHit(info, m_selectionID);
}

// ---- TriadGizmo ----

TriadGizmo::TriadGizmo(VeskGraphicsContext* context, TriadParts parts,
                       const Vec<3, float>& position)
    : AGizmo3D(context, position, true), m_parts(parts) {
    InitNode(context);
}

void TriadGizmo::InitNode(VeskGraphicsContext* context) {
    // The parts sit beside the object: the square's far corner near the gizmo's origin, lifted
    // by half the head radius.
    const float lift = AxisGizmo::HandleRadius / 2.0f;
    // With S for the size of the square, side is -(S + lift), so its far corner lies at side + S =
    // -lift in both x and y.
    const float side = -(BoundedPlaneHandleGizmo::PlaneHandleSize + lift);
    const Vec<3, float> o(side, side, lift);
    // The parts hang in this gizmo's group, so they get position zero, and their place beside the
    // object comes from o alone.
    const Vec<3, float> at(0.0f);
    if ((m_parts & PlaneHandlePart) && !m_planeHandle)
        m_planeHandle = std::make_shared<BoundedPlaneHandleGizmo>(context, at, o);
    if ((m_parts & XAxisPart) && !m_xAxis)
        m_xAxis = std::make_shared<AxisGizmo>(context, AxisGizmo::XAxis, at, o);
    if ((m_parts & YAxisPart) && !m_yAxis)
        m_yAxis = std::make_shared<AxisGizmo>(context, AxisGizmo::YAxis, at, o);
    if ((m_parts & ZAxisPart) && !m_zAxis)
        m_zAxis = std::make_shared<AxisGizmo>(context, AxisGizmo::ZAxis, at, o);
    for (AGizmo3D* p :
         {static_cast<AGizmo3D*>(m_planeHandle.get()), static_cast<AGizmo3D*>(m_xAxis.get()),
          static_cast<AGizmo3D*>(m_yAxis.get()), static_cast<AGizmo3D*>(m_zAxis.get())})
        if (p)
            GetGroupNode()->AddChild(p->GetRenderNode());
}

// Returns the first part hit in the fixed order plane, X, Y, Z. Parts outside the mask are passed
// over even if info belongs to them, which lets a caller limit picking to some handles.
TriadGizmo::TriadParts TriadGizmo::hitPart(const ObjectInfo& info, TriadParts mask) const {
    if ((mask & PlaneHandlePart) && m_planeHandle && m_planeHandle->hit(info))
        return PlaneHandlePart;
    if ((mask & XAxisPart) && m_xAxis && m_xAxis->hit(info))
        return XAxisPart;
    if ((mask & YAxisPart) && m_yAxis && m_yAxis->hit(info))
        return YAxisPart;
    if ((mask & ZAxisPart) && m_zAxis && m_zAxis->hit(info))
        return ZAxisPart;
    return NoPart;
}

TriadGizmo::TriadParts TriadGizmo::parts() const {
    return m_parts;
}

// The triad keeps ownership of the returned gizmo. The result is null for a part that was not
// created and for a combination of flags, since only single parts have a case here.
AGizmo3D* TriadGizmo::part(TriadParts which) const {
    switch (which) {
    case PlaneHandlePart:
        return m_planeHandle.get();
    case XAxisPart:
        return m_xAxis.get();
    case YAxisPart:
        return m_yAxis.get();
    case ZAxisPart:
        return m_zAxis.get();
    default:
        return nullptr;
    }
}

bool TriadGizmo::hit(const ObjectInfo& info) const {
    return hitPart(info, AllParts) != NoPart;
}

} // namespace orv
