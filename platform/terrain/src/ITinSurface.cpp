/*
 * Collects triangles and loose points for a surface and writes them as GeoJSON when the object is
 * destroyed. Finished triangles are stored as they come, while points to be triangulated are
 * gathered and meshed only when the triangles are next needed. Counting, sampling and removal
 * share one index that runs through the stored triangles and then the mesh, so an index holds only
 * until something is added or removed.
 */
#include "terrain/ITinSurface.h"

#include "GdalSupport.h"

#include <gdal_alg.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

namespace orv {

namespace {

using Triangle = std::array<Vec<3, double>, 3>;

bool IsFinite(const Vec<3, double>& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Twice the signed x/y area of the triangle a, b, c.
double Cross(const Vec<3, double>& a, const Vec<3, double>& b, const Vec<3, double>& c) {
    // Positive when a, b, c run counter-clockwise: (0, 0), (1, 0), (0, 1) gives 1 * 1 - 0 * 0 = 1.
    // Heights play no part.
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

struct TriangulationDeleter {
    void operator()(GDALTriangulation* t) const { GDALTriangulationFree(t); }
};

// Delaunay triangles over x/y of distinct points, counter-clockwise; none when the points do not
// span an area or the triangulation is unavailable or fails.
std::vector<Triangle> Triangulate(const std::vector<Vec<3, double>>& points) {
    std::vector<Triangle> result;
    const std::size_t n = points.size();
    // GDAL takes the count as an int, so a larger input is refused before the cast below.
    if (n < 3 || n > static_cast<std::size_t>(INT_MAX))
        return result;
    // The triangulation rejects flat input noisily; points on one line have no surface anyway.
    bool spansArea = false;
    // The points are distinct, so the first two fix a line and a single point off it proves an
    // area. (0, 0), (1, 1), (2, 2) gives 0 and ends here.
    for (std::size_t i = 2; i < n && !spansArea; ++i)
        spansArea = Cross(points[0], points[1], points[i]) != 0.0;
    if (!spansArea || !GDALHasTriangulation())
        return result;
    // Relative to the first point, so that projected coordinates keep their precision.
    std::vector<double> xs(n), ys(n);
    for (std::size_t i = 0; i < n; ++i) {
        xs[i] = points[i][0] - points[0][0];
        ys[i] = points[i][1] - points[0][1];
    }
    terrain::QuietErrors quiet;
    const std::unique_ptr<GDALTriangulation, TriangulationDeleter> mesh(
        GDALTriangulationCreateDelaunay(static_cast<int>(n), xs.data(), ys.data()));
    if (!mesh)
        return result;
    for (int f = 0; f < mesh->nFacets; ++f) {
        const int* idx = mesh->pasFacets[f].anVertexIdx;
        bool inRange = true;
        for (int k = 0; k < 3; ++k)
            inRange = inRange && idx[k] >= 0 && static_cast<std::size_t>(idx[k]) < n;
        if (!inRange)
            continue;
        Triangle t{points[idx[0]], points[idx[1]], points[idx[2]]};
        // Measured on the caller's coordinates, not the shifted ones, so the winding holds for the
        // corners that are stored.
        const double area = Cross(t[0], t[1], t[2]);
        if (area == 0.0)
            continue;
        // Swapping two corners reverses the winding: (0, 0), (0, 1), (1, 0) has -1 and becomes 1.
        if (area < 0.0)
            std::swap(t[1], t[2]);
        result.push_back(t);
    }
    return result;
}

class TinFile : public ITinSurface {
public:
    // Takes over an open, non-null file, which the destructor closes.
    explicit TinFile(std::FILE* file) : m_file(file) {}
    ~TinFile() override {
        // The content reaches the file only here, from whatever triangles are left. The virtual
        // getters used by write() still resolve to TinFile's own, as its destructor is the one
        // running.
        write();
        std::fclose(m_file);
    }

    void appendTriangles(const std::vector<Vec<3, double>>& corners) override {
        // Three corners make a triangle and a remainder is ignored: 7 corners give triangles at 0
        // and 3. Adding 2 to i, rather than subtracting from the size, keeps an empty list from
        // wrapping round.
        for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
            bool finite = true;
            for (std::size_t k = i; k < i + 3; ++k)
                for (int c = 0; c < 3; ++c)
                    finite = finite && std::isfinite(corners[k][c]);
            // One NaN or infinite value drops the whole triangle, since JSON has no number for it.
            if (finite)
                m_triangles.push_back({corners[i], corners[i + 1], corners[i + 2]});
        }
    }
    void addGeometry(const std::vector<std::vector<Vec<3, double>>>& parts,
                     bool triangulate) override {
        for (const auto& part : parts)
            for (const auto& p : part) {
                if (!IsFinite(p))
                    continue;
                if (!triangulate) {
                    m_extraBox.extend(p);
                    continue;
                }
                // + 0.0 makes -0 and 0 one key.
                if (m_massXY.emplace(p[0] + 0.0, p[1] + 0.0).second) {
                    // The first point at an x/y position wins: (1, 2, 5) followed by (1, 2, 9)
                    // keeps height 5. This gives Triangulate() the distinct points it relies on.
                    m_massPoints.push_back(p);
                    m_meshStale = true;
                }
            }
    }
    std::size_t getTriangleCount() const override {
        updateMesh();
        return m_triangles.size() + m_mesh.size();
    }
    Vec<3, double> getSamplePoint(std::size_t i) const override {
        // Asking for the count also refreshes the mesh, which must happen before triangle() reads
        // it.
        if (i >= getTriangleCount())
            return Vec<3, double>(0.0);
        const Triangle& t = triangle(i);
        return Vec<3, double>((t[0][0] + t[1][0] + t[2][0]) / 3, (t[0][1] + t[1][1] + t[2][1]) / 3,
                              (t[0][2] + t[1][2] + t[2][2]) / 3);
    }
    BBox<3, double> getBoundingBox() const override {
        // Starts from the points that were not triangulated; mass points count only as corners of
        // a triangle.
        BBox<3, double> box = m_extraBox;
        for (std::size_t i = 0, n = getTriangleCount(); i < n; ++i)
            for (const auto& p : triangle(i))
                box.extend(p);
        return box;
    }
    void removeTriangle(std::size_t i) override {
        // The index refers to the current mesh, so that is brought up to date first. Later
        // triangles move down by one, so several removals should go from the highest index to the
        // lowest.
        updateMesh();
        if (i < m_triangles.size())
            m_triangles.erase(m_triangles.begin() + static_cast<std::ptrdiff_t>(i));
        else if (i - m_triangles.size() < m_mesh.size())
            m_mesh.erase(m_mesh.begin() + static_cast<std::ptrdiff_t>(i - m_triangles.size()));
    }

private:
    // Appended triangles first, then those of the mass points.
    const Triangle& triangle(std::size_t i) const {
        return i < m_triangles.size() ? m_triangles[i] : m_mesh[i - m_triangles.size()];
    }
    // Const calls can write the cached mesh here, so threads sharing a surface need a lock even
    // for reading.
    void updateMesh() const {
        if (!m_meshStale)
            return;
        m_mesh = Triangulate(m_massPoints);
        m_meshStale = false;
    }

    void write() {
        std::fputs("{\"type\":\"FeatureCollection\",\"features\":[", m_file);
        bool first = true;
        for (std::size_t i = 0, n = getTriangleCount(); i < n; ++i) {
            const Triangle& t = triangle(i);
            std::fputs(first ? "\n" : ",\n", m_file);
            first = false;
            std::fputs("{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Polygon\","
                       "\"coordinates\":[[",
                       m_file);
            // A polygon ring ends on its first corner, so k = 3 wraps round to corner 0.
            for (int k = 0; k < 4; ++k) {
                const Vec<3, double>& p = t[k % 3];
                // 17 significant digits are enough to bring a double back unchanged.
                std::fprintf(m_file, "%s[%.17g,%.17g,%.17g]", k ? "," : "", p[0], p[1], p[2]);
            }
            std::fputs("]]}}", m_file);
        }
        std::fputs("\n]}\n", m_file);
    }

    std::FILE* m_file;
    std::vector<Triangle> m_triangles;
    std::vector<Vec<3, double>> m_massPoints;
    // The x/y keys of m_massPoints, kept to turn duplicates away.
    std::set<std::pair<double, double>> m_massXY;
    // Covers points that belong to no triangle and so are not written to the file.
    BBox<3, double> m_extraBox;
    mutable std::vector<Triangle> m_mesh;
    // Set when m_massPoints grows; while it is set, m_mesh must not be read.
    mutable bool m_meshStale = false;
};

} // namespace

ITinSurface::~ITinSurface() = default;

std::shared_ptr<ITinSurface> ITinSurface::Create(const std::wstring& path) {
    if (path.empty())
        return nullptr;
    // An existing file is emptied at once, long before the new content is written.
    std::FILE* file = std::fopen(terrain::Utf8(path).c_str(), "wb");
    if (!file)
        return nullptr;
    return std::make_shared<TinFile>(file);
}

} // namespace orv
