/*
 * Opens a feature's surface file and answers two questions about it: which triangles lie in a box,
 * and how high the ground is at a point. A file that opens as a raster becomes a lattice of lines
 * over its cells, read from the dataset on demand; otherwise its vector faces are loaded at once
 * into an indexed triangle set. Both kinds deliver coordinates in the run's target system, with
 * the feature's elevation offset added after the conversion. Their height lookups interpolate over
 * the same triangles that the mesh is made of. Lookups change cached state inside the grid, so a
 * source belongs to one run and thread.
 */
#include "TerrainSource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "FeatureCursor.h"
#include "GdalSupport.h"
#include "GenerationRun.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/Terrain.h"
#include "svmeshbase/TriangleMesh.h"

namespace Townweave {

namespace {

using Vec2d = orv::Vec<2, double>;
using Vec3d = orv::Vec<3, double>;
using Vec3f = orv::Vec<3, float>;
using Box2d = orv::BBox<2, double>;

// Marks a lattice crossing without a height; every use of such heights tests for it with isfinite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// More lattice lines than this across the run's region make the lattice coarser.
constexpr double kMaxLatticeLines = 2048;

// The coordinate system a terrain file is in: the feature's code, else the file's own, else
// the database's.
std::shared_ptr<orv::SRSCoordSys> SourceSrs(GenerationRun& run, const std::wstring& code,
                                            const char* fileWkt) {
    // A code that cannot be resolved is logged and then treated like a missing one, so the file's
    // own system still gets its turn before the database's.
    if (!code.empty()) {
        if (auto cs = orv::SRSCoordSys::Create(code))
            return cs;
        ORV_LOG_WARN("Unknown coordinate system of a terrain file: " << code);
    }
    if (fileWkt && *fileWkt)
        if (auto cs = orv::SRSCoordSys::Create(orv::A2W_SLOW(fileWkt)))
            return cs;
    return run.settings().getDatabaseSrs();
}

// Brings lengths of different systems to one unit before they are compared. A missing system, or a
// scale that is zero, negative or not finite, counts as 1.
double UnitScale(const std::shared_ptr<orv::SRSCoordSys>& cs) {
    const double s = cs ? cs->GetUnitScale() : 1.0;
    return s > 0 && std::isfinite(s) ? s : 1.0;
}

Vec3f UnitNormal(const Vec3d& n) {
    const double len = n.length();
    // Opposing or missing neighbours can leave a zero vector, which has no direction; straight up
    // stands in for it and for lengths that are not finite.
    if (!(len > 0) || !std::isfinite(len))
        return Vec3f(0.0f, 0.0f, 1.0f);
    return Vec3f(static_cast<float>(n[0] / len), static_cast<float>(n[1] / len),
                 static_cast<float>(n[2] / len));
}

// Twice the signed area of the triangle seen from above, positive when a, b, c run
// counter-clockwise. For (0, 0), (4, 0), (0, 2) it is 8. Zero means the corners are in line in
// plan, as in an upright face.
double CrossZ(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// ---------------------------------------------------------------------------------------------
// Elevation grids.

// One axis of the lattice over a grid: the raster's edge, the centres of every step-th cell
// and of the last cell, and the far edge, as pixel positions, with the cell whose height each
// line takes.
struct LatticeAxis {
    std::vector<double> position;
    std::vector<int> cell;

    // Needs at least one cell and a step of at least 1. Ten cells with step 4 give the positions
    // 0, 0.5, 4.5, 8.5, 9.5, 10 and the cells 0, 0, 4, 8, 9, 9. The two edge lines repeat the
    // height of the nearest cell, so the surface reaches the raster's rim instead of ending half a
    // cell inside it.
    void build(int cells, int step) {
        position.clear();
        cell.clear();
        // A rebuilt axis may have fewer lines, so the remembered interval must not outlive the old
        // one.
        lastInterval = 0;
        position.push_back(0.0);
        cell.push_back(0);
        for (int c = 0; c < cells; c += step) {
            position.push_back(c + 0.5);
            cell.push_back(c);
        }
        // When the step already lands on the last cell, adding it again would make two equal
        // positions and an interval of zero width, by which heightAt() would divide.
        if (cell.back() != cells - 1) {
            position.push_back(cells - 0.5);
            cell.push_back(cells - 1);
        }
        position.push_back(static_cast<double>(cells));
        cell.push_back(cells - 1);
    }
    int lines() const { return static_cast<int>(position.size()); }
    // The interval [k, k + 1] holding p (p inside the axis). The positions rise strictly, so
    // the interval of the last call, when it holds p, is the one the search would find:
    // draping asks for one point after another nearby.
    int interval(double p) const {
        if (lastInterval + 1 < lines() && position[lastInterval] <= p &&
            p < position[lastInterval + 1])
            return lastInterval;
        const auto it = std::upper_bound(position.begin(), position.end(), p);
        const int k = static_cast<int>(it - position.begin()) - 1;
        lastInterval = std::clamp(k, 0, lines() - 2);
        return lastInterval;
    }
    // Owned by one generation run, so by one thread.
    mutable int lastInterval = 0;
    // The lines whose positions cover [lo, hi], widened by `pad` lines on each side.
    void span(double lo, double hi, int pad, int& first, int& last) const {
        // Both ends are inclusive line numbers. A range wholly off the axis does not come back
        // empty but as the border interval, so callers may receive lines outside their box.
        first = std::max(interval(std::max(lo, 0.0)) - pad, 0);
        last = std::min(interval(std::min(hi, position.back())) + 1 + pad, lines() - 1);
    }
};

// A raster seen as a lattice of lines through cell centres. Methods speak of line numbers k and l;
// LatticeAxis turns these into pixel positions and raster cells, and read() is where pixels are
// fetched.
class GridTerrain : public TerrainSource {
public:
    GridTerrain(GenerationRun& run, std::int64_t id, int priority, GdalDataset dataset,
                const double geoTransform[6], std::shared_ptr<orv::SRSCoordSys> srs, double offset)
        : TerrainSource(id, priority), m_dataset(std::move(dataset)), m_offset(offset) {
        // The handles come from the member, as the parameter has been moved from by now. The band
        // belongs to the dataset and stays usable as long as m_dataset holds it.
        GDALDatasetH ds = static_cast<GDALDatasetH>(m_dataset.get());
        m_band = GDALGetRasterBand(ds, 1);
        m_cols = GDALGetRasterXSize(ds);
        m_rows = GDALGetRasterYSize(ds);
        std::memcpy(m_gt, geoTransform, sizeof m_gt);
        // The caller checked that the placement can be inverted.
        if (!GDALInvGeoTransform(m_gt, m_inv))
            std::fill(std::begin(m_inv), std::end(m_inv), 0.0);
        // The flag decides whether there is a no-data value; the returned number alone does not
        // tell.
        int hasNoData = 0;
        m_noData = GDALGetRasterNoDataValue(m_band, &hasNoData);
        m_hasNoData = hasNoData != 0;
        // A null transform means that no conversion is needed, and each use tests for it. Both
        // must be set before pixelBox() is called below, which goes through m_toSource and m_inv.
        m_toSource = GenerationRun::MakeTransform(run.targetSrs(), srs);
        m_fromSource = GenerationRun::MakeTransform(srs, run.targetSrs());

        // Cells finer than the smallest detail are taken together; so are cells that would
        // put too many lines across the region.
        const double cellX = std::hypot(m_gt[1], m_gt[4]);
        const double cellY = std::hypot(m_gt[2], m_gt[5]);
        // The finer cell direction counts, taken to the same unit as the detail. Cells of 2 with a
        // detail of 5 give floor(2.5) = 2, so lines lie 4 apart and do not exceed the detail.
        const double cell = std::min(cellX, cellY) * UnitScale(srs);
        const double detail = run.smallestDetail() * UnitScale(run.targetSrs());
        int step = cell > 0 ? static_cast<int>(std::floor(detail / cell)) : 1;
        const Box2d pixels = pixelBox(run.region());
        if (pixels.isValid()) {
            // Limits the pixels to the raster's own size, as a region may reach far beyond it.
            // With 5000 pixels across, ceil(5000 / 2048) raises the step to at least 3.
            const double across = std::max(std::min(pixels.size()[0], double(m_cols)),
                                           std::min(pixels.size()[1], double(m_rows)));
            step = std::max(step, static_cast<int>(std::ceil(across / kMaxLatticeLines)));
        }
        // Cells coarser than the detail round down to 0, with which build() would not advance.
        step = std::max(step, 1);
        m_u.build(m_cols, step);
        m_v.build(m_rows, step);
        // Heights are asked for in and around the region: read that part at once.
        m_cacheBox = run.region();
        // A quarter of the longer side plus 100 units: a region of 1000 by 800 gets a rim of 350.
        // The box is just noted here; the first height lookup that needs it does the reading.
        const double rim = std::max(m_cacheBox.size()[0], m_cacheBox.size()[1]) * 0.25 + 100.0;
        m_cacheBox.minimum() -= Vec2d(rim, rim);
        m_cacheBox.maximum() += Vec2d(rim, rim);
    }

    // Appends whole quads that cover the box, so triangles may reach past it and the caller has to
    // clip. The steps are box to lines, lines to heights, crossings to target coordinates, then
    // triangles.
    void addTriangles(const Box2d& box, orv::TriangleMesh& mesh) override {
        const Box2d pixels = pixelBox(box);
        if (!pixels.isValid())
            return;
        // The lines of the box, and one more on each side for the normals at its border.
        int ka, kb, la, lb;
        m_u.span(pixels.minimum()[0], pixels.maximum()[0], 0, ka, kb);
        m_v.span(pixels.minimum()[1], pixels.maximum()[1], 0, la, lb);
        // k0 to k1 is the range that is read, ka to kb the range that gets triangles. The extra
        // line stops at the raster's edge, where normal() works one-sided.
        const int k0 = std::max(ka - 1, 0), k1 = std::min(kb + 1, m_u.lines() - 1);
        const int l0 = std::max(la - 1, 0), l1 = std::min(lb + 1, m_v.lines() - 1);
        Block block;
        if (!read(block, k0, k1, l0, l1))
            return;

        const int w = k1 - k0 + 1, h = l1 - l0 + 1;
        std::vector<Vec3d> world(static_cast<std::size_t>(w) * h);
        for (int l = 0; l < h; ++l)
            for (int k = 0; k < w; ++k)
                world[l * w + k] = node(block, k0 + k, l0 + l);

        // Maps each crossing to its vertex in the mesh, ~0u while it has none. Vertices are made
        // on first use, so crossings near holes that no triangle needs add nothing, and
        // neighbouring quads share theirs.
        std::vector<unsigned> vertex(world.size(), ~0u);
        auto at = [&](int k, int l) -> const Vec3d& { return world[l * w + k]; };
        auto use = [&](int k, int l) -> unsigned {
            unsigned& v = vertex[l * w + k];
            if (v == ~0u) {
                v = mesh.positions.size();
                // Positions and normals are pushed together to keep the two lists parallel.
                mesh.positions.push_back(at(k, l));
                mesh.normals.push_back(normal(at, k, l, w, h));
            }
            return v;
        };
        // Each quad split along the same diagonal everywhere.
        for (int l = la - l0; l < lb - l0; ++l) {
            for (int k = ka - k0; k < kb - k0; ++k) {
                // The diagonal runs from (k, l) to (k + 1, l + 1). heightAt() relies on the same
                // split; changing one alone would let draped shapes sink into the surface or float
                // above it.
                const int a[2] = {k, l}, b[2] = {k + 1, l}, c[2] = {k + 1, l + 1},
                          d[2] = {k, l + 1};
                triangle(mesh, at, use, a, b, c);
                triangle(mesh, at, use, a, c, d);
            }
        }
    }

    bool heightAt(double x, double y, double& z) override {
        // Points off the raster have no height and leave z untouched. The far edges themselves
        // still count, which interval() allows for.
        double u, v;
        if (!toPixel(x, y, u, v) || u < 0 || v < 0 || u > m_cols || v > m_rows)
            return false;
        const int k = m_u.interval(u), l = m_v.interval(v);
        double zA, zB, zC, zD;
        // A block is a full rectangle, so holding two opposite corners means holding all four.
        if (m_cache.holds(k, l) && m_cache.holds(k + 1, l + 1)) {
            // Inside the heights read for the run's region, as draping asks for thousands of
            // points.
            zA = m_cache.get(k, l);
            zB = m_cache.get(k + 1, l);
            zC = m_cache.get(k + 1, l + 1);
            zD = m_cache.get(k, l + 1);
            if (!std::isfinite(zA) || !std::isfinite(zB) || !std::isfinite(zC) ||
                !std::isfinite(zD))
                return false;
        } else if (!cached(k, l, zA) || !cached(k + 1, l, zB) || !cached(k + 1, l + 1, zC) ||
                   !cached(k, l + 1, zD)) {
            return false;
        }
        // Fractions within the quad, from 0 to 1; positions rise strictly, so neither divisor is
        // zero. With corner heights A 10, B 14, C 20, D 12, the fractions a = 0.5 and b = 0.25
        // fall into the triangle A, B, C and give 10 + 0.5 * 4 + 0.25 * 6 = 13.5. On the diagonal
        // both formulas agree.
        const double a = (u - m_u.position[k]) / (m_u.position[k + 1] - m_u.position[k]);
        const double b = (v - m_v.position[l]) / (m_v.position[l + 1] - m_v.position[l]);
        // The two triangles of the quad, split along (k, l) - (k + 1, l + 1) as in the mesh.
        double h = a >= b ? zA + a * (zB - zA) + b * (zC - zB) : zA + b * (zD - zA) + a * (zC - zD);
        if (!std::isfinite(h))
            return false;
        // The corners are raw grid values, so conversion comes after the interpolation and the
        // offset last, the same order as in node().
        if (m_fromSource)
            m_fromSource->scaleZ(h);
        z = h + m_offset;
        return true;
    }

private:
    struct Block {
        // Bounds are inclusive line numbers, not raster cells. The initial k1 = -1 and l1 = -1
        // make an unread block hold nothing.
        int k0 = 0, k1 = -1, l0 = 0, l1 = -1;
        std::vector<double> heights;
        bool holds(int k, int l) const { return k >= k0 && k <= k1 && l >= l0 && l <= l1; }
        double get(int k, int l) const {
            // Stored line by line along k. With k0 = 3, k1 = 6 and l0 = 2, the crossing (5, 3) is
            // at 1 * 4 + 2 = 6. The caller must have checked holds() or read the range itself.
            return heights[static_cast<std::size_t>(l - l0) * (k1 - k0 + 1) + (k - k0)];
        }
    };

    bool toPixel(double x, double y, double& u, double& v) const {
        // x and y are copies, so converting them in place does not reach the caller.
        if (m_toSource && !m_toSource->Transform(x, y))
            return false;
        u = m_inv[0] + m_inv[1] * x + m_inv[2] * y;
        v = m_inv[3] + m_inv[4] * x + m_inv[5] * y;
        return std::isfinite(u) && std::isfinite(v);
    }

    // The pixel area a target box covers (its edges sampled).
    Box2d pixelBox(const Box2d& box) const {
        Box2d out;
        if (!box.isValid())
            return out;
        // A reprojected edge can bow outwards, so the corners alone could miss part of the area.
        // Eight steps a side give 32 points around the rim; the test below skips the inner ones.
        constexpr int n = 8;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                if (i != 0 && i != n && j != 0 && j != n)
                    continue;
                double u, v;
                // A sample that cannot be converted is left out. When none can, the box stays as
                // it was created and callers test it with isValid().
                if (toPixel(box.minimum()[0] + box.size()[0] * i / n,
                            box.minimum()[1] + box.size()[1] * j / n, u, v))
                    out.extend(Vec2d(u, v));
            }
        return out;
    }

    // The heights of the lines k0..k1 by l0..l1 (NaN where there is none).
    bool read(Block& block, int k0, int k1, int l0, int l1) {
        if (k1 < k0 || l1 < l0)
            return false;
        block.k0 = k0;
        block.k1 = k1;
        block.l0 = l0;
        block.l1 = l1;
        const int w = k1 - k0 + 1;
        // Everything starts without a height, so a crossing that gets no usable value needs no
        // further marking.
        block.heights.assign(static_cast<std::size_t>(w) * (l1 - l0 + 1), kNaN);
        // Raster columns from the first to the last line's cell, including those a step greater
        // than 1 passes over; the copy below picks out the cells it needs.
        const int c0 = m_u.cell[k0], c1 = m_u.cell[k1];
        std::vector<double> row(static_cast<std::size_t>(c1 - c0 + 1));
        int lastRow = -1;
        for (int l = l0; l <= l1; ++l) {
            const int r = m_v.cell[l];
            // The edge line and the centre line next to it share a raster row, which is then read
            // once for both.
            if (r != lastRow) {
                if (GDALRasterIO(m_band, GF_Read, c0, r, c1 - c0 + 1, 1, row.data(), c1 - c0 + 1, 1,
                                 GDT_Float64, 0, 0) != CE_None) {
                    ORV_LOG_WARN("Failed to read the terrain grid of surface " << id());
                    return false;
                }
                lastRow = r;
            }
            for (int k = k0; k <= k1; ++k) {
                const double value = row[static_cast<std::size_t>(m_u.cell[k] - c0)];
                // A NaN no-data value would never compare equal, but isfinite already rejects it.
                if (std::isfinite(value) && !(m_hasNoData && value == m_noData))
                    block.heights[static_cast<std::size_t>(l - l0) * w + (k - k0)] = value;
            }
        }
        return true;
    }

    // A line crossing in the target system; NaN height where the grid has none.
    Vec3d node(const Block& block, int k, int l) const {
        // Goes from pixel position through the file's placement to source coordinates, then to the
        // target system.
        const double u = m_u.position[k], v = m_v.position[l];
        double x = m_gt[0] + u * m_gt[1] + v * m_gt[2];
        double y = m_gt[3] + u * m_gt[4] + v * m_gt[5];
        double z = block.get(k, l);
        // The x and y of such a crossing may still be source coordinates. triangle() and normal()
        // look at z before they use another point's x and y.
        if (!std::isfinite(z))
            return Vec3d(x, y, kNaN);
        if (m_fromSource && !m_fromSource->Transform(x, y, z))
            return Vec3d(x, y, kNaN);
        return Vec3d(x, y, z + m_offset);
    }

    // Takes the slope from the neighbours on either side in both lattice directions. A neighbour
    // outside the block or without a height is replaced by the point itself, which leaves a
    // one-sided slope.
    template <class At> Vec3f normal(const At& at, int k, int l, int w, int h) const {
        const Vec3d& c = at(k, l);
        auto pick = [&](int kk, int ll) -> const Vec3d& {
            if (kk < 0 || ll < 0 || kk >= w || ll >= h || !std::isfinite(at(kk, ll)[2]))
                return c;
            return at(kk, ll);
        };
        const Vec3d du = pick(k + 1, l) - pick(k - 1, l);
        const Vec3d dv = pick(k, l + 1) - pick(k, l - 1);
        Vec3d n = orv::cross(du, dv);
        // Rows often run south, which turns the cross product downwards: du = (2, 0, 0) and dv =
        // (0, -2, 0) give z = -4. Flipping makes normals point up whatever the raster's
        // orientation.
        if (n[2] < 0)
            n = Vec3d(-n[0], -n[1], -n[2]);
        return UnitNormal(n);
    }

    template <class At, class Use>
    void triangle(orv::TriangleMesh& mesh, const At& at, Use& use, const int* a, const int* b,
                  const int* c) const {
        // A quad with one corner missing can still give the triangle that does not touch it, so
        // the mesh follows the rim of a hole more closely than heightAt(), which needs all four
        // corners.
        const Vec3d &pa = at(a[0], a[1]), &pb = at(b[0], b[1]), &pc = at(c[0], c[1]);
        if (!std::isfinite(pa[2]) || !std::isfinite(pb[2]) || !std::isfinite(pc[2]))
            return;
        const double area = CrossZ(pa, pb, pc);
        if (area == 0)
            return;
        // Vertices are requested after the tests above, so a rejected triangle leaves none behind.
        const unsigned ia = use(a[0], a[1]), ib = use(b[0], b[1]), ic = use(c[0], c[1]);
        mesh.indices.push_back(ia);
        // The corner order in pixels may be clockwise on the ground, as in a raster with north at
        // the top; swapping the last two keeps each triangle counter-clockwise.
        if (area > 0) {
            mesh.indices.push_back(ib);
            mesh.indices.push_back(ic);
        } else {
            mesh.indices.push_back(ic);
            mesh.indices.push_back(ib);
        }
    }

    // Heights near the run's region are read once; others one quad at a time.
    bool cached(int k, int l, double& z) {
        if (!m_cache.holds(k, l)) {
            if (!m_cacheTried) {
                // Set before the attempt, so the large read is not repeated for later points,
                // whatever came of it.
                m_cacheTried = true;
                Box2d pixels = pixelBox(m_cacheBox);
                if (pixels.isValid()) {
                    int k0, k1, l0, l1;
                    // One line of padding, so that the k + 1 and l + 1 corners of quads at the
                    // border are in the cache as well.
                    m_u.span(pixels.minimum()[0], pixels.maximum()[0], 1, k0, k1);
                    m_v.span(pixels.minimum()[1], pixels.maximum()[1], 1, l0, l1);
                    read(m_cache, k0, k1, l0, l1);
                }
            }
            if (!m_cache.holds(k, l)) {
                Block single;
                // Beyond the cache each crossing costs a raster read of its own, up to four for a
                // point, and nothing is kept.
                if (!read(single, k, k, l, l))
                    return false;
                z = single.get(k, l);
                return std::isfinite(z);
            }
        }
        z = m_cache.get(k, l);
        return std::isfinite(z);
    }

    // Kept open for the lifetime of the source, as both triangles and heights are read from it
    // later.
    GdalDataset m_dataset;
    GDALRasterBandH m_band = nullptr;
    int m_cols = 0, m_rows = 0;
    double m_gt[6];
    double m_inv[6];
    bool m_hasNoData = false;
    double m_noData = 0;
    double m_offset;
    std::shared_ptr<orv::SRSTransform> m_toSource;
    std::shared_ptr<orv::SRSTransform> m_fromSource;
    LatticeAxis m_u, m_v;
    Block m_cache;
    bool m_cacheTried = false;
    Box2d m_cacheBox;
};

// ---------------------------------------------------------------------------------------------
// TINs.

struct PointKey {
    double x, y, z;
    // Corners merge on exact equality, without a tolerance, so points that differ by a rounding
    // step stay separate.
    bool operator==(const PointKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PointKeyHash {
    std::size_t operator()(const PointKey& k) const {
        std::uint64_t h = 1469598103934665603ULL;
        for (double d : {k.x, k.y, k.z}) {
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            h = (h ^ bits) * 1099511628211ULL;
        }
        // Round coordinates differ mainly in the high bits of their doubles, and multiplication
        // carries bits upwards only; the shift brings them back down into the low bits.
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// Holds triangles in the target system, with shared corners and a bucket grid for lookups. load()
// has to run first and to succeed: it collects the faces, add() filters and orients them, and
// finish() builds the normals and buckets that the other methods read.
class TinTerrain : public TerrainSource {
public:
    TinTerrain(std::int64_t id, int priority) : TerrainSource(id, priority) {}

    // Reads the triangles near the box (the source's own box test), carried into the target
    // system; false when the source holds none there.
    bool load(GDALDatasetH dataset, GenerationRun& run,
              const std::shared_ptr<orv::SRSCoordSys>& srs, const Box2d& near, double offset) {
        m_fromSource = GenerationRun::MakeTransform(srs, run.targetSrs());
        const auto toSource = GenerationRun::MakeTransform(run.targetSrs(), srs);
        // The box goes the opposite way to the points: it is carried into the source's system for
        // the layer filter, while m_near stays in the target system for the exact test in add().
        const Box2d sourceBox = GenerationRun::TransformBox(toSource.get(), near);
        m_near = near;
        m_offset = offset;
        const int layers = GDALDatasetGetLayerCount(dataset);
        for (int i = 0; i < layers; ++i) {
            // The filter works on whole features, and one feature may hold an entire surface, so
            // add() tests each triangle again. Without a valid source box everything is read and
            // that second test does the work alone.
            OGRLayerH layer = GDALDatasetGetLayer(dataset, i);
            if (sourceBox.isValid())
                OGR_L_SetSpatialFilterRect(layer, sourceBox.minimum()[0], sourceBox.minimum()[1],
                                           sourceBox.maximum()[0], sourceBox.maximum()[1]);
            OGR_L_ResetReading(layer);
            while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
                // The geometry is borrowed from the feature, so its points must be copied out
                // before the feature is destroyed.
                if (OGRGeometryH g = OGR_F_GetGeometryRef(feature))
                    collect(g);
                OGR_F_Destroy(feature);
            }
            OGR_L_SetSpatialFilter(layer, nullptr);
        }
        // Runs once after all layers, since a corner's normal needs every triangle around it.
        finish();
        return !m_triangles.empty();
    }

    void addTriangles(const Box2d& box, orv::TriangleMesh& mesh) override {
        // Maps the source's points to vertices of this mesh, ~0u while unused, so that the mesh
        // receives just the corners its triangles need.
        std::vector<unsigned> map(m_points.size(), ~0u);
        forTriangles(box, [&](std::size_t t) {
            for (unsigned corner : m_triangles[t]) {
                unsigned& v = map[corner];
                if (v == ~0u) {
                    v = mesh.positions.size();
                    mesh.positions.push_back(m_points[corner]);
                    mesh.normals.push_back(m_normals[corner]);
                }
                mesh.indices.push_back(v);
            }
            // False tells forTriangles() to go on. Triangles are added whole when their boxes meet
            // the box, so clipping is left to the caller.
            return false;
        });
    }

    bool heightAt(double x, double y, double& z) override {
        bool found = false;
        double best = -std::numeric_limits<double>::infinity();
        forTriangles(Box2d(Vec2d(x, y), Vec2d(x, y)), [&](std::size_t t) {
            const Vec3d& a = m_points[m_triangles[t][0]];
            const Vec3d& b = m_points[m_triangles[t][1]];
            const Vec3d& c = m_points[m_triangles[t][2]];
            // Never zero, because add() drops triangles without area in plan. wa, wb and wc are
            // the corners' weights: for a = (0, 0, 10), b = (4, 0, 14), c = (0, 4, 18) and the
            // point (1, 1) they are 0.5, 0.25 and 0.25, which gives the height 13.
            const double d = CrossZ(a, b, c);
            const double wb = ((x - a[0]) * (c[1] - a[1]) - (y - a[1]) * (c[0] - a[0])) / d;
            const double wc = ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])) / d;
            const double wa = 1 - wb - wc;
            // A weight of exactly 0 is accepted, so a point on an edge shared by two triangles
            // belongs to both.
            if (wa < 0 || wb < 0 || wc < 0)
                return false;
            // Where surfaces overlap, the topmost one counts.
            const double h = wa * a[2] + wb * b[2] + wc * c[2];
            if (h > best)
                best = h;
            found = true;
            return false;
        });
        if (found)
            z = best;
        return found;
    }

private:
    void collect(OGRGeometryH g) {
        // Flattening removes the marks for z and m values, so that one comparison covers the plain
        // and the 3D types.
        const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(g));
        if (type == wkbPolygon || type == wkbTriangle) {
            if (OGR_G_GetGeometryCount(g) < 1)
                return;
            OGRGeometryH ring = OGR_G_GetGeometryRef(g, 0);
            int n = OGR_G_GetPointCount(ring);
            std::vector<Vec3d> pts;
            for (int i = 0; i < n; ++i) {
                double x = 0, y = 0, z = 0;
                OGR_G_GetPoint(ring, i, &x, &y, &z);
                // One corner that cannot be converted drops the whole face, as a fan without it
                // would have another outline.
                if (m_fromSource && !m_fromSource->Transform(x, y, z))
                    return;
                pts.emplace_back(x, y, z + m_offset);
            }
            // Rings usually repeat their first point at the end. Four corners stored as five
            // points become the two triangles 0, 1, 2 and 0, 2, 3.
            if (pts.size() > 1 && pts.front() == pts.back())
                pts.pop_back();
            // A face of more corners is taken as a convex fan.
            for (std::size_t i = 2; i < pts.size(); ++i)
                add(pts[0], pts[i - 1], pts[i]);
            return;
        }
        const int parts = OGR_G_GetGeometryCount(g);
        // Containers are opened recursively, so a collection may hold further collections. Points,
        // lines and other types are passed over.
        if (type == wkbTIN || type == wkbPolyhedralSurface || type == wkbMultiPolygon ||
            type == wkbGeometryCollection)
            for (int i = 0; i < parts; ++i)
                collect(OGR_G_GetGeometryRef(g, i));
    }

    unsigned point(const Vec3d& p) {
        // A single lookup both finds and inserts; the 0 is replaced at once by the real number
        // when the point is new. Shared numbers are what lets finish() smooth normals across
        // triangles.
        auto [it, added] = m_index.emplace(PointKey{p[0], p[1], p[2]}, 0u);
        if (added) {
            it->second = static_cast<unsigned>(m_points.size());
            m_points.push_back(p);
        }
        return it->second;
    }

    void add(Vec3d a, Vec3d b, Vec3d c) {
        Box2d box;
        for (const Vec3d& p : {a, b, c})
            box.extend(Vec2d(p[0], p[1]));
        // A triangle is dropped when its box lies wholly beyond one side of the near box; one that
        // merely touches it stays.
        if (m_near.isValid() &&
            (box.minimum()[0] > m_near.maximum()[0] || box.maximum()[0] < m_near.minimum()[0] ||
             box.minimum()[1] > m_near.maximum()[1] || box.maximum()[1] < m_near.minimum()[1]))
            return;
        const double area = CrossZ(a, b, c);
        // Upright faces carry no ground.
        if (!(std::fabs(area) > 0))
            return;
        // Makes every stored triangle counter-clockwise in plan, on which the upward normals in
        // finish() rest.
        if (area < 0)
            std::swap(b, c);
        // Corners are numbered for kept triangles alone, so no point is left without a triangle.
        // The triangle and its box share one index in the two lists.
        m_triangles.push_back({point(a), point(b), point(c)});
        m_boxes.push_back(box);
    }

    void finish() {
        // The index serves loading alone; clearing it means that no further triangles may be added
        // afterwards.
        m_index.clear();
        std::vector<Vec3d> sums(m_points.size(), Vec3d(0.0));
        for (const auto& t : m_triangles) {
            // The cross product is not normalised: its length is twice the triangle's area, so
            // large faces weigh more in a shared corner's normal.
            const Vec3d n = orv::cross(Vec3d(m_points[t[1]] - m_points[t[0]]),
                                       Vec3d(m_points[t[2]] - m_points[t[0]]));
            for (unsigned corner : t)
                sums[corner] += n;
        }
        m_normals.resize(m_points.size());
        for (std::size_t i = 0; i < sums.size(); ++i)
            m_normals[i] = UnitNormal(sums[i]);
        // A bucket grid over the triangles' boxes, about one triangle per bucket.
        for (const Box2d& b : m_boxes)
            m_extent.extend(b);
        if (m_triangles.empty())
            return;
        // For 100 triangles over 1000 by 500 the side is 1000 / 10 = 100, which gives 10 by 5
        // buckets. The lower limit keeps the divisor in cells() above zero.
        const double side =
            std::max(std::max(m_extent.size()[0], m_extent.size()[1]) /
                         std::max(1.0, std::ceil(std::sqrt(double(m_triangles.size())))),
                     1e-9);
        m_cell = side;
        m_nx = std::max(1, static_cast<int>(std::ceil(m_extent.size()[0] / side)));
        m_ny = std::max(1, static_cast<int>(std::ceil(m_extent.size()[1] / side)));
        m_buckets.assign(static_cast<std::size_t>(m_nx) * m_ny, {});
        for (std::size_t t = 0; t < m_boxes.size(); ++t) {
            int i0, i1, j0, j1;
            // A triangle is entered in every bucket its box touches, so a lookup need not search
            // the neighbouring buckets.
            cells(m_boxes[t], i0, i1, j0, j1);
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i)
                    m_buckets[static_cast<std::size_t>(j) * m_nx + i].push_back(
                        static_cast<unsigned>(t));
        }
    }

    void cells(const Box2d& b, int& i0, int& i1, int& j0, int& j1) const {
        auto cell = [&](double v, double lo, int n) {
            // The far edge of the extent falls one past the last bucket, for instance 1000 / 100 =
            // 10 with ten buckets, and is clamped to 9. Clamping before the cast also keeps large
            // values within the range of int.
            const double c = std::floor((v - lo) / m_cell);
            return static_cast<int>(std::clamp(c, 0.0, double(n - 1)));
        };
        i0 = cell(b.minimum()[0], m_extent.minimum()[0], m_nx);
        i1 = cell(b.maximum()[0], m_extent.minimum()[0], m_nx);
        j0 = cell(b.minimum()[1], m_extent.minimum()[1], m_ny);
        j1 = cell(b.maximum()[1], m_extent.minimum()[1], m_ny);
    }

    // Calls f for every triangle whose box meets the box, once each, in triangle order.
    template <class F> void forTriangles(const Box2d& box, F f) const {
        // The callback returns true to stop early. A point given as a box of zero size works too,
        // since all the comparisons include the borders.
        if (m_triangles.empty() || !box.isValid())
            return;
        if (box.minimum()[0] > m_extent.maximum()[0] || box.maximum()[0] < m_extent.minimum()[0] ||
            box.minimum()[1] > m_extent.maximum()[1] || box.maximum()[1] < m_extent.minimum()[1])
            return;
        int i0, i1, j0, j1;
        cells(box, i0, i1, j0, j1);
        std::vector<unsigned> hits;
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                for (unsigned t : m_buckets[static_cast<std::size_t>(j) * m_nx + i]) {
                    // A bucket is wider than the query may be, so each candidate's own box is
                    // tested as well.
                    const Box2d& b = m_boxes[t];
                    if (b.minimum()[0] <= box.maximum()[0] && b.maximum()[0] >= box.minimum()[0] &&
                        b.minimum()[1] <= box.maximum()[1] && b.maximum()[1] >= box.minimum()[1])
                        hits.push_back(t);
                }
        // A triangle spread over several buckets is found several times; sorting brings the
        // repeats together for unique() and makes the order independent of the buckets.
        std::sort(hits.begin(), hits.end());
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        for (unsigned t : hits)
            if (f(t))
                return;
    }

    std::shared_ptr<orv::SRSTransform> m_fromSource;
    Box2d m_near;
    double m_offset = 0;
    std::unordered_map<PointKey, unsigned, PointKeyHash> m_index;
    std::vector<Vec3d> m_points;
    std::vector<Vec3f> m_normals;
    std::vector<std::array<unsigned, 3>> m_triangles;
    std::vector<Box2d> m_boxes;
    Box2d m_extent;
    double m_cell = 1;
    int m_nx = 1, m_ny = 1;
    std::vector<std::vector<unsigned>> m_buckets;
};

} // namespace

TerrainSource::~TerrainSource() = default;

// Gives a grid, a triangle set or null, and callers have to expect null. The file is tried as a
// raster first and as vector data after that.
std::unique_ptr<TerrainSource> TerrainSource::Open(GenerationRun& run,
                                                   const FeatureCursor& feature) {
    const std::wstring stored = feature.text(orv::TerrainSurface::_SurfaceFile);
    const std::wstring code = feature.text(orv::TerrainBase::_CoordSysCode);
    const double offset = feature.number(orv::CityObject::_ElevationOffset, 0.0);
    const int priority = static_cast<int>(feature.number(orv::TerrainBase::_Priority, 0.0));
    if (stored.empty()) {
        ORV_LOG_WARN("Terrain surface " << feature.id() << " names no surface file");
        return nullptr;
    }
    // Stored paths lie inside the model's side folder; one that steps out is not read.
    const std::wstring path = run.database().ResolveInternalResourcePath(stored);
    if (GdalDataset raster = OpenRaster(path)) {
        GDALDatasetH ds = static_cast<GDALDatasetH>(raster.get());
        double gt[6];
        // Without a band there are no heights, and without a placement the pixels have no position
        // on the ground.
        if (GDALGetRasterCount(ds) < 1 || !GeoTransformOf(ds, gt)) {
            ORV_LOG_WARN("Terrain surface " << feature.id() << ": the grid " << stored
                                            << " has no placement");
            return nullptr;
        }
        const auto srs = SourceSrs(run, code, GDALGetProjectionRef(ds));
        // The dataset moves into the grid, which reads from it later. Everything needed from the
        // raw handle has been fetched before this point.
        auto grid = std::make_unique<GridTerrain>(run, feature.id(), priority, std::move(raster),
                                                  gt, srs, offset);
        return grid;
    }
    if (GdalDataset vector = OpenVector(path)) {
        GDALDatasetH ds = static_cast<GDALDatasetH>(vector.get());
        // The first layer's system stands for all layers. Left empty, it makes SourceSrs() go on
        // to the database's system.
        std::string wkt;
        if (GDALDatasetGetLayerCount(ds) > 0)
            if (OGRSpatialReferenceH sr = OGR_L_GetSpatialRef(GDALDatasetGetLayer(ds, 0))) {
                char* text = nullptr;
                if (OSRExportToWkt(sr, &text) == OGRERR_NONE && text)
                    wkt = text;
                // The exported text is allocated by the library and has to be released here, also
                // when the export failed.
                CPLFree(text);
            }
        const auto srs = SourceSrs(run, code, wkt.c_str());
        auto tin = std::make_unique<TinTerrain>(feature.id(), priority);
        // The triangles of the region and a rim around it, so that normals and heights just
        // outside the region come out as in the neighbouring regions.
        Box2d near = run.region();
        // The same rim as the grid's cache box: a region of 1000 by 800 is widened by 350 on each
        // side.
        const double rim = std::max(near.size()[0], near.size()[1]) * 0.25 + 100.0;
        near.minimum() -= Vec2d(rim, rim);
        near.maximum() += Vec2d(rim, rim);
        // A surface without triangles near this region is an ordinary case, so no warning is
        // logged. On success the triangles have been copied, and the dataset may close when this
        // block ends.
        if (!tin->load(ds, run, srs, near, offset))
            return nullptr;
        return tin;
    }
    // Reached when neither reader opened the file; a reason, if one is found, is appended to the
    // message.
    const std::string why = RasterRefusal(path);
    ORV_LOG_WARN("Terrain surface " << feature.id() << ": cannot read the surface file " << stored
                                    << (why.empty() ? "" : ". ") << why);
    return nullptr;
}

} // namespace Townweave
