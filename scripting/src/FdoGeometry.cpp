/*
 * Gives scripts a geometry object around one shared GeometryBuffer, which is measured, changed in
 * place, or used as the source of new geometries. The constructor replaces a null buffer with an
 * empty one, so the methods use m_geometry without testing it. GeoJSON comes in through
 * ReadGeoJSON, which serves both ScriptCtor and FromGeoJSON, and goes out through ToGeoJSON. The
 * buffer nests points in contours and contours in geometries, and loops that need both levels
 * carry a contour number that runs on across geometries. Heights absent from the input are NaN
 * while reading, and the result is made flat if no position had a third number.
 */
#include "svscript/FdoGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QScriptContext>
#include <QScriptEngine>

#include "Fdo/FdoGeometry.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"
#include "svscript/BBox2d.h"
#include "svscript/BBox3d.h"
#include "svscript/Vec2d.h"
#include "svscript/Vec3d.h"

namespace velm {
namespace js {

namespace {

bool IsPolygonal(int type) {
    return type == FdoGeometryType_Polygon || type == FdoGeometryType_MultiPolygon ||
           type == FdoGeometryType_CurvePolygon || type == FdoGeometryType_MultiCurvePolygon;
}

bool IsLinear(int type) {
    return type == FdoGeometryType_LineString || type == FdoGeometryType_MultiLineString ||
           type == FdoGeometryType_CurveString || type == FdoGeometryType_MultiCurveString;
}

bool IsPuntal(int type) {
    return type == FdoGeometryType_Point || type == FdoGeometryType_MultiPoint;
}

// Two heights are the same also when neither is known (positions read without one).
bool SameZ(double a, double b) {
    // NaN compares unequal even to itself, so without the second test a ring read without heights
    // would look open although its ends coincide.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The end point is the index of the last point, not one past it, so a contour of a single point
// counts as closed. The comparison is exact, without tolerance.
bool Closed(const orv::GeometryBuffer& g, int contour) {
    const int a = g.contour_start_point(contour), b = g.contour_end_point(contour);
    return g.x_coord(a) == g.x_coord(b) && g.y_coord(a) == g.y_coord(b) &&
           (!g.Is3D() || SameZ(g.z_coord(a), g.z_coord(b)));
}

QScriptValue Position(QScriptEngine* engine, const orv::GeometryBuffer& g, int i) {
    const bool z = g.Is3D();
    QScriptValue p = engine->newArray(z ? 3 : 2);
    p.setProperty(0, g.x_coord(i));
    p.setProperty(1, g.y_coord(i));
    if (z)
        p.setProperty(2, g.z_coord(i));
    return p;
}

QScriptValue Figure(QScriptEngine* engine, const orv::GeometryBuffer& g, int contour, bool ring) {
    const int start = g.contour_start_point(contour);
    const int size = g.cntr_size(contour);
    // GeoJSON wants the first position of a ring repeated at its end. An open ring of 4 points
    // therefore becomes an array of 5, while one already closed keeps its size, and an empty one
    // stays empty.
    const bool close = ring && size > 0 && !Closed(g, contour);
    QScriptValue figure = engine->newArray(static_cast<uint>(size + (close ? 1 : 0)));
    for (int i = 0; i < size; ++i)
        figure.setProperty(static_cast<quint32>(i), Position(engine, g, start + i));
    if (close)
        figure.setProperty(static_cast<quint32>(size), Position(engine, g, start));
    return figure;
}

// Reads GeoJSON positions into the buffer, remembering the longest position seen.
class GeoJsonReader {
public:
    explicit GeoJsonReader(orv::GeometryBuffer& g) : m_g(g) {}

    void Point(const QScriptValue& p, bool move) {
        // A value without a length property counts as length 0, so all three coordinates become
        // NaN. The position [5, 7] gives x 5, y 7 and an unknown height, and raises the longest
        // length to at least 2.
        const quint32 length = p.property(QStringLiteral("length")).toUInt32();
        m_longest = std::max(m_longest, length);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double x = length > 0 ? p.property(0).toNumber() : nan;
        const double y = length > 1 ? p.property(1).toNumber() : nan;
        const double z = length > 2 ? p.property(2).toNumber() : nan;
        m_g.AddPoint(move, x, y, z);
    }
    void Line(const QScriptValue& line) {
        const quint32 n = line.property(QStringLiteral("length")).toUInt32();
        // The first position moves to a new contour and the rest extend it. An empty array adds no
        // contour, which Polygon has to allow for.
        for (quint32 i = 0; i < n; ++i)
            Point(line.property(i), i == 0);
    }
    void Polygon(const QScriptValue& rings) {
        const quint32 n = rings.property(QStringLiteral("length")).toUInt32();
        for (quint32 r = 0; r < n; ++r) {
            const QScriptValue ring = rings.property(r);
            // Comparing the count before and after tells whether this ring added a contour. For an
            // empty ring the last contour would belong to the previous ring, or not exist at all.
            const quint32 before = static_cast<quint32>(m_g.cntr_count());
            Line(ring);
            // Closed here rather than by the line buffer, which takes two unknown heights
            // for different ones.
            const int last = m_g.cntr_count() - 1;
            if (static_cast<quint32>(m_g.cntr_count()) > before && !Closed(m_g, last)) {
                const int first = m_g.contour_start_point(last);
                m_g.AddPoint(false, m_g.x_coord(first), m_g.y_coord(first), m_g.z_coord(first));
            }
        }
    }
    quint32 longest() const { return m_longest; }

private:
    orv::GeometryBuffer& m_g;
    quint32 m_longest = 0;
};

} // namespace

// A null argument turns into an empty buffer. ReadGeoJSON returns a buffer on each path too, so
// the pointer stays set after FromGeoJSON.
FdoGeometry::FdoGeometry(std::shared_ptr<orv::GeometryBuffer> geometry)
    : m_geometry(geometry ? std::move(geometry) : std::make_shared<orv::GeometryBuffer>()) {}

FdoGeometry::~FdoGeometry() = default;

int FdoGeometry::GetType() const {
    return m_geometry->geom_type();
}

bool FdoGeometry::GetIsEmpty() const {
    return m_geometry->point_count() == 0;
}

int FdoGeometry::GetGeometryCount() const {
    return m_geometry->geom_count();
}

bool FdoGeometry::GetIs3d() const {
    return m_geometry->Is3D();
}

BBox2d* FdoGeometry::GetBBox2d() const {
    return new BBox2d(m_geometry->GetBBox2d());
}

BBox3d* FdoGeometry::GetBBox3d() const {
    return new BBox3d(m_geometry->GetBBox3d());
}

double FdoGeometry::GetLength2d() const {
    // Every contour counts, so for polygons this is the length of the outlines, holes included.
    double length = 0.0;
    for (int c = 0; c < m_geometry->cntr_count(); ++c)
        length += m_geometry->PolylineLength(c);
    return length;
}

double FdoGeometry::GetArea2d() const {
    // Points and lines enclose nothing, although their figures have a shoelace sum.
    if (!IsPolygonal(m_geometry->geom_type()))
        return 0.0;
    double area = 0.0;
    // Contours are added with the sign PolygonSignedArea gives them; unlike GetCentroid2d, this
    // sum does not tell an outer ring from a hole by its position.
    for (int c = 0; c < m_geometry->cntr_count(); ++c)
        area += m_geometry->PolygonSignedArea(c);
    return area;
}

Vec2d* FdoGeometry::GetCentroid2d() const {
    // The centroid operation the geometry engine was asked for is defined here as: the area
    // centroid of polygons (holes subtract, whichever way their rings are wound), else the
    // length-weighted centroid of the lines, else the mean of the points. Polygons without area
    // fall back to their outlines, and lines without length to their points.
    const orv::GeometryBuffer& g = *m_geometry;
    const int type = g.geom_type();
    if (IsPolygonal(type)) {
        double area = 0.0, cx = 0.0, cy = 0.0;
        // Contours are numbered through the whole buffer, so the counter is not reset for each
        // geometry. With polygons of 2 and 1 rings, the second polygon starts at contour 2.
        int contour = 0;
        for (int geometry = 0; geometry < g.geom_count(); ++geometry) {
            for (int ring = 0; ring < g.geom_size(geometry); ++ring, ++contour) {
                const int start = g.contour_start_point(contour);
                const int end = g.contour_end_point(contour);
                // Relative to the ring's first point, for precision far from the origin.
                const double ox = g.x_coord(start), oy = g.y_coord(start);
                double a = 0.0, sx = 0.0, sy = 0.0;
                for (int i = start; i <= end; ++i) {
                    // The last point links back to the first. In a ring that already repeats its
                    // first point this extra edge has no length and adds nothing, so open and
                    // closed rings give the same sums.
                    const int j = i == end ? start : i + 1;
                    const double x0 = g.x_coord(i) - ox, y0 = g.y_coord(i) - oy;
                    const double x1 = g.x_coord(j) - ox, y1 = g.y_coord(j) - oy;
                    const double cross = x0 * y1 - x1 * y0;
                    a += cross;
                    sx += (x0 + x1) * cross;
                    sy += (y0 + y1) * cross;
                }
                // A ring without area has no centroid of its own, and the division below would be
                // by zero. The loop header still advances the contour number on this path.
                if (a == 0.0)
                    continue;
                // The ring's centroid, weighted by its area: the outer ring adds, holes take away.
                const double weight = std::abs(a) * 0.5 * (ring == 0 ? 1.0 : -1.0);
                // Here a is twice the signed area, so dividing by 3a equals the usual 6 times the
                // area. For the unit square from (0, 0), a is 2 and sx is 3, which gives 3 / 6 =
                // 0.5. Reversing the ring flips the sign of both, so the quotient stays the same.
                cx += weight * (ox + sx / (3.0 * a));
                cy += weight * (oy + sy / (3.0 * a));
                area += weight;
            }
        }
        // The total is zero when each ring was flat or the holes cancel the outer rings; the
        // outlines are tried next.
        if (area != 0.0)
            return new Vec2d(Vec2d::Value(cx / area, cy / area));
    }
    if (IsPolygonal(type) || IsLinear(type)) {
        double length = 0.0, cx = 0.0, cy = 0.0;
        for (int c = 0; c < g.cntr_count(); ++c) {
            // Stopping before the end point keeps i + 1 inside the contour, so no segment joins
            // two contours.
            for (int i = g.contour_start_point(c); i < g.contour_end_point(c); ++i) {
                const double dx = g.x_coord(i + 1) - g.x_coord(i);
                const double dy = g.y_coord(i + 1) - g.y_coord(i);
                const double l = std::sqrt(dx * dx + dy * dy);
                // Each segment counts by its midpoint times its length: a segment of length 3
                // centred at x 1 and one of length 1 centred at x 5 give (3 + 5) / 4 = 2.
                cx += l * 0.5 * (g.x_coord(i) + g.x_coord(i + 1));
                cy += l * 0.5 * (g.y_coord(i) + g.y_coord(i + 1));
                length += l;
            }
        }
        if (length > 0.0)
            return new Vec2d(Vec2d::Value(cx / length, cy / length));
    }
    // Reached by points, and by lines and polygons whose segments add up to no length.
    if ((IsPuntal(type) || IsPolygonal(type) || IsLinear(type)) && g.point_count() > 0) {
        double cx = 0.0, cy = 0.0;
        for (int i = 0; i < g.point_count(); ++i) {
            cx += g.x_coord(i);
            cy += g.y_coord(i);
        }
        return new Vec2d(Vec2d::Value(cx / g.point_count(), cy / g.point_count()));
    }
    // An empty geometry, or a type outside the three families such as a mixed collection, reports
    // the origin, which a caller can't tell from a real centroid there.
    return new Vec2d(Vec2d::Value(0.0, 0.0));
}

QScriptValue FdoGeometry::ScriptCtor(QScriptContext* context, QScriptEngine* engine) {
    std::shared_ptr<orv::GeometryBuffer> g;
    if (context->argumentCount() == 1) {
        const QScriptValue arg = context->argument(0);
        // The casts give null for another type, so they work as type tests. An argument that is
        // none of the three wrapped types is read as GeoJSON.
        if (Vec2d* v = qscriptvalue_cast<Vec2d*>(arg)) {
            g = std::make_shared<orv::GeometryBuffer>(8, FdoDimensionality_XY, true);
            g->SetGeometryType(FdoGeometryType_Point);
            g->AddPoint(true, v->value());
        } else if (Vec3d* v3 = qscriptvalue_cast<Vec3d*>(arg)) {
            g = std::make_shared<orv::GeometryBuffer>(8, FdoDimensionality_Z, false);
            g->SetGeometryType(FdoGeometryType_Point);
            g->AddPoint(true, v3->value());
        } else if (BBox2d* box = qscriptvalue_cast<BBox2d*>(arg)) {
            g = std::make_shared<orv::GeometryBuffer>(8, FdoDimensionality_XY, true);
            const auto& lo = box->value().minimum();
            const auto& hi = box->value().maximum();
            g->SetGeometryType(FdoGeometryType_Polygon);
            // The corners run counter-clockwise from the minimum: a box from (0, 0) to (2, 1)
            // gives (0, 0), (2, 0), (2, 1), (0, 1), and Close completes the ring.
            g->AddPoint(true, lo[0], lo[1], 0.0);
            g->AddPoint(false, hi[0], lo[1], 0.0);
            g->AddPoint(false, hi[0], hi[1], 0.0);
            g->AddPoint(false, lo[0], hi[1], 0.0);
            g->Close();
        } else {
            g = ReadGeoJSON(arg);
        }
    } else {
        // No argument, or more than one, gives an empty geometry.
        g = std::make_shared<orv::GeometryBuffer>(8, FdoDimensionality_Z, false);
    }
    return ToOwnedScriptValue(engine, new FdoGeometry(std::move(g)));
}

std::shared_ptr<orv::GeometryBuffer> FdoGeometry::ReadGeoJSON(const QScriptValue& object) {
    // Reading starts with room for heights, because the number of dimensions is known only after
    // the last position has been seen.
    auto g = std::make_shared<orv::GeometryBuffer>(8, FdoDimensionality_Z, false);
    const QScriptValue coordinates = object.property(QStringLiteral("coordinates"));
    // Without a coordinates array the buffer goes back empty, which FromGeoJSON reports as false.
    if (!coordinates.isArray())
        return g;
    const QString type = object.property(QStringLiteral("type")).toString();
    GeoJsonReader reader(*g);
    // Shared by the three Multi types: it sets the type, then opens a new geometry before reading
    // each member, so that the rings of one polygon stay apart from those of the next.
    auto members = [&](int geometryType, auto read) {
        g->SetGeometryType(geometryType);
        const quint32 n = coordinates.property(QStringLiteral("length")).toUInt32();
        for (quint32 i = 0; i < n; ++i) {
            g->NewGeometry();
            read(coordinates.property(i));
        }
    };
    if (type == QLatin1String("Point")) {
        g->SetGeometryType(FdoGeometryType_Point);
        reader.Point(coordinates, true);
    } else if (type == QLatin1String("LineString")) {
        g->SetGeometryType(FdoGeometryType_LineString);
        reader.Line(coordinates);
    } else if (type == QLatin1String("Polygon")) {
        g->SetGeometryType(FdoGeometryType_Polygon);
        reader.Polygon(coordinates);
    } else if (type == QLatin1String("MultiPoint")) {
        members(FdoGeometryType_MultiPoint, [&](const QScriptValue& p) { reader.Point(p, true); });
    } else if (type == QLatin1String("MultiLineString")) {
        members(FdoGeometryType_MultiLineString, [&](const QScriptValue& l) { reader.Line(l); });
    } else if (type == QLatin1String("MultiPolygon")) {
        members(FdoGeometryType_MultiPolygon, [&](const QScriptValue& p) { reader.Polygon(p); });
    } else {
        // A type name outside the six above, compared with case, leaves an empty flat buffer.
        g->Reset(FdoDimensionality_XY, true);
        return g;
    }
    // One position with three numbers is enough to keep the whole geometry three-dimensional;
    // shorter positions in it then keep NaN as their height. Only when none had a third number are
    // the NaN heights dropped.
    if (reader.longest() < 3) {
        // Made two-dimensional, keeping the points read.
        orv::GeometryBuffer flat(*g);
        // The points are read back from the copy, since the original is cleared here and refilled.
        g->Reset(FdoDimensionality_XY, true);
        g->SetGeometryType(flat.geom_type());
        int contour = 0;
        for (int geometry = 0; geometry < flat.geom_count(); ++geometry) {
            if (geometry > 0)
                g->NewGeometry();
            // The first point of each contour is added as a move, which restores the same division
            // into rings and lines. The contour number again runs on across geometries.
            for (int c = 0; c < flat.geom_size(geometry); ++c, ++contour)
                for (int i = flat.contour_start_point(contour);
                     i <= flat.contour_end_point(contour); ++i)
                    g->AddPoint(i == flat.contour_start_point(contour), flat.x_coord(i),
                                flat.y_coord(i), 0.0);
        }
    }
    return g;
}

QScriptValue FdoGeometry::ToGeoJSON() const {
    QScriptEngine* e = engine();
    const orv::GeometryBuffer& g = *m_geometry;
    // Null means there is nothing to write; an unsupported type gives undefined instead, further
    // down.
    if (!e || g.geom_count() == 0)
        return QScriptValue(QScriptValue::NullValue);
    const int type = g.geom_type();
    // The name follows the number of geometries, not the stored type: a MultiPoint with one member
    // is written as Point and reads back as that. Curve types are written through their stored
    // points under the line and polygon names.
    const bool single = g.geom_count() == 1;
    QString name;
    QScriptValue coordinates;
    if (IsPuntal(type)) {
        name = single ? QStringLiteral("Point") : QStringLiteral("MultiPoint");
        if (single) {
            coordinates = Position(e, g, 0);
        } else {
            coordinates = e->newArray(static_cast<uint>(g.geom_count()));
            // The geometry number serves as point number, which relies on each geometry of a point
            // type holding exactly one point.
            for (int i = 0; i < g.geom_count(); ++i)
                coordinates.setProperty(static_cast<quint32>(i), Position(e, g, i));
        }
    } else if (IsLinear(type)) {
        name = single ? QStringLiteral("LineString") : QStringLiteral("MultiLineString");
        if (single) {
            coordinates = Figure(e, g, 0, false);
        } else {
            coordinates = e->newArray(static_cast<uint>(g.geom_count()));
            // Likewise the geometry number serves as contour number here, one contour to each
            // line.
            for (int i = 0; i < g.geom_count(); ++i)
                coordinates.setProperty(static_cast<quint32>(i), Figure(e, g, i, false));
        }
    } else if (IsPolygonal(type)) {
        name = single ? QStringLiteral("Polygon") : QStringLiteral("MultiPolygon");
        QScriptValue polygons = e->newArray(static_cast<uint>(g.geom_count()));
        int contour = 0;
        for (int i = 0; i < g.geom_count(); ++i) {
            QScriptValue rings = e->newArray(static_cast<uint>(g.geom_size(i)));
            // The contour number goes on from the previous polygon, while r restarts at each one
            // and gives the place within its array.
            for (int r = 0; r < g.geom_size(i); ++r, ++contour)
                rings.setProperty(static_cast<quint32>(r), Figure(e, g, contour, true));
            polygons.setProperty(static_cast<quint32>(i), rings);
        }
        // A single polygon is written as its list of rings, without the outer array that a
        // MultiPolygon has.
        coordinates = single ? polygons.property(0) : polygons;
    } else {
        ORV_LOG_ERROR("unsupported geometry type encountered");
        return QScriptValue();
    }
    QScriptValue out = e->newObject();
    out.setProperty(QStringLiteral("type"), name);
    out.setProperty(QStringLiteral("coordinates"), coordinates);
    return out;
}

bool FdoGeometry::FromGeoJSON(const QScriptValue& geoJSON) {
    // The old geometry is replaced even when reading fails, so after false this object is empty.
    // Other holders of the former buffer keep it unchanged.
    m_geometry = ReadGeoJSON(geoJSON);
    return m_geometry->point_count() > 0;
}

void FdoGeometry::To2d() {
    // Works on the buffer itself, so anyone sharing it sees the change; the same goes for To3d and
    // the two translations.
    m_geometry->To2D();
}

void FdoGeometry::To3d(double z) {
    m_geometry->To3D(z);
}

void FdoGeometry::Translate2d(Vec2d* offset) {
    // A null offset leaves the geometry as it is, and the zero keeps the heights unchanged.
    if (offset)
        m_geometry->Translate(orv::Vec<3, double>(offset->value()[0], offset->value()[1], 0.0));
}

void FdoGeometry::Translate3d(Vec3d* offset) {
    if (offset)
        m_geometry->Translate(offset->value());
}

bool FdoGeometry::ContainsPoint2d(Vec2d* point) const {
    return point && m_geometry->PointInPolygon(point->value()[0], point->value()[1]);
}

FdoGeometry* FdoGeometry::Buffer2d(double distance) const {
    // The result is always two-dimensional, whatever the source has; null tells the script that
    // buffering failed.
    auto out = std::make_shared<orv::GeometryBuffer>(8, FdoDimensionality_XY, true);
    if (!orv::GeometryBuffer::BufferGeometry(out.get(), m_geometry.get(), distance))
        return nullptr;
    return new FdoGeometry(std::move(out));
}

FdoGeometry* FdoGeometry::Generalize(double maxDistance) const {
    auto out = std::make_shared<orv::GeometryBuffer>(
        8, static_cast<FdoDimensionality>(m_geometry->dimensionality()), m_geometry->ignoreZ());
    out->SetGeometryType(m_geometry->geom_type());
    // A distance of zero is allowed here, unlike the segment length in Tessellate. The result
    // keeps the type and dimensions of the source.
    if (maxDistance < 0.0 || !m_geometry->Generalize(out.get(), maxDistance))
        return nullptr;
    return new FdoGeometry(std::move(out));
}

FdoGeometry* FdoGeometry::Tessellate(double maxSegmentLen) const {
    auto out = std::make_shared<orv::GeometryBuffer>(
        8, static_cast<FdoDimensionality>(m_geometry->dimensionality()), m_geometry->ignoreZ());
    out->SetGeometryType(m_geometry->geom_type());
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // lengths.
    if (!(maxSegmentLen > 0.0) || !m_geometry->Tessellate(out.get(), maxSegmentLen))
        return nullptr;
    return new FdoGeometry(std::move(out));
}

FdoGeometry* FdoGeometry::Reproject(const QString& fromWkt, const QString& toWkt) const {
    if (fromWkt.isEmpty() || toWkt.isEmpty() || fromWkt == toWkt)
        return nullptr;
    const auto from = orv::SRSCoordSys::Create(fromWkt.toStdWString());
    const auto to = orv::SRSCoordSys::Create(toWkt.toStdWString());
    // Texts that differ can still describe the same system, so the parsed systems are compared
    // too. Null thus means either that nothing needed converting or that a definition could not be
    // used.
    if (!from || !to || from == to || from->IsSameAs(to.get()))
        return nullptr;
    const auto transform = orv::SRSTransform::Create(from, to);
    if (!transform)
        return nullptr;
    // Transform changes the buffer it is given, so it works on a copy; if it fails, the copy is
    // dropped and this geometry keeps its coordinates.
    auto out = std::make_shared<orv::GeometryBuffer>(*m_geometry);
    if (!transform->Transform(*out))
        return nullptr;
    return new FdoGeometry(std::move(out));
}

QString FdoGeometry::ToString() const {
    return QString::fromStdWString(m_geometry->ToWKT());
}

} // namespace js
} // namespace velm
