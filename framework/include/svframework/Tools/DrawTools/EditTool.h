#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/DrawTools/Gizmos/GripOwner.h"
#include "svframework/Tools/NavToolBase.h"

namespace orv {

class Database;
class DrawToolSettings;
class GeometryBuffer;
class ISketchView;
class MarkupFeaturizer;
class ModelCity;
class OrvView;
class PlaygroundGenerator;
class SRSTransform;
class VeskGraphicsContext;

// Edits features of the document's model in its 3D view. A non-empty selection gets a
// bounding-box gizmo that moves, turns about the vertical or scales all selected features; one
// selected feature of an editable kind also gets a vertex editing gizmo. Clicks select, drags
// navigate, hovering highlights, as in the navigation tool. The tool serves its gizmos and
// grips: sketch generator, markup featurizer, tile/model transforms, draw-tool definitions,
// screen scale and vertex heights, and the writing of transforms. GUI thread only.
class SVFRAMEWORK_EXPORT EditTool : public NavToolBase, public IGripOwner {
    Q_OBJECT
public:
    // Draw-tool definitions by class type; a class type without one maps to null.
    using Definitions = std::map<int, std::shared_ptr<DrawToolSettings>>;

    // The definitions stay the caller's and must outlive the tool.
    explicit EditTool(Definitions* definitions, QObject* parent = nullptr);
    ~EditTool() override;

    PlaygroundGenerator* Generator() const { return m_generator.get(); }
    std::shared_ptr<MarkupFeaturizer> Featurizer() const { return m_featurizer; }
    VeskGraphicsContext* Vesk() const;
    std::shared_ptr<Database> Db() const;
    OrvView* View() const;
    // Empty when tile and model coordinates are the same.
    std::shared_ptr<SRSTransform> SrsTile2City() const { return m_tileToModel; }
    std::shared_ptr<SRSTransform> SrsCity2Tile() const { return m_modelToTile; }

    // Null for a class type without a definition (it is remembered as such).
    std::shared_ptr<DrawToolSettings> GetDrawSettings(int classType) override;
    // Snaps the vertex at the index with the definition's rules.
    void SnapGeom(GeometryBuffer* geometry, int index, const DrawToolSettings& settings);
    // The height at which the mouse ray through (x, y) meets the upright plane through the
    // scene point that faces the camera; 0 (and (0, 0, 0) out) when the ray misses it.
    float ComputeVertexElevation(const Vec<3, float>& point, float x, float y, Vec<3, float>* out);
    // The scene length that spans 20 pixels at the geometry's (tile coordinates) nearest
    // visible vertex; 0 when no vertex is visible.
    float ComputeGizmoScreenScale(const GeometryBuffer& geometry);
    // Replaces the gizmos by those the current selection asks for.
    void UpdateGizmos();
    // Writes a move (t), turn about the vertical through the scene point c by r.z radians and
    // vertical scale (s.z) of the features, regenerates the changed region and announces the
    // change.
    void TransformFeatures(const std::vector<ObjectInfo>& objects, const Vec<3, float>& t,
                           const Vec<3, float>& r, const Vec<3, float>& c, const Vec<3, float>& s);
    // Regenerates the areas (model coordinates) per class id and marks the document modified.
    void RegenRegion(const std::map<short, BBox<2, double>>* regions);

    // The gizmos shown now, in list order (gizmos marked done included until the next step).
    std::vector<AGizmo*> Gizmos() { return toolGizmos(); }

    // What the grips ask of their owner.
    VeskView* GripView() const override;
    VeskGraphicsContext* GripContext() const override;
    bool HitTestTerrain(float x, float y, Vec<3, double>& out) override;
    Vec<3, float> ComputeVertexElevation(const Vec<3, float>& scene, float x, float y) override;
    void SnapGeom(GeometryBuffer* geometry, const DrawToolSettings& settings) override;
    float Cam_Phi() const override { return NavToolBase::Cam_Phi(); }

    void detachView() override;
    void animate(double dt) override;
    void OnSelectionChanged() override;

    bool OnMouseButtonDown(QMouseEvent* event) override;
    bool OnMousePosition(QMouseEvent* event) override;
    bool OnMouseButtonUp(QMouseEvent* event) override;
    bool OnKeyDown(QKeyEvent* event) override;

signals:
    void FeatureChanged(int classId, qint64 featureId);
    void FeaturesChanged(int classId);

protected:
    void setView(IView* view) override;

private:
    static bool IsEditable(int classType);

    Definitions* m_definitions;
    std::unique_ptr<ISketchView> m_sketchView;
    std::unique_ptr<PlaygroundGenerator> m_generator;
    std::shared_ptr<MarkupFeaturizer> m_featurizer;
    std::shared_ptr<SRSTransform> m_tileToModel;
    std::shared_ptr<SRSTransform> m_modelToTile;
    std::shared_ptr<ModelCity> m_city;
    bool m_updatingGizmos = false;
};

} // namespace orv
