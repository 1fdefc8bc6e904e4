// The transforms' operations on geometry buffers, kept together in one place.

#include "svcore/coordsys/CompositeTransform.h"
#include "svcore/coordsys/ITransform.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"

namespace orv {

namespace {

// Every point of the buffer through one transform's (x, y, z) operation; false at the first
// failure (that point and the rest unchanged).
bool TransformPoints(const ITransform& t, GeometryBuffer& geometry) {
    const int n = geometry.point_count();
    for (int i = 0; i < n; ++i) {
        Vec<3, double> p = geometry.GetPoint(i);
        if (!t.Transform(p.x(), p.y(), p.z()))
            return false;
        geometry.SetPoint(i, p);
    }
    return true;
}

} // namespace

bool ITransform::Transform(GeometryBuffer& geometry) const {
    bool ok = TransformPoints(*this, geometry);
    geometry.RecomputeBBox();
    return ok;
}

bool SRSTransform::Transform(GeometryBuffer& geometry) const {
    const int n = geometry.point_count();
    for (int i = 0; i < n; ++i) {
        Vec<3, double> p = geometry.GetPoint(i);
        if (!TransformXY(p.x(), p.y())) {
            ORV_LOG_ERROR("Coordinate system transform error.");
            return false;
        }
        scaleZ(p.z());
        geometry.SetPoint(i, p);
    }
    geometry.RecomputeBBox();
    return true;
}

bool CompositeTransform::Transform(GeometryBuffer& geometry) const {
    for (const auto& t : m_chain)
        if (!TransformPoints(*t, geometry))
            return false;
    geometry.RecomputeBBox();
    return true;
}

} // namespace orv
