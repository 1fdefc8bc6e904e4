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
// memory and the file is completed when the last reference goes.
class TERRAIN_EXPORT ITinSurface {
public:
    virtual ~ITinSurface();

    // A new, empty surface writing to `path`; empty when the file cannot be created.
    static std::shared_ptr<ITinSurface> Create(const std::wstring& path);

    // Three corners per triangle; a trailing incomplete triangle is ignored, as are triangles
    // with a corner that is not finite.
    virtual void appendTriangles(const std::vector<Vec<3, double>>& corners) = 0;
    virtual std::size_t getTriangleCount() const = 0;
    // The centre of triangle i.
    virtual Vec<3, double> getSamplePoint(std::size_t i) const = 0;
    // Empty without triangles.
    virtual BBox<3, double> getBoundingBox() const = 0;
    virtual void removeTriangle(std::size_t i) = 0;
};

} // namespace orv
