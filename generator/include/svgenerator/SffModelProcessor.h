#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svcore/sff/SFF2BVH.h"
#include "svgenerator/BVHCacheEntry.h"
#include "svgenerator/SvGeneratorExport.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/EffectSet.h"
#include "townweave/IModelProcessor.h"

class sff_file_os;
class sff_writer;

namespace orv {

class IImage;
class MeshConsolidation;
class TriangleMesh;

// Writes what the city-object generator makes for one tile into one compressed SFF tile file
// (objects with their meshes merged per material, instance references, and a bounding-volume
// hierarchy over every triangle of the tile) and the tile's textures as DDS files beside it.
// Geometry is written relative to the tile set's origin in single precision. One processor
// serves one tile on one thread.
class SVGENERATOR_EXPORT SffModelProcessor : public Townweave::IModelProcessor {
public:
    // Opens base name + ".sff" at once; throws the file stream's std::runtime_error when the
    // file cannot be created. Textures are named name + suffix + ".dds" in the base's folder.
    SffModelProcessor(const wchar_t* baseName, const wchar_t* textureSuffix,
                      const Vec<3, double>& origin, const BBox<2, double>& tileRegion);
    ~SffModelProcessor() override;
    SffModelProcessor(const SffModelProcessor&) = delete;
    SffModelProcessor& operator=(const SffModelProcessor&) = delete;

    void BeginModel() override;
    void BeginObject(const std::int64_t& id) override;
    void AddMesh(ObjectLOD lod, const TriangleMesh* mesh,
                 const EffectDefinition* material) override;
    void AddInstanceMesh(ObjectLOD lod, const Mat<4, double>& placement,
                         const wchar_t* modelName) override;
    // Only a plain file name is kept: a name with a folder part (or "." or "..") is refused
    // with a warning and nothing is written.
    std::wstring AddTextureFile(const wchar_t* name, const std::shared_ptr<IImage>& image,
                                int kind) override;
    void EndObject() override;
    void EndModel() override;
    int CurrentLevel() const override { return m_objectLevel; }

    // Completes and closes the tile file; throws when its bytes cannot all be written. The
    // destructor completes a file not finished, but cannot report a failure.
    void finish();

    // The content written, relative to the origin; empty before anything was.
    const BBox<3, double>& getBBox() const { return m_bbox; }

    // Keeps a copy of the triangles written from here on, from which pickingStructure makes
    // the tile's picking structure without reading the file back.
    void keepPickingTriangles();
    // The picking structure of the triangles kept so far (taken: a second call starts from
    // none), the same as SFF2BVH reads from the completed file once every object was written;
    // empty pointers when none were kept.
    BVHCacheEntry pickingStructure();

    // Appends source's triangles to target, positions moved by -offset.
    static void AddTrianglesToMesh(TriangleMesh& target, const TriangleMesh& source,
                                   const Vec<3, double>& offset);

private:
    // Component mask, caller's definition (identity), then our copy of it.
    struct MeshKey {
        std::int32_t mask = 0;
        const EffectDefinition* identity = nullptr;
        const EffectDefinition* effect = nullptr;
        bool operator<(const MeshKey& other) const;
    };

    void MeshToSff(sff_writer& writer, const EffectDefinition* effect, const TriangleMesh& mesh);
    const float* toFloats(const double* values, std::size_t count);

    // The caller's materials live only during its calls: the processor keeps its own copies.
    EffectSet m_effects;
    std::unique_ptr<sff_file_os> m_stream;
    std::unique_ptr<sff_writer> m_writer;
    std::wstring m_textureFolder;
    std::wstring m_textureSuffix;
    Vec<3, double> m_origin;
    BBox<2, double> m_tileRegion;
    BBox<3, double> m_bbox;
    std::int32_t m_objectLevel = 0;
    std::map<MeshKey, std::unique_ptr<TriangleMesh>> m_objectMeshes;
    std::unique_ptr<MeshConsolidation> m_consolidation;
    DynamicBuffer<unsigned char> m_scratch;
    std::unique_ptr<SFF2BVH::Triangles> m_picking;
    bool m_finished = false;
};

} // namespace orv
