#pragma once

#include <QCursor>

#include "svcore/runtime/ObjectInfo.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/DrawTools/Gizmos/MeasureLabel.h"
#include "svvisual/GraphicsContext/AGizmo.h"

namespace orv {

class IGripOwner;

// A vertical arrow on top of a box: dragging it sets a new height above the box's bottom,
// never below it.
class SVFRAMEWORK_EXPORT ScalingGrip : public AGizmo3D {
public:
    // Scene coordinates: the grip on top, the bottom of the box.
    ScalingGrip(IGripOwner* owner, const Vec<3, float>& position, const Vec<3, float>& basePoint);
    ~ScalingGrip() override;

    bool OnMouseButtonDown(const MouseEvent& e) override;
    bool OnMousePosition(const MouseEvent& e) override;
    bool OnMouseButtonUp(const MouseEvent& e) override;
    virtual bool IsHit(const ObjectInfo& object) const;

    // The height above the base now against the height at the press.
    float HeightRatio() const;
    bool IsActive() const { return m_active; }
    MeasureLabelGizmo* Label() const { return m_label.Gizmo(); }

private:
    void showLabel(const MouseEvent& e);
    void restoreCursor();

    MeasureLabel m_label;
    IGripOwner* m_owner;
    MouseEvent m_event;
    QCursor m_savedCursor;
    bool m_cursorSaved = false;
    bool m_active = false;
    Vec<3, float> m_pressPosition{0.0f, 0.0f, 0.0f};
    Vec<3, float> m_base;
};

} // namespace orv
