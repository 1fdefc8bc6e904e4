#pragma once

#include <cstdint>
#include <memory>

#include "svcore/BBox.h"

namespace orv {
class TriangleMesh;
}

namespace Townweave {

class FeatureCursor;
class GenerationRun;

// The surface of one terrain-surface feature, read from its file: an elevation grid (any
// raster GDAL reads, heights at the cell centres and the outer cells carried to the raster's
// edges) or a TIN (any vector source GDAL reads whose features are TINs, triangles,
// polyhedral surfaces or 3D polygons). Both give the same triangles to meshes and to height
// queries, so that what stands on the ground meets the ground drawn.
class TerrainSource {
public:
    // The surface of the cursor's current feature; null, with a warning, when its file is
    // missing or unreadable.
    static std::unique_ptr<TerrainSource> Open(GenerationRun& run, const FeatureCursor& feature);

    virtual ~TerrainSource();

    std::int64_t id() const { return m_id; }
    int priority() const { return m_priority; }

    // Appends the triangles that reach into the box (target coordinates), counter-clockwise
    // seen from above, with positions and normals; they are not clipped.
    virtual void addTriangles(const orv::BBox<2, double>& box, orv::TriangleMesh& mesh) = 0;
    // The height of the surface at a point of the target system; false outside it.
    virtual bool heightAt(double x, double y, double& z) = 0;

protected:
    TerrainSource(std::int64_t id, int priority) : m_id(id), m_priority(priority) {}

private:
    std::int64_t m_id;
    int m_priority;
};

} // namespace Townweave
