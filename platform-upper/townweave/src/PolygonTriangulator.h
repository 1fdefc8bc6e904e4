#pragma once

#include <vector>

#include "svcore/Vec.h"

namespace Townweave {

// A polygon of the plane: the outer ring first, then its holes, without closing points.
using Ring2 = std::vector<orv::Vec<2, double>>;
using Polygon2 = std::vector<Ring2>;

// Twice the signed area of a ring: positive when it runs counter-clockwise.
double SignedArea2(const Ring2& ring);
bool IsConvex(const Ring2& ring);

// Appends triangles covering the polygon to `corners`, three corners each, counter-clockwise.
// Convex rings without holes are fanned; others go through a constrained Delaunay
// triangulation. False when the polygon cannot be triangulated (nothing is appended).
bool TriangulatePolygon(const Polygon2& polygon, std::vector<orv::Vec<2, double>>& corners);

} // namespace Townweave
