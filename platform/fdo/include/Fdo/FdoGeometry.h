#pragma once
#include "Fdo/FdoIDisposable.h"

enum FdoGeometryType {
    FdoGeometryType_None = 0,
    FdoGeometryType_Point = 1,
    FdoGeometryType_LineString = 2,
    FdoGeometryType_Polygon = 3,
    FdoGeometryType_MultiPoint = 4,
    FdoGeometryType_MultiLineString = 5,
    FdoGeometryType_MultiPolygon = 6,
    FdoGeometryType_MultiGeometry = 7,
    FdoGeometryType_CurveString = 10,
    FdoGeometryType_CurvePolygon = 11,
    FdoGeometryType_MultiCurveString = 12,
    FdoGeometryType_MultiCurvePolygon = 13
};

enum FdoGeometryComponentType {
    FdoGeometryComponentType_LinearRing = 129,
    FdoGeometryComponentType_CircularArcSegment = 130,
    FdoGeometryComponentType_LineStringSegment = 131,
    FdoGeometryComponentType_Ring = 132
};

/// Bit flags: XY is 0; Z and M add ordinates in that order.
enum FdoDimensionality {
    FdoDimensionality_XY = 0,
    FdoDimensionality_Z = 1,
    FdoDimensionality_M = 2
};

/// Kinds of geometry a property accepts, combinable as flags.
enum FdoGeometricType {
    FdoGeometricType_Point = 1,
    FdoGeometricType_Curve = 2,
    FdoGeometricType_Surface = 4,
    FdoGeometricType_Solid = 8
};

/// Axis-aligned bounds. Z is NaN when the geometry has none.
class FDOAPI_EXPORT FdoIEnvelope : public FdoIDisposable {
public:
    virtual double GetMinX() = 0;
    virtual double GetMinY() = 0;
    virtual double GetMinZ() = 0;
    virtual double GetMaxX() = 0;
    virtual double GetMaxY() = 0;
    virtual double GetMaxZ() = 0;
    virtual bool GetIsEmpty() = 0;
};

/// One position with its dimensionality.
class FDOAPI_EXPORT FdoIDirectPosition : public FdoIDisposable {
public:
    virtual double GetX() = 0;
    virtual double GetY() = 0;
    virtual double GetZ() = 0;
    virtual double GetM() = 0;
    virtual FdoInt32 GetDimensionality() = 0;
};

/// A geometry made by FdoFgfGeometryFactory.
class FDOAPI_EXPORT FdoIGeometry : public FdoIDisposable {
public:
    virtual FdoGeometryType GetDerivedType() = 0;
    /// FdoDimensionality flags; for a multi geometry those of its first part.
    virtual FdoInt32 GetDimensionality() = 0;
    /// Bounds of every position; circular arcs count with their bulge.
    virtual FdoIEnvelope* GetEnvelope() = 0;
    /// FDO well-known text, e.g. "POINT XYZ (10 11 12)"; valid while the geometry lives.
    virtual FdoString* GetText() = 0;
};

class FDOAPI_EXPORT FdoIPoint : public FdoIGeometry {
public:
    /// Ordinates the point lacks are set to NaN.
    virtual void GetPositionByMembers(double* x, double* y, double* z, double* m,
                                      FdoInt32* dimensionality) = 0;
    virtual FdoIDirectPosition* GetPosition() = 0;
};
