/*
 * Draws an upright arrow that is dragged vertically to change a height above a base point. A press
 * saves the position and the view's cursor, moves ask the owner for the new elevation, and the
 * release restores the cursor and removes the label. The position at the press stays fixed during
 * the drag, so the height ratio always compares the current height with the one at its start.
 */
#include "svframework/Tools/DrawTools/Gizmos/ScalingGrip.h"

#include "GripSupport.h"
#include "Vesk/SceneNodes.h"
#include "svvisual/GraphicsContext/VeskGeometry.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv {

ScalingGrip::ScalingGrip(IGripOwner* owner, const Vec<3, float>& position,
                         const Vec<3, float>& basePoint)
    : AGizmo3D(owner ? owner->GripContext() : nullptr, position, true), m_owner(owner),
      m_base(basePoint) {
    VeskGraphicsContext* gc = m_context;
    if (gc && gc->Device()) {
        const Vec<4, float> colour(0.0f, 0.7f, 0.7f, 1.0f);
        Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderNode> shaft(VeskGeometry::CreateCylinderNode(
            *gc->Device(), Vec<3, float>(0.0f, 0.0f, 0.0f), Vec<3, float>(0.0f, 0.0f, 0.65f),
            0.325f, colour, grips::kSegments));
        Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderNode> head(VeskGeometry::CreateConeNode(
            gc, Vec<3, float>(0.0f, 0.0f, 0.65f), Vec<3, float>(0.0f, 0.0f, 1.3f), 0.4225f, colour,
            grips::kSegments));
        for (Vesk::Graphics::ARenderNode* node : {shaft.Get(), head.Get()})
            if (node)
                GetGroupNode()->AddChild(node);
    }
    OnGeomChanged();
}

// The grip can be destroyed in the middle of a drag, and the view must not keep the forbidden
// cursor.
ScalingGrip::~ScalingGrip() {
    restoreCursor();
    m_label.Remove();
}

// The flag makes repeated calls harmless: only the first one after a press sets the cursor.
void ScalingGrip::restoreCursor() {
    if (!m_cursorSaved)
        return;
    if (QWidget* view = grips::ViewWidget(m_owner))
        view->setCursor(m_savedCursor);
    m_cursorSaved = false;
}

bool ScalingGrip::IsHit(const ObjectInfo& object) const {
    return object.classID() == grips::kGizmoClassId && object == SelectionID();
}

// With the base at 10, a press at 14 and the grip now at 16, the ratio is 6 / 4 = 1.5. A height of
// zero at the press has no ratio, so 1 is returned instead of dividing by zero.
float ScalingGrip::HeightRatio() const {
    const float atPress = m_pressPosition[2] - m_base[2];
    return atPress != 0.0f ? (m_position[2] - m_base[2]) / atPress : 1.0f;
}

void ScalingGrip::showLabel(const MouseEvent& e) {
    // The first arg fills the lowest placeholder, %1, so the unit is passed first although it is
    // shown after the number.
    grips::ShowLabel(m_label, m_owner,
                     QApplication::tr("Height: %2 %1")
                         .arg(MeasureLabel::UnitText())
                         .arg(grips::Length(double(m_position[2] - m_base[2]))),
                     e);
}

bool ScalingGrip::OnMouseButtonDown(const MouseEvent& e) {
    if (QWidget* view = grips::ViewWidget(m_owner)) {
        m_savedCursor = view->cursor();
        m_cursorSaved = true;
    }
    m_active = true;
    m_event = e;
    m_pressPosition = m_position;
    showLabel(e);
    return true;
}

bool ScalingGrip::OnMousePosition(const MouseEvent& e) {
    if (!m_active)
        return false;
    // The elevation is computed from the press position on every move, so errors do not add up.
    // Without an owner the height stays as it is.
    const float z =
        m_owner ? m_owner->ComputeVertexElevation(m_pressPosition, e.x, e.y)[2] : m_position[2];
    QWidget* view = grips::ViewWidget(m_owner);
    if (z - m_base[2] >= 0.0f) {
        // X and y come from the press position, which keeps the movement strictly vertical. A
        // height of exactly zero is still accepted.
        SetPosition(Vec<3, float>(m_pressPosition[0], m_pressPosition[1], z));
        if (view && m_cursorSaved)
            view->setCursor(m_savedCursor);
    } else if (view) {
        // Below the bottom of the box: the last valid height stays.
        view->setCursor(Qt::ForbiddenCursor);
    }
    showLabel(e);
    return true;
}

bool ScalingGrip::OnMouseButtonUp(const MouseEvent&) {
    if (!m_active)
        return false;
    m_label.Remove();
    restoreCursor();
    m_active = false;
    return true;
}

} // namespace orv
