/*
 * Lets the user drag one vertex of a geometry across the terrain, and for some class types also
 * change its height with a separate cone. Both handles are registered under their own ids, and
 * IsHit records which one was picked, so it has to run before the drag. Moves write directly into
 * the geometry held by pointer, then the gizmo is placed on the vertex again. The release only
 * ends the drag and recomputes the bounding box. m_height is the height at which the gizmo is
 * drawn, apart from the z stored in the geometry.
 */
#include "svframework/Tools/DrawTools/Gizmos/VertexHandleGizmo.h"

#include "GripSupport.h"
#include "Vesk/RenderList.h"
#include "Vesk/SceneNodes.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svframework/Tools/DrawTools/DrawToolSettings.h"
#include "svvisual/GraphicsContext/VeskGeometry.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv {

namespace {

constexpr float kPolarLimit = 0.1f;

} // namespace

VertexHandleGizmo::VertexHandleGizmo(IGripOwner* owner, int classType, GeometryBuffer* geometry,
                                     int vertexIndex)
    : AGizmo3D(owner ? owner->GripContext() : nullptr, Vec<3, float>(0.0f, 0.0f, 0.0f), false),
      m_owner(owner), m_geometry(geometry), m_index(vertexIndex), m_classType(classType) {
    // An index out of range leaves the handle at its initial position; the same test guards
    // placement and the press.
    if (m_geometry && m_index >= 0 && m_index < m_geometry->point_count()) {
        Vec<3, double> vertex = m_geometry->GetPoint(m_index);
        // A 2D geometry has no height of its own, so the elevation is looked up for the vertex.
        if (!m_geometry->Is3D() && m_context)
            m_context->FindElevation(vertex);
        m_height = vertex[2];
    }
    VeskGraphicsContext* gc = m_context;
    if (gc && gc->Device()) {
        // Each handle gets a group of its own, since ids are given per registered node and a pick
        // must tell the cube from the cone.
        m_handleNode =
            Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode>(new Vesk::Graphics::GroupNode);
        m_handleNode->World(
            Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList>(new Vesk::Graphics::ARenderList)
                .Get());
        Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderNode> cube(VeskGeometry::CreateCubeNode(
            gc, Vec<3, float>(-0.325f, -0.325f, -0.325f), Vec<3, float>(0.65f, 0.65f, 0.65f),
            Vec<4, float>(0.65f, 0.0f, 0.65f, 1.0f)));
        if (cube)
            m_handleNode->AddChild(cube.Get());
        m_handleId = gc->RegisterGizmo(m_handleNode.Get());
        GetGroupNode()->AddChild(m_handleNode.Get());
        if (HasHeightHandle()) {
            m_heightNode =
                Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode>(new Vesk::Graphics::GroupNode);
            m_heightNode->World(
                Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList>(new Vesk::Graphics::ARenderList)
                    .Get());
            Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderNode> cone(VeskGeometry::CreateConeNode(
                gc, Vec<3, float>(0.0f, 0.0f, 0.975f), Vec<3, float>(0.0f, 0.0f, 1.625f), 0.325f,
                Vec<4, float>(0.0f, 0.65f, 0.65f, 1.0f), grips::kSegments));
            if (cone)
                m_heightNode->AddChild(cone.Get());
            m_heightId = gc->RegisterGizmo(m_heightNode.Get());
            GetGroupNode()->AddChild(m_heightNode.Get());
            // The flag records whether the cone is in the group now, so that Update adds or
            // removes it only on a change.
            m_coneShown = true;
        }
    }
    // Placement uses m_height, so it comes after the height has been found.
    placeOnVertex();
}

VertexHandleGizmo::~VertexHandleGizmo() {
    // Both nodes were registered with the context separately from the gizmo itself, so they have
    // to be withdrawn here.
    if (VeskGraphicsContext* gc = m_context) {
        if (m_handleNode)
            gc->UnregisterGizmo(m_handleNode.Get());
        if (m_heightNode)
            gc->UnregisterGizmo(m_heightNode.Get());
    }
    // Still set only if the gizmo goes away during a drag; the closed hand must not stay on the
    // view.
    if (m_cursorSaved)
        if (QWidget* view = grips::ViewWidget(m_owner))
            view->setCursor(m_savedCursor);
    m_label.Remove();
}

bool VertexHandleGizmo::HasHeightHandle() const {
    return m_classType == 202 || m_classType == 205 || m_classType == 206;
}

bool VertexHandleGizmo::IsHeightDrag() const {
    return HasHeightHandle() && m_heightMode;
}

// Besides testing the pick, this chooses the drag mode: the cube selects terrain movement and the
// cone selects height. A miss leaves the earlier mode unchanged.
bool VertexHandleGizmo::IsHit(const ObjectInfo& object) {
    if (object == m_handleId) {
        m_heightMode = false;
        return true;
    }
    if (HasHeightHandle() && object == m_heightId) {
        m_heightMode = true;
        return true;
    }
    return false;
}

void VertexHandleGizmo::placeOnVertex() {
    if (!m_geometry || !m_context || m_index < 0 || m_index >= m_geometry->point_count())
        return;
    Vec<3, double> vertex = m_geometry->GetPoint(m_index);
    // The drawn height replaces the z from the buffer, so a 2D vertex appears at its looked-up
    // elevation.
    vertex[2] = m_height;
    Vec<3, float> scene;
    m_context->TileToScene(scene, vertex);
    SetPosition(scene);
}

void VertexHandleGizmo::showLabel(const MouseEvent& e, double dz) {
    grips::ShowLabel(
        m_label, m_owner,
        QApplication::tr("dz: %4 (%1)").arg(MeasureLabel::UnitText()).arg(grips::Length(dz)), e);
}

bool VertexHandleGizmo::OnMouseButtonDown(const MouseEvent& e) {
    if (!m_geometry || m_index < 0 || m_index >= m_geometry->point_count())
        return false;
    if (QWidget* view = grips::ViewWidget(m_owner)) {
        m_savedCursor = view->cursor();
        m_cursorSaved = true;
        view->setCursor(Qt::ClosedHandCursor);
    }
    m_press[0] = e.x;
    m_press[1] = e.y;
    // The vertex at the press is the reference for the whole drag: height drags start from it and
    // the label shows the change against it.
    m_pressVertex = m_geometry->GetPoint(m_index);
    m_dragging = true;
    showLabel(e, 0.0);
    return true;
}

bool VertexHandleGizmo::OnMousePosition(const MouseEvent& e) {
    if (!m_dragging || !grips::Moved(m_press, e) || !m_owner || !m_context)
        return false;
    Vec<3, double> vertex;
    // The height is found in scene coordinates and converted back, but only z is taken from the
    // result. X and y are copied from the press vertex, so the round trip through floats cannot
    // shift them.
    if (IsHeightDrag()) {
        Vec<3, float> scene;
        m_context->TileToScene(scene, m_pressVertex);
        const Vec<3, float> raised = m_owner->ComputeVertexElevation(scene, e.x, e.y);
        Vec<3, double> tile;
        m_context->SceneToTile(tile, Vec<3, float>(scene[0], scene[1], raised[2]));
        vertex = Vec<3, double>(m_pressVertex[0], m_pressVertex[1], tile[2]);
    } else {
        // Off the terrain there is no new point, so the vertex stays where it was last put.
        if (!m_owner->HitTestTerrain(e.x, e.y, vertex))
            return false;
        // The whole value is compared, so only Control on its own turns snapping off.
        if (e.reserved != int(Qt::ControlModifier)) {
            if (const std::shared_ptr<DrawToolSettings> settings =
                    m_owner->GetDrawSettings(m_classType)) {
                // The owner snaps the last point of a geometry: the vertex, after the ones
                // before it (the grid follows the first segment).
                GeometryBuffer probe(8, FdoDimensionality_Z, false);
                // For vertex 2 the probe holds points 0 and 1 followed by the moved point; for
                // vertex 0 it holds the moved point alone. The flag passed to AddPoint is true for
                // the first point only.
                for (int i = 0; i < m_index; ++i)
                    probe.AddPoint(i == 0, m_geometry->GetPoint(i));
                probe.AddPoint(m_index == 0, vertex);
                m_owner->SnapGeom(&probe, *settings);
                // The snapped vertex is read back from the end of the probe, and the real geometry
                // is not touched by the snapping.
                vertex = probe.GetPoint(probe.point_count() - 1);
            }
        }
    }
    m_geometry->SetPoint(m_index, vertex);
    // A polygon repeats its first point at the end, so both must move together or the ring opens.
    // In a square of five points, dragging vertex 0 also writes vertex 4.
    if (m_index == 0 && m_geometry->geom_type() == FdoGeometryType_Polygon &&
        m_geometry->point_count() > 1)
        m_geometry->SetPoint(m_geometry->point_count() - 1, vertex);
    // The new height must be stored before placeOnVertex, which would otherwise draw the handle at
    // the old one.
    m_height = vertex[2];
    placeOnVertex();
    showLabel(e, vertex[2] - m_pressVertex[2]);
    return true;
}

bool VertexHandleGizmo::OnMouseButtonUp(const MouseEvent& e) {
    if (!m_dragging)
        return false;
    m_label.Remove();
    if (m_cursorSaved) {
        if (QWidget* view = grips::ViewWidget(m_owner))
            view->setCursor(m_savedCursor);
        m_cursorSaved = false;
    }
    m_dragging = false;
    const bool moved = grips::Moved(m_press, e);
    m_pressVertex = Vec<3, double>(0.0, 0.0, 0.0);
    // A press and release without real movement is a plain click: it is reported as unhandled and
    // the bounding box is left alone.
    if (!moved)
        return false;
    m_geometry->RecomputeBBox();
    return true;
}

bool VertexHandleGizmo::Update(float, float, double) {
    if (HasHeightHandle() && m_heightNode && m_owner) {
        // The cone is taken out of the scene while the camera's phi is below 0.1, for example at
        // 0.05, and put back from 0.1 upwards. The cube is not affected.
        const bool show = m_owner->Cam_Phi() >= kPolarLimit;
        if (show && !m_coneShown)
            GetGroupNode()->AddChild(m_heightNode.Get());
        else if (!show && m_coneShown)
            GetGroupNode()->RemoveChild(m_heightNode.Get());
        m_coneShown = show;
    }
    return true;
}

} // namespace orv
