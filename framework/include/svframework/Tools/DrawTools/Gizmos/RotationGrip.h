#pragma once

#include "svcore/runtime/ObjectInfo.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/DrawTools/Gizmos/MeasureLabel.h"
#include "svvisual/GraphicsContext/AGizmo.h"

namespace orv {

class IGripOwner;

// The axis a rotation grip turns about.
struct RotationAxis {
    Vec<3, float> centre{0.0f, 0.0f, 0.0f};
    Vec<3, float> direction{0.0f, 0.0f, 1.0f};
};

// A quarter-circle arrow; a left-button drag turns horizontal mouse motion into an angle
// (0.01 radians per pixel), shown in degrees beside the mouse.
class SVFRAMEWORK_EXPORT RotationGrip : public AGizmo3D {
public:
    RotationGrip(IGripOwner* owner, const RotationAxis& axis, const Vec<3, float>& position,
                 float startAngle);
    ~RotationGrip() override;

    bool OnMouseButtonDown(const MouseEvent& e) override;
    bool OnMousePosition(const MouseEvent& e) override;
    bool OnMouseButtonUp(const MouseEvent& e) override;
    virtual bool IsHit(const ObjectInfo& object) const;

    const RotationAxis& Axis() const { return m_axis; }
    // Radians.
    float Angle() const { return m_angle; }
    // 1 for an axis with a y component, else 2 with a z component, else 0.
    int AxisIndex() const;
    MeasureLabelGizmo* Label() const { return m_label.Gizmo(); }

private:
    void showLabel(const MouseEvent& e);

    MeasureLabel m_label;
    IGripOwner* m_owner;
    RotationAxis m_axis;
    float m_press[2] = {0.0f, 0.0f};
    MouseEvent m_event;
    Vec<3, float> m_gripPosition;
    float m_angle = 0.0f;
};

} // namespace orv
