#pragma once
#include "Fdo/FdoByteArray.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoGeometry.h"

/// Spatial predicates between geometries, computed with GEOS (curves are
/// tessellated first).
class FDOAPI_EXPORT FdoSpatialUtility {
public:
    /// `g1` op `g2`. EnvelopeIntersects compares the envelopes only; Inside
    /// means in the interior of `g2` with no part of `g1` (its boundary
    /// included) touching the boundary of `g2`. Throws FdoException*
    /// on a geometry GEOS cannot take.
    static bool Evaluate(FdoIGeometry* g1, FdoSpatialOperations op, FdoIGeometry* g2);
    /// x/y bounds of FGF bytes (arcs with their bulge); false for an empty geometry.
    static bool GetExtents(FdoByteArray* fgf, double& minX, double& minY, double& maxX,
                           double& maxY);
    /// The same of `count` FGF bytes where the caller holds them, without a copy.
    static bool GetExtents(const FdoByte* fgf, FdoInt32 count, double& minX, double& minY,
                           double& maxX, double& maxY);
};
