#pragma once

#include <array>
#include <memory>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QString>

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/NavToolBase.h"
#include "svframework/Utils/CRSHelper.h"

namespace orv {

class ExtrudedPolygonGizmo;
class GeometryBuffer;
class LabelGizmo;
class OrvView;

namespace SelectionUtil {
// The kinds of contour the user draws; other values draw nothing.
enum SpatialShape { Polygon = 1, Rectangle = 2, Circle = 3 };
} // namespace SelectionUtil

// The tool with which the user draws a closed contour on the terrain of a document view: a
// polygon, a rectangle or a circle, shown as a translucent prism over the loaded tiles with the
// coordinates under the pointer beside it, completed by a double click. With selection changes
// on, the features inside the contour become the selection; with them off the tool only
// collects the contour, which its user reads after actionFinished. GUI thread only.
class SVFRAMEWORK_EXPORT SpatialSelectionManipulator : public NavToolBase {
    Q_OBJECT
public:
    // Points in the model database's coordinate system.
    using Contour = std::vector<std::array<double, 3>>;

    explicit SpatialSelectionManipulator(QObject* parent = nullptr);
    ~SpatialSelectionManipulator() override;

    virtual SelectionUtil::SpatialShape Shape() const;
    // While attached the shape in progress is discarded.
    virtual void SetShape(SelectionUtil::SpatialShape shape);
    virtual void SetAllowSelectionSetChange(bool allow);
    virtual bool AllowSelectionSetChange() const;

    // Refused for a view that is not a document view or has no graphics context.
    bool attachView(IView* view) override;
    void detachView() override;
    void setSuspended(bool suspended) override;
    bool isOneShot() override;

    bool OnMouseButtonDown(QMouseEvent* event) override;
    bool OnMouseButtonDoubleClick(QMouseEvent* event) override;
    bool OnMousePosition(QMouseEvent* event) override;
    bool OnMouseButtonUp(QMouseEvent* event) override;
    bool OnKeyDown(QKeyEvent* event) override;
    bool OnKeyUp(QKeyEvent* event) override;

    void GetContour(Contour& contour) const;

    // Ends the drawing with the contour the user completed and announces it.
    void FinishContour(const Contour& contour);
    // Ends the drawing without a contour.
    void CancelContour();

signals:
    void beginSelection();
    void endSelection();

protected:
    void ShowGizmo(bool show, const std::shared_ptr<ExtrudedPolygonGizmo>& gizmo);
    // The prism spans the z range of the loaded tiles.
    void UpdatePolygonExtrusion();
    void ClearCoordinateField();
    // user: the point under the pointer in the user system; globalPosition: the pointer.
    void UpdateCoordinateField(const Vec<2, double>& user, const QPoint& globalPosition);
    // Whether the shape can be completed: more than two points, a circle's two.
    bool ValidPolygonDrawn() const;
    // The drawn shape becomes the contour in the database's system, and the gizmo's shape goes.
    void TakeDrawnContour();

    Contour m_contour;
    std::shared_ptr<CRSHelper> m_converter;
    CRSHelper::Point m_hitPoint;
    std::shared_ptr<LabelGizmo> m_coordinateLabel;
    std::shared_ptr<ExtrudedPolygonGizmo> m_gizmo;
    bool m_ctrlHeld = false;
    bool m_finished = false;
    QPointer<OrvView> m_view;
    VeskGraphicsContext* m_context = nullptr;
    // Restored on the view when a shape is completed.
    Qt::CursorShape m_cursor = Qt::ArrowCursor;
    SelectionUtil::SpatialShape m_shape = SelectionUtil::Rectangle;
    std::vector<Vec<2, float>> m_pointsAtPress;
    bool m_allowSelectionSetChange = true;
    int m_coordinatePrecision = 2;

private:
    void NewPolygonGizmoInstance();
    void TransformSceneToDBPolygon(GeometryBuffer& polygon) const;
    bool ExecuteRequest(bool control);
};

// A contour picker for an axis-aligned rectangle: the first click anchors a corner, the pointer
// gives the opposite one until a second click fixes it (later clicks add nothing), and a
// double click or Return completes it; Return with nothing drawn finishes without one. It
// never changes the selection; its user reads the rectangle's extent with GetBBox.
class SVFRAMEWORK_EXPORT AxisAlignedRect : public SpatialSelectionManipulator {
    Q_OBJECT
public:
    explicit AxisAlignedRect(QObject* parent = nullptr);
    ~AxisAlignedRect() override;

    // Shown in the middle of the view while attached, until the first press; none when empty.
    QString hint;

    bool attachView(IView* view) override;
    void detachView() override;
    // The shape stays an axis-aligned rectangle and the selection is never changed.
    void SetShape(SelectionUtil::SpatialShape shape) override;
    void SetAllowSelectionSetChange(bool allow) override;

    bool OnMouseButtonDown(QMouseEvent* event) override;
    bool OnMousePosition(QMouseEvent* event) override;
    bool OnMouseButtonUp(QMouseEvent* event) override;
    bool OnKeyDown(QKeyEvent* event) override;

    // The completed rectangle in database coordinates; empty unless a rectangle was completed.
    BBox<2, double> GetBBox() const;

private:
    // The rectangle drawn so far becomes the contour, in database coordinates.
    void TakeRectangle();

    std::shared_ptr<LabelGizmo> m_hintLabel;
    // The second click placed the opposite corner: the pointer no longer moves it.
    bool m_cornerFixed = false;
};

} // namespace orv
