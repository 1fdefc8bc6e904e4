/*
 * Serves sketching: it snaps points to features, edits the points of a geometry and turns a
 * polygon into a scene node. Snapping, inserting and removing share one search over vertices and
 * edges, which narrows a distance carried in the snap result; the two edits then rewrite the
 * geometry with one point more or less. The display path fills the one markup record made in the
 * constructor, runs the markup generator and takes the node from the model processor.
 */
#include "svgenerator/PlaygroundGenerator.h"

#include <cfloat>
#include <cmath>

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "Vesk/SceneNodes.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svgenerator/SketchView.h"
#include "svgenerator/VeskModelProcessor.h"
#include "townweave/GenerationContext.h"
#include "townweave/MarkupGenerator.h"
#include "townweave/MarkupStyle.h"

namespace orv {

namespace {

// Removing a point takes the vertex nearest to the query within this distance.
constexpr double kRemoveDistance = 5.0;

double Dist(double ax, double ay, double bx, double by) {
    return std::hypot(ax - bx, ay - by);
}

// Writes the points of the source in order with one point inserted after `after` (-1: none)
// or one point left out (`skip`, -1: none); a polygon result is closed.
void Rewrite(const GeometryBuffer& source, GeometryBuffer& result, int after,
             const Vec<3, double>& inserted, int skip, int count) {
    result.Reset(source.Is3D() ? FdoDimensionality_Z : FdoDimensionality_XY, !source.Is3D());
    result.SetGeometryType(source.geom_type());
    // The first point written starts the figure, whatever its index: with point 0 skipped, point 1
    // becomes the MoveTo.
    bool first = true;
    auto add = [&](double x, double y, double z) {
        if (first)
            result.MoveTo(x, y, z);
        else
            result.LineTo(x, y, z);
        first = false;
    };
    for (int i = 0; i < count; ++i) {
        if (i != skip)
            add(source.x_coord(i), source.y_coord(i), source.z_coord(i));
        if (i == after)
            add(inserted[0], inserted[1], inserted[2]);
    }
    if (source.geom_type() == FdoGeometryType_Polygon ||
        source.geom_type() == FdoGeometryType_CurvePolygon)
        result.Close();
    result.RecomputeBBox();
}

} // namespace

// The first layer record gives extent, origin and target system; without one the target system
// stays null. The context gets a bare pointer to the processor, which this object owns, and the
// single markup record that StylizeTemporaryPolygon2D reuses.
PlaygroundGenerator::PlaygroundGenerator(const std::shared_ptr<Database>& database,
                                         ISketchView* view,
                                         const std::shared_ptr<SRSCoordSys>& databaseSrs)
    : m_view(view), m_database(database) {
    std::shared_ptr<SRSCoordSys> targetSrs;
    if (m_database) {
        Layer layer(m_database);
        if (layer.querySequential()) {
            if (layer.readNext()) {
                m_cityExtent = layer.getExtentOfGeometry();
                m_cityOrigin = layer.getOrigin();
                const std::wstring wkt = layer.getSrsWkt();
                if (!wkt.empty())
                    targetSrs = SRSCoordSys::Create(wkt);
            }
            layer.endQuery();
        }
    }
    const std::wstring resourcePath = m_view ? m_view->ResourcePath() : std::wstring();
    m_context = std::make_unique<Townweave::GenerationContext>();
    m_processor = std::make_unique<VeskModelProcessor>(this, L"", resourcePath.c_str());
    m_context->processor = m_processor.get();
    m_context->region = m_cityExtent;
    m_context->clipRegion = m_cityExtent;
    m_context->settings.database = m_database;
    m_context->settings.setResourcePath(resourcePath);
    m_context->settings.setSrs(databaseSrs, targetSrs);
    if (m_database)
        m_context->settings.setCityPath(m_database->FilesPath());
    Townweave::MarkupRecord record;
    record.geometry = std::make_shared<GeometryBuffer>(8, FdoDimensionality_Z);
    m_context->markups.push_back(record);
}

PlaygroundGenerator::~PlaygroundGenerator() {
    // The processor takes its instances out of the view, which it reaches through this.
    m_processor.reset();
}

// Writes a result just when it beats snap.distance, so the caller's first value acts as the search
// radius and later calls can only come closer. Within one line a vertex in range wins over an
// edge, even a nearer one.
void PlaygroundGenerator::SnapPolyline(SnapPoint& snap, const Vec<2, double>& p,
                                       const LineBuffer& line, int flags) {
    const int n = line.point_count();
    int vertex = -1;
    double vertexDistance = DBL_MAX;
    int edge = -1;
    double edgeDistance = DBL_MAX;
    double footX = 0, footY = 0;
    for (int i = 0; i < n; ++i) {
        const double ax = line.x_coord(i), ay = line.y_coord(i);
        const double d = Dist(p[0], p[1], ax, ay);
        // Strictly less, so the first of two equal vertices wins: a closed ring gives index 0 and
        // not its closing point, which RemovePoint relies on.
        if (d < vertexDistance) {
            vertexDistance = d;
            vertex = i;
        }
        if (i + 1 >= n)
            continue;
        const double ex = line.x_coord(i + 1) - ax, ey = line.y_coord(i + 1) - ay;
        const double len2 = ex * ex + ey * ey;
        if (!(len2 > 0))
            continue; // a zero-length edge has no foot point
        const double px = p[0] - ax, py = p[1] - ay;
        // The place of the foot point along the edge. For the edge 0,0 to 10,0 and the point 3,4
        // it is 30 / 100 = 0.3; the foot is 3,0 and the distance the root of 25 - 0.09 * 100 = 16,
        // so 4.
        const double t = (px * ex + py * ey) / len2;
        if (!(t >= 0 && t < 1))
            continue;
        // Rounding can take the radicand a little below zero for a point on the edge: that
        // is a distance of 0, not an invalid one that no comparison would ever accept.
        const double radicand = px * px + py * py - t * t * len2;
        const double d2 = std::sqrt(radicand > 0 ? radicand : 0.0);
        if (d2 < edgeDistance) {
            edgeDistance = d2;
            edge = i;
            footX = ax + t * ex;
            footY = ay + t * ey;
        }
    }
    if ((flags & SnapVertex) && vertex >= 0 && vertexDistance < snap.distance) {
        snap.x = line.x_coord(vertex);
        snap.y = line.y_coord(vertex);
        snap.index = vertex;
        snap.kind = SnapVertex;
        snap.distance = vertexDistance;
    } else if ((flags & SnapEdge) && edge >= 0 && edgeDistance < snap.distance) {
        snap.x = footX;
        snap.y = footY;
        snap.index = edge;
        snap.kind = SnapEdge;
        snap.distance = edgeDistance;
    }
}

void PlaygroundGenerator::SnapGrid(SnapPoint& snap, const Vec<2, double>& p,
                                   const LineBuffer& reference, double step) {
    if (reference.point_count() < 2 || !(step > 0))
        return;
    const double ox = reference.x_coord(0), oy = reference.y_coord(0);
    const double theta = std::atan2(reference.y_coord(1) - oy, reference.x_coord(1) - ox);
    const double c = std::cos(theta), s = std::sin(theta);
    const double dx = p[0] - ox, dy = p[1] - oy;
    // Into the grid's frame, to the nearest multiples (halfway goes up), and back.
    double u = dx * c + dy * s;
    double v = -dx * s + dy * c;
    u = std::floor(u / step + 0.5) * step;
    v = std::floor(v / step + 0.5) * step;
    snap.x = ox + u * c - v * s;
    snap.y = oy + u * s + v * c;
    snap.kind = SnapGridFlag;
    snap.distance = Dist(p[0], p[1], snap.x, snap.y);
}

// Searches the features of one class type, then tries the grid if none was in reach. The point is
// in target coordinates, so the search box is transformed to the database's system and the
// geometries found are transformed back. The distance is both search radius and grid step. The
// point is changed just on success.
bool PlaygroundGenerator::SnapGeom(Vec<3, double>& point, LineBuffer* gridReference, int classType,
                                   int flags, double distance) {
    if (flags == 0 || distance == 0)
        return false;
    BBox<2, double> box(Vec<2, double>(point[0] - distance, point[1] - distance),
                        Vec<2, double>(point[0] + distance, point[1] + distance));
    // Transforms of this call's own: a transform serves one user at a time.
    const auto& settings = m_context->settings;
    std::shared_ptr<SRSTransform> toDatabase, toTarget;
    if (settings.target2db()) {
        toDatabase = SRSTransform::Create(settings.getTargetSrs(), settings.getDatabaseSrs());
        toTarget = SRSTransform::Create(settings.getDatabaseSrs(), settings.getTargetSrs());
        if (toDatabase && !toDatabase->Transform(box))
            return false;
    }
    SnapPoint snap;
    snap.distance = distance;
    const Vec<2, double> p(point[0], point[1]);
    if (m_database) {
        const int count = m_database->Schema().Count();
        // Class ids are of type short, hence the upper bound.
        for (int i = 0; i < count && i <= 0x7fff; ++i) {
            const short classId = static_cast<short>(i);
            if (m_database->GetClassType(classId) != classType)
                continue;
            CityObject features(m_database, classId);
            FdoPtr<FdoFilter> filter(CityObject::CreateFilter(box, nullptr, std::wstring(),
                                                              FdoSpatialOperations_Intersects));
            if (!features.querySequential(filter))
                continue;
            while (features.readNext()) {
                const std::vector<unsigned char> agf = features.getGeometry();
                GeometryBuffer geometry;
                if (agf.empty() ||
                    !geometry.LoadFromAgf(agf.data(), static_cast<unsigned>(agf.size())))
                    continue;
                if (toTarget && !toTarget->Transform(geometry))
                    continue;
                SnapPolyline(snap, p, geometry, flags);
            }
            features.endQuery();
        }
    }
    if (snap.kind == 0 && (flags & SnapGridFlag) && gridReference)
        SnapGrid(snap, p, *gridReference, distance);
    if (snap.kind == 0)
        return false;
    point[0] = snap.x;
    point[1] = snap.y;
    if (m_view)
        m_view->FindElevation(point);
    return true;
}

// Inserts the foot point on the nearest edge, not the given point, between that edge's ends.
// DBL_MAX puts no limit on the distance; the result is false if the point has a foot on no edge.
bool PlaygroundGenerator::AddPoint(const Vec<3, double>& point, const GeometryBuffer& source,
                                   GeometryBuffer& result) {
    if (source.geom_type() == FdoGeometryType_Point)
        return false;
    SnapPoint snap;
    snap.distance = DBL_MAX;
    SnapPolyline(snap, Vec<2, double>(point[0], point[1]), source, SnapEdge);
    if (snap.index < 0)
        return false;
    Vec<3, double> inserted(snap.x, snap.y, 0.0);
    if (source.Is3D() && m_view)
        m_view->FindElevation(inserted);
    Rewrite(source, result, snap.index, inserted, -1, source.point_count());
    return true;
}

bool PlaygroundGenerator::RemovePoint(const Vec<3, double>& point, const GeometryBuffer& source,
                                      GeometryBuffer& result) {
    // The limits keep the smallest geometry whole: one point, a line of two, or a polygon of four,
    // which is a triangle with its first point repeated.
    const int n = source.point_count();
    switch (source.geom_type()) {
    case FdoGeometryType_Point:
    case FdoGeometryType_MultiPoint:
        if (n <= 1)
            return false;
        break;
    case FdoGeometryType_LineString:
        if (n <= 2)
            return false;
        break;
    case FdoGeometryType_Polygon:
        if (n <= 4)
            return false;
        break;
    default:
        break;
    }
    SnapPoint snap;
    snap.distance = kRemoveDistance;
    SnapPolyline(snap, Vec<2, double>(point[0], point[1]), source, SnapVertex);
    if (snap.index < 0)
        return false;
    const bool polygon = source.geom_type() == FdoGeometryType_Polygon;
    // A polygon's closing point is left out and Rewrite closes the ring anew. Removing the first
    // point of A B C D A writes B C D and closes at B; copying the last point would bring A back.
    Rewrite(source, result, -1, Vec<3, double>(0.0), snap.index, polygon ? n - 1 : n);
    return true;
}

Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode>
PlaygroundGenerator::StylizeTemporaryPolygon2D(const GeometryBuffer* polygon,
                                               const MarkupStyle* style) {
    // The record lives on between calls: a null style keeps the previous one, and a null polygon
    // empties the geometry so that the last polygon does not show again.
    Townweave::MarkupRecord& record = m_context->markups.front();
    if (style)
        record.style = *style;
    // The temporary polygon shows no fill texture.
    record.style.fillFile.clear();
    if (polygon)
        *record.geometry = *polygon;
    else
        record.geometry->Reset(FdoDimensionality_Z, false);
    // The markups must be created between these two calls, and the node is detached last, because
    // the processor then gives up its root.
    m_processor->BeginModel();
    Townweave::MarkupGenerator::CreateMarkups(*m_context);
    m_processor->EndModel();
    return m_processor->DetachNode();
}

} // namespace orv
