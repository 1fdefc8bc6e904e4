#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svvisual/SvVisualExport.h"
#include "svvisual/VisualizationUtils/WorkloadTracker.h"

namespace orv {

class EffectDefinition;
struct ModelData;
struct SharedModelData;
struct TileData;

// What one loaded tile costs to hold and to draw. The tile's own geometry and its unnamed
// textures are in totals; named textures and shared models are listed by name, so that
// trackers and caches count them once across all tiles.
struct SVVISUAL_EXPORT TileWorkloadInfo {
    struct SVVISUAL_EXPORT NamedSize {
        std::wstring name; // texture id or model file, possibly empty
        uint32_t bytes = 0;
    };

    TileWorkloadInfo();
    TileWorkloadInfo(const TileWorkloadInfo& other);
    TileWorkloadInfo& operator=(const TileWorkloadInfo& other);
    ~TileWorkloadInfo();

    // Its textureCount stays 0: textures count by name.
    WorkloadTracker::Budget totals;
    // One entry per distinct image of the tile and of its shared models.
    std::vector<NamedSize> textureSizes;
    // One entry per distinct shared model.
    std::vector<NamedSize> modelSizes;
};

// The workload of the tiles being drawn: tiles are added as they enter the scene and removed
// as they leave. Used by the render thread only; the static operations run on any thread.
class SVVISUAL_EXPORT TileWorkloadTracker : public WorkloadTracker {
public:
    explicit TileWorkloadTracker(const Budget& budget);

    // Main memory is not tracked here: the main cache counts it.
    void addTileWorkload(const TileWorkloadInfo& info);
    void removeTileWorkload(const TileWorkloadInfo& info);

    static std::shared_ptr<TileWorkloadInfo> ComputeWorkload(const TileData& tile);

    // Bytes of all images of the material's textures (with their mip levels).
    static uint32_t SizeInBytes(const EffectDefinition& material);
    // GPU memory of the vertex and index buffer, plus the material's images when asked.
    static uint32_t SizeInBytes(const ModelData& model, bool withTextures);
    static uint32_t SizeInBytes(const SharedModelData& model, bool withTextures);
    // Indices / 3; without indices, vertices / 3.
    static uint32_t TriangleCount(const ModelData& model);
    static uint32_t TriangleCount(const SharedModelData& model);
    static uint32_t VertexCount(const ModelData& model);
    static uint32_t VertexCount(const SharedModelData& model);
    // One texture more, and the material's images in GPU and main memory.
    static void AddWorkload(Budget& budget, const EffectDefinition& material);
    static void AddWorkload(Budget& budget, const ModelData& model, bool withTextures);
};

} // namespace orv
