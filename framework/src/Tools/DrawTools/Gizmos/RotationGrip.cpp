/*
 * Draws a quarter-circle arc with a cone at each end and turns a horizontal mouse drag into a
 * rotation angle. The stored press event is the drag state: moves and the release act only while
 * it holds the left button. The angle is kept in radians and shown in degrees on a label that
 * lives from press to release. The grip turns nothing itself; it only keeps the angle.
 */
#include "svframework/Tools/DrawTools/Gizmos/RotationGrip.h"

#include <cmath>

#include "GripSupport.h"
#include "Vesk/SceneNodes.h"
#include "svvisual/GraphicsContext/VeskGeometry.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv {

namespace {

constexpr float kRadius = 0.7f;
constexpr float kTube = 0.07f;
constexpr float kConeRadius = 0.14f;
constexpr float kHalfPi = 1.57079632679f;
// A drag of 100 pixels makes one radian, about 57.3 degrees.
constexpr float kRadiansPerPixel = 0.01f;
constexpr double kDegrees = 57.29577951308232;

} // namespace

RotationGrip::RotationGrip(IGripOwner* owner, const RotationAxis& axis,
                           const Vec<3, float>& position, float startAngle)
    : AGizmo3D(owner ? owner->GripContext() : nullptr, position, true), m_owner(owner),
      m_axis(axis), m_gripPosition(position) {
    VeskGraphicsContext* gc = m_context;
    if (gc && gc->Device()) {
        const Vec<4, float> colour(1.0f, 0.5f, 0.0f, 1.0f);
        // The arc spans a quarter turn: a start angle of 0 puts its ends at (0.7, 0) and (0, 0.7).
        const float a = startAngle, b = startAngle + kHalfPi;
        Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderNode> arc(VeskGeometry::CreateTorusArc(
            *gc->Device(), colour, kRadius, kTube, a, b, grips::kSegments));
        // Each end's cone points along the arc away from it.
        Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderNode> start(VeskGeometry::CreateConeNode(
            gc, Vec<3, float>(kRadius * std::cos(a), kRadius * std::sin(a), 0.0f),
            Vec<3, float>(kRadius * (std::sin(a) + std::cos(a)),
                          kRadius * (std::sin(a) - std::cos(a)), 0.0f),
            kConeRadius, colour, grips::kSegments));
        Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderNode> end(VeskGeometry::CreateConeNode(
            gc, Vec<3, float>(kRadius * std::cos(b), kRadius * std::sin(b), 0.0f),
            Vec<3, float>(kRadius * (std::cos(b) - std::sin(b)),
                          kRadius * (std::sin(b) + std::cos(b)), 0.0f),
            kConeRadius, colour, grips::kSegments));
        // A shape that could not be created is left out and the others still appear.
        for (Vesk::Graphics::ARenderNode* node : {arc.Get(), start.Get(), end.Get()})
            if (node)
                GetGroupNode()->AddChild(node);
    }
    OnGeomChanged();
}

RotationGrip::~RotationGrip() = default;

bool RotationGrip::IsHit(const ObjectInfo& object) const {
    return object.classID() == grips::kGizmoClassId && object == SelectionID();
}

// Y is tested before Z, and everything else counts as X: (0, 0, 1) gives 2, and a zero direction
// gives 0.
int RotationGrip::AxisIndex() const {
    if (m_axis.direction[1] != 0.0f)
        return 1;
    if (m_axis.direction[2] != 0.0f)
        return 2;
    return 0;
}

void RotationGrip::showLabel(const MouseEvent& e) {
    const QString text =
        QApplication::tr("Angle: %1").arg(QString::number(double(m_angle) * kDegrees, 'f', 2)) +
        QChar(0x00B0);
    grips::ShowLabel(m_label, m_owner, text, e);
}

bool RotationGrip::OnMouseButtonDown(const MouseEvent& e) {
    // The event is stored before the button test, so a press of another button also makes the
    // later moves and release return false.
    m_event = e;
    m_press[0] = e.x;
    m_press[1] = e.y;
    m_angle = 0.0f;
    if (e.button != Qt::LeftButton)
        return false;
    showLabel(e);
    return true;
}

bool RotationGrip::OnMousePosition(const MouseEvent& e) {
    if (m_event.button != Qt::LeftButton)
        return false;
    // The angle is measured from the press point and not added up, so returning to that point
    // gives exactly zero. Vertical movement is ignored.
    m_angle = (e.x - m_press[0]) * kRadiansPerPixel;
    showLabel(e);
    return true;
}

bool RotationGrip::OnMouseButtonUp(const MouseEvent& e) {
    if (m_event.button != Qt::LeftButton)
        return false;
    m_angle = (e.x - m_press[0]) * kRadiansPerPixel;
    // The blank event ends the drag, so the angle must be computed before the press point is
    // cleared. m_angle keeps its final value until the next press.
    m_event = MouseEvent();
    m_press[0] = m_press[1] = 0.0f;
    m_label.Remove();
    return true;
}

} // namespace orv
