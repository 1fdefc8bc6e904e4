/*
 * Turns markup geometry into triangles. Polygons and Polylines read a geometry buffer into rings
 * and lines without repeated points, and ClipPolyline cuts such lines to a box. Ribbon widens a
 * line into flat triangles, three corners each, which is the form Drape takes to cut along a grid
 * and lay on the ground. Wall and Tube skip that step and build their faces straight along the
 * line. Corner lists and meshes passed in are appended to, not cleared.
 */
#include "Shapes.h"

#include <algorithm>
#include <cmath>

#include "GroundHeight.h"
#include "MeshBuilder.h"
#include "svmeshbase/TriangleMesh.h"
#include "svmeshbase/TriangleMeshTool.h"

namespace Townweave {
namespace Shapes {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Cells per side of the clip box (the tile) along which draped triangles are cut: fine
// enough to follow the terrain the tile shows, coarse enough for many small features.
constexpr int kDrapeCells = 64;
// No drape cell is smaller than this (target units).
constexpr double kSmallestCell = 1.0;
// Sides of a tube.
constexpr int kTubeSides = 8;

Vec2d Flat(const Vec3d& p) {
    return Vec2d(p[0], p[1]);
}

double Cross(const Vec2d& a, const Vec2d& b) {
    return a[0] * b[1] - a[1] * b[0];
}

// Appends a triangle counter-clockwise; one without area is dropped.
void Triangle(std::vector<Vec2d>& corners, const Vec2d& a, const Vec2d& b, const Vec2d& c) {
    // This is twice the signed area: (0,0), (0,2), (2,0) gives -4, so the last two corners swap.
    // The finite test is needed as well, since a value that is not a number also differs from 0.
    const double area = Cross(b - a, c - a);
    if (!(area != 0) || !std::isfinite(area))
        return;
    corners.push_back(a);
    corners.push_back(area > 0 ? b : c);
    corners.push_back(area > 0 ? c : b);
}

} // namespace

// This test, IsLine and IsPoint exclude one another, and a type that none of them lists, such as a
// mixed geometry, fails all three.
bool IsArea(const orv::GeometryBuffer& g) {
    switch (g.geom_type()) {
    case FdoGeometryType_Polygon:
    case FdoGeometryType_MultiPolygon:
    case FdoGeometryType_CurvePolygon:
    case FdoGeometryType_MultiCurvePolygon:
        return true;
    default:
        return false;
    }
}

bool IsLine(const orv::GeometryBuffer& g) {
    switch (g.geom_type()) {
    case FdoGeometryType_LineString:
    case FdoGeometryType_MultiLineString:
    case FdoGeometryType_CurveString:
    case FdoGeometryType_MultiCurveString:
        return true;
    default:
        return false;
    }
}

bool IsPoint(const orv::GeometryBuffer& g) {
    return g.geom_type() == FdoGeometryType_Point || g.geom_type() == FdoGeometryType_MultiPoint;
}

std::vector<Polygon2> Polygons(const orv::GeometryBuffer& g) {
    std::vector<Polygon2> out;
    int contour = 0;
    for (int geometry = 0; geometry < g.geom_count(); ++geometry) {
        // Contours are consumed in runs: sizes 2 and 1 make contours 0 and 1 the first polygon
        // with its hole, and contour 2 the second polygon.
        const int count = g.geom_size(geometry);
        Polygon2 polygon;
        for (int c = contour; c < contour + count && c < g.cntr_count(); ++c) {
            Ring2 ring;
            for (int i = g.contour_start_point(c); i <= g.contour_end_point(c); ++i) {
                const Vec2d p(g.x_coord(i), g.y_coord(i));
                if (ring.empty() || p != ring.back())
                    ring.push_back(p);
            }
            // Ring2 goes without a closing point, so a repeated first point is taken off the end.
            while (ring.size() > 1 && ring.front() == ring.back())
                ring.pop_back();
            if (ring.size() < 3 || SignedArea2(ring) == 0) {
                if (c == contour)
                    break; // without its outer ring the polygon is dropped
                continue;
            }
            const bool outer = polygon.empty();
            // Outer rings are made to run counter-clockwise and holes clockwise; the first ring
            // accepted is the outer one.
            if ((SignedArea2(ring) > 0) != outer)
                std::reverse(ring.begin(), ring.end());
            polygon.push_back(std::move(ring));
        }
        // Moves on by the whole count even after a break, so the next geometry starts at its own
        // contours.
        contour += count;
        if (!polygon.empty())
            out.push_back(std::move(polygon));
    }
    return out;
}

// Points are compared with their height, so a vertical piece survives here. Ribbon and Wall later
// skip it for having no length in the plane, while Tube builds it. Without heights in the buffer z
// is 0.
std::vector<Polyline3> Polylines(const orv::GeometryBuffer& g) {
    std::vector<Polyline3> out;
    const bool z = g.Is3D();
    for (int c = 0; c < g.cntr_count(); ++c) {
        Polyline3 line;
        for (int i = g.contour_start_point(c); i <= g.contour_end_point(c); ++i) {
            const Vec3d p(g.x_coord(i), g.y_coord(i), z ? g.z_coord(i) : 0.0);
            if (line.empty() || p != line.back())
                line.push_back(p);
        }
        if (line.size() >= 2)
            out.push_back(std::move(line));
    }
    return out;
}

// Works in the plane and ignores heights. Each segment gives a rectangle of its own, cut into two
// triangles, so rectangles may overlap where the line bends. A width that is zero, negative or not
// a number gives nothing.
void Ribbon(const Polyline3& line, double width, std::vector<Vec2d>& corners) {
    const double h = width / 2;
    if (!(h > 0) || line.size() < 2)
        return;
    Vec2d previousNormal(0.0);
    bool hasPrevious = false;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const Vec2d a = Flat(line[i]), b = Flat(line[i + 1]);
        const Vec2d d = b - a;
        const double len = d.length();
        if (!(len > 0))
            continue;
        // Points to the left of the segment and is half the width long: from (0,0) to (10,0) with
        // width 4 it is (0,2).
        const Vec2d n(-d[1] / len * h, d[0] / len * h);
        // The outer side of the bend at a: the gap between the two rectangles.
        if (hasPrevious) {
            const double turn = Cross(Vec2d(-previousNormal[1], previousNormal[0]), d);
            if (turn > 0)
                Triangle(corners, a, a - previousNormal, a - n);
            else if (turn < 0)
                Triangle(corners, a, a + previousNormal, a + n);
        }
        Triangle(corners, a - n, b - n, b + n);
        Triangle(corners, a - n, b + n, a + n);
        previousNormal = n;
        hasPrevious = true;
    }
}

// Handles each segment as a + d * t, where t0 and t1 bound the part inside the box and are
// narrowed one axis at a time. Pieces stay joined while the line stays inside and split where it
// leaves. As d includes the height, cut points get an interpolated z. An invalid box returns the
// line whole.
std::vector<Polyline3> ClipPolyline(const Polyline3& line, const Box2d& box) {
    if (!box.isValid())
        return {line};
    std::vector<Polyline3> out;
    bool open = false;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const Vec3d& a = line[i];
        const Vec3d& b = line[i + 1];
        const Vec3d d = b - a;
        double t0 = 0, t1 = 1;
        bool inside = true;
        for (int axis = 0; axis < 2 && inside; ++axis) {
            const double lo = box.minimum()[axis] - a[axis];
            const double hi = box.maximum()[axis] - a[axis];
            // With no movement along this axis there is nothing to divide by: the segment is
            // within the limits for its whole length or not at all.
            if (d[axis] == 0) {
                inside = lo <= 0 && hi >= 0;
                continue;
            }
            double e0 = lo / d[axis], e1 = hi / d[axis];
            // A segment running towards smaller values meets the upper limit first. For x from -5
            // to 15 and a box from 0 to 10 the values are 0.25 and 0.75, with no swap.
            if (e0 > e1)
                std::swap(e0, e1);
            t0 = std::max(t0, e0);
            t1 = std::min(t1, e1);
            inside = t0 <= t1;
        }
        if (!inside) {
            open = false;
            continue;
        }
        Vec3d p = a + d * t0, q = a + d * t1;
        // Cut points lie on the box, not a rounding step beyond it.
        for (int axis = 0; axis < 2; ++axis) {
            p[axis] = std::clamp(p[axis], box.minimum()[axis], box.maximum()[axis]);
            q[axis] = std::clamp(q[axis], box.minimum()[axis], box.maximum()[axis]);
        }
        // A new piece starts after a gap or where the segment enters from outside. Otherwise p is
        // already the last point of the open piece.
        if (!open || t0 > 0) {
            out.push_back({p});
            open = true;
        }
        // Both are equal when the segment only touches the box or has no length. A piece left with
        // one point is erased at the end.
        if (q != out.back().back())
            out.back().push_back(q);
        // The segment left the box before its end, so the next one may not continue this piece.
        if (t1 < 1)
            open = false;
    }
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const Polyline3& piece) { return piece.size() < 2; }),
              out.end());
    return out;
}

// Fits a grid to the triangles' bounds within the box, lists for each cell the triangles that
// reach it, cuts them to the cell and lifts the resulting vertices onto the ground. A null ground
// or a failed height lookup counts as height 0, so those vertices lie at the lift itself. Normals
// are added only when asked for, so calls that fill the same mesh should agree on it to keep one
// normal for each position.
void Drape(const std::vector<Vec2d>& corners, const Box2d& box, GroundHeight* ground, double lift,
           bool normals, orv::TriangleMesh& mesh) {
    if (corners.size() < 3)
        return;
    Box2d bounds;
    for (const Vec2d& p : corners)
        bounds.extend(p);
    if (box.isValid()) {
        for (int a = 0; a < 2; ++a) {
            bounds.minimum()[a] = std::max(bounds.minimum()[a], box.minimum()[a]);
            bounds.maximum()[a] = std::min(bounds.maximum()[a], box.maximum()[a]);
        }
        // Triangles outside the box, or touching it only along an edge, leave no extent to cover.
        if (!(bounds.size()[0] > 0 && bounds.size()[1] > 0))
            return;
    }
    const Vec2d size = bounds.size();
    const Vec2d scale = box.isValid() ? box.size() : size;
    // The cell size follows the box, not the markup. A box 1280 wide and high gives a step of 20,
    // and bounds 50 wide then take 3 columns, the last one 10 wide.
    const double step = std::max(std::max(scale[0], scale[1]) / kDrapeCells, kSmallestCell);
    const int nx = std::max(1, static_cast<int>(std::ceil(size[0] / step)));
    const int ny = std::max(1, static_cast<int>(std::ceil(size[1] / step)));

    // Each cell cuts only the triangles that reach it, taken in their order: the cut of a
    // cell is then what cutting every triangle would give, without going over all of them
    // once per cell. A triangle is listed in every cell whose closed extent its box meets,
    // the cells' edges computed as the cutting below computes them.
    const std::uint32_t triangles = static_cast<std::uint32_t>(corners.size() / 3);
    const std::size_t cellCount = static_cast<std::size_t>(nx) * ny;
    std::vector<std::uint32_t> firstOfCell(cellCount + 1, 0);
    // Four numbers for each triangle: first and last column, then first and last row.
    std::vector<int> reach(static_cast<std::size_t>(triangles) * 4);
    auto cellRange = [&](double lo, double hi, int axis, int n, int& first, int& last) {
        const double origin = bounds.minimum()[axis], end = bounds.maximum()[axis];
        const auto low = [&](int i) { return origin + i * step; };
        const auto high = [&](int i) { return i + 1 == n ? end : low(i) + step; };
        const double a = std::floor((lo - origin) / step), b = std::floor((hi - origin) / step);
        if (!(a <= b)) { // not a number: every cell, the cutting sorts it out
            first = 0;
            last = n - 1;
            return;
        }
        // Clamped before the conversion, as a value too large for an int must not be cast. For a
        // triangle beyond the bounds the loops below can still push first past last, and it is
        // then listed in no cell.
        first = static_cast<int>(std::clamp(a, 0.0, static_cast<double>(n - 1)));
        last = static_cast<int>(std::clamp(b, 0.0, static_cast<double>(n - 1)));
        // The estimate is off by rounding at most a cell: settle it on the edges themselves.
        while (first > 0 && high(first - 1) >= lo)
            --first;
        while (first < n && high(first) < lo)
            ++first;
        while (last + 1 < n && low(last + 1) <= hi)
            ++last;
        while (last >= 0 && low(last) > hi)
            --last;
    };
    for (std::uint32_t t = 0; t < triangles; ++t) {
        const Vec2d &p0 = corners[3 * t], &p1 = corners[3 * t + 1], &p2 = corners[3 * t + 2];
        int* r = &reach[4 * static_cast<std::size_t>(t)];
        cellRange(std::min({p0[0], p1[0], p2[0]}), std::max({p0[0], p1[0], p2[0]}), 0, nx, r[0],
                  r[1]);
        cellRange(std::min({p0[1], p1[1], p2[1]}), std::max({p0[1], p1[1], p2[1]}), 1, ny, r[2],
                  r[3]);
        // Counts are stored one slot further on, so that the running sum turns them into starts:
        // counts 2, 0, 3 become starts 0, 2, 2 and the end 5.
        for (int j = r[2]; j <= r[3]; ++j)
            for (int i = r[0]; i <= r[1]; ++i)
                ++firstOfCell[static_cast<std::size_t>(j) * nx + i + 1];
    }
    for (std::size_t c = 0; c < cellCount; ++c)
        firstOfCell[c + 1] += firstOfCell[c];
    std::vector<std::uint32_t> cellTriangles(firstOfCell[cellCount]);
    {
        // The write positions are a copy, because firstOfCell must go on marking where each list
        // begins and ends. Filling in triangle order keeps each list in that order.
        std::vector<std::uint32_t> fill(firstOfCell.begin(), firstOfCell.end() - 1);
        for (std::uint32_t t = 0; t < triangles; ++t) {
            const int* r = &reach[4 * static_cast<std::size_t>(t)];
            for (int j = r[2]; j <= r[3]; ++j)
                for (int i = r[0]; i <= r[1]; ++i)
                    cellTriangles[fill[static_cast<std::size_t>(j) * nx + i]++] = t;
        }
    }

    orv::TriangleMesh flat, piece;
    std::vector<Vec3d> sums;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const std::size_t c = static_cast<std::size_t>(j) * nx + i;
            if (firstOfCell[c] == firstOfCell[c + 1])
                continue;
            flat.reset();
            for (std::uint32_t k = firstOfCell[c]; k < firstOfCell[c + 1]; ++k) {
                const std::uint32_t t = cellTriangles[k];
                for (std::uint32_t corner = 3 * t; corner < 3 * t + 3; ++corner) {
                    flat.indices.push_back(flat.positions.size());
                    flat.positions.push_back(Vec3d(corners[corner][0], corners[corner][1], 0.0));
                }
            }
            const Vec2d lo(bounds.minimum()[0] + i * step, bounds.minimum()[1] + j * step);
            // The last column and row end exactly on the bounds. These edges must stay the same as
            // those in cellRange, or a cell could miss a triangle that reaches it.
            const Vec2d hi(i + 1 == nx ? bounds.maximum()[0] : lo[0] + step,
                           j + 1 == ny ? bounds.maximum()[1] : lo[1] + step);
            const Box2d cell(lo, hi);
            piece.reset();
            orv::TriangleMeshTool::Clip2D(piece, flat, cell);
            if (piece.indices.empty())
                continue;
            // Indices of a piece start at 0 for each cell: with 12 vertices already in the mesh,
            // index 3 becomes 15.
            const unsigned base = mesh.positions.size();
            for (std::uint32_t v = 0; v < piece.positions.size(); ++v) {
                // Rounding in the cut must not carry a vertex out of its cell, and so out of the
                // clip box.
                const double x = std::clamp(piece.positions[v][0], lo[0], hi[0]);
                const double y = std::clamp(piece.positions[v][1], lo[1], hi[1]);
                double z = 0;
                if (!ground || !ground->at(x, y, z))
                    z = 0;
                mesh.positions.push_back(Vec3d(x, y, z + lift));
            }
            sums.assign(normals ? piece.positions.size() : 0, Vec3d(0.0));
            for (std::uint32_t t = 0; t + 2 < piece.indices.size(); t += 3) {
                const unsigned ia = piece.indices[t], ib = piece.indices[t + 1],
                               ic = piece.indices[t + 2];
                const Vec3d &a = mesh.positions[base + ia], &b = mesh.positions[base + ib],
                            &c = mesh.positions[base + ic];
                // Slivers the cutting left without area.
                if (!(Cross(Flat(b) - Flat(a), Flat(c) - Flat(a)) > 0))
                    continue;
                mesh.indices.push_back(base + ia);
                mesh.indices.push_back(base + ib);
                mesh.indices.push_back(base + ic);
                if (normals) {
                    // Its length is twice the triangle's area, so larger triangles weigh more in
                    // the vertex normal.
                    const Vec3d n = orv::cross(Vec3d(b - a), Vec3d(c - a));
                    sums[ia] += n;
                    sums[ib] += n;
                    sums[ic] += n;
                }
            }
            // A vertex whose triangles were all skipped has a zero sum, which Unit turns into an
            // upward normal, so each position still gets one.
            for (const Vec3d& n : sums)
                mesh.normals.push_back(MeshBuilder::Unit(n));
        }
    }
}

// Each segment becomes a block of its own with two sides, a top and two ends; the underside stays
// open. The line is the foot of the wall and the height is added to both ends, so a sloping
// segment gets an equally sloping top.
void Wall(const Polyline3& line, double thickness, double height, orv::TriangleMesh& mesh) {
    MeshBuilder builder(mesh, false);
    const double h = thickness / 2;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const Vec3d& a = line[i];
        const Vec3d& b = line[i + 1];
        const Vec2d d = Flat(b) - Flat(a);
        const double len = d.length();
        if (!(len > 0))
            continue;
        const Vec3d n(-d[1] / len * h, d[0] / len * h, 0.0);
        const Vec3d up(0.0, 0.0, height);
        const Vec3d ar = a - n, al = a + n, br = b - n, bl = b + n;
        // Corners run counter-clockwise seen from outside, which makes the normals face outwards.
        // The order is right side, left side, top, start and end, looking from a to b.
        builder.quad(ar, br, br + up, ar + up);
        builder.quad(bl, al, al + up, bl + up);
        builder.quad(ar + up, br + up, bl + up, al + up);
        builder.quad(al, ar, ar + up, al + up);
        builder.quad(br, bl, bl + up, br + up);
    }
}

// Each segment is a closed tube of its own with caps at both ends, and nothing is added where two
// of them meet. The line is the axis, so the tube reaches half the diameter below it.
void Tube(const Polyline3& line, double diameter, orv::TriangleMesh& mesh) {
    MeshBuilder builder(mesh, false);
    const double r = diameter / 2;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const Vec3d& a = line[i];
        const Vec3d& b = line[i + 1];
        const Vec3d axis = b - a;
        const double len = axis.length();
        if (!(len > 0))
            continue;
        const Vec3d dir = axis * (1.0 / len);
        // u and v span the cross-section, u x v = dir.
        const Vec3d other = std::fabs(dir[2]) < 0.9 ? Vec3d(0.0, 0.0, 1.0) : Vec3d(1.0, 0.0, 0.0);
        // The helper axis is z, or x when the tube is nearly upright. A helper parallel to the
        // tube would give a cross product of length zero, and the division below would fail.
        Vec3d u = orv::cross(other, dir);
        u = u * (1.0 / u.length());
        const Vec3d v = orv::cross(dir, u);
        Vec3d ring[kTubeSides];
        for (int k = 0; k < kTubeSides; ++k) {
            // Runs from u towards v in steps of 45 degrees, so k = 2 lies in the direction of v.
            const double angle = 2 * kPi * k / kTubeSides;
            ring[k] = (u * std::cos(angle) + v * std::sin(angle)) * r;
        }
        for (int k = 0; k < kTubeSides; ++k) {
            const Vec3d& o = ring[k];
            const Vec3d& p = ring[(k + 1) % kTubeSides];
            // One side face and a slice of each cap. The cap at a takes p before o so that its
            // normal points away from the tube.
            builder.quad(a + o, a + p, b + p, b + o);
            builder.triangle(b, b + o, b + p);
            builder.triangle(a, a + p, a + o);
        }
    }
}

} // namespace Shapes
} // namespace Townweave
