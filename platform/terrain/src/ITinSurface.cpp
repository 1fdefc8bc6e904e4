#include "terrain/ITinSurface.h"

#include "GdalSupport.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace orv {

namespace {

class TinFile : public ITinSurface {
public:
    explicit TinFile(std::FILE* file) : m_file(file) {}
    ~TinFile() override {
        write();
        std::fclose(m_file);
    }

    void appendTriangles(const std::vector<Vec<3, double>>& corners) override {
        for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
            bool finite = true;
            for (std::size_t k = i; k < i + 3; ++k)
                for (int c = 0; c < 3; ++c)
                    finite = finite && std::isfinite(corners[k][c]);
            if (finite)
                m_triangles.push_back({corners[i], corners[i + 1], corners[i + 2]});
        }
    }
    std::size_t getTriangleCount() const override { return m_triangles.size(); }
    Vec<3, double> getSamplePoint(std::size_t i) const override {
        if (i >= m_triangles.size())
            return Vec<3, double>(0.0);
        const auto& t = m_triangles[i];
        return Vec<3, double>((t[0][0] + t[1][0] + t[2][0]) / 3, (t[0][1] + t[1][1] + t[2][1]) / 3,
                              (t[0][2] + t[1][2] + t[2][2]) / 3);
    }
    BBox<3, double> getBoundingBox() const override {
        BBox<3, double> box;
        for (const auto& t : m_triangles)
            for (const auto& p : t)
                box.extend(p);
        return box;
    }
    void removeTriangle(std::size_t i) override {
        if (i < m_triangles.size())
            m_triangles.erase(m_triangles.begin() + static_cast<std::ptrdiff_t>(i));
    }

private:
    void write() {
        std::fputs("{\"type\":\"FeatureCollection\",\"features\":[", m_file);
        bool first = true;
        for (const auto& t : m_triangles) {
            std::fputs(first ? "\n" : ",\n", m_file);
            first = false;
            std::fputs("{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Polygon\","
                       "\"coordinates\":[[",
                       m_file);
            for (int k = 0; k < 4; ++k) {
                const Vec<3, double>& p = t[k % 3];
                std::fprintf(m_file, "%s[%.17g,%.17g,%.17g]", k ? "," : "", p[0], p[1], p[2]);
            }
            std::fputs("]]}}", m_file);
        }
        std::fputs("\n]}\n", m_file);
    }

    std::FILE* m_file;
    std::vector<std::array<Vec<3, double>, 3>> m_triangles;
};

} // namespace

ITinSurface::~ITinSurface() = default;

std::shared_ptr<ITinSurface> ITinSurface::Create(const std::wstring& path) {
    if (path.empty())
        return nullptr;
    std::FILE* file = std::fopen(terrain::Utf8(path).c_str(), "wb");
    if (!file)
        return nullptr;
    return std::make_shared<TinFile>(file);
}

} // namespace orv
