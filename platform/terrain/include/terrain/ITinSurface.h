#pragma once

#include "terrain/TerrainExport.h"

#include "svcore/BBox.h"
#include "svcore/Vec.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace orv {

// A triangulated surface written to a TIN file (".qivl"): a GeoJSON collection of 3D
// triangles, one feature each, that GDAL's vector drivers read. The triangles are kept in
// memory and the file is completed when the last reference goes. Not for concurrent use: the
// readers below may triangulate pending mass points.
class TERRAIN_EXPORT ITinSurface {
public:
    virtual ~ITinSurface();

    // A new, empty surface writing to `path`; empty when the file cannot be created.
    static std::shared_ptr<ITinSurface> Create(const std::wstring& path);

    // Three corners per triangle; a trailing incomplete triangle is ignored, as are triangles
    // with a corner that is not finite.
    virtual void appendTriangles(const std::vector<Vec<3, double>>& corners) = 0;
    // Adds a geometry given as its parts' vertices (the points of a line, or single points).
    // With `triangulate` true the vertices become mass points of the surface: before the
    // triangle count, a sample point, the bounding box or the file are next needed, all mass
    // points added so far are triangulated together (Delaunay over x/y, z carried along) and
    // those triangles follow the appended ones. A mass point whose x/y was already added is
    // skipped (the first z holds); fewer than three mass points, or mass points on one line in
    // x/y, give no triangles. With `triangulate` false the vertices only extend the bounding
    // box. Vertices with a coordinate that is not finite are ignored either way.
    virtual void addGeometry(const std::vector<std::vector<Vec<3, double>>>& parts,
                             bool triangulate) = 0;
    virtual std::size_t getTriangleCount() const = 0;
    // The centre of triangle i.
    virtual Vec<3, double> getSamplePoint(std::size_t i) const = 0;
    // Covers the triangles and the vertices added without triangulation; empty without either.
    virtual BBox<3, double> getBoundingBox() const = 0;
    // A dropped triangle of the mass points' triangulation returns when mass points are added
    // afterwards, since they are then triangulated anew.
    virtual void removeTriangle(std::size_t i) = 0;
};

} // namespace orv
