#pragma once

#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/DrawTools/Gizmos/MeasureLabel.h"
#include "svvisual/Gizmos/HandleGizmos.h"

namespace orv {

class IGripOwner;

// The three-axis mover: a drag on an arrow moves along that axis (x and y keep the terrain's
// height changes), on the plane handle freely over the terrain, on the z arrow up and down;
// Escape during a drag puts the mover's point back where the drag began.
class SVFRAMEWORK_EXPORT TriadGizmoMover : public TriadGizmo {
public:
    TriadGizmoMover(IGripOwner* owner, const Vec<3, float>& position);
    ~TriadGizmoMover() override;

    bool OnMouseButtonDown(const MouseEvent& e) override;
    bool OnMousePosition(const MouseEvent& e) override;
    bool OnMouseButtonUp(const MouseEvent& e) override;
    bool KeyTest(int key) override;

    // Tile coordinates.
    const Vec<3, double>& StartPoint() const { return m_start; }
    const Vec<3, double>& CurrentPoint() const { return m_current; }
    // How far the drag moved the mover (tile units).
    Vec<3, float> Delta() const {
        return Vec<3, float>(float(m_current[0] - m_start[0]), float(m_current[1] - m_start[1]),
                             float(m_current[2] - m_start[2]));
    }
    TriadParts HitPart() const { return m_hitPart; }
    bool IsDragging() const { return m_dragging; }
    MeasureLabelGizmo* Label() const { return m_label.Gizmo(); }

private:
    void UpdateLabel(const MouseEvent& e);
    void ClearLabel();

    IGripOwner* m_owner;
    float m_press[2] = {0.0f, 0.0f};
    Vec<3, double> m_start{0.0, 0.0, 0.0};
    Vec<3, double> m_current{0.0, 0.0, 0.0};
    TriadParts m_hitPart = NoPart;
    bool m_cancelled = false;
    bool m_dragging = false;
    MeasureLabel m_label;
    bool m_onTerrain = false;
};

} // namespace orv
