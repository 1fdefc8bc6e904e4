#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "svcore/BBox.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/DrawTools/Gizmos/MeasureLabel.h"
#include "svvisual/GraphicsContext/AGizmo.h"
#include "townweave/MarkupStyle.h"

namespace orv {

class EditTool;
class GeometryBuffer;
class Markup;
class PolylineGizmo;
class VertexHandleGizmo;

// Edits the vertices of one feature: a handle on every vertex inside the model's extent, a
// styled preview and measurement labels; a handle drag moves its vertex, Alt+click inserts
// one on the nearest segment, Shift+click removes the nearest. Every completed edit is
// written: a sketched feature through its markup (whose features are then made again), any
// other feature by first giving it a markup of its own.
class SVFRAMEWORK_EXPORT FeatureEditGizmo : public AGizmo3D {
public:
    // Throws std::runtime_error("Cannot initialize the edit gizmo") when the object has no
    // geometry to edit.
    FeatureEditGizmo(EditTool* tool, const ObjectInfo& object);
    ~FeatureEditGizmo() override;

    bool OnMouseButtonDown(const MouseEvent& e) override;
    bool OnMousePosition(const MouseEvent& e) override;
    bool OnMouseButtonUp(const MouseEvent& e) override;
    bool Update(float mouseX, float mouseY, double time) override;
    virtual VeskGraphicsContext* GraphicsContext() const { return m_context; }

    // The markup (or, until it has one, the feature) edited.
    const ObjectInfo& EditedObject() const { return m_edited; }
    // The id of a feature edited directly; -1 once it has a markup.
    std::int64_t FeatureID() const { return m_featureId; }
    std::int64_t MarkupID() const { return m_markupId; }
    const MarkupStyle& Style() const { return m_style; }
    // Tile coordinates.
    const std::shared_ptr<GeometryBuffer>& Geometry() const { return m_geometry; }
    const std::vector<std::shared_ptr<VertexHandleGizmo>>& Handles() const { return m_handles; }
    PolylineGizmo* Preview() const { return m_preview; }
    MeasureLabelGizmo* TotalLabel() const { return m_total.Gizmo(); }
    MeasureLabelGizmo* BeforeLabel() const { return m_before.Gizmo(); }
    MeasureLabelGizmo* AfterLabel() const { return m_after.Gizmo(); }

private:
    void LoadMarkupRecord(const Markup& markup);
    bool LoadGeometry(const std::vector<unsigned char>& fgf);
    void CreateHandles();
    void ClearHandles();
    void UpdatePreview();
    void RemovePreview();
    void UpdateHandles(float x, float y, double time);
    void PrepareGeometry(bool lift);
    void UpdateLabels(int vertex);
    void Commit();
    void Warn(const char* text);

    EditTool* m_tool;
    ObjectInfo m_edited;
    std::int64_t m_markupId = 0;
    std::int64_t m_featureId = -1;
    MarkupStyle m_style;
    std::shared_ptr<GeometryBuffer> m_geometry;
    std::vector<std::shared_ptr<VertexHandleGizmo>> m_handles;
    std::shared_ptr<VertexHandleGizmo> m_active;
    int m_pressModifiers = 0;
    short m_markupClass = -1;
    BBox<2, double> m_startBox;
    PolylineGizmo* m_preview = nullptr;
    MeasureLabel m_total;
    MeasureLabel m_before;
    MeasureLabel m_after;
};

} // namespace orv
