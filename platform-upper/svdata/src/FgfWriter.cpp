/*
 * Builds FGF byte buffers for points, line strings and polygons: a geometry type number, a flag
 * for the third coordinate, then counts and raw coordinates. The order of the appends is the
 * layout, with no separators to resynchronise on. Rectangle goes through Polygon, which closes
 * rings that are left open.
 */
#include "svdata/FgfWriter.h"

#include <cstdint>
#include <cstring>

namespace orv {

namespace {

// Appends the value's bytes in machine order (FGF is little-endian, as is every target here).
template <class T> void Put(std::vector<unsigned char>& out, T v) {
    const size_t at = out.size();
    out.resize(at + sizeof v);
    std::memcpy(out.data() + at, &v, sizeof v);
}

void PutInt(std::vector<unsigned char>& out, std::int32_t v) {
    Put(out, v);
}

void PutDouble(std::vector<unsigned char>& out, double v) {
    Put(out, v);
}

void PutPoints(std::vector<unsigned char>& out, const std::vector<Vec3d>& points, bool is3d) {
    for (const Vec3d& p : points) {
        PutDouble(out, p[0]);
        PutDouble(out, p[1]);
        if (is3d)
            PutDouble(out, p[2]);
    }
}

} // namespace

std::vector<unsigned char> FgfWriter::Point(const Vec3d& p, bool is3d) {
    std::vector<unsigned char> out;
    PutInt(out, 1);
    PutInt(out, is3d ? 1 : 0);
    PutPoints(out, {p}, is3d);
    return out;
}

std::vector<unsigned char> FgfWriter::LineString(const std::vector<Vec3d>& points, bool is3d) {
    std::vector<unsigned char> out;
    PutInt(out, 2);
    PutInt(out, is3d ? 1 : 0);
    PutInt(out, static_cast<std::int32_t>(points.size()));
    PutPoints(out, points, is3d);
    return out;
}

std::vector<unsigned char> FgfWriter::Polygon(const std::vector<std::vector<Vec3d>>& rings,
                                              bool is3d) {
    std::vector<unsigned char> out;
    PutInt(out, 3);
    PutInt(out, is3d ? 1 : 0);
    PutInt(out, static_cast<std::int32_t>(rings.size()));
    // Copied because closing changes it; an empty ring stays empty and is written with count 0.
    for (std::vector<Vec3d> ring : rings) {
        if (!ring.empty() && !(ring.front() == ring.back()))
            ring.push_back(ring.front());
        // Counted after the closing point: four open corners are written as 5.
        PutInt(out, static_cast<std::int32_t>(ring.size()));
        PutPoints(out, ring, is3d);
    }
    return out;
}

// Needs only the four corners, as Polygon repeats the first. The result takes 96 bytes: four ints
// (16) and five points of two doubles (80).
std::vector<unsigned char> FgfWriter::Rectangle(const BBox<2, double>& box) {
    const Vec2d a = box.minimum(), b = box.maximum();
    return Polygon(
        {{Vec3d(a[0], a[1], 0), Vec3d(b[0], a[1], 0), Vec3d(b[0], b[1], 0), Vec3d(a[0], b[1], 0)}},
        false);
}

} // namespace orv
