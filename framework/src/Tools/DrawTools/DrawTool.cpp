/*
 * Turns left clicks on the terrain into a sketch and, on a double click, into a stored markup and
 * the features made from it. Accepted clicks are appended to m_sketch, while mouse moves copy it
 * into m_preview, add the point under the cursor and feed the gizmo and the labels. The double
 * click runs SaveMarkup and hands the returned id to CreateFeature, which also regenerates the
 * touched regions. setView has to come first, as it supplies the city, transforms, generator and
 * featurizer. Cancelling, suspending and detaching all discard the open sketch.
 */
#include "svframework/Tools/DrawTools/DrawTool.h"

#include <cmath>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "ContextSketchView.h"
#include "DrawToolModel.h"
#include "SketchSetup.h"
#include "WaitCursorScope.h"
#include "svcore/LayerID.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/TellyWaypoint.h"
#include "svdata/City.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svdata/Markup.h"
#include "svframework/MarkupSelector.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/DrawTools/DrawToolSettings.h"
#include "svframework/Tools/DrawTools/Gizmos/PolylineGizmo.h"
#include "svframework/Tools/SelectionSet.h"
#include "svgenerator/PlaygroundGenerator.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "townweave/MarkupFeaturizer.h"

namespace orv {

namespace {

// Width of the strip along each edge of the view in which the cursor pans the map while a sketch
// is open.
constexpr float kPanBand = 40.0f;
// Pan distance for one call of animate(); it is not scaled by the elapsed time.
constexpr float kPanStep = 0.002f;
// A line no longer than this counts as having no length and is neither saved nor given a total.
constexpr double kMinLength = 1e-10;
// Corners of smoothed sketches are tessellated as the markup generator does.
constexpr double kSmoothingTolerance = 3.0;

// Compares the whole modifier set, so Ctrl with Shift does not count and snapping stays on.
bool ExactlyControl(Qt::KeyboardModifiers modifiers) {
    return modifiers == Qt::ControlModifier;
}

// Sketches of these class types carry their own heights; the others are flat and take heights from
// the terrain when they are measured.
bool KeepsHeight(int classType) {
    return classType == 201 || classType == 205 || classType == 206;
}

int PointCount(const GeometryBuffer& g) {
    return g.point_count();
}

// Compares without a tolerance: a ring from (0, 0, 0) to (0, 0, 0.001) is still open. A single
// point is not closed either.
bool IsClosed(const GeometryBuffer& g) {
    const int n = g.point_count();
    if (n < 2)
        return false;
    const Vec<3, double> a = g.GetPoint(0), b = g.GetPoint(n - 1);
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

} // namespace

DrawTool::DrawTool(const std::shared_ptr<DrawToolSettings>& settings, QObject* parent)
    : NavToolBase(parent), m_settings(settings) {
    setObjectName(QStringLiteral("DrawTool"));
    // The sketch has to exist before the preview, whose dimensionality is read from it.
    InitGeom();
    m_preview = std::make_unique<GeometryBuffer>(
        8, m_sketch->Is3D() ? FdoDimensionality_Z : FdoDimensionality_XY, !m_sketch->Is3D());
}

DrawTool::~DrawTool() {
    ClearLabel();
    // The gizmo holds a plain pointer to the generator, so it is deleted before the generator is
    // released.
    RemoveVeskPolygon();
    m_generator.reset();
    restoreCursor();
}

void DrawTool::SetActiveStyle3d(const wchar_t* style) {
    m_style3d = style ? style : L"";
}

OrvView* DrawTool::View() const {
    return dynamic_cast<OrvView*>(view());
}

VeskGraphicsContext* DrawTool::Vesk() const {
    return view() ? view()->GetGC() : nullptr;
}

std::shared_ptr<Database> DrawTool::Db() const {
    return ModelDatabase(m_city);
}

// Replaces the sketch with an empty one instead of clearing it, so the dimensionality follows the
// current settings. Class type 205 gives XYZ; class type 203, or no settings, gives XY with z
// ignored.
void DrawTool::InitGeom() {
    const bool z = m_settings && KeepsHeight(m_settings->classType());
    m_sketch =
        std::make_shared<GeometryBuffer>(8, z ? FdoDimensionality_Z : FdoDimensionality_XY, !z);
}

void DrawTool::restoreCursor() {
    // Qt keeps override cursors on a stack shared by the application. The flag makes sure that
    // only a cursor pushed by this tool is popped.
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

// ---- attaching ----

void DrawTool::setView(IView* newView) {
    NavToolBase::setView(newView);
    if (!newView) {
        m_generator.reset();
        m_sketchView.reset();
        restoreCursor();
        return;
    }
    OrvView* orvView = View();
    OrvDocument* document = orvView ? orvView->Document() : nullptr;
    m_city = document ? document->City() : nullptr;
    const std::shared_ptr<Database> db = Db();
    VeskGraphicsContext* gc = Vesk();
    SketchSetup setup = MakeSketchSetup(db, gc);
    m_tileToModel = setup.tileToModel;
    m_modelToTile = setup.modelToTile;
    if (db) {
        m_sketchView = std::move(setup.sketchView);
        m_generator = std::move(setup.generator);
        m_featurizer = setup.featurizer;
    }
    // A cursor already set by someone else is left in place, and m_cursorSet then stays false so
    // that it is not popped later.
    if (!QApplication::overrideCursor()) {
        QApplication::setOverrideCursor(Qt::CrossCursor);
        m_cursorSet = true;
    }
    // setView can run more than once for the same document; the unique connection keeps one
    // FeaturesCreated from being delivered several times.
    if (document)
        connect(this, &DrawTool::FeaturesCreated, document, &OrvDocument::FeaturesChanged,
                Qt::UniqueConnection);
}

// Leaves the markup layer visible only if the city is in 2D sketch mode. This reads view(), so the
// base class detaches last.
void DrawTool::detachView() {
    if (view()) {
        const std::shared_ptr<Database> db = Db();
        VeskGraphicsContext* gc = Vesk();
        if (db && gc) {
            const std::int64_t markupLayer = Layer::GetMarkupLayerID(db);
            if (markupLayer != InvalidLayerID()) {
                City city(db);
                // Stays false if the city record cannot be read, which hides the markup layer.
                bool sketch2D = false;
                if (city.queryAndRead(City::RecordID)) {
                    sketch2D = city.getSketch2DMode();
                    city.endQuery();
                }
                gc->setLayerVisible(markupLayer, sketch2D);
            }
        }
    }
    RemoveVeskPolygon();
    ClearLabel();
    InitGeom();
    Tool::detachView();
}

// Suspending throws the unfinished sketch away; resuming brings back the cursor but starts with no
// points.
void DrawTool::setSuspended(bool suspend) {
    if (suspend) {
        CancelDraw();
        restoreCursor();
    } else if (!QApplication::overrideCursor()) {
        QApplication::setOverrideCursor(Qt::CrossCursor);
        m_cursorSet = true;
    }
    NavToolBase::setSuspended(suspend);
}

// ---- input ----

bool DrawTool::OnMouseButtonDown(QMouseEvent* event) {
    // Cleared on a press and not on release: Qt sends a double click in place of the second press,
    // so the release that follows still sees the flag set and adds no stray point.
    m_singleFeature = false;
    return NavToolBase::OnMouseButtonDown(event);
}

bool DrawTool::OnMouseButtonUp(QMouseEvent* event) {
    // This is the release that ends a finishing double click. Its position was already added by
    // the first release, so the action ends here without another point.
    if (m_finishPending) {
        m_finishPending = false;
        clearPressState();
        emit actionFinished(this);
    } else if (!dragged() && !gizmoPressed() && event->button() == Qt::LeftButton &&
               !m_singleFeature) {
        Vec<3, double> point;
        if (HitTestTerrain(float(event->localPos().x()), float(event->localPos().y()), point)) {
            bool added = false;
            const int n = PointCount(*m_sketch);
            if (n == 0) {
                // The first click fixes the geometry type from the settings; later clicks only add
                // segments.
                m_sketch->SetGeometryType(m_settings ? int(m_settings->geometryType()) : 0);
                m_sketch->MoveTo(point);
                added = true;
            } else {
                const Vec<3, double> last = m_sketch->GetPoint(n - 1);
                // A click on the previous point would make a segment without length and is
                // dropped. After (10, 20, 5), a click at (10, 20, 7) is added to a sketch with
                // heights but dropped from a flat one.
                if (last[0] != point[0] || last[1] != point[1] ||
                    (m_sketch->Is3D() && last[2] != point[2])) {
                    m_sketch->LineTo(point);
                    added = true;
                }
            }
            // Snapping comes after the append because SnapGeom moves the last point of the
            // geometry. Holding Ctrl alone keeps the point where it was clicked.
            if (added && m_settings && !ExactlyControl(event->modifiers()))
                SnapGeom(m_sketch.get(), *m_settings);
        }
    }
    clearPressState();
    m_finishPending = false;
    return Tool::OnMouseButtonUp(event);
}

bool DrawTool::OnMousePosition(QMouseEvent* event) {
    if (buttonDown())
        drag(event);
    const float x = float(event->localPos().x()), y = float(event->localPos().y());
    setLastPosition(x, y);
    if (PointCount(*m_sketch) == 0)
        return true;
    Vec<3, double> hit;
    // Off the terrain there is no end point to measure, so the labels go, while the gizmo keeps
    // its last shape.
    if (!HitTestTerrain(x, y, hit)) {
        ClearLabel();
        return true;
    }
    // The cursor point, its snapping and the closing of the ring happen in this copy, so moving
    // the mouse does not change the clicked points.
    m_preview->Reset(static_cast<FdoDimensionality>(m_sketch->dimensionality()),
                     m_sketch->ignoreZ());
    *m_preview = *m_sketch;
    m_preview->LineTo(hit);
    if (m_settings && !ExactlyControl(event->modifiers()))
        SnapGeom(m_preview.get(), *m_settings);
    // Closing has to follow snapping: in a closed ring the last point is the start again, and
    // SnapGeom would move that instead of the cursor point.
    if (m_settings && m_settings->geometryType() == FdoGeometryType_Polygon)
        m_preview->Close();
    m_preview->RecomputeBBox();
    const BBox<2, double> box = m_preview->GetBBox2d();
    const Vec<2, double> lo = box.minimum(), hi = box.maximum();
    VeskGraphicsContext* gc = Vesk();
    // Skips an empty box and one shrunk to a point. One differing extent is enough, so a line from
    // (0, 0) to (5, 0) is drawn.
    if (gc && m_generator && lo[0] <= hi[0] && lo[1] <= hi[1] &&
        (lo[0] != hi[0] || lo[1] != hi[1])) {
        // Created at the first drawable preview and then reused; RemoveVeskPolygon takes it out of
        // the context and deletes it.
        if (!m_previewGizmo) {
            m_previewGizmo = new PolylineGizmo(gc, m_generator.get());
            gc->AddGizmo(m_previewGizmo);
        }
        m_previewGizmo->SetGeometry(m_preview.get(), m_settings->lineStyle());
    }
    UpdateLabel(m_preview.get());
    return true;
}

bool DrawTool::OnMouseButtonDoubleClick(QMouseEvent*) {
    ClearLabel();
    const int n = PointCount(*m_sketch);
    if (n == 0 || !m_settings)
        return true;
    // For class types that allow it, a double click on a one-point sketch makes a single point
    // feature, whatever geometry type the settings name.
    if (m_settings->supportsSingleFeatureMode() && n == 1) {
        m_sketch->SetGeometryType(FdoGeometryType_Point);
        m_singleFeature = true;
    }
    const int type = m_sketch->geom_type();
    if (type == FdoGeometryType_Polygon) {
        // Too few points for a polygon: the sketch is kept and drawing goes on. The same holds
        // below for a line with fewer than two points or no length.
        if (n < 3)
            return true;
        if (!IsClosed(*m_sketch))
            m_sketch->Close();
    } else if (type == FdoGeometryType_LineString) {
        if (n < 2 || m_sketch->PolylineLength(0) <= kMinLength)
            return true;
    }
    // The markup is stored first because the features are made from its id. CreateFeature normally
    // empties the sketch, so m_sketch is not to be read after it.
    const std::int64_t markupId = SaveMarkup();
    CreateFeature(markupId);
    if (markupId != 0) {
        const std::shared_ptr<Database> db = Db();
        if (db)
            UpdateSelection(ObjectInfo(db->GetClassID(Markup::ClassName()), markupId));
    }
    // A single feature leaves the tool active with a fresh sketch, ready for the next one.
    // Otherwise the coming button release emits actionFinished.
    if (m_singleFeature)
        InitGeom();
    else
        m_finishPending = true;
    return true;
}

bool DrawTool::OnKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        CancelDraw();
        emit actionCanceled(this);
        return true;
    }
    return NavToolBase::OnKeyDown(event);
}

void DrawTool::animate(double dt) {
    if (PointCount(*m_sketch) > 0 && Vesk()) {
        // Motion left over from an earlier drag is held back while the edges are tested, and is
        // put back only if the cursor lies in none of the strips.
        const Vec<3, float> saved = panMotion();
        setPanMotion(Vec<3, float>(0.0f, 0.0f, 0.0f));
        const Vec<2, float> cursor = lastPosition();
        const float w = float(Vesk()->DeviceWidth()), h = float(Vesk()->DeviceHeight());
        bool panned = false;
        // With a width of 1000, x up to 40 pans one way and x from 960 the other. The vertical
        // axis is tested separately, so a corner pans along both.
        if (cursor[0] <= kPanBand) {
            Pan(kPanStep, 0.0f);
            panned = true;
        } else if (cursor[0] >= w - kPanBand) {
            Pan(-kPanStep, 0.0f);
            panned = true;
        }
        if (cursor[1] <= kPanBand) {
            Pan(0.0f, kPanStep);
            panned = true;
        } else if (cursor[1] >= h - kPanBand) {
            Pan(0.0f, -kPanStep);
            panned = true;
        }
        if (!panned)
            setPanMotion(saved);
    }
    NavToolBase::animate(dt);
}

// ---- sketch ----

void DrawTool::CancelDraw() {
    RemoveVeskPolygon();
    ClearLabel();
    InitGeom();
}

void DrawTool::ClearLabel() {
    m_segmentLabel.Remove();
    m_totalLabel.Remove();
}

void DrawTool::RemoveVeskPolygon() {
    if (!m_previewGizmo)
        return;
    // The context is told to drop the gizmo before it is deleted, as it would otherwise keep a
    // dangling pointer. Clearing the member makes a repeated call do nothing.
    if (VeskGraphicsContext* gc = m_previewGizmo->GC())
        gc->RemoveGizmo(m_previewGizmo);
    delete m_previewGizmo;
    m_previewGizmo = nullptr;
}

void DrawTool::SnapGeom(GeometryBuffer* geometry, const DrawToolSettings& settings) {
    if (!geometry || !m_generator)
        return;
    const int n = geometry->point_count();
    if (n == 0)
        return;
    // Only the last point can move. The generator works on a copy of it, which is written back
    // only when it reports a snap.
    Vec<3, double> point = geometry->GetPoint(n - 1);
    if (m_generator->SnapGeom(point, geometry, settings.classType(), settings.snapType(),
                              settings.snapDistance()))
        geometry->SetPoint(n - 1, point);
}

// Returns the id of the stored markup, or 0 if nothing was stored; CreateFeature and the selection
// both skip 0. The ring is closed only if it is still open, so the double click's own closing is
// not repeated.
std::int64_t DrawTool::SaveMarkup() {
    const int n = PointCount(*m_sketch);
    if (n == 0 || !m_featurizer || !m_settings)
        return 0;
    if (m_sketch->geom_type() == FdoGeometryType_Polygon) {
        if (n < 3)
            return 0;
        if (!IsClosed(*m_sketch))
            m_sketch->Close();
    }
    return m_featurizer->SaveMarkup(*m_sketch, *m_settings->lineStyle());
}

void DrawTool::CreateFeature(std::int64_t markupId) {
    // Without a stored markup there is nothing to make features of.
    if (markupId == 0)
        return;
    const std::shared_ptr<Database> db = Db();
    if (!db || !m_settings || !m_featurizer)
        return;
    const std::wstring asset = m_settings->className();
    const short classId = db->GetClassID(asset);
    if (asset.empty() || classId < 0)
        return;
    RemoveVeskPolygon();
    m_sketch->RecomputeBBox();
    // Taken before InitGeom below replaces the sketch, since the regeneration at the end needs the
    // extent of what was drawn.
    BBox<2, double> region = m_sketch->GetBBox2d();
    std::vector<std::int64_t> ids;
    m_featurizer->FeaturizeMarkup(markupId, ids, m_style3d);
    InitGeom();

    TellyWaypoint waypoint(L"QTK.DrawToolUsed");
    auto state = std::make_shared<TellyState>(L"QTK.DrawToolUsed_State", L"QTK.AssetType", asset);
    state->addAttribute(L"QTK.Operation", L"Create");
    waypoint.addState(state);
    TellyLogger::WaypointReached(waypoint);

    // The sketch is in tile coordinates and the regeneration works in model coordinates. Without a
    // transform the box is passed on unchanged.
    if (m_tileToModel)
        static_cast<const ITransform&>(*m_tileToModel).Transform(region);
    emit FeaturesCreated(classId);
    // The new features and the markup they came from cover the same area, so both classes are
    // regenerated for one box.
    std::map<short, BBox<2, double>> regions;
    regions[classId] = region;
    regions[db->GetClassID(Markup::ClassName())] = region;
    RegenRegion(&regions);
}

void DrawTool::UpdateSelection(const ObjectInfo& object) {
    const std::shared_ptr<SelectionSet> selection = GetSelectionSet();
    const std::shared_ptr<Database> db = Db();
    if (!selection || !db)
        return;
    // The markup is selected into a temporary set, which then replaces the user's selection
    // instead of adding to it.
    api::SelectionSet made(db, nullptr);
    MarkupSelector(db).SelectFeatures(made, object.classID(), object.featureID(), false);
    selection->combineSet(api::SelectionSet::OperationType::Set, made);
}

void DrawTool::RegenRegion(const std::map<short, BBox<2, double>>* regions) {
    {
        // The inner block limits the wait cursor to the generation; it is over before the document
        // is told of the change.
        WaitCursorScope wait;
        GenerateModelRegions(m_city, regions);
    }
    if (OrvView* v = View())
        if (OrvDocument* document = v->Document())
            document->OnDocumentModified();
}

// ---- labels ----

void DrawTool::UpdateLabel(const GeometryBuffer* geometry) {
    if (!geometry || geometry->point_count() < 2 || !m_settings) {
        ClearLabel();
        return;
    }
    OrvView* orvView = View();
    VeskGraphicsContext* gc = Vesk();
    if (!orvView || !gc)
        return;
    // Lengths are multiplied by the factor and areas by its square: with a factor of 2, a length
    // of 10 shows as 20 and an area of 100 as 400.
    const double factor = MeasureLabel::LengthFactor();
    const QString unit = MeasureLabel::UnitText();
    const int n = geometry->point_count();
    const bool polygon = m_settings->geometryType() == FdoGeometryType_Polygon;

    QString total;
    // The closed preview repeats its start point, so more than three points means at least three
    // corners: two clicks, the cursor and the closing point make four.
    if (polygon && n > 3) {
        // Measures the smoothed outline, as the line style's smoothing changes the area. The
        // clicked geometry stays as it is.
        GeometryBuffer smoothed(16, FdoDimensionality_Z, false);
        GeometryBuffer::SmoothPolygon(&smoothed, geometry, m_settings->lineStyle()->smoothParam,
                                      kSmoothingTolerance);
        total = tr("Area: %1 sq.%2")
                    .arg(MeasureLabel::Number(smoothed.PolygonArea(0) * factor * factor), unit);
    } else if (!polygon && n > 2 && geometry->PolylineLength(0) > kMinLength) {
        // The total starts at three points; with one segment it would only repeat the segment
        // label.
        GeometryBuffer smoothed(16, FdoDimensionality_Z, false);
        GeometryBuffer::SmoothPolygon(&smoothed, geometry, m_settings->lineStyle()->smoothParam,
                                      kSmoothingTolerance);
        total = tr("Total Length: %1 %2")
                    .arg(MeasureLabel::Number(smoothed.PolylineLength(0) * factor), unit);
    }
    auto screenOf = [gc](Vec<3, double> tile) {
        Vec<3, float> scene, screen;
        gc->TileToScene(scene, tile);
        gc->SceneToScreen(scene, screen);
        return screen;
    };
    if (!total.isEmpty()) {
        Vec<3, double> centre = MeasureLabel::Centroid(*geometry, polygon);
        // The centroid is moved onto the terrain before projection, so that the label sits over
        // the visible ground.
        gc->FindElevation(centre);
        const Vec<3, float> at = screenOf(centre);
        m_totalLabel.Show(orvView, gc, total, at[0], at[1], true);
    } else {
        m_totalLabel.Remove();
    }

    // Start of the segment that ends at the cursor. A line A, B, C has three points and gives 1,
    // so B to C; the closed polygon A, B, C, A has four and also gives 1, skipping the closing
    // edge.
    const int a = polygon ? n - 3 : n - 2;
    if (a < 0) {
        m_segmentLabel.Remove();
        return;
    }
    Vec<3, double> p = geometry->GetPoint(a), q = geometry->GetPoint(a + 1);
    // A flat sketch has no heights of its own, so both ends are put on the terrain and the length
    // follows the slope: 3 across and 4 up gives 5.
    if (!geometry->Is3D()) {
        gc->FindElevation(p);
        gc->FindElevation(q);
    }
    const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const Vec<3, float> at =
        screenOf(Vec<3, double>((p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2));
    m_segmentLabel.Show(orvView, gc,
                        tr("Segment: %1 %2").arg(MeasureLabel::Number(length * factor), unit),
                        at[0], at[1], true);
}

} // namespace orv
