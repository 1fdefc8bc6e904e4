#pragma once

#include <memory>

#include <QObject>
#include <QScriptValue>
#include <QString>

#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

class QScriptContext;
class QScriptEngine;

namespace orv {
class GeometryBuffer;
}

namespace velm {
namespace js {

class BBox2d;
class BBox3d;
class Vec2d;
class Vec3d;

// The geometry of a feature for scripts, over a geometry buffer it may share with others: its
// type, counts, boxes, length, area and centroid; GeoJSON objects and WKT text; moves in place
// and derived geometries (buffer, generalisation, tessellation, reprojection) as new objects.
class SVSCRIPT_EXPORT FdoGeometry
    : public ObjectWrapperWithParameterizedScriptCtor<FdoGeometry, QObject> {
    Q_OBJECT
    Q_PROPERTY(int Type READ GetType)
    Q_PROPERTY(bool IsEmpty READ GetIsEmpty)
    Q_PROPERTY(int GeometryCount READ GetGeometryCount)
    Q_PROPERTY(bool Is3d READ GetIs3d)
    Q_PROPERTY(BBox2d* BBox2d READ GetBBox2d)
    Q_PROPERTY(BBox3d* BBox3d READ GetBBox3d)
    Q_PROPERTY(double Length2d READ GetLength2d)
    Q_PROPERTY(double Area2d READ GetArea2d)
    Q_PROPERTY(Vec2d* Centroid2d READ GetCentroid2d)

public:
    explicit FdoGeometry(std::shared_ptr<orv::GeometryBuffer> geometry);
    ~FdoGeometry() override;

    const std::shared_ptr<orv::GeometryBuffer>& geometryBuffer() const { return m_geometry; }

    int GetType() const;
    bool GetIsEmpty() const;
    int GetGeometryCount() const;
    bool GetIs3d() const;
    BBox2d* GetBBox2d() const;
    BBox3d* GetBBox3d() const;
    // Of every figure (polygon rings included).
    double GetLength2d() const;
    // Of every ring, signed by its orientation, so that holes wound against their outer ring
    // count negative.
    double GetArea2d() const;
    // The area centroid of the polygons, else the length-weighted centroid of the lines, else
    // the mean of the points; (0, 0) for an empty geometry.
    Vec2d* GetCentroid2d() const;

    // velm.Geometry(): a Vec2d or Vec3d point, a BBox2d rectangle, a GeoJSON object, or empty.
    static QScriptValue ScriptCtor(QScriptContext* context, QScriptEngine* engine);

    // The buffer read from a GeoJSON object; empty (and 2D) when the object cannot be read.
    static std::shared_ptr<orv::GeometryBuffer> ReadGeoJSON(const QScriptValue& object);

public slots:
    QScriptValue ToGeoJSON() const;
    bool FromGeoJSON(const QScriptValue& geoJSON);
    void To2d();
    void To3d(double z);
    void Translate2d(Vec2d* offset = nullptr);
    void Translate3d(Vec3d* offset = nullptr);
    bool ContainsPoint2d(Vec2d* point = nullptr) const;
    FdoGeometry* Buffer2d(double distance) const;
    FdoGeometry* Generalize(double maxDistance) const;
    FdoGeometry* Tessellate(double maxSegmentLen) const;
    FdoGeometry* Reproject(const QString& fromWkt, const QString& toWkt) const;
    QString ToString() const;

private:
    std::shared_ptr<orv::GeometryBuffer> m_geometry;
};

} // namespace js
} // namespace velm
