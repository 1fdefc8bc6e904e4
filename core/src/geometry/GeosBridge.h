#pragma once
// Line buffers to and from GEOS geometries, through FGF and WKB of the FDO layer. GEOS runs
// with one context per thread.

#include <memory>

class LineBuffer;
struct GEOSGeom_t;

namespace orv {
namespace geos_bridge {

struct GeometryDeleter {
    void operator()(GEOSGeom_t* g) const;
};
using Geometry = std::unique_ptr<GEOSGeom_t, GeometryDeleter>;

// Null when the buffer is no geometry GEOS accepts.
Geometry FromLineBuffer(const LineBuffer& lb);
// dst reset to 2D with Z ignored and loaded; false, dst untouched, on failure.
bool ToLineBuffer(const Geometry& g, LineBuffer& dst);
Geometry Buffer(const Geometry& g, double distance);
Geometry Difference(const Geometry& a, const Geometry& b);

} // namespace geos_bridge
} // namespace orv
