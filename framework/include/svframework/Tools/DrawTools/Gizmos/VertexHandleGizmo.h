#pragma once

#include <QCursor>

#include "svcore/runtime/ObjectInfo.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/DrawTools/Gizmos/MeasureLabel.h"
#include "svvisual/GraphicsContext/AGizmo.h"

namespace orv {

class GeometryBuffer;
class IGripOwner;

// A cube on one vertex of a feature geometry: dragging it moves the vertex over the terrain
// (snapped unless exactly Control is held); roads, railways and coverages also get a cone
// above the cube that moves the vertex up and down. The geometry stays the owner's.
class SVFRAMEWORK_EXPORT VertexHandleGizmo : public AGizmo3D {
public:
    VertexHandleGizmo(IGripOwner* owner, int classType, GeometryBuffer* geometry, int vertexIndex);
    ~VertexHandleGizmo() override;

    bool OnMouseButtonDown(const MouseEvent& e) override;
    bool OnMousePosition(const MouseEvent& e) override;
    bool OnMouseButtonUp(const MouseEvent& e) override;
    bool Update(float mouseX, float mouseY, double time) override;
    // A hit on the cube turns the height mode off, one on the cone turns it on.
    virtual bool IsHit(const ObjectInfo& object);
    bool IsHeightDrag() const;

    const ObjectInfo& HandleID() const { return m_handleId; }
    const ObjectInfo& HeightID() const { return m_heightId; }
    int VertexIndex() const { return m_index; }
    double CurrentHeight() const { return m_height; }
    // Whether the height cone is shown now.
    bool HeightConeShown() const { return m_coneShown; }
    MeasureLabelGizmo* Label() const { return m_label.Gizmo(); }

private:
    bool HasHeightHandle() const;
    void showLabel(const MouseEvent& e, double dz);
    void placeOnVertex();

    IGripOwner* m_owner;
    GeometryBuffer* m_geometry;
    int m_index;
    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> m_handleNode;
    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> m_heightNode;
    ObjectInfo m_handleId;
    ObjectInfo m_heightId;
    float m_press[2] = {0.0f, 0.0f};
    Vec<3, double> m_pressVertex{0.0, 0.0, 0.0};
    QCursor m_savedCursor;
    bool m_cursorSaved = false;
    int m_classType;
    bool m_dragging = false;
    MeasureLabel m_label;
    bool m_heightMode = false;
    double m_height = 0.0;
    bool m_coneShown = false;
};

} // namespace orv
