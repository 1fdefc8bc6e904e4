/*
 * Lets the user draw a polygon, rectangle or circle on the scene, extruded over the height of the
 * tile cache, and turns it into a spatial filter on the active document's selection, a contour in
 * database coordinates, or both. Clicks add control points, the last of which follows the pointer,
 * and a double click completes the shape: request first, then contour, then the signals. Each
 * mouse handler starts from a hit test that yields scene and user coordinates for the gizmo and
 * the label. AxisAlignedRect reuses this for a four-cornered region that never touches the
 * selection and can also be completed with Return.
 */
#include "svframework/Tools/SpatialSelectionManipulator.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>

#include "Fdo/FdoFilter.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SelectionSet.h"
#include "svvisual/Gizmos/ExtrudedPolygonGizmo.h"
#include "svvisual/GraphicsContext/CanvasButtonGizmo.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv {

namespace {

constexpr int kLabelTextSize = 13;
constexpr int kHintTextSize = 17;
constexpr int kLabelStyle = 8;
constexpr int kFdoPolygon = 3;
const Vec<4, float> kActiveFill(0.0f, 0.0f, 1.0f, 0.4f);
const Vec<4, float> kSuspendedFill(0.3f, 0.3f, 0.3f, 0.3f);

// Scene, tile-cache, database and user forms of a hit.
const auto kAllForms =
    CRSHelper::EHitSelTransformations(CRSHelper::TileCache | CRSHelper::Database | CRSHelper::User);

// Turns infinity and NaN into 0, so that an extent without finite heights still gives a new gizmo
// a usable bottom and top.
float Finite(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

Vec<2, float> Planar(const Vec<3, float>& p) {
    return Vec<2, float>(p[0], p[1]);
}

} // namespace

SpatialSelectionManipulator::SpatialSelectionManipulator(QObject* parent) : NavToolBase(parent) {
    setObjectName(QStringLiteral("SpatialSelectionManipulator"));
}

SpatialSelectionManipulator::~SpatialSelectionManipulator() {
    // After detachView both pointers are null and there is nothing left to hide; this serves a
    // tool destroyed while still attached.
    if (m_context && m_gizmo)
        m_gizmo->Hide();
    ClearCoordinateField();
}

SelectionUtil::SpatialShape SpatialSelectionManipulator::Shape() const {
    return m_shape;
}

// Replaces the gizmo, so points drawn so far are lost. While no view is attached only the shape is
// stored, and attachView builds the gizmo from it.
void SpatialSelectionManipulator::SetShape(SelectionUtil::SpatialShape shape) {
    m_shape = shape;
    NewPolygonGizmoInstance();
}

void SpatialSelectionManipulator::SetAllowSelectionSetChange(bool allow) {
    m_allowSelectionSetChange = allow;
}

bool SpatialSelectionManipulator::AllowSelectionSetChange() const {
    return m_allowSelectionSetChange;
}

bool SpatialSelectionManipulator::isOneShot() {
    return false;
}

void SpatialSelectionManipulator::GetContour(Contour& contour) const {
    contour = m_contour;
}

// Stores the contour before the signal, so that a slot calling GetContour reads the new one.
void SpatialSelectionManipulator::FinishContour(const Contour& contour) {
    m_contour = contour;
    emit actionFinished(this);
}

// Empties the contour before the signal, so a slot that reads it finds no points.
void SpatialSelectionManipulator::CancelContour() {
    m_contour.clear();
    emit actionCanceled(this);
}

// ---- attaching ----

bool SpatialSelectionManipulator::attachView(IView* newView) {
    if (!NavToolBase::attachView(newView))
        return false;
    auto* orvView = dynamic_cast<OrvView*>(newView);
    if (!orvView || !orvView->GetGC())
        return false;
    // Set only after the base has attached, so a setSuspended call made during that step returns
    // before it reaches the gizmo.
    m_view = orvView;
    m_context = orvView->GetGC();
    orvView->setCursor(m_cursor);
    // Decimals of the unit scale plus two, for the model's user system.
    const CRSHelper own(orvView);
    // Two decimals are used when the view has no user system.
    m_coordinatePrecision = own.UserCRS() ? own.UserCRS()->GetPrecision(-2) : 2;
    m_converter = std::make_shared<CRSHelper>();
    NewPolygonGizmoInstance();
    // While the gizmo has no control points this only sets its fill; the first click makes it
    // visible.
    ShowGizmo(true, m_gizmo);
    return true;
}

void SpatialSelectionManipulator::detachView() {
    // The gizmo and the label are dealt with while m_context and m_view are still set, because
    // ClearCoordinateField needs the view to take the label out of it. The base comes last: a
    // setSuspended call made during its detaching finds m_view null and leaves the gizmo alone.
    if (m_context && m_gizmo)
        m_gizmo->Hide();
    ClearCoordinateField();
    m_hitPoint = CRSHelper::Point();
    m_view = nullptr;
    m_context = nullptr;
    m_gizmo.reset();
    NavToolBase::detachView();
}

void SpatialSelectionManipulator::setSuspended(bool suspend) {
    // The base goes first because ShowGizmo reads suspended() to choose the fill. The label is
    // hidden here but not brought back on resuming; the next mouse move that hits the scene shows
    // it again.
    NavToolBase::setSuspended(suspend);
    if (!m_view)
        return;
    if (suspend && m_coordinateLabel)
        m_coordinateLabel->Hide();
    ShowGizmo(!suspend, m_gizmo);
    m_view->Update();
}

// ---- the shape gizmo and the coordinate label ----

void SpatialSelectionManipulator::NewPolygonGizmoInstance() {
    if (!m_view || !m_context)
        return;
    // The old shape is taken off the scene before its pointer is replaced. Control points are not
    // carried over to the new gizmo.
    if (m_gizmo) {
        m_gizmo->RemoveShape();
        m_gizmo->Hide();
    }
    const BBox<3, float> extent = m_context->getTileCacheExtent();
    const double bottom = Finite(extent.minimum()[2]);
    const double top = Finite(extent.maximum()[2]);
    switch (m_shape) {
    case SelectionUtil::Polygon:
        m_gizmo = std::make_shared<ExtrudedPolygonGizmo>(m_context, bottom, top);
        break;
    case SelectionUtil::Rectangle:
        m_gizmo = std::make_shared<ExtrudedRectangleGizmo>(m_context, bottom, top);
        break;
    case SelectionUtil::Circle:
        m_gizmo = std::make_shared<ExtrudedCircleGizmo>(m_context, bottom, top);
        break;
    }
}

void SpatialSelectionManipulator::ShowGizmo(bool show,
                                            const std::shared_ptr<ExtrudedPolygonGizmo>& gizmo) {
    if (!m_context || !gizmo)
        return;
    if (!show) {
        gizmo->Hide();
        return;
    }
    // The fill follows the suspended state at the time of the call, so the colour is refreshed
    // each time the gizmo is to be shown.
    gizmo->SetFillColor(suspended() ? kSuspendedFill : kActiveFill);
    // A gizmo without points stays hidden, which lets callers ask for it at any stage of the
    // drawing.
    if (gizmo->ControlPointCount() > 0)
        gizmo->Show();
}

void SpatialSelectionManipulator::UpdatePolygonExtrusion() {
    if (!m_context || !m_gizmo)
        return;
    // The extent is read anew on each mouse move that hits the scene, so the walls of the shape
    // keep up with a tile cache whose heights have changed since the gizmo was made.
    const BBox<3, float> extent = m_context->getTileCacheExtent();
    m_gizmo->SetVerticalExtent(extent.minimum()[2], extent.maximum()[2]);
}

void SpatialSelectionManipulator::ClearCoordinateField() {
    if (!m_coordinateLabel)
        return;
    // The view was given a raw pointer, so the label is taken out of it before the shared pointer
    // lets go. This has to run while m_view is still set.
    if (m_view)
        m_view->RemoveCanvasGizmo(m_coordinateLabel.get());
    m_coordinateLabel->Hide();
    m_coordinateLabel.reset();
}

void SpatialSelectionManipulator::UpdateCoordinateField(const Vec<2, double>& user,
                                                        const QPoint& globalPosition) {
    if (!m_view || !m_context)
        return;
    const int decimals = m_coordinatePrecision;
    QString text;
    auto* circle = dynamic_cast<ExtrudedCircleGizmo*>(m_gizmo.get());
    // A circle's label shows its centre and radius instead of the pointer position. Until the
    // first point is placed there is no centre, and the pointer position stands in for it.
    if (m_shape == SelectionUtil::Circle && circle) {
        Vec<2, double> centre = user;
        if (circle->ControlPointCount() > 0 && m_converter) {
            const Vec<2, float> mid = circle->Midpoint();
            Vec<3, double> inUser;
            m_converter->TransformWorld2User(Vec<3, float>(mid[0], mid[1], 0.0f), inUser);
            centre = Vec<2, double>(inUser[0], inUser[1]);
        }
        OrvApplication* app = OrvApplication::Instance();
        // The radius is converted from metres to the application's length unit, and stays in
        // metres when there is no application object.
        const Unit unit = app ? app->GetLengthUnit() : Meters;
        text = QStringLiteral("%1, %2, Dist=%3")
                   .arg(centre[0], 0, 'f', decimals)
                   .arg(centre[1], 0, 'f', decimals)
                   .arg(UnitConverter::MetersToUnit(unit, double(circle->Radius())), 0, 'f', 2);
    } else {
        // With two decimals, a user position of 10 and 20.5 reads "10.00, 20.50".
        text =
            QStringLiteral("%1, %2").arg(user[0], 0, 'f', decimals).arg(user[1], 0, 'f', decimals);
    }
    // The label is made on first use and then kept, so it is added to the view once and later
    // calls only change its text and position.
    if (!m_coordinateLabel) {
        m_coordinateLabel = std::make_shared<LabelGizmo>(nullptr, m_context);
        m_view->AddCanvasGizmo(m_coordinateLabel.get());
    }
    m_coordinateLabel->Show();
    m_coordinateLabel->SetText(text.toStdWString(), kLabelTextSize, kLabelStyle);
    const QPoint at = m_view->mapFromGlobal(globalPosition);
    // Read after SetText, so that the placing below works with the size of the new text.
    const float width = m_coordinateLabel->Width(), height = m_coordinateLabel->Height();
    // The label sits one label height right of and below the pointer, and is pushed back at the
    // right and bottom edges. With the pointer at (100, 50) and a label 80 wide and 20 high, it
    // goes to (120, 70); in a view 150 wide, x becomes 150 - 80 = 70.
    float x = float(at.x()) + height, y = float(at.y()) + height;
    if (x < 1.0f)
        x = 0.0f;
    if (y < 1.0f)
        y = 0.0f;
    const QRect contents = m_view->contentsRect();
    x = std::min(x, float(contents.width()) - width);
    y = std::min(y, float(contents.height()) - height);
    m_coordinateLabel->SetPosition(x, y);
}

bool SpatialSelectionManipulator::ValidPolygonDrawn() const {
    if (!m_gizmo)
        return false;
    // The count includes the point that follows the pointer. A polygon's first click places two
    // points, so it takes a second click to get past this test.
    const unsigned count = m_gizmo->ControlPointCount();
    switch (m_shape) {
    case SelectionUtil::Polygon:
    case SelectionUtil::Rectangle:
        return count > 2;
    case SelectionUtil::Circle:
        return count == 2;
    }
    return false;
}

// ---- the request ----

void SpatialSelectionManipulator::TransformSceneToDBPolygon(GeometryBuffer& polygon) const {
    // Reset comes before the early return, so without a gizmo or converter the caller gets an
    // empty polygon and not its former content.
    polygon.Reset(FdoDimensionality_XY, true);
    polygon.SetGeometryType(kFdoPolygon);
    if (!m_gizmo || !m_converter)
        return;
    const std::vector<Vec<2, float>> points = m_gizmo->Polygon();
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Points are converted at scene height 0 and the resulting height is dropped, since the
        // polygon is two-dimensional.
        Vec<3, double> db;
        m_converter->TransformWorld2DB(Vec<3, float>(points[i][0], points[i][1], 0.0f), db);
        polygon.AddPoint(i == 0, Vec<2, double>(db[0], db[1]));
    }
    // A ring is closed; the shape's points leave the closing one implicit.
    polygon.Close();
}

// Needs a gizmo; both callers check for one. The points are read before RemoveShape discards them.
// Unlike the request polygon, the contour is left open, so four corners give four entries, which
// GetBBox relies on. Without a converter the contour ends up empty, but the shape is still
// removed.
void SpatialSelectionManipulator::TakeDrawnContour() {
    m_contour.clear();
    if (m_converter) {
        for (const Vec<2, float>& p : m_gizmo->Polygon()) {
            Vec<3, double> db;
            m_converter->TransformWorld2DB(Vec<3, float>(p[0], p[1], 0.0f), db);
            m_contour.push_back({db[0], db[1], db[2]});
        }
    }
    m_gizmo->RemoveShape();
    m_gizmo->Hide();
}

bool SpatialSelectionManipulator::ExecuteRequest(bool) {
    // Nothing is requested without a drawn shape or when the tool may not change the selection;
    // AxisAlignedRect uses the latter to deliver only a contour.
    if (!m_gizmo || m_gizmo->ControlPointCount() == 0 || m_gizmo->Polygon().empty() ||
        !m_allowSelectionSetChange)
        return false;
    GeometryBuffer polygon;
    TransformSceneToDBPolygon(polygon);
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    // Set replaces the former selection, and Inside asks for the features that lie within the
    // polygon. Without an active document nothing is selected, yet the result is still true.
    if (const std::shared_ptr<SelectionSet> selection =
            document ? document->GetSelectionSet() : nullptr)
        selection->combineSpatialFilter(api::SelectionSet::OperationType::Set, polygon,
                                        FdoSpatialOperations_Inside);
    return true;
}

// ---- mouse ----

bool SpatialSelectionManipulator::OnMousePosition(QMouseEvent* event) {
    // The hit test fills a local point, so a miss leaves m_hitPoint at the last place that was
    // hit.
    CRSHelper::Point hit;
    if (m_converter && m_converter->HitTest(event->x(), event->y(), hit, kAllForms)) {
        m_hitPoint = hit;
        // The point first, so that a circle's label tells the radius under the pointer.
        if (m_gizmo && m_gizmo->ControlPointCount() > 0)
            m_gizmo->UpdateControlPoint(m_gizmo->ControlPointCount() - 1, Planar(hit.scene));
        UpdateCoordinateField(Vec<2, double>(hit.user[0], hit.user[1]), event->globalPos());
        UpdatePolygonExtrusion();
    } else if (m_coordinateLabel) {
        m_coordinateLabel->Hide();
    }
    return NavToolBase::OnMousePosition(event);
}

bool SpatialSelectionManipulator::OnMouseButtonDown(QMouseEvent* event) {
    // Remembers the shape as it was before the coming release adds a point, so that
    // OnMouseButtonDoubleClick can go back to it.
    m_pointsAtPress = m_gizmo ? m_gizmo->Polygon() : std::vector<Vec<2, float>>();
    return NavToolBase::OnMouseButtonDown(event);
}

bool SpatialSelectionManipulator::OnMouseButtonUp(QMouseEvent* event) {
    CRSHelper::Point hit;
    // m_finished is set by a double click. The release that ends that double click must not start
    // a new shape, so it is skipped here and the flag is cleared below.
    if (!m_finished && m_converter &&
        m_converter->HitTest(event->x(), event->y(), hit, kAllForms)) {
        m_hitPoint = hit;
        UpdateCoordinateField(Vec<2, double>(hit.user[0], hit.user[1]), event->globalPos());
        // Only a plain click places a point. A release after a drag, or with a gizmo pressed,
        // leaves the shape alone, so the view can be moved while drawing.
        if (!dragged() && !gizmoPressed() && m_gizmo) {
            // The first click places a fixed point and the one that follows the pointer.
            if (m_gizmo->ControlPointCount() == 0) {
                m_gizmo->AppendControlPoint(Planar(hit.scene));
                emit beginSelection();
            }
            // The new last point is the one OnMousePosition moves; the point before it stays where
            // it was clicked. In a polygon, one click thus gives two points and the next click
            // three.
            m_gizmo->AppendControlPoint(Planar(hit.scene));
            ShowGizmo(true, m_gizmo);
        }
    }
    clearButtonDown(true);
    m_finished = false;
    return false;
}

bool SpatialSelectionManipulator::OnMouseButtonDoubleClick(QMouseEvent* event) {
    if (!m_gizmo || !ValidPolygonDrawn())
        return NavToolBase::OnMouseButtonDoubleClick(event);
    if (m_shape == SelectionUtil::Polygon) {
        // The release before the double click appended a point that is not the user's.
        const IDataArray<const Vec<2, float>> points(m_pointsAtPress);
        // Take fixed points A and B with the moving point at C. The press stores A, B, C, the
        // release appends C once more, and this brings back A, B, C.
        m_gizmo->SetPolygon(points);
    }
    ExecuteRequest(m_ctrlHeld);
    // Checked again because the restored polygon may be a point short: A and the moving B became
    // three points with the release and are two again here. The drawing then goes on.
    if (!ValidPolygonDrawn())
        return false;
    TakeDrawnContour();
    ClearCoordinateField();
    if (m_view)
        m_view->setCursor(m_cursor);
    // Set before the signals, for the release that Qt sends after a double click.
    m_finished = true;
    // A tool pushed as one-shot is popped by ToolManager during this signal, which detaches the
    // view and drops the gizmo. The contour is therefore taken and the label cleared beforehand,
    // and the gizmo is not used afterwards.
    emit actionFinished(this);
    emit endSelection();
    return true;
}

// ---- keys ----

bool SpatialSelectionManipulator::OnKeyDown(QKeyEvent* event) {
    const int key = event->key();
    // Backspace takes back one point as long as more than one is left. With a single point it acts
    // like Escape below.
    if (key == Qt::Key_Backspace && m_gizmo && m_gizmo->ControlPointCount() > 1) {
        ShowGizmo(true, m_gizmo);
        m_gizmo->RemoveLastControlPoint();
        return true;
    }
    if (key == Qt::Key_Escape || key == Qt::Key_Backspace) {
        // The first Escape only discards the drawing and keeps the tool active. Another one, with
        // nothing drawn, cancels the tool or goes to the base navigation.
        if (m_gizmo && m_gizmo->ControlPointCount() > 0) {
            clearButtonDown(false);
            m_gizmo->RemoveShape();
            m_gizmo->Hide();
            emit endSelection();
            return true;
        }
        if (!m_allowSelectionSetChange) {
            ClearCoordinateField();
            emit actionCanceled(this);
            return false;
        }
        return NavToolBase::OnKeyDown(event);
    }
    // Return is consumed without completing the shape; here a double click does that, while
    // AxisAlignedRect gives the key a meaning of its own.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        clearButtonDown(false);
        return true;
    }
    if (key == Qt::Key_Control)
        m_ctrlHeld = true;
    return NavToolBase::OnKeyDown(event);
}

bool SpatialSelectionManipulator::OnKeyUp(QKeyEvent* event) {
    if (event->key() == Qt::Key_Control)
        m_ctrlHeld = false;
    return NavToolBase::OnKeyUp(event);
}

// ---- AxisAlignedRect ----

AxisAlignedRect::AxisAlignedRect(QObject* parent) : SpatialSelectionManipulator(parent) {
    // The region is a Polygon with four corners that this class moves itself. The fields are
    // written directly because SetShape and SetAllowSelectionSetChange do nothing in this class.
    m_shape = SelectionUtil::Polygon;
    m_allowSelectionSetChange = false;
}

AxisAlignedRect::~AxisAlignedRect() {
    if (m_hintLabel && m_view)
        m_view->RemoveCanvasGizmo(m_hintLabel.get());
}

// This setter and the next are empty so that callers cannot change the shape or let the tool alter
// the selection: the mouse code counts on a polygon of four points.
void AxisAlignedRect::SetShape(SelectionUtil::SpatialShape) {}

void AxisAlignedRect::SetAllowSelectionSetChange(bool) {}

bool AxisAlignedRect::attachView(IView* newView) {
    if (!SpatialSelectionManipulator::attachView(newView))
        return false;
    m_cornerFixed = false;
    if (m_view && !hint.isEmpty()) {
        // Tool::attachView accepts the view it already has without detaching, so a label from an
        // earlier call may still be registered and is taken out first.
        if (m_hintLabel)
            m_view->RemoveCanvasGizmo(m_hintLabel.get());
        m_hintLabel = std::make_shared<LabelGizmo>(nullptr, m_context);
        m_view->AddCanvasGizmo(m_hintLabel.get());
        m_hintLabel->SetText(hint.toStdWString(), kHintTextSize, kLabelStyle);
        m_hintLabel->Show();
        // Centres the hint: in a view 800 wide, a label 200 wide starts at 400 - 100 = 300.
        m_hintLabel->SetPosition(float(m_view->width() / 2) - m_hintLabel->Width() * 0.5f,
                                 float(m_view->height() / 2) - m_hintLabel->Height() * 0.5f);
    }
    return true;
}

void AxisAlignedRect::detachView() {
    // The hint goes first, because the base sets m_view to null and the label could then no longer
    // be taken out of the view.
    if (m_hintLabel) {
        if (m_view)
            m_view->RemoveCanvasGizmo(m_hintLabel.get());
        m_hintLabel->Hide();
        m_hintLabel.reset();
    }
    SpatialSelectionManipulator::detachView();
}

bool AxisAlignedRect::OnMouseButtonDown(QMouseEvent* event) {
    // The hint disappears with the first press and does not return until the tool is attached
    // again.
    if (m_hintLabel)
        m_hintLabel->Hide();
    return SpatialSelectionManipulator::OnMouseButtonDown(event);
}

bool AxisAlignedRect::OnMousePosition(QMouseEvent* event) {
    CRSHelper::Point hit;
    if (m_converter && m_converter->HitTest(event->x(), event->y(), hit, kAllForms)) {
        m_hitPoint = hit;
        UpdateCoordinateField(Vec<2, double>(hit.user[0], hit.user[1]), event->globalPos());
        // Until the second click the corner opposite the first follows the pointer. With the first
        // corner at (0, 0) and the pointer at (4, 3), the corners become (0, 0), (0, 3), (4, 3)
        // and (4, 0).
        if (m_gizmo && m_gizmo->ControlPointCount() > 0 && !m_cornerFixed) {
            const Vec<2, float> first = m_gizmo->Polygon().front();
            const float x = hit.scene[0], y = hit.scene[1];
            m_gizmo->UpdateControlPoint(0, first);
            m_gizmo->UpdateControlPoint(1, Vec<2, float>(first[0], y));
            m_gizmo->UpdateControlPoint(2, Vec<2, float>(x, y));
            m_gizmo->UpdateControlPoint(3, Vec<2, float>(x, first[1]));
        }
        UpdatePolygonExtrusion();
    } else if (m_coordinateLabel) {
        m_coordinateLabel->Hide();
    }
    // Calls NavToolBase directly, because the handler of the direct base class would move the last
    // control point onto the pointer and skew the rectangle.
    return NavToolBase::OnMousePosition(event);
}

bool AxisAlignedRect::OnMouseButtonUp(QMouseEvent* event) {
    CRSHelper::Point hit;
    if (!m_finished && m_converter &&
        m_converter->HitTest(event->x(), event->y(), hit, kAllForms)) {
        m_hitPoint = hit;
        UpdateCoordinateField(Vec<2, double>(hit.user[0], hit.user[1]), event->globalPos());
        if (!dragged() && !gizmoPressed() && m_gizmo) {
            const float x = hit.scene[0], y = hit.scene[1];
            // Once the corner is fixed, further clicks match neither branch and leave the
            // rectangle unchanged.
            if (m_gizmo->ControlPointCount() == 4 && !m_cornerFixed) {
                // The second click: the opposite corner stays where it was clicked, so that
                // the rectangle is still the one drawn when Return is pressed.
                const Vec<2, float> first = m_gizmo->Polygon().front();
                m_gizmo->UpdateControlPoint(1, Vec<2, float>(first[0], y));
                m_gizmo->UpdateControlPoint(2, Vec<2, float>(x, y));
                m_gizmo->UpdateControlPoint(3, Vec<2, float>(x, first[1]));
                m_cornerFixed = true;
            } else if (m_gizmo->ControlPointCount() == 0) {
                // The first click lays down a tiny rectangle of four distinct corners, in the same
                // order as the later updates, so the points 1 to 3 exist when OnMousePosition
                // moves them.
                for (const Vec<2, float>& p :
                     {Vec<2, float>(x, y), Vec<2, float>(x, y + 0.01f),
                      Vec<2, float>(x + 0.01f, y + 0.01f), Vec<2, float>(x + 0.01f, y)})
                    m_gizmo->AppendControlPoint(p);
                // A rectangle completed by a double click leaves the flag set, so the first click
                // of the next one clears it.
                m_cornerFixed = false;
            }
            ShowGizmo(true, m_gizmo);
        }
    }
    clearButtonDown(true);
    m_finished = false;
    return false;
}

bool AxisAlignedRect::OnKeyDown(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape cancels at once, even with a rectangle drawn, unlike the two steps of the base
        // class.
        emit actionCanceled(this);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        clearButtonDown(false);
        // The rectangle on screen is the region, also when no double click completed it.
        if (m_gizmo && m_gizmo->ControlPointCount() == 4)
            TakeRectangle();
        // The signal is also sent when no rectangle is on screen. m_contour then keeps what it
        // held, such as the region completed by a double click, or nothing at all.
        emit actionFinished(this);
        return true;
    default:
        return NavToolBase::OnKeyDown(event);
    }
}

void AxisAlignedRect::TakeRectangle() {
    TakeDrawnContour();
    m_cornerFixed = false;
    ClearCoordinateField();
}

BBox<2, double> AxisAlignedRect::GetBBox() const {
    BBox<2, double> box;
    // A contour without exactly four corners gives the box as constructed, with no point added.
    if (m_contour.size() != 4)
        return box;
    // The box is in database coordinates. All four corners are added, since a rectangle along the
    // scene axes may be turned or bent in the database system, and two opposite corners would then
    // not span it.
    for (const auto& p : m_contour)
        box.extend(Vec<2, double>(p[0], p[1]));
    return box;
}

} // namespace orv
