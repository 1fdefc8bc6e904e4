#pragma once

#include <vector>

#include "PolygonTriangulator.h"
#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/geometry/GeometryBuffer.h"

namespace orv {
class TriangleMesh;
}

namespace Townweave {

class GroundHeight;

// The shapes that lines and areas are made of: flat triangles draped on the ground, ribbons
// along centre lines, walls and tubes along polylines.
namespace Shapes {

using Vec2d = orv::Vec<2, double>;
using Vec3d = orv::Vec<3, double>;
using Box2d = orv::BBox<2, double>;
using Polyline3 = std::vector<Vec3d>;

bool IsArea(const orv::GeometryBuffer& g);
bool IsLine(const orv::GeometryBuffer& g);
bool IsPoint(const orv::GeometryBuffer& g);

// The polygons of an area geometry: outer rings counter-clockwise, holes clockwise,
// repeated corners dropped; rings without area are left out.
std::vector<Polygon2> Polygons(const orv::GeometryBuffer& g);
// Every contour of a line geometry as a polyline (z 0 when the geometry has none).
std::vector<Polyline3> Polylines(const orv::GeometryBuffer& g);

// The triangles (three corners each, counter-clockwise) of a band `width` wide centred on
// the line: one rectangle per segment, the outer side of each bend closed by a bevel.
void Ribbon(const Polyline3& line, double width, std::vector<Vec2d>& corners);

// The pieces of the polyline inside the box (an empty box: the whole line); heights are
// interpolated along the cut segments.
std::vector<Polyline3> ClipPolyline(const Polyline3& line, const Box2d& box);

// Flat triangles laid on the ground: clipped to the box (an empty box clips nothing) and
// cut along a grid of a 64th of the box (of the triangles' own extent without a box) so
// that they follow the terrain; each corner lies `lift` above the ground under it (at `lift`
// without ground or where there is none). Appends positions, indices and, when asked,
// smooth normals to the mesh.
void Drape(const std::vector<Vec2d>& corners, const Box2d& box, GroundHeight* ground, double lift,
           bool normals, orv::TriangleMesh& mesh);

// An upright wall `thickness` thick from the ground (z of each point) to `height` above it,
// along each segment, closed at its ends and on its top.
void Wall(const Polyline3& line, double thickness, double height, orv::TriangleMesh& mesh);

// A tube of the diameter around each segment of the line (z of each point is the axis),
// closed at both ends of each segment.
void Tube(const Polyline3& line, double diameter, orv::TriangleMesh& mesh);

} // namespace Shapes

} // namespace Townweave
