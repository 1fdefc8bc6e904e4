#pragma once

#include <memory>
#include <vector>

#include <QCursor>

#include "Vesk/Math.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svframework/SvFrameworkExport.h"
#include "svvisual/GraphicsContext/AGizmo.h"

namespace orv {

class EditTool;
class RotationGrip;
class ScalingGrip;
class TriadGizmoMover;

// The grey wire box around the selected features with four rotation grips, a scaling grip
// (when every selected feature may be scaled) and a move triad. A drag shows the features
// moved, turned or stretched through the graphics context's live edit; the release writes the
// change through the edit tool, Escape during the drag drops it.
class SVFRAMEWORK_EXPORT BBoxGizmo : public AGizmo3D {
public:
    BBoxGizmo(EditTool* tool, const Vec<3, float>& position);
    ~BBoxGizmo() override;

    bool OnMouseButtonDown(const MouseEvent& e) override;
    bool OnMousePosition(const MouseEvent& e) override;
    bool OnMouseButtonUp(const MouseEvent& e) override;
    bool KeyTest(int key) override;
    bool Update(float mouseX, float mouseY, double time) override;
    // The box itself is never a handle.
    virtual bool IsHit(const ObjectInfo& object) const;

    // Scene coordinates; empty while the objects show nothing.
    const Vesk::Objects::SBox3& Box() const { return m_box; }
    const std::vector<ObjectInfo>& Objects() const { return m_objects; }
    bool Scalable() const { return m_scalable; }
    // Whether the scaling grip is shown.
    bool ScalingShown() const;
    const std::vector<std::shared_ptr<RotationGrip>>& RotationGrips() const {
        return m_rotationGrips;
    }
    ScalingGrip* Scaling() const { return m_scalingGrip.get(); }
    TriadGizmoMover* Mover() const { return m_mover.get(); }
    // A live edit is open for a drag.
    bool Editing() const { return bool(m_editGroup); }
    Vesk::Graphics::GroupNode* EditGroup() const { return m_editGroup.Get(); }
    Vesk::Graphics::GroupNode* BoxGroup() const { return m_boxGroup.Get(); }

private:
    void Build(bool showScaling, float angle);
    void CloseEdit();
    void SetCursor(Qt::CursorShape shape);
    bool RoadScalable(short classId, std::int64_t featureId) const;

    EditTool* m_tool;
    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> m_editGroup;
    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> m_boxGroup;
    std::shared_ptr<RotationGrip> m_activeGrip;
    std::vector<std::shared_ptr<RotationGrip>> m_rotationGrips;
    std::shared_ptr<ScalingGrip> m_scalingGrip;
    std::shared_ptr<TriadGizmoMover> m_mover;
    std::vector<ObjectInfo> m_objects;
    Vesk::Objects::SBox3 m_box;
    MouseEvent m_press;
    int m_pressButtons = 0;
    bool m_cancelled = false;
    bool m_grabbed = false;
    bool m_scalable = true;
};

} // namespace orv
