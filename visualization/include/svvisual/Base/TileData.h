#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Vesk/Buffers.h"
#include "Vesk/Math.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svmeshbase/EffectDefinition.h"
#include "svvisual/SvVisualExport.h"

namespace fdo {
class bvh;
}

namespace orv {

class EffectManager;
class IImage;
class PathResolver;
class TileIDData;
template <class ResourceID, class Resource> class SharedResourceManager;
struct SharedModelData;
struct TileWorkloadInfo;

// One consolidated mesh, ready for the graphics system to draw, with the per-vertex local
// object ids kept beside it for picking and highlighting. Copies share buffers and pointers.
struct SVVISUAL_EXPORT ModelData {
    ModelData();
    ModelData(const ModelData& other);
    ModelData& operator=(const ModelData& other);
    ~ModelData();

    // Builds the picking hierarchy over the triangles of the buffers, once: a record that
    // already has one keeps it.
    void createSpatialIndex();

    EffectDefinition material;
    Vesk::Objects::AutoPtr<Vesk::Devices::AVertexBuffer> vertexBuffer;
    Vesk::Objects::AutoPtr<Vesk::Devices::AIndexBuffer> indexBuffer;
    Vesk::Objects::SBox3 box;
    std::shared_ptr<fdo::bvh> bvh;
    std::shared_ptr<DynamicBuffer<unsigned int>> vertexIDs;
};

// A loaded instanced model, shared by every tile that places it.
struct SVVISUAL_EXPORT SharedModelData {
    std::vector<ModelData> models;
    // Main-memory size with textures, set when the model is finished.
    uint32_t sizeInBytes = 0;
};

// One placement of a shared model.
struct SVVISUAL_EXPORT Instance {
    Instance();
    virtual ~Instance();
    Instance(const Instance& other);
    Instance& operator=(const Instance& other);

    // Placement in the tile's local frame, translation in elements 12 to 14.
    Vesk::Objects::ADevMatrix matrix;
    // Local object id in the tile's identity table, or the undefined local id.
    uint32_t localID;
};

// The placements of one shared model in a tile.
struct SVVISUAL_EXPORT InstancedModel {
    // A file path (relative as stored, absolute once resolved) or a built-in model id.
    std::wstring modelFile;
    std::vector<Instance> instances;
    // Empty until the model is resolved.
    std::shared_ptr<SharedModelData> model;
};

// One tile in main memory between loading and upload. Only the update state changes once the
// tile is shared; everything else is written by its builder before it is published.
struct SVVISUAL_EXPORT TileData {
    enum UpdateState : int32_t {
        Current = 0,  // as loaded
        Changed = 1,  // the tile's file changed since
        Outdated = 2, // marked by a modification; the caches drop it
    };

    TileData();
    TileData(const TileData& other);
    TileData& operator=(const TileData& other);
    ~TileData();

    // Safe from any thread at any time.
    UpdateState getUpdateState() const { return UpdateState(m_updateState.load()); }
    void setUpdateState(UpdateState state);
    // False only when no tile data in the process is Changed: the frame step asks every tile
    // of the front whether its data changed, and this spares it reading every tile's data,
    // which lies anywhere in memory, in the usual case. Safe from any thread at any time.
    static bool AnyChanged() { return ChangedCount().load() != 0; }

    using TextureManager = SharedResourceManager<std::wstring, std::shared_ptr<const IImage>>;
    using ModelManager = SharedResourceManager<std::wstring, std::shared_ptr<SharedModelData>>;

    // The image of a texture file, converted once into the renderer cache when cacheFolders
    // maps it there; empty for a built-in effect id or an unreadable file. bgra selects the
    // byte order of 32-bit images.
    static std::shared_ptr<const IImage>
    LoadTexture(const std::wstring& file, bool bgra,
                const TileCacheFileUtil::CacheFolderUtil* cacheFolders);
    static std::shared_ptr<SharedModelData>
    LoadModel(const std::wstring& reference, const std::shared_ptr<EffectManager>& effectManager,
              bool bgra);
    // Loads the images of the material's texture entries that have none yet.
    static void ResolveTextures(EffectDefinition& material, bool bgra, TextureManager* textures,
                                const TileCacheFileUtil::CacheFolderUtil* cacheFolders);
    // Resolves every reference of the tile, its textures and its shared models (and theirs).
    // The resolver is pushed and popped, and left as it was.
    static void ResolveResources(TileData& tile, PathResolver& resolver,
                                 const std::shared_ptr<EffectManager>& effectManager, bool bgra,
                                 TextureManager* textures, ModelManager* models,
                                 const TileCacheFileUtil::CacheFolderUtil* cacheFolders);

    std::vector<ModelData> models;
    // One entry per distinct model reference, in order of first use.
    std::vector<InstancedModel> instancedModels;
    // Empty until the main cache computes it.
    std::shared_ptr<TileWorkloadInfo> workload;
    // Empty for data built without identities.
    std::shared_ptr<TileIDData> idData;
    // A tile without content: a zero-byte tile file, or a stand-in of the main cache.
    bool isPlaceholder;

private:
    // Never below the number of tile data in state Changed: raised before a state becomes
    // Changed, lowered after it stopped being so.
    static std::atomic<int64_t>& ChangedCount();

    std::atomic<int32_t> m_updateState;
};

} // namespace orv
