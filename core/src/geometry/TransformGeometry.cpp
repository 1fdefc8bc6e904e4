// The transforms' operations on geometry buffers, kept together in one place.

#include "svcore/CompositeTransform.h"
#include "svcore/ITransform.h"
#include "svcore/Log.h"
#include "svcore/SRSTransform.h"

#if __has_include("svcore/GeometryBuffer.h")
#include "svcore/GeometryBuffer.h"
#define SV_HAVE_GEOMETRY_BUFFER 1
#endif

namespace orv {

#ifdef SV_HAVE_GEOMETRY_BUFFER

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

#else

// Without the geometry buffer in this build, no geometry can be transformed.
bool ITransform::Transform(GeometryBuffer&) const {
    return false;
}
bool SRSTransform::Transform(GeometryBuffer&) const {
    return false;
}
bool CompositeTransform::Transform(GeometryBuffer&) const {
    return false;
}

#endif

} // namespace orv
