/*
 * Lets the user reshape one stored feature by dragging, adding or removing its vertices, then
 * writes the result to the city database. Construction loads the geometry from a markup row or
 * from the feature itself, converts it to tile coordinates and builds one handle per editable
 * vertex. A press picks a handle or changes the vertex list, motion drags the active handle and
 * refreshes preview and labels, and release commits. Handles, preview and labels all work from the
 * single buffer in m_geometry, so that buffer is altered in place while they exist. m_markupId
 * decides whether a commit must first create a markup row.
 */
#include "svframework/Tools/DrawTools/Gizmos/FeatureEditGizmo.h"

#include <cmath>
#include <stdexcept>

#include <QApplication>
#include <QCoreApplication>

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "Vesk/SceneNodes.h"
#include "linebuffer/RS_OutputStream.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/TellyWaypoint.h"
#include "svdata/City.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/DrawTools/DrawToolSettings.h"
#include "svframework/Tools/DrawTools/EditTool.h"
#include "svframework/Tools/DrawTools/Gizmos/PolylineGizmo.h"
#include "svframework/Tools/DrawTools/Gizmos/VertexHandleGizmo.h"
#include "svgenerator/PlaygroundGenerator.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/VeskHelpers/VeskUtil.h"
#include "townweave/MarkupFeaturizer.h"

namespace orv {

namespace {

using V3d = Vec<3, double>;
using V3f = Vec<3, float>;

// A picked object with this class ID is treated as a vertex handle; a plain press on anything else
// is left unhandled.
constexpr std::int16_t kVertexGizmoClassId = -42;
constexpr double kVertexSmoothingTolerance = 3.0;
// Stored as a feature's data source ID, this marks it as having a markup row, found through the
// external ID they share. Commit writes it and the constructor looks for it.
const wchar_t* const kSketched = L"-1";

// Keeps just the four modifier bits, so callers can test for an exact combination with ==. Other
// bits, such as Qt's keypad modifier, would make those tests fail.
int Modifiers(int reserved) {
    return reserved &
           int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// The comparison is exact, with no tolerance, and includes height. The points (0,0,0), (4,0,0),
// (4,4,0), (0,0,0) count as closed, while a last point of (0,0,1) would not. Fewer than two points
// are never closed.
bool Closed(const GeometryBuffer& g) {
    const int n = g.point_count();
    if (n < 2)
        return false;
    const V3d a = g.GetPoint(0), b = g.GetPoint(n - 1);
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Label texts are looked up in the "QApplication" translation context, unlike the warnings, which
// use the class's own.
QString VertexTr(const char* text) {
    return QCoreApplication::translate("QApplication", text);
}

} // namespace

// Throws std::runtime_error when no usable geometry was loaded, which includes a null tool or a
// missing database. Code after that check can therefore rely on m_tool and m_geometry being set.
FeatureEditGizmo::FeatureEditGizmo(EditTool* tool, const ObjectInfo& object)
    : AGizmo3D(tool ? tool->Vesk() : nullptr, V3f(0.0f, 0.0f, 0.0f), false), m_tool(tool),
      m_edited(object) {
    const std::shared_ptr<Database> db = tool ? tool->Db() : nullptr;
    if (db) {
        m_markupClass = db->GetClassID(Markup::ClassName());
        const int classType = db->GetClassType(object.classID());
        // Objects of this class type are markup rows themselves, so they are read directly. The
        // other branch starts from a feature and has to find out whether a markup row stands
        // behind it.
        if (classType == 104) {
            Markup markup(db);
            if (markup.isValid() && markup.queryAndRead(object.featureID()) &&
                LoadGeometry(markup.getGeometry())) {
                LoadMarkupRecord(markup);
            }
        } else {
            CityObject feature(db, object.classID());
            if (feature.isValid() && feature.queryAndRead(object.featureID())) {
                const std::wstring externalId =
                    feature.isNull(CityObject::_ExternalID) ? L"" : feature.getExternalID();
                const std::wstring source =
                    feature.isNull(CityObject::_DataSourceID) ? L"" : feature.getDataSourceID();
                // Kept aside so that the feature's own shape is still available if the markup
                // lookup below fails.
                const std::vector<unsigned char> own = feature.getGeometry();
                bool viaMarkup = false;
                if (source == kSketched && !externalId.empty()) {
                    Markup markup(db);
                    FdoPtr<FdoFilter> filter(CityObject::CreateFilterByExternalID(externalId));
                    if (markup.isValid() && markup.querySequential(filter) && markup.readNext()) {
                        const std::int64_t id = markup.getID();
                        // The sequential query yields just the ID. It is ended before the same
                        // Markup object is used again to read that row by ID.
                        markup.endQuery();
                        if (markup.queryAndRead(id) && LoadGeometry(markup.getGeometry())) {
                            LoadMarkupRecord(markup);
                            viaMarkup = true;
                        }
                    } else {
                        markup.endQuery();
                    }
                }
                // Reached when the feature was never sketched, or when its markup row is missing
                // or has no readable geometry. The style then comes from the tool's settings for
                // the class type.
                if (!viaMarkup) {
                    const std::shared_ptr<DrawToolSettings> definition =
                        tool->GetDrawSettings(classType);
                    if (definition) {
                        m_style = *definition->lineStyle();
                    } else {
                        // Without a definition the feature keeps its own class as what the
                        // sketch stands for.
                        const wchar_t* name = db->GetDBClassName(object.classID());
                        m_style.assetType = name ? name : L"";
                        m_style.classType = classType;
                    }
                    if (LoadGeometry(own)) {
                        // Zero means that no markup row exists yet; the first Commit creates one
                        // and links this feature to it.
                        m_markupId = 0;
                        m_featureId = object.featureID();
                    }
                }
            }
        }
    }
    if (!m_geometry || m_geometry->point_count() == 0)
        throw std::runtime_error("Cannot initialize the edit gizmo");
    // Stored geometry is in city coordinates, while handles, picking and labels work in tile
    // coordinates. Commit applies the reverse transform before writing.
    if (const std::shared_ptr<SRSTransform> toTile = m_tool->SrsCity2Tile())
        static_cast<const ITransform&>(*toTile).Transform(*m_geometry);
    m_geometry->RecomputeBBox();
    CreateHandles();
}

// The preview and the handles were given a raw pointer to the geometry, so they are taken down
// before it is released.
FeatureEditGizmo::~FeatureEditGizmo() {
    m_total.Remove();
    m_before.Remove();
    m_after.Remove();
    RemovePreview();
    ClearHandles();
    m_geometry.reset();
}

// Assigns m_geometry only on success. Empty data, an unreadable blob or a shape without points
// returns false and leaves the earlier value as it was.
bool FeatureEditGizmo::LoadGeometry(const std::vector<unsigned char>& fgf) {
    auto geometry = std::make_shared<GeometryBuffer>(8, FdoDimensionality_Z, false);
    if (fgf.empty() || !geometry->LoadFromAgf(fgf.data(), unsigned(fgf.size())) ||
        geometry->point_count() == 0)
        return false;
    m_geometry = geometry;
    return true;
}

// Makes the markup row the edit target in place of the feature it was reached from: m_edited and
// m_markupId now name the markup, and m_featureId is cleared to -1.
void FeatureEditGizmo::LoadMarkupRecord(const Markup& markup) {
    const std::shared_ptr<Database> db = m_tool->Db();
    m_markupId = markup.getID();
    m_edited = ObjectInfo(m_markupClass, m_markupId);
    m_featureId = -1;
    // A column absent from the schema and a null value are treated alike: text becomes empty, and
    // numbers take the fallback, 1.0 for the scales and 0.0 for smoothing.
    auto text = [&](const wchar_t* column) {
        return markup.hasProperty(column) && !markup.isNull(column) ? markup.getStringValue(column)
                                                                    : std::wstring();
    };
    auto number = [&](const wchar_t* column, double fallback) {
        return markup.hasProperty(column) && !markup.isNull(column) ? markup.getDoubleValue(column)
                                                                    : fallback;
    };
    m_style = MarkupStyle();
    m_style.assetType = text(Markup::_AssetType);
    m_style.classType = db ? db->GetClassType(m_style.assetType) : 0;
    m_style.strokeFile = text(Markup::_StrokeFile);
    m_style.fillFile = text(Markup::_FillFile);
    m_style.scaleX = number(Markup::_ScaleX, 1.0);
    m_style.scaleY = number(Markup::_ScaleY, 1.0);
    m_style.smoothParam = number(Markup::_Smoothing, 0.0);
    // The colour is stored as the 0xAARRGGBB number the featurizer wrote.
    if (markup.hasProperty(Markup::_Color) && !markup.isNull(Markup::_Color))
        m_style.color = static_cast<std::uint32_t>(markup.getInt64Value(Markup::_Color));
}

// ---- handles ----

void FeatureEditGizmo::CreateHandles() {
    VeskGraphicsContext* gc = m_context;
    if (!gc) {
        ORV_LOG_WARN("failed to initialize the FeatureEditGizmo - GraphicsContext needed.");
        return;
    }
    bool limited = false;
    BBox<2, double> extent;
    if (const std::shared_ptr<Database> db = m_tool->Db()) {
        // The city extent, if there is a valid one, is brought into tile coordinates so that it
        // can be compared with the vertices.
        City city(db);
        if (city.isValid() && city.queryAndRead(City::RecordID)) {
            extent = city.getExtent();
            limited = extent.isValid();
            if (limited)
                if (const std::shared_ptr<SRSTransform> toTile = m_tool->SrsCity2Tile())
                    static_cast<const ITransform&>(*toTile).Transform(extent);
        }
    }
    // A closed ring repeats its first point at the end. Skipping the copy avoids two handles on
    // one corner: a square stored as five points gets four handles.
    int n = m_geometry->point_count();
    if (m_geometry->geom_type() == FdoGeometryType_Polygon && Closed(*m_geometry))
        --n;
    for (int i = 0; i < n; ++i) {
        const V3d p = m_geometry->GetPoint(i);
        // Vertices outside the city get no handle and cannot be dragged. A handle's position in
        // m_handles can therefore differ from its vertex number, so use VertexIndex() to map back.
        if (limited && !extent.contains(Vec<2, double>(p[0], p[1])))
            continue;
        auto handle =
            std::make_shared<VertexHandleGizmo>(m_tool, m_style.classType, m_geometry.get(), i);
        GetGroupNode()->AddChild(handle->GetRenderNode());
        m_handles.push_back(handle);
    }
    UpdatePreview();
}

// Drops the active handle too, since it is one of those being discarded. Children are removed from
// the end until the group is empty.
void FeatureEditGizmo::ClearHandles() {
    m_active.reset();
    Vesk::Graphics::GroupNode* group = GetGroupNode();
    while (group && group->ChildCount() > 0)
        group->RemoveChild(group->Child(group->ChildCount() - 1));
    m_handles.clear();
}

void FeatureEditGizmo::UpdateHandles(float x, float y, double time) {
    VeskGraphicsContext* gc = m_context;
    if (!gc || m_handles.empty())
        return;
    // The screen scale is computed from the vertices at the heights where the handles currently
    // stand, not at their stored heights. All handles then share that one size.
    GeometryBuffer raised(8, FdoDimensionality_Z, false);
    raised.SetGeometryType(FdoGeometryType_LineString);
    for (const std::shared_ptr<VertexHandleGizmo>& handle : m_handles) {
        const V3d p = m_geometry->GetPoint(handle->VertexIndex());
        raised.AddPoint(raised.point_count() == 0, V3d(p[0], p[1], handle->CurrentHeight()));
    }
    const float s = m_tool->ComputeGizmoScreenScale(raised);
    for (const std::shared_ptr<VertexHandleGizmo>& handle : m_handles) {
        handle->Update(x, y, time);
        handle->SetSize(V3f(s, s, s));
        // Raises each handle by half its size.
        handle->SetOffsetZ(s / 2.0f);
    }
    VeskUtil::UpdateGroupNodeBoundingBox(GetGroupNode());
}

bool FeatureEditGizmo::Update(float x, float y, double time) {
    if (IsDone())
        return false;
    UpdateHandles(x, y, time);
    return true;
}

// ---- preview and labels ----

void FeatureEditGizmo::UpdatePreview() {
    VeskGraphicsContext* gc = m_context;
    if (!gc || !m_tool->Generator())
        return;
    if (!m_preview) {
        m_preview = new PolylineGizmo(gc, m_tool->Generator());
        gc->AddGizmo(m_preview);
    }
    m_preview->SetGeometry(m_geometry.get(), &m_style);
}

void FeatureEditGizmo::RemovePreview() {
    if (!m_preview)
        return;
    // The context must let go of the gizmo before it is deleted, or it would be left with a
    // dangling pointer.
    if (VeskGraphicsContext* gc = m_preview->GC())
        gc->RemoveGizmo(m_preview);
    delete m_preview;
    m_preview = nullptr;
}

// A negative vertex hides all three labels. Otherwise the total and the two segments meeting at
// the vertex are measured afresh from the geometry.
void FeatureEditGizmo::UpdateLabels(int vertex) {
    if (vertex < 0) {
        m_total.Remove();
        m_before.Remove();
        m_after.Remove();
        return;
    }
    VeskGraphicsContext* gc = m_context;
    OrvView* view = m_tool->View();
    const GeometryBuffer& g = *m_geometry;
    const int n = g.point_count();
    if (!gc || !view || n < 2)
        return;
    const double factor = MeasureLabel::LengthFactor();
    const QString unit = MeasureLabel::UnitText();
    const bool polygon = g.geom_type() == FdoGeometryType_Polygon;
    auto screenOf = [gc](const V3d& tile) {
        V3f scene, screen;
        gc->TileToScene(scene, tile);
        gc->SceneToScreen(scene, screen);
        return screen;
    };

    QString total;
    // The total appears once it says more than the segment labels: a ring needs three corners plus
    // the closing point, a line needs three points. A two-point line has just its one segment.
    if ((polygon && n >= 4) || (!polygon && n >= 3)) {
        // Measured on the smoothed outline, so that the figure follows the smoothing setting and
        // not the raw vertices.
        GeometryBuffer smoothed(16, FdoDimensionality_Z, false);
        GeometryBuffer::SmoothPolygon(&smoothed, &g, m_style.smoothParam,
                                      kVertexSmoothingTolerance);
        total = polygon ? VertexTr("Area: %1 sq.%2")
                              .arg(MeasureLabel::Number(smoothed.PolygonArea(0) * factor * factor),
                                   unit)
                        : VertexTr("Total Length: %1 %2")
                              .arg(MeasureLabel::Number(smoothed.PolylineLength(0) * factor), unit);
    }
    if (!total.isEmpty()) {
        V3d centre = MeasureLabel::Centroid(g, polygon);
        gc->FindElevation(centre);
        const V3f at = screenOf(centre);
        m_total.Show(view, gc, total, at[0], at[1], true);
    } else {
        m_total.Remove();
    }

    // The segments ending and starting at the vertex; a ring's closing point is its first.
    int previous = vertex - 1, next = vertex + 1;
    // In a closed ring of five points, 0 and 4 coincide. Vertex 0 then takes 3 as its predecessor,
    // because 4 would give a zero-length segment; vertex 4 takes 1 as its successor for the same
    // reason.
    if (polygon) {
        if (previous < 0)
            previous = n - 2;
        if (next > n - 1)
            next = 1;
    }
    auto segment = [&](MeasureLabel& label, int from, int to) {
        // At the end of an open line one neighbour does not exist. Vertex 0 has previous = -1, so
        // the label before it is removed.
        if (from < 0 || to < 0 || from >= n || to >= n) {
            label.Remove();
            return;
        }
        V3d p = g.GetPoint(from), q = g.GetPoint(to);
        // Flat geometry has no heights of its own, so both ends take the terrain's. The length is
        // then measured in space: offsets of 3, 4 and 12 give 13, where the plan distance would be
        // 5.
        if (!g.Is3D()) {
            gc->FindElevation(p);
            gc->FindElevation(q);
        }
        const double length =
            std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) +
                      (q[2] - p[2]) * (q[2] - p[2]));
        const V3f at = screenOf(V3d((p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2));
        label.Show(view, gc,
                   VertexTr("Segment: %1 %2").arg(MeasureLabel::Number(length * factor), unit),
                   at[0], at[1], true);
    };
    segment(m_before, previous, vertex);
    segment(m_after, vertex, next);
}

// ---- input ----

void FeatureEditGizmo::Warn(const char* text) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Warning;
    box.title = QCoreApplication::translate("orv::FeatureEditGizmo", "Warning").toStdWString();
    box.text = QCoreApplication::translate("orv::FeatureEditGizmo", text).toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = m_tool->View();
    UiPrompt::Ask(box);
}

// Called when an edit starts. With lift set, flat geometry first receives terrain heights, so that
// a height drag has real values to start from. The bounding box is recorded in either case.
void FeatureEditGizmo::PrepareGeometry(bool lift) {
    VeskGraphicsContext* gc = m_context;
    if (lift && !m_geometry->Is3D() && gc) {
        const bool closed = m_geometry->geom_type() == FdoGeometryType_Polygon;
        GeometryBuffer lifted(8, FdoDimensionality_Z, false);
        lifted.SetGeometryType(m_geometry->geom_type());
        int n = m_geometry->point_count();
        // The duplicate end point is left out of the copy and the ring is closed again afterwards
        // by Close().
        if (closed && Closed(*m_geometry))
            --n;
        for (int i = 0; i < n; ++i) {
            V3d p = m_geometry->GetPoint(i);
            gc->FindElevation(p);
            lifted.AddPoint(i == 0, p);
        }
        if (closed)
            lifted.Close();
        // The handles hold the geometry itself: it changes in place.
        *m_geometry = lifted;
    }
    m_geometry->RecomputeBBox();
    // Remembers where the shape lay before a drag; Commit merges this with the final box.
    m_startBox = m_geometry->GetBBox2d();
}

// Returns true when the press was used. No modifier or Ctrl alone drags a handle, Alt alone adds a
// vertex and Shift alone removes one. Other combinations, such as Alt with Shift, are refused, as
// are right clicks and presses that miss the terrain.
bool FeatureEditGizmo::OnMouseButtonDown(const MouseEvent& e) {
    VeskGraphicsContext* gc = m_context;
    V3d point;
    if (!gc || e.button == int(Qt::RightButton) || !m_tool->HitTestTerrain(e.x, e.y, point))
        return false;
    ObjectInfo picked;
    if (!gc->getIDAtPixel(Vec<2, int>(int(e.x), int(e.y)), picked, false)) {
        m_active.reset();
        return false;
    }
    m_pressModifiers = Modifiers(e.reserved);
    const bool plain = m_pressModifiers == 0 || m_pressModifiers == int(Qt::ControlModifier);
    if (!plain || picked.classID() != kVertexGizmoClassId) {
        PlaygroundGenerator* generator = m_tool->Generator();
        GeometryBuffer changed(8, FdoDimensionality_Z, false);
        if (m_pressModifiers == int(Qt::AltModifier)) {
            if (!generator || !generator->AddPoint(point, *m_geometry, changed)) {
                Warn("Cannot add vertex to the given geometry");
                return true;
            }
        } else if (m_pressModifiers == int(Qt::ShiftModifier)) {
            if (!generator || !generator->RemovePoint(point, *m_geometry, changed)) {
                Warn("Cannot remove vertex from the given geometry");
                return true;
            }
        } else {
            m_active.reset();
            return false;
        }
        // Each handle is tied to a vertex index, and adding or removing a point shifts those
        // indices. The old handles and preview are therefore removed before the buffer changes,
        // and new ones are built from the result.
        ClearHandles();
        RemovePreview();
        *m_geometry = changed;
        CreateHandles();
        PrepareGeometry(false);
        return true;
    }
    m_active.reset();
    for (const std::shared_ptr<VertexHandleGizmo>& handle : m_handles)
        if (handle->IsHit(picked)) {
            m_active = handle;
            break;
        }
    if (!m_active)
        return false;
    // Heights are filled in before the handle sees the press, so the drag begins on the lifted
    // geometry. Only a height drag needs them.
    PrepareGeometry(m_active->IsHeightDrag());
    m_active->OnMouseButtonDown(e);
    return true;
}

// The handle handles the motion first; the preview, handle positions and labels are then refreshed
// from the geometry, so this order matters.
bool FeatureEditGizmo::OnMousePosition(const MouseEvent& e) {
    if (!m_active || !m_active->OnMousePosition(e))
        return false;
    UpdatePreview();
    UpdateHandles(e.x, e.y, 0.0);
    UpdateLabels(m_active->VertexIndex());
    return true;
}

bool FeatureEditGizmo::OnMouseButtonUp(const MouseEvent& e) {
    // Alt and Shift clicks changed the geometry at the press and leave no active handle, so the
    // modifiers remembered from the press tell the release that there is something to commit.
    const bool changedByClick =
        m_pressModifiers == int(Qt::ShiftModifier) || m_pressModifiers == int(Qt::AltModifier);
    if (!m_active && !changedByClick)
        return false;
    UpdateLabels(-1);
    // The next release commits only what its own press changed.
    m_pressModifiers = 0;
    if (m_active) {
        const bool took = m_active->OnMouseButtonUp(e);
        m_active.reset();
        // The handle declined the release, so nothing is written.
        if (!took)
            return false;
    }
    Commit();
    return true;
}

// ---- writing ----

void FeatureEditGizmo::Commit() {
    RemovePreview();
    const std::shared_ptr<Database> db = m_tool->Db();
    const std::shared_ptr<MarkupFeaturizer> featurizer = m_tool->Featurizer();
    if (!db || !featurizer)
        return;
    const short assetClass = db->GetClassID(m_style.assetType);
    if (m_style.assetType.empty() || assetClass < 0)
        return;
    // First edit of a feature without markup. Its shape is saved as a new markup row, the feature
    // is linked to that row by external ID, and the markup becomes the edit target. Later commits
    // skip this block because m_markupId is no longer zero.
    if (m_markupId == 0) {
        CityObject feature(db, assetClass);
        if (!feature.isValid() || !feature.queryAndRead(m_featureId))
            return;
        const std::int64_t markupId = featurizer->SaveMarkup(*m_geometry, m_style);
        if (markupId == 0)
            return;
        Markup markup(db);
        if (!markup.queryAndRead(markupId))
            return;
        feature.setDataSourceID(kSketched);
        feature.setExternalID(markup.getExternalID());
        feature.update(m_featureId);
        m_markupId = markupId;
        m_edited = ObjectInfo(m_markupClass, markupId);
        m_featureId = -1;
    }
    CityObject row(db, m_edited.classID());
    if (row.isValid() && row.queryAndRead(m_edited.featureID())) {
        // A copy is transformed, because m_geometry has to stay in tile coordinates for the
        // handles still using it.
        GeometryBuffer stored(*m_geometry);
        if (const std::shared_ptr<SRSTransform> toModel = m_tool->SrsTile2City())
            static_cast<const ITransform&>(*toModel).Transform(stored);
        RS_BufferOutputStream out(256);
        stored.ToAgf(out);
        row.setGeometry(out.data(), int(out.length()));
        row.update(m_edited.featureID());
        if (m_edited.classID() == m_markupClass) {
            std::vector<std::int64_t> ids;
            featurizer->UpdateMarkupFeatures(m_markupId, ids);
        }
    }

    TellyWaypoint waypoint(L"QTK.DrawToolUsed");
    auto state = std::make_shared<TellyState>(L"QTK.DrawToolUsed_State", L"QTK.AssetType",
                                              m_style.assetType);
    state->addAttribute(L"QTK.Operation", L"Edit");
    waypoint.addState(state);
    TellyLogger::WaypointReached(waypoint);

    m_geometry->RecomputeBBox();
    BBox<2, double> region = m_geometry->GetBBox2d();
    // Covers both the old and the new position, so that what was drawn at the old place is
    // regenerated too. A shape moved from x 0..10 to x 5..20 gives a region of 0..20.
    if (m_startBox.isValid())
        region.extend(m_startBox);
    if (const std::shared_ptr<SRSTransform> toModel = m_tool->SrsTile2City())
        static_cast<const ITransform&>(*toModel).Transform(region);
    std::map<short, BBox<2, double>> regions;
    // The sketched asset's class and the markup class both receive the same box, in city
    // coordinates.
    regions[assetClass] = region;
    regions[m_markupClass] = region;
    m_tool->RegenRegion(&regions);
}

} // namespace orv
