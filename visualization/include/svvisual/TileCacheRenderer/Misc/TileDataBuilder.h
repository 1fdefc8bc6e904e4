#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "svcore/Mat.h"
#include "svcore/Vec.h"
#include "svvisual/SvVisualExport.h"

namespace fdo {
class bvh;
}

namespace orv {

class EffectDefinition;
class EffectSet;
class MeshConsolidation;
struct SharedModelData;
class TileIDDataBuilder;
class TriangleMesh;
struct TileData;

// Collects the content of one tile or one shared model as a stream of calls and turns it into
// tile data or a shared model: meshes are merged per (mesh format, material), each merged mesh
// becomes one model record with its graphics-system buffers, BVH, per-vertex ids and effect.
// A builder serves one tile or one model; it is discarded after a finish call.
class SVVISUAL_EXPORT TileDataBuilder {
public:
    enum BuildMode { Tile = 0, Model = 1 };

    TileDataBuilder(BuildMode mode, const Vec<3, double>& offset);
    // Copies share the tile, the consolidation and the identity builder.
    TileDataBuilder(const TileDataBuilder& other);
    TileDataBuilder& operator=(const TileDataBuilder& other);
    virtual ~TileDataBuilder();

    BuildMode buildMode() const;
    int currentLevel() const;
    void beginObject(uint64_t objectID);
    void endObject();

    virtual void addMesh(const TriangleMesh& mesh, const EffectDefinition& material);
    virtual void addInstanceMesh(const Mat<4, double>& matrix, const wchar_t* modelFile);
    virtual void addBVH(const std::shared_ptr<fdo::bvh>& bvh);
    virtual void reserveLocalID();

    std::shared_ptr<TileData> finishTileCreation();
    std::shared_ptr<SharedModelData> finishModelCreation();

private:
    void finish(TileData* tile, SharedModelData* model);
    unsigned int localID();

    Vec<3, double> m_offset;
    std::shared_ptr<TileData> m_tile;
    std::shared_ptr<MeshConsolidation> m_consolidation;
    std::vector<std::shared_ptr<fdo::bvh>> m_bvhs;
    std::map<std::wstring, int> m_modelIndex;
    // Materials registered in one set give equal consolidation keys; shared by copies so the
    // consolidation's pointers stay valid.
    std::shared_ptr<EffectSet> m_materials;
    std::shared_ptr<TileIDDataBuilder> m_ids;
    int m_levels = 0;
};

} // namespace orv
