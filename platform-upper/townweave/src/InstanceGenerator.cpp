/*
 * Turns the features of one class into instanced models standing on the ground. A cursor walks the
 * features of the region, and each one is either placed at its points, or at the centre of its
 * box, or, for tree areas, scattered over a lattice. Both ways end in the same placement step,
 * which finds the ground height and chooses between the feature's own model and the built-in one.
 * Scattering takes its randomness from hashes of lattice cells, so separate runs over neighbouring
 * regions agree on every tree without sharing state.
 */
#include "InstanceGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "FeatureCursor.h"
#include "GenerationRun.h"
#include "GroundHeight.h"
#include "MeshBuilder.h"
#include "svdata/CityObject.h"
#include "townweave/DefaultStyles.h"

namespace Townweave {

namespace {

using Vec2d = orv::Vec<2, double>;
using Vec3d = orv::Vec<3, double>;

// No area scatters more trees than this into one region.
constexpr int kMaxScattered = 50000;

// The finishing step of SplitMix64: each shift and odd multiplication can be undone, so different
// inputs give different outputs. Unsigned overflow wraps and is intended.
std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A number in [0, 1) fixed for a lattice cell.
double Hash(std::int64_t i, std::int64_t j, std::uint64_t salt) {
    // The second index is salted and mixed before it meets the first, so cells (2, 5) and (5, 2)
    // are not tied together, and each salt gives a cell another number.
    const std::uint64_t h = Mix(static_cast<std::uint64_t>(i) * 0x9e3779b97f4a7c15ULL ^
                                Mix(static_cast<std::uint64_t>(j) + salt));
    // The top 53 bits fit a double exactly; the largest result is 1 - 2^-53, so 1 itself is not
    // reached.
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

bool IsPoints(const orv::GeometryBuffer& g) {
    return g.geom_type() == FdoGeometryType_Point || g.geom_type() == FdoGeometryType_MultiPoint;
}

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

// Serves one class for a whole run. A false result from emit or scatter means that the run refused
// to open an object and the class must stop; a feature that is merely skipped gives true.
class Generator {
public:
    Generator(GenerationRun& run, int classType)
        : m_run(run), m_classType(classType), m_style(DefaultStyles::ForClass(classType)) {}

    bool emit(const FeatureCursor& f) {
        const orv::GeometryBuffer& g = f.geometry();
        // Areas of the other classes fall through and get a single model.
        if (m_classType == 203 && IsArea(g))
            return scatter(f);
        if (!m_run.takesVolume(f.box()))
            return true;
        std::vector<Vec3d> points;
        if (IsPoints(g)) {
            for (int i = 0; i < g.point_count(); ++i)
                points.emplace_back(g.x_coord(i), g.y_coord(i), g.Is3D() ? g.z_coord(i) : 0.0);
        } else {
            // Lines and areas stand at the centre of their box, at their lowest height when they
            // have heights.
            const Vec2d c = f.box().center();
            points.emplace_back(c[0], c[1], g.Is3D() ? g.GetBBox3d().minimum()[2] : 0.0);
        }
        // One object holds all points of a multipoint.
        if (!m_run.beginObject(f.id()))
            return false;
        for (const Vec3d& p : points)
            place(f, p, size(f), 0.0);
        m_run.endObject();
        return true;
    }

private:
    // The size of the feature's built-in model.
    double size(const FeatureCursor& f) const {
        double v = 0;
        switch (m_classType) {
        case 203:
            v = f.number(L"_TreeHeight", 0.0);
            break;
        case 204:
            v = f.number(L"_Height", 0.0);
            break;
        case 210:
            v = f.number(orv::PipeConnector::_Diameter, 0.0);
            break;
        default:
            break;
        }
        // A missing, zero or negative value falls back to the style; pipe connectors are sized by
        // its width, the others by its height.
        if (v > 0)
            return v;
        return m_classType == 210 ? m_style.width : m_style.height;
    }

    void place(const FeatureCursor& f, const Vec3d& p, double size, double turn) {
        double z = p[2];
        // Where no ground is found z is left alone, so the point's own height remains.
        m_run.ground().at(p[0], p[1], z);
        z += f.number(orv::CityObject::_ElevationOffset, 0.0);
        const std::wstring uri = f.text(orv::CityFeature::_ModelUri);
        const IModelProcessor::ObjectLOD lod = m_run.objectLOD();
        // The feature's own model is scaled by its columns and ignores the size argument, so
        // scattered trees with such a model vary in turn but not in height.
        if (!uri.empty() && f.flag(orv::CityFeature::_ModelVisible, true)) {
            const Vec3d scale(f.number(orv::CityFeature::_ModelScaleX, 1.0),
                              f.number(orv::CityFeature::_ModelScaleY, 1.0),
                              f.number(orv::CityFeature::_ModelScaleZ, 1.0));
            const double rotation = f.number(orv::CityFeature::_ModelRotation, 0.0) + turn;
            z += f.number(orv::CityFeature::_ModelTranslateZ, 0.0);
            m_run.processor().AddInstanceMesh(lod, Placement(Vec3d(p[0], p[1], z), rotation, scale),
                                              uri.c_str());
            return;
        }
        // The built-in model is one unit in size; trees are slimmer than tall.
        const Vec3d scale =
            m_classType == 203 ? Vec3d(0.6 * size, 0.6 * size, size) : Vec3d(size, size, size);
        const double rotation = f.number(orv::CityFeature::_ModelRotation, 0.0) + turn;
        m_run.processor().AddInstanceMesh(lod, Placement(Vec3d(p[0], p[1], z), rotation, scale),
                                          m_style.model.c_str());
    }

    // Trees over an area, on a jittered lattice of the world: each tree goes to the region
    // holding it, so the area's trees are shared out among regions like points.
    bool scatter(const FeatureCursor& f) {
        if (!m_run.takesArea(f.box()))
            return true;
        double density = f.number(L"_Density", 0.0);
        // The negated test also replaces a NaN.
        if (!(density > 0))
            density = DefaultStyles::TreeDensity();
        // Density counts trees per square unit: 0.04 gives a spacing of 5. Capping it at 1 keeps
        // the spacing from falling below one unit.
        const double spacing = 1.0 / std::sqrt(std::min(density, 1.0));
        const orv::BBox<2, double>& region = m_run.region();
        const orv::BBox<2, double>& box = f.box();
        const double x0 = std::max(box.minimum()[0], region.minimum()[0]);
        const double x1 = std::min(box.maximum()[0], region.maximum()[0]);
        const double y0 = std::max(box.minimum()[1], region.minimum()[1]);
        const double y1 = std::min(box.maximum()[1], region.maximum()[1]);
        if (x1 < x0 || y1 < y0)
            return true;
        // Jitter leaves a tree inside its own cell, so the extra cell on each side is just a
        // margin. Floor keeps the numbering even across zero: -0.5 belongs to cell -1.
        const auto i0 = static_cast<std::int64_t>(std::floor(x0 / spacing)) - 1;
        const auto i1 = static_cast<std::int64_t>(std::floor(x1 / spacing)) + 1;
        const auto j0 = static_cast<std::int64_t>(std::floor(y0 / spacing)) - 1;
        const auto j1 = static_cast<std::int64_t>(std::floor(y1 / spacing)) + 1;
        const double height = size(f);
        bool begun = false;
        int placed = 0;
        for (std::int64_t j = j0; j <= j1 && placed < kMaxScattered; ++j) {
            for (std::int64_t i = i0; i <= i1 && placed < kMaxScattered; ++i) {
                // With a spacing of 5, cell 3 puts its tree between 15.5 and 19.5, so trees of
                // neighbouring cells stay at least a fifth of the spacing apart. The position must
                // depend on nothing but the cell and the spacing: anything taken from the region
                // would make neighbours double or lose trees at their border.
                const Vec2d p((i + 0.1 + 0.8 * Hash(i, j, 1)) * spacing,
                              (j + 0.1 + 0.8 * Hash(i, j, 2)) * spacing);
                if (!m_run.takesPoint(p) || !f.geometry().PointInPolygon(p[0], p[1]))
                    continue;
                // The object opens with the first tree, so an area without trees here leaves no
                // empty object.
                if (!begun) {
                    if (!m_run.beginObject(f.id()))
                        return false;
                    begun = true;
                }
                // Heights vary from 80 to 120 percent: 10 becomes 8 to 12. Salts 3 and 4 keep
                // height and turn apart from the position.
                const double h = height * (0.8 + 0.4 * Hash(i, j, 3));
                place(f, Vec3d(p[0], p[1], 0.0), h, 360.0 * Hash(i, j, 4));
                ++placed;
            }
        }
        if (begun)
            m_run.endObject();
        return true;
    }

    GenerationRun& m_run;
    int m_classType;
    DefaultStyles::ClassStyle m_style;
};

} // namespace

// Stops at the first refused object, since later features would be refused as well.
void GenerateInstances(GenerationRun& run, short classId, int classType) {
    Generator generator(run, classType);
    FeatureCursor cursor(run, classId, run.region());
    while (cursor.next())
        if (!generator.emit(cursor))
            return;
}

} // namespace Townweave
