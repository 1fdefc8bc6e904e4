#pragma once

#include <memory>
#include <vector>

#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

class GeometryBuffer;

// Reduces a set of polygons to a target vertex count by removing, cheapest first, single
// vertices (cost: the area of the triangle with their neighbours) or whole rings (cost: their
// area), each scaled by its polygon's weight, in one queue over all polygons.
class SVMESHBASE_EXPORT PolygonSimplifier {
public:
    // False (out untouched) when the inputs hold no more than target vertices. Otherwise out
    // gets one element per input: empty for an empty input or a polygon whose outer ring
    // went, the input itself when nothing of it changed, else a new 2D buffer. A missing
    // weight counts as 1.
    static bool Simplify(std::vector<std::shared_ptr<GeometryBuffer>>& out,
                         const std::vector<std::shared_ptr<GeometryBuffer>>& in,
                         const std::vector<double>& weights, int target);

    PolygonSimplifier& operator=(const PolygonSimplifier&) { return *this; }

private:
    PolygonSimplifier() = delete;
};

} // namespace orv
