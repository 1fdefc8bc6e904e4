#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "svcore/BBox.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/DrawTools/Gizmos/MeasureLabel.h"
#include "svframework/Tools/NavToolBase.h"

namespace orv {

class Database;
class DrawToolSettings;
class GeometryBuffer;
class MarkupFeaturizer;
class ModelCity;
class OrvView;
class PlaygroundGenerator;
class PolylineGizmo;
class SRSTransform;
class VeskGraphicsContext;
class ISketchView;

// Sketches one kind of feature on the terrain of a document view: each left click places a
// point, the sketch follows the cursor with a styled preview and measurement labels, a double
// click completes it. The finished sketch is stored as a markup, the features of the
// definition's class are made from it, selected and generated into the tiles. Navigation works
// as in the navigation tool; a click that became a drag places nothing. GUI thread only.
class SVFRAMEWORK_EXPORT DrawTool : public NavToolBase {
    Q_OBJECT
public:
    explicit DrawTool(const std::shared_ptr<DrawToolSettings>& settings, QObject* parent = nullptr);
    ~DrawTool() override;

    std::shared_ptr<DrawToolSettings> Settings() const { return m_settings; }
    // The catalogue:style reference of the features made; null clears it.
    void SetActiveStyle3d(const wchar_t* style);
    OrvView* View() const;
    VeskGraphicsContext* Vesk() const;
    std::shared_ptr<Database> Db() const;
    // Regenerates the areas (model coordinates) per class id under a wait cursor and marks
    // the document modified.
    void RegenRegion(const std::map<short, BBox<2, double>>* regions);
    // Snaps the geometry's last point with the definition's rules.
    void SnapGeom(GeometryBuffer* geometry, const DrawToolSettings& settings);
    // The total and segment labels for the geometry (usually the preview).
    void UpdateLabel(const GeometryBuffer* geometry);

    // What the tool shows and holds, for its owner and tests.
    const std::shared_ptr<GeometryBuffer>& Sketch() const { return m_sketch; }
    PolylineGizmo* PreviewGizmo() const { return m_previewGizmo; }
    MeasureLabelGizmo* TotalLabel() const { return m_totalLabel.Gizmo(); }
    MeasureLabelGizmo* SegmentLabel() const { return m_segmentLabel.Gizmo(); }

    void detachView() override;
    void setSuspended(bool suspended) override;
    void animate(double dt) override;

    bool OnMouseButtonDown(QMouseEvent* event) override;
    bool OnMouseButtonDoubleClick(QMouseEvent* event) override;
    bool OnMousePosition(QMouseEvent* event) override;
    bool OnMouseButtonUp(QMouseEvent* event) override;
    bool OnKeyDown(QKeyEvent* event) override;

signals:
    void FeaturesCreated(int classId);

protected:
    void setView(IView* view) override;

private:
    void CancelDraw();
    void ClearLabel();
    void CreateFeature(std::int64_t markupId);
    void InitGeom();
    void RemoveVeskPolygon();
    std::int64_t SaveMarkup();
    void UpdateSelection(const ObjectInfo& object);
    void restoreCursor();

    std::shared_ptr<DrawToolSettings> m_settings;
    std::wstring m_style3d;
    std::shared_ptr<GeometryBuffer> m_sketch;
    std::unique_ptr<GeometryBuffer> m_preview;
    PolylineGizmo* m_previewGizmo = nullptr;
    MeasureLabel m_segmentLabel;
    MeasureLabel m_totalLabel;
    std::unique_ptr<ISketchView> m_sketchView;
    std::unique_ptr<PlaygroundGenerator> m_generator;
    std::shared_ptr<MarkupFeaturizer> m_featurizer;
    std::shared_ptr<SRSTransform> m_tileToModel;
    std::shared_ptr<SRSTransform> m_modelToTile;
    std::shared_ptr<ModelCity> m_city;
    bool m_singleFeature = false;
    bool m_finishPending = false;
    bool m_cursorSet = false;
};

} // namespace orv
