#pragma once

// What the generator's tests share: a processor that records and checks the calls it gets,
// small models made by the tests, and geometry measures.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "svcore/BBox.h"
#include "svcore/Mat.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/images/IImage.h"
#include "svcore/sff/SFF2BVH.h"
#include "svdata/City.h"
#include "svdata/Database.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/EffectDefinitionUtil.h"
#include "svmeshbase/TriangleMesh.h"
#include "svmeshbase/TriangleMeshTool.h"
#include "svtest/TempDir.h"
#include "townweave/IModelProcessor.h"
#include "townweave/TownweaveGenerator.h"

namespace twtest {

using Townweave::IModelProcessor;
using Townweave::TownweaveGenerator;
using Box2d = orv::BBox<2, double>;
using Vec2d = orv::Vec<2, double>;
using Vec3d = orv::Vec<3, double>;

struct RecordedMesh {
    int lod = 0;
    std::shared_ptr<orv::TriangleMesh> mesh;
    orv::EffectDefinition effect;
};

struct RecordedInstance {
    int lod = 0;
    orv::Mat<4, double> placement;
    std::wstring model;
    Vec3d position() const { return Vec3d(placement(3, 0), placement(3, 1), placement(3, 2)); }
};

struct RecordedObject {
    std::int64_t id = 0;
    std::vector<RecordedMesh> meshes;
    std::vector<RecordedInstance> instances;
};

struct RecordedTexture {
    std::wstring name;
    std::shared_ptr<orv::IImage> image;
    int kind = -1;
};

// Records every call and notes each one that breaks the protocol: one model, objects opened
// and closed in pairs, meshes and instances only inside objects, meshes whose components are
// what their material needs. In tiles every feature's object lies inside the object of its
// class (the readers' identity levels): those outer objects are recorded in `classes`, the
// features' in `objects`; an export has no class level (classLevels false).
class RecordingProcessor : public IModelProcessor {
public:
    explicit RecordingProcessor(bool classLevels = true) : m_classLevels(classLevels) {}

    void BeginModel() override {
        if (m_begun)
            fault("BeginModel twice");
        m_begun = true;
    }
    void BeginObject(const std::int64_t& id) override {
        inModel("BeginObject");
        if (m_classLevels && m_open.empty()) {
            classes.push_back(id);
            m_open.push_back(kClassLevel);
            return;
        }
        m_open.push_back(objects.size());
        objects.push_back(RecordedObject());
        objects.back().id = id;
    }
    void AddMesh(ObjectLOD lod, const orv::TriangleMesh* mesh,
                 const orv::EffectDefinition* material) override {
        inObject("AddMesh");
        if (!mesh || !material) {
            fault("AddMesh without mesh or material");
            return;
        }
        RecordedMesh r;
        r.lod = lod;
        r.mesh = std::make_shared<orv::TriangleMesh>();
        r.mesh->copyFrom(*mesh);
        r.effect = *material;
        const auto needed = orv::EffectDefinitionUtil::GetMeshFormat(*material);
        if (!needed.isSubsetOf(orv::TriangleMeshTool::MeshFormat(*mesh)))
            fault("a mesh lacks what its material needs");
        if (!orv::TriangleMeshTool::MeshDataValid(*mesh, true))
            fault("an inconsistent mesh");
        if (!m_open.empty() && m_open.back() != kClassLevel)
            objects[m_open.back()].meshes.push_back(std::move(r));
    }
    void AddInstanceMesh(ObjectLOD lod, const orv::Mat<4, double>& placement,
                         const wchar_t* model) override {
        inObject("AddInstanceMesh");
        RecordedInstance r;
        r.lod = lod;
        r.placement = placement;
        r.model = model ? model : L"";
        if (!m_open.empty() && m_open.back() != kClassLevel)
            objects[m_open.back()].instances.push_back(r);
    }
    std::wstring AddTextureFile(const wchar_t* name, const std::shared_ptr<orv::IImage>& image,
                                int kind) override {
        inObject("AddTextureFile");
        textures.push_back({name ? name : L"", image, kind});
        return keepsTextures ? std::wstring(name) + L"_kept.dds" : std::wstring();
    }
    void EndObject() override {
        inModel("EndObject");
        if (m_open.empty()) {
            fault("EndObject without BeginObject");
            return;
        }
        m_open.pop_back();
        if (onEndObject)
            onEndObject(*this);
    }
    void EndModel() override {
        inModel("EndModel");
        if (!m_open.empty())
            fault("EndModel with objects open");
        m_ended = true;
    }

    // True when one whole model came and nothing broke the protocol.
    ::testing::AssertionResult complete() const {
        if (!m_begun || !m_ended)
            return ::testing::AssertionFailure() << "no whole model";
        if (!faults.empty())
            return ::testing::AssertionFailure() << faults.front();
        return ::testing::AssertionSuccess();
    }

    std::vector<RecordedObject> objects;
    // The class of each class level, in order.
    std::vector<std::int64_t> classes;
    std::vector<RecordedTexture> textures;
    std::vector<std::string> faults;
    bool keepsTextures = true;
    std::function<void(RecordingProcessor&)> onEndObject;

private:
    void fault(const std::string& what) { faults.push_back(what); }
    void inModel(const char* call) {
        if (!m_begun || m_ended)
            fault(std::string(call) + " outside the model");
    }
    void inObject(const char* call) {
        inModel(call);
        if (m_open.empty() || m_open.back() == kClassLevel)
            fault(std::string(call) + " outside an object");
    }

    static constexpr std::size_t kClassLevel = ~std::size_t(0);
    bool m_classLevels;
    bool m_begun = false;
    bool m_ended = false;
    std::vector<std::size_t> m_open;
};

// A copy of a model (its file, journals and side folder) in a folder; the copy's path.
inline std::string CopyModel(const std::string& model, const std::string& folder,
                             const std::string& name) {
    namespace fs = std::filesystem;
    const std::string path = folder + "/" + name + ".svdb";
    fs::copy_file(model, path);
    for (const char* journal : {"-wal", "-shm"})
        if (fs::exists(model + journal))
            fs::copy_file(model + journal, path + journal);
    fs::copy(model.substr(0, model.size() - 5) + ".files", folder + "/" + name + ".files",
             fs::copy_options::recursive);
    return path;
}

// The model's own coordinate system.
inline std::shared_ptr<orv::SRSCoordSys> ModelSrs(const std::shared_ptr<orv::Database>& db) {
    orv::City city(db);
    if (!city.queryAndRead(orv::City::RecordID))
        return nullptr;
    return orv::SRSCoordSys::Create(city.getCoordSysWkt());
}

// Settings as tile generation fills them, for a model generated in its own system.
inline TownweaveGenerator::Settings TileSettings(const std::shared_ptr<orv::Database>& db,
                                                 int lod) {
    TownweaveGenerator::Settings s;
    s.database = db;
    s.setCityPath(db->FilesPath());
    const auto srs = ModelSrs(db);
    s.setSrs(srs, srs);
    s.lod = static_cast<orv::TileSetInfo::GeneratorLOD>(lod);
    s.detail = 125.0;
    return s;
}

inline double TriangleArea2D(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
    return 0.5 * std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

inline double MeshArea2D(const orv::TriangleMesh& m) {
    double area = 0;
    for (std::uint32_t t = 0; t + 2 < m.indices.size(); t += 3)
        area += TriangleArea2D(m.positions[m.indices[t]], m.positions[m.indices[t + 1]],
                               m.positions[m.indices[t + 2]]);
    return area;
}

// The ground picking structure tile generation would read from a ground tile holding these
// meshes: an SFF file of the meshes relative to the origin, read back.
inline std::shared_ptr<orv::SFF2BVH>
GroundFromMeshes(const std::vector<const orv::TriangleMesh*>& meshes, const Vec3d& origin,
                 const std::string& file) {
    orv::TriangleMesh all;
    for (const orv::TriangleMesh* m : meshes) {
        const unsigned base = all.positions.size();
        for (std::uint32_t i = 0; i < m->positions.size(); ++i)
            all.positions.push_back(Vec3d(m->positions[i][0] - origin[0],
                                          m->positions[i][1] - origin[1],
                                          m->positions[i][2] - origin[2]));
        for (std::uint32_t i = 0; i < m->indices.size(); ++i)
            all.indices.push_back(base + m->indices[i]);
    }
    if (!all.writeToSff(svtest::WidenUtf8(file), 1))
        return nullptr;
    return std::make_shared<orv::SFF2BVH>(svtest::WidenUtf8(file));
}

// An Arc/Info ASCII grid (rows from the north), heights from f at the cell centres.
inline void WriteGrid(const std::string& path, double x0, double y0, double cell, int cols,
                      int rows, const std::function<double(double, double)>& f) {
    std::ofstream out(path);
    out.precision(17);
    out << "ncols " << cols << "\nnrows " << rows << "\nxllcorner " << x0 << "\nyllcorner " << y0
        << "\ncellsize " << cell << "\nNODATA_value -9999\n";
    for (int r = rows - 1; r >= 0; --r) {
        for (int c = 0; c < cols; ++c)
            out << (c ? " " : "") << f(x0 + (c + 0.5) * cell, y0 + (r + 0.5) * cell);
        out << "\n";
    }
}

// A binary PPM image, rows from the top, three bytes a pixel.
inline void WritePpm(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

// An RGBA PNG file, rows from the top.
inline void WritePng(const std::string& path, int w, int h,
                     const std::vector<unsigned char>& rgba) {
    auto be32 = [](std::string& s, std::uint32_t v) {
        for (int k = 3; k >= 0; --k)
            s.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
    };
    auto chunk = [&](std::string& file, const char* type, const std::string& data) {
        be32(file, static_cast<std::uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        file += body;
        be32(file, static_cast<std::uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string header;
    be32(header, static_cast<std::uint32_t>(w));
    be32(header, static_cast<std::uint32_t>(h));
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(rgba.data()) + 4 * w * y, 4 * w);
    }
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
             reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    packed.resize(packedSize);
    std::string file("\x89PNG\r\n\x1a\n", 8);
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", packed);
    chunk(file, "IEND", std::string());
    std::ofstream(path, std::ios::binary) << file;
}

} // namespace twtest
