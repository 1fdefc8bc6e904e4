/*
 * Moves a triad by dragging its plane handle or one of its axes. The press picks the part and
 * fixes the start point in tile coordinates; each move adds the permitted step to m_current and to
 * the scene position, and the label shows the difference from m_start. Escape only marks the drag
 * as cancelled, and the release that follows clears the state.
 */
#include "svframework/Tools/DrawTools/Gizmos/TriadGizmoMover.h"

#include "GripSupport.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv {

TriadGizmoMover::TriadGizmoMover(IGripOwner* owner, const Vec<3, float>& position)
    : TriadGizmo(owner ? owner->GripContext() : nullptr,
                 TriadParts(PlaneHandlePart | XAxisPart | YAxisPart | ZAxisPart), position),
      m_owner(owner) {
    OnGeomChanged();
}

TriadGizmoMover::~TriadGizmoMover() = default;

void TriadGizmoMover::UpdateLabel(const MouseEvent& e) {
    const Vec<3, double> d(m_current[0] - m_start[0], m_current[1] - m_start[1],
                           m_current[2] - m_start[2]);
    grips::ShowLabel(m_label, m_owner,
                     QApplication::tr("dx: %2 dy: %3 dz: %4 (%1)")
                         .arg(MeasureLabel::UnitText())
                         .arg(grips::Length(d[0]))
                         .arg(grips::Length(d[1]))
                         .arg(grips::Length(d[2])),
                     e);
}

void TriadGizmoMover::ClearLabel() {
    m_label.Remove();
}

bool TriadGizmoMover::OnMouseButtonDown(const MouseEvent& e) {
    if (e.button == Qt::RightButton)
        return false;
    m_cancelled = false;
    VeskGraphicsContext* gc = m_context;
    if (!gc || !m_owner)
        return false;
    ObjectInfo object;
    gc->getIDAtPixel(Vec<2, int>(int(e.x), int(e.y)), object, false);
    m_hitPart = hitPart(object, TriadParts(PlaneHandlePart | XAxisPart | YAxisPart | ZAxisPart));
    if (m_hitPart == NoPart)
        return false;
    m_press[0] = e.x;
    m_press[1] = e.y;
    // Plane, X and Y drags follow the terrain if the press hit it. A Z drag, or a press off the
    // terrain, starts from the triad's own position converted to tile coordinates.
    m_onTerrain = m_hitPart != ZAxisPart && m_owner->HitTestTerrain(e.x, e.y, m_start);
    if (!m_onTerrain)
        gc->SceneToTile(m_start, m_position);
    m_current = m_start;
    m_dragging = true;
    UpdateLabel(e);
    return true;
}

bool TriadGizmoMover::OnMousePosition(const MouseEvent& e) {
    if (!m_dragging || m_cancelled || !grips::Moved(m_press, e))
        return false;
    VeskGraphicsContext* gc = m_context;
    if (!gc || !m_owner)
        return false;
    Vec<3, double> point;
    // The terrain point is used only if the drag also started on the terrain, so that both points
    // are measured the same way. Otherwise the owner derives the point from the mouse and the
    // current position.
    if (!(m_hitPart != ZAxisPart && m_onTerrain && m_owner->HitTestTerrain(e.x, e.y, point)))
        gc->SceneToTile(point, m_owner->ComputeVertexElevation(m_position, e.x, e.y));
    // The step is taken from the last accepted point, and axes that are not dragged are zeroed.
    // From (5, 5, 1), a hit at (7, 8, 2) on the X axis gives (2, 0, 1): X and Y drags keep their
    // change in height.
    Vec<3, double> d(point[0] - m_current[0], point[1] - m_current[1], point[2] - m_current[2]);
    if (m_hitPart == XAxisPart)
        d[1] = 0.0;
    else if (m_hitPart == YAxisPart)
        d[0] = 0.0;
    else if (m_hitPart == ZAxisPart)
        d[0] = d[1] = 0.0;
    for (int i = 0; i < 3; ++i)
        m_current[i] += d[i];
    SetPosition(Vec<3, float>(m_position[0] + float(d[0]), m_position[1] + float(d[1]),
                              m_position[2] + float(d[2])));
    UpdateLabel(e);
    return true;
}

bool TriadGizmoMover::OnMouseButtonUp(const MouseEvent&) {
    if (m_dragging && !m_cancelled) {
        ClearLabel();
        m_hitPart = NoPart;
        // The drag is over: moves after the release must not move the mover again.
        m_dragging = false;
        return true;
    }
    // After a cancel the offset goes back to zero. The release is still reported as handled,
    // because the press that began it was taken.
    if (m_cancelled) {
        m_current = m_start;
        m_cancelled = false;
        m_dragging = false;
        return true;
    }
    return false;
}

bool TriadGizmoMover::KeyTest(int key) {
    // m_dragging stays set so that the release can recognise the cancelled drag. The key is
    // reported as unhandled even when it cancels.
    if (key == Qt::Key_Escape && m_dragging) {
        ClearLabel();
        m_cancelled = true;
    }
    return false;
}

} // namespace orv
