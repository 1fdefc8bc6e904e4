#pragma once

#include <cstddef>
#include <vector>

#include "PolygonTriangulator.h"
#include "svcore/BBox.h"

namespace Townweave {

// Groups neighbouring buildings that a coarse tile draws as one block: a building joins a
// group when its box lies closer than `gap` to the box of a member, the group's box then stays
// within `span` on both axes and its height (`heights`, one per box) lies within `rise` of the
// group's first member's. Each group lists indices into `boxes`; every index is in exactly
// one group, groups of one included. The same boxes always give the same groups.
std::vector<std::vector<std::size_t>> GroupBuildings(const std::vector<orv::BBox<2, double>>& boxes,
                                                     const std::vector<double>& heights, double gap,
                                                     double span, double rise);

// The convex hull of the points, counter-clockwise, without points on its edges; fewer than
// three points when they lie on one line.
Ring2 ConvexHull(std::vector<orv::Vec<2, double>> points);

// The rectangle of least area holding a convex ring (counter-clockwise, as ConvexHull gives
// it), counter-clockwise; one of its sides lies along a side of the ring. The ring itself
// when it has fewer than three points.
Ring2 EnclosingRectangle(const Ring2& hull);

} // namespace Townweave
