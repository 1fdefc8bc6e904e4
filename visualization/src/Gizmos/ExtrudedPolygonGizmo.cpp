/*
 * Builds extruded shapes: a footprint in m_polygon is drawn between two heights as side walls and
 * a cap, with outline lines. Edits of the points end in RebuildNode, which lets
 * CreateGeometryNodes compute vertices and indices and MakeNodes turn them into a fill node and an
 * outline node. The circle and rectangle gizmos keep control points of their own, derive m_polygon
 * from them and then follow the same path. The setters for colours and heights do not rebuild by
 * themselves; their values are read when nodes are next made.
 */
#include "svvisual/Gizmos/ExtrudedPolygonGizmo.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Vesk/Buffers.h"
#include "Vesk/Mesh.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/VeskHelpers/VeskGeometryUtil.h"

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;
using VV = Vesk::vec3<float>;
using P2 = orv::Vec<2, float>;

namespace orv {

namespace {

// Twice the signed area of triangle abc: positive if the corners turn counter-clockwise, negative
// if clockwise, zero if they lie on one line. (0,0), (2,0), (0,2) gives 4. The casts come before
// the subtractions so that differences of large, close coordinates are taken in double.
double Cross(const P2& a, const P2& b, const P2& c) {
    return (double(b[0]) - a[0]) * (double(c[1]) - a[1]) -
           (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
}

// p inside the counter-clockwise triangle abc or on one of its edges.
bool InsideOrOn(const P2& a, const P2& b, const P2& c, const P2& p) {
    return Cross(a, b, p) >= 0.0 && Cross(b, c, p) >= 0.0 && Cross(c, a, p) >= 0.0;
}

float Distance(const P2& a, const P2& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1];
    return std::sqrt(dx * dx + dy * dy);
}

// Wraps one index list over a given vertex buffer in a mesh with an effect instance of its own, so
// that fill and outline can share their vertices and still differ in colour and opacity. The new
// node is returned as a raw pointer, which MakeNodes stores in a member at once.
vg::GeometryNode* MeshNode(vd::AVirtualDevice* device, const AutoPtr<vd::AVertexBuffer>& vb,
                           Vesk::Objects::EPrimitiveType type, const std::vector<unsigned>& indices,
                           const VV& color, float opacity, bool backFaces) {
    vd::IndexBufferBuilder ib(unsigned(indices.size()));
    ib.Add(indices.data(), unsigned(indices.size()));
    AutoPtr<vd::SimpleMesh> mesh(new vd::SimpleMesh(type, vb, ib.Build(device)));
    mesh->ModelBox(mesh->ComputeBox());
    if (backFaces)
        VeskGeometryUtil::AddBackFaces(*mesh);
    AutoPtr<ORVSolidEffect> effect(new ORVSolidEffect(device, false));
    AutoPtr<vd::EffectInstance> instance(effect->NewInstance());
    auto* solid = static_cast<ORVSolidEffectInstance*>(instance.Get());
    solid->Color(color);
    solid->Opacity(opacity);
    auto* node = new vg::GeometryNode;
    node->RenderGeometry(mesh.Get());
    node->EffectInst(instance.Get());
    return node;
}

} // namespace

// ---- ExtrudedPolygonGizmo ----

ExtrudedPolygonGizmo::ExtrudedPolygonGizmo(VeskGraphicsContext* context, double firstHeight,
                                           double secondHeight)
    : AGizmo3D(context, Vec<3, float>(0.0f), false), m_bottomZ(firstHeight), m_topZ(secondHeight) {}

void ExtrudedPolygonGizmo::AppendControlPoint(const Vec<2, float>& p) {
    const size_t n = m_polygon.size();
    // Two equal points at the end block further appending until one of them is moved: with A, A
    // stored, a call with B changes nothing, but after UpdateControlPoint has made it A, B the
    // next point is accepted.
    if (n >= 2 && m_polygon[n - 1] == m_polygon[n - 2])
        return;
    m_polygon.push_back(p);
    RebuildNode();
}

void ExtrudedPolygonGizmo::RemoveLastControlPoint() {
    const size_t n = m_polygon.size();
    if (n < 2)
        return;
    // The last point survives and the one before it goes: A, B, C becomes A, C. A single point is
    // left alone by the check above.
    m_polygon[n - 2] = m_polygon[n - 1];
    m_polygon.pop_back();
    RebuildNode();
}

void ExtrudedPolygonGizmo::RemoveShape() {
    m_polygon.clear();
    m_modified = true;
    RebuildNode();
}

void ExtrudedPolygonGizmo::UpdateControlPoint(unsigned index, const Vec<2, float>& p) {
    if (index >= m_polygon.size())
        return;
    m_polygon[index] = p;
    m_modified = true;
    RebuildNode();
}

unsigned ExtrudedPolygonGizmo::ControlPointCount() const {
    return unsigned(m_polygon.size());
}

// The fourth component is the opacity. From 1 upwards MakeNodes takes the fill as opaque, which
// decides whether reversed faces are added.
void ExtrudedPolygonGizmo::SetFillColor(const Vec<4, float>& color) {
    m_fillColor = color;
    m_modified = true;
}

void ExtrudedPolygonGizmo::SetOutlineColor(const Vec<3, float>& color) {
    m_outlineColor = color;
    m_modified = true;
}

std::vector<Vec<2, float>> ExtrudedPolygonGizmo::Polygon() const {
    return m_polygon;
}

// Takes the points as they are, without the check for equal end points that AppendControlPoint
// makes.
void ExtrudedPolygonGizmo::SetPolygon(const IDataArray<const Vec<2, float>>& points) {
    m_polygon.assign(points.begin(), points.end());
    RebuildNode();
}

// The cap is put at the second height, so the two values are not interchangeable.
void ExtrudedPolygonGizmo::SetVerticalExtent(float firstHeight, float secondHeight) {
    m_bottomZ = firstHeight;
    m_topZ = secondHeight;
}

// Triangulates by cutting ears: three successive corners form one if they do not turn right and no
// other remaining corner lies in or on their triangle. The middle corner is then dropped, until
// two are left. The result holds indices into points, three per triangle; the square (0,0), (1,0),
// (1,1), (0,1) gives 3, 0, 1 and 1, 2, 3. Fewer than three points give nothing, and a walk that
// runs out of ears returns the triangles found so far.
std::vector<unsigned>
ExtrudedPolygonGizmo::TriangulatePolygon(const std::vector<Vec<2, float>>& points) {
    std::vector<unsigned> out;
    const unsigned n = unsigned(points.size());
    if (n < 3)
        return out;
    float minX = points[0][0], minY = points[0][1];
    for (const P2& p : points) {
        minX = std::min(minX, p[0]);
        minY = std::min(minY, p[1]);
    }
    // Twice the signed area, about the smallest corner so that large coordinates keep precision.
    double area = 0.0;
    for (unsigned i = 0, j = n - 1; i < n; j = i++)
        area += (double(points[j][0]) - minX) * (double(points[i][1]) - minY) -
                (double(points[i][0]) - minX) * (double(points[j][1]) - minY);
    std::vector<unsigned> v(n);
    // The ear test expects counter-clockwise corners, so a clockwise outline is walked backwards:
    // four points are then visited as 3, 2, 1, 0.
    for (unsigned i = 0; i < n; ++i)
        v[i] = area > 0.0 ? i : n - 1 - i;

    unsigned remaining = n;
    // A budget of failed tests ends the walk on polygons without ears (self-intersecting ones).
    unsigned budget = 2 * remaining;
    for (unsigned at = remaining - 1; remaining > 2;) {
        if (budget-- == 0)
            break;
        // After the last entry of v was cut, at equals remaining, and the walk has to go on at 0.
        const unsigned u = at >= remaining ? 0 : at;
        const unsigned m = u + 1 >= remaining ? 0 : u + 1;
        const unsigned w = m + 1 >= remaining ? 0 : m + 1;
        const P2 &a = points[v[u]], &b = points[v[m]], &c = points[v[w]];
        bool ear = Cross(a, b, c) >= 0.0;
        // The three corners themselves are skipped by position in v, not by coordinates. A further
        // corner on the same spot as one of them therefore counts as inside and blocks the ear.
        for (unsigned k = 0; ear && k < remaining; ++k)
            if (k != u && k != m && k != w && InsideOrOn(a, b, c, points[v[k]]))
                ear = false;
        at = m;
        if (!ear)
            continue;
        out.insert(out.end(), {v[u], v[m], v[w]});
        v.erase(v.begin() + m);
        --remaining;
        // The walk goes on from the removed vertex's place, now its successor's.
        budget = 2 * remaining;
    }
    return out;
}

void ExtrudedPolygonGizmo::MakeNodes(const std::vector<VV>& vertices,
                                     const std::vector<unsigned>& triangles,
                                     const std::vector<unsigned>& lines) {
    // Without a device no nodes are made. Both callers have reset the members before, so hit then
    // reports false.
    vd::AVirtualDevice* device = m_context ? m_context->Device() : nullptr;
    if (!device)
        return;
    vd::VertexBufferBuilder vb(vd::eBitPosition, unsigned(vertices.size()));
    vb.SetPositions(vertices.data(), unsigned(vertices.size()));
    const AutoPtr<vd::AVertexBuffer> buffer = vb.Build(device);
    // The gizmo pass draws both sides of every triangle whatever the view culls, so reversed
    // copies only matter to an opaque fill; a see-through one would be laid on twice.
    const bool backFaces = !m_context->getVisOptions().showBackFaces && m_fillColor[3] >= 1.0f;
    m_fillNode =
        MeshNode(device, buffer, Vesk::Objects::eTriangleList, triangles,
                 VV(m_fillColor[0], m_fillColor[1], m_fillColor[2]), m_fillColor[3], backFaces);
    m_outlineNode =
        MeshNode(device, buffer, Vesk::Objects::eLineList, lines,
                 VV(m_outlineColor[0], m_outlineColor[1], m_outlineColor[2]), 1.0f, false);
}

void ExtrudedPolygonGizmo::CreateGeometryNodes() {
    const unsigned n = unsigned(m_polygon.size());
    if (n == 0)
        return;
    m_fillNode.Reset();
    m_outlineNode.Reset();
    std::vector<VV> vertices;
    vertices.reserve(2 * n);
    // The bottom ring takes indices 0 to n - 1 and the top ring n to 2n - 1, so adding n to an
    // index leads to the point above it. The index lists below rely on this order.
    for (double z : {m_bottomZ, m_topZ})
        for (const P2& p : m_polygon)
            vertices.emplace_back(p[0], p[1], float(z));
    std::vector<unsigned> triangles, lines;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned j = i + 1 == n ? 0 : i + 1;
        // Two triangles per wall: with four points, side 0 becomes 0, 1, 5 and 0, 5, 4. The lines
        // are the bottom edge, the top edge and the upright at point i. A single point leaves just
        // the upright with any length, which still marks the spot.
        triangles.insert(triangles.end(), {i, j, n + j, i, n + j, n + i});
        lines.insert(lines.end(), {i, j, n + i, n + j, i, n + i});
    }
    // Only the ring at m_topZ is closed; there is no face at m_bottomZ. With fewer than three
    // points the cap is empty.
    for (unsigned index : TriangulatePolygon(m_polygon))
        triangles.push_back(n + index);
    MakeNodes(vertices, triangles, lines);
}

// The old nodes must leave the group before CreateGeometryNodes runs, because it resets the
// members that RemoveChild needs to find them.
void ExtrudedPolygonGizmo::RebuildNode() {
    vg::GroupNode* group = GetGroupNode();
    if (m_fillNode)
        group->RemoveChild(m_fillNode.Get());
    if (m_outlineNode)
        group->RemoveChild(m_outlineNode.Get());
    CreateGeometryNodes();
    if (m_fillNode)
        group->AddChild(m_fillNode.Get());
    if (m_outlineNode)
        group->AddChild(m_outlineNode.Get());
}

bool ExtrudedPolygonGizmo::hit(const ObjectInfo& info) const {
    return m_fillNode && m_outlineNode && info.classID() == ObjectInfoManager::GizmoClassID &&
           info == m_selectionID;
}

// ---- ExtrudedCircleGizmo ----

ExtrudedCircleGizmo::ExtrudedCircleGizmo(VeskGraphicsContext* context, double firstHeight,
                                         double secondHeight)
    : ExtrudedPolygonGizmo(context, firstHeight, secondHeight),
      m_midpoint(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()) {}

// Places the radius point at angle zero, straight along x from the midpoint, as if both control
// points had been appended.
ExtrudedCircleGizmo::ExtrudedCircleGizmo(VeskGraphicsContext* context, double firstHeight,
                                         double secondHeight, const Vec<2, float>& midpoint,
                                         float radius)
    : ExtrudedPolygonGizmo(context, firstHeight, secondHeight), m_controlPointCount(2),
      m_radius(radius), m_midpoint(midpoint), m_radiusPoint(midpoint[0] + radius, midpoint[1]) {
    ConstructPolygon();
}

void ExtrudedCircleGizmo::AppendControlPoint(const Vec<2, float>& p) {
    if (m_controlPointCount == 0) {
        m_midpoint = p;
        m_controlPointCount = 1;
    } else {
        // Each call after the first sets the radius point anew, so the count stays at 2 and the
        // circle simply changes size.
        m_radius = Distance(m_midpoint, p);
        m_radiusPoint = p;
        m_controlPointCount = 2;
    }
    ConstructPolygon();
}

void ExtrudedCircleGizmo::UpdateControlPoint(unsigned index, const Vec<2, float>& p) {
    if (index == 0) {
        const P2 offset(p[0] - m_midpoint[0], p[1] - m_midpoint[1]);
        m_midpoint = p;
        // Moving the centre leaves the radius as it is, so the finished points are shifted rather
        // than computed again: from (1,1) to (3,1) each moves by (2,0).
        for (P2& q : m_polygon)
            q = P2(q[0] + offset[0], q[1] + offset[1]);
        m_modified = true;
        RebuildNode();
    } else if (index == 1) {
        m_radiusPoint = p;
        m_radius = Distance(m_midpoint, p);
        ConstructPolygon();
    }
}

void ExtrudedCircleGizmo::RemoveLastControlPoint() {
    if (m_controlPointCount != 2)
        return;
    // As with the plain polygon, the last point set is the one that stays: it becomes the new
    // centre, with no radius yet.
    m_midpoint = m_radiusPoint;
    m_radius = 0.0f;
    m_controlPointCount = 1;
    ConstructPolygon();
}

void ExtrudedCircleGizmo::RemoveShape() {
    m_midpoint = P2(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    m_radius = 0.0f;
    m_controlPointCount = 0;
    ConstructPolygon();
}

unsigned ExtrudedCircleGizmo::ControlPointCount() const {
    return m_controlPointCount;
}

void ExtrudedCircleGizmo::SetSegementNumber(unsigned segments) {
    m_segmentNumber = segments;
    ConstructPolygon();
}

void ExtrudedCircleGizmo::ConstructPolygon() {
    if (m_controlPointCount >= 2) {
        // Mirroring quadrants needs a count divisible by four. It is rounded up and stored: 10
        // becomes 12, while 12 stays.
        if (m_segmentNumber % 4 != 0)
            m_segmentNumber += 4 - m_segmentNumber % 4;
        const unsigned s = m_segmentNumber, q = s / 4;
        const float r = m_radius;
        const P2 m = m_midpoint;
        m_polygon.assign(s, m);
        // One quadrant computed, the other three mirrored from it.
        const float step = float(6.283185307179586 / double(s));
        // With s = 12 and q = 3, step i = 1 fills points 1, 5, 8 and 11, all from one cosine and
        // sine. Points i and 2q - i share their y, and 3q - i swaps the two values.
        for (unsigned i = 0; i < q; ++i) {
            const float a = float(i) * step;
            const float c = std::cos(a) * r, d = std::sin(a) * r;
            m_polygon[i] = P2(m[0] + c, m[1] + d);
            m_polygon[2 * q - i] = P2(m[0] - c, m[1] + d);
            m_polygon[3 * q - i] = P2(m[0] - d, m[1] - c);
            // For i = 0 the index would be s, one past the end; the point it stands for is point
            // 0, already set.
            if (i > 0)
                m_polygon[s - i] = P2(m[0] + c, m[1] - d);
        }
        // The loop and its mirrored indices leave out exactly the quarter turn at q. With zero
        // segments the polygon is empty and nothing may be written.
        if (s > 0)
            m_polygon[q] = P2(m[0], m[1] + r);
    } else if (m_controlPointCount == 1) {
        m_polygon.assign(1, m_midpoint);
    } else {
        m_polygon.clear();
    }
    m_modified = true;
    RebuildNode();
}

// Uses the same two rings as the polygon version and adds both centres behind them: with n = 4 the
// bottom centre is vertex 8 and the top centre 9.
void ExtrudedCircleGizmo::CreateGeometryNodes() {
    const unsigned n = unsigned(m_polygon.size());
    if (n == 0)
        return;
    m_fillNode.Reset();
    m_outlineNode.Reset();
    std::vector<VV> vertices;
    vertices.reserve(2 * n + 2);
    for (double z : {m_bottomZ, m_topZ})
        for (const P2& p : m_polygon)
            vertices.emplace_back(p[0], p[1], float(z));
    vertices.emplace_back(m_midpoint[0], m_midpoint[1], float(m_bottomZ));
    vertices.emplace_back(m_midpoint[0], m_midpoint[1], float(m_topZ));
    std::vector<unsigned> triangles, lines;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned j = i + 1 == n ? 0 : i + 1;
        // The third triangle is a slice of the cap between the top centre and one ring edge. A
        // circle can be closed by such a fan, so no ear cutting is needed.
        triangles.insert(triangles.end(), {i, j, n + j, i, n + j, n + i, 2 * n + 1, n + j, n + i});
        lines.insert(lines.end(), {i, j, n + i, n + j});
    }
    // One line joins the two centres in place of an upright at each ring point. With only the
    // midpoint set, it is what shows.
    lines.insert(lines.end(), {2 * n + 1, 2 * n});
    MakeNodes(vertices, triangles, lines);
}

// ---- ExtrudedRectangleGizmo ----

ExtrudedRectangleGizmo::ExtrudedRectangleGizmo(VeskGraphicsContext* context, double firstHeight,
                                               double secondHeight)
    : ExtrudedPolygonGizmo(context, firstHeight, secondHeight) {}

ExtrudedRectangleGizmo::ExtrudedRectangleGizmo(VeskGraphicsContext* context, double firstHeight,
                                               double secondHeight, const Vec<2, float>& a,
                                               const Vec<2, float>& b, const Vec<2, float>& c)
    : ExtrudedPolygonGizmo(context, firstHeight, secondHeight), m_cornerA(a), m_cornerB(b),
      m_cornerC(c), m_controlPointCount(3) {
    makeRectangle();
}

void ExtrudedRectangleGizmo::AppendControlPoint(const Vec<2, float>& p) {
    if (m_controlPointCount == 0) {
        m_cornerA = p;
    } else if (m_controlPointCount == 1) {
        m_cornerB = p;
    } else {
        // No side to build the rectangle on yet.
        if (m_cornerA == m_cornerB)
            return;
        m_cornerC = p;
    }
    // Once three corners are set, further calls replace corner C and the count stays at 3.
    m_controlPointCount = std::min(m_controlPointCount + 1, 3u);
    m_modified = true;
    makeRectangle();
}

void ExtrudedRectangleGizmo::UpdateControlPoint(unsigned index, const Vec<2, float>& p) {
    switch (index) {
    case 0:
        m_cornerA = p;
        break;
    case 1:
        m_cornerB = p;
        break;
    case 2:
        m_cornerC = p;
        break;
    default:
        return;
    }
    makeRectangle();
    m_modified = true;
}

void ExtrudedRectangleGizmo::RemoveLastControlPoint() {
    // The size check covers three corners with A equal to B: makeRectangle then stored two points
    // only, and m_polygon[2] would not exist.
    if (m_controlPointCount < 2 || m_polygon.size() < m_controlPointCount)
        return;
    // The last point takes the place of the one before it. A, B, C becomes A, C, because
    // m_polygon[2] is corner C; A, B becomes B alone.
    if (m_controlPointCount == 2)
        m_cornerA = m_polygon[1];
    else
        m_cornerB = m_polygon[2];
    --m_controlPointCount;
    makeRectangle();
}

void ExtrudedRectangleGizmo::RemoveShape() {
    m_controlPointCount = 0;
    ExtrudedPolygonGizmo::RemoveShape();
}

unsigned ExtrudedRectangleGizmo::ControlPointCount() const {
    return m_controlPointCount;
}

void ExtrudedRectangleGizmo::makeRectangle() {
    const P2 a = m_cornerA, b = m_cornerB, c = m_cornerC;
    switch (m_controlPointCount) {
    case 0:
        m_polygon.clear();
        break;
    case 1:
        m_polygon.assign(1, a);
        break;
    case 2:
        m_polygon = {a, b};
        break;
    default: {
        const float length = Distance(a, b);
        // A and B on one spot give no direction for the first side: the degenerate band [A, B]
        // instead of a rectangle of undefined points.
        if (length == 0.0f) {
            m_polygon = {a, b};
            break;
        }
        // A and C are opposite corners, and B gives only the direction of the first side. u runs
        // along AB and v at right angles to it; t and w are the lengths of AC along them. A (0,0),
        // B (4,0), C (3,2) gives u (1,0), v (0,-1), t 3, w -2 and the corners (0,0), (3,0), (3,2),
        // (0,2).
        const P2 u((b[0] - a[0]) / length, (b[1] - a[1]) / length);
        const P2 v(u[1], -u[0]);
        const P2 ac(c[0] - a[0], c[1] - a[1]);
        const float t = ac[0] * u[0] + ac[1] * u[1];
        const float w = ac[0] * v[0] + ac[1] * v[1];
        m_polygon = {a, P2(a[0] + t * u[0], a[1] + t * u[1]), c,
                     P2(a[0] + w * v[0], a[1] + w * v[1])};
        break;
    }
    }
    RebuildNode();
}

} // namespace orv
