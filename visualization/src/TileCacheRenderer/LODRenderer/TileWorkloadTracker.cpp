/*
 * Measures what tiles cost in triangles, vertices and memory, and keeps the running sums for the
 * tiles in use. ComputeWorkload splits a tile's cost into totals, which belong to the tile, and
 * lists of named textures and models, which several tiles may share. addTileWorkload and
 * removeTileWorkload apply the totals directly and pass the lists to the base tracker by name. The
 * remaining functions size single materials and models, or add them to a budget.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/TileWorkloadTracker.h"

#include <algorithm>
#include <limits>
#include <set>

#include "svcore/images/IImage.h"
#include "svmeshbase/EffectDefinition.h"
#include "svvisual/Base/TileData.h"

namespace orv {

namespace {

// Byte figures are 32-bit: a larger sum stays at the largest value rather than wrap to a
// small one.
uint32_t clampBytes(uint64_t bytes) {
    // A sum of 5368709120 bytes, for example, comes out as 4294967295.
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max()));
}

// The counters themselves wrap rather than overflow.
void add(int32_t& field, uint64_t amount) {
    // Signed overflow is undefined in C++, unsigned wrapping is not, so the sum is made unsigned.
    // This also lets removeTileWorkload subtract through the same function.
    field = static_cast<int32_t>(static_cast<uint32_t>(field) + static_cast<uint32_t>(amount));
}
void addMain(int64_t& field, uint64_t amount) {
    field = static_cast<int64_t>(static_cast<uint64_t>(field) + amount);
}

// GPU memory of a buffer: what it holds room for.
uint64_t bufferBytes(const ModelData& model) {
    uint64_t bytes = 0;
    if (model.vertexBuffer)
        bytes += model.vertexBuffer->SizeInBytes();
    // Widened before multiplying, so the product cannot overflow 32 bits. Capacity counts, not the
    // indices in use: room for 300 indices of 2 bytes is 600 bytes even if half of them are
    // filled.
    if (model.indexBuffer)
        bytes += uint64_t(model.indexBuffer->Capacity()) * model.indexBuffer->IndexBytes();
    return bytes;
}

} // namespace

TileWorkloadInfo::TileWorkloadInfo() = default;
TileWorkloadInfo::TileWorkloadInfo(const TileWorkloadInfo& other) = default;
TileWorkloadInfo& TileWorkloadInfo::operator=(const TileWorkloadInfo& other) = default;
TileWorkloadInfo::~TileWorkloadInfo() = default;

TileWorkloadTracker::TileWorkloadTracker(const Budget& budget) : WorkloadTracker(budget) {}

void TileWorkloadTracker::addTileWorkload(const TileWorkloadInfo& info) {
    add(m_current.triCount, uint32_t(info.totals.triCount));
    add(m_current.textureCount, uint32_t(info.totals.textureCount));
    add(m_current.vertexCount, uint32_t(info.totals.vertexCount));
    add(m_current.gpuMemory, uint32_t(info.totals.gpuMemory));
    for (const auto& texture : info.textureSizes) {
        registerTextureRendering(&texture.name);
        registerGPUMemory(texture.bytes, &texture.name);
    }
    for (const auto& model : info.modelSizes)
        registerGPUMemory(model.bytes, &model.name);
}

// Must get the same figures that addTileWorkload got for this tile: nothing stops the counters at
// zero, so other figures would leave a lasting error.
void TileWorkloadTracker::removeTileWorkload(const TileWorkloadInfo& info) {
    // Adds the two's complement: removing 5 adds 4294967291, which takes a count of 12 to 7 after
    // wrapping.
    add(m_current.triCount, 0u - uint32_t(info.totals.triCount));
    add(m_current.textureCount, 0u - uint32_t(info.totals.textureCount));
    add(m_current.vertexCount, 0u - uint32_t(info.totals.vertexCount));
    add(m_current.gpuMemory, 0u - uint32_t(info.totals.gpuMemory));
    for (const auto& texture : info.textureSizes) {
        unregisterTextureRendering(&texture.name);
        unregisterGPUMemory(texture.bytes, &texture.name);
    }
    for (const auto& model : info.modelSizes)
        unregisterGPUMemory(model.bytes, &model.name);
}

std::shared_ptr<TileWorkloadInfo> TileWorkloadTracker::ComputeWorkload(const TileData& tile) {
    auto info = std::make_shared<TileWorkloadInfo>();
    Budget& totals = info->totals;
    // Used by both loops below, so an image that the tile's own models and its instanced models
    // have in common is listed once.
    std::set<const IImage*> imagesSeen;
    std::set<const SharedModelData*> modelsSeen;

    for (const ModelData& model : tile.models) {
        const uint64_t bytes = bufferBytes(model);
        add(totals.gpuMemory, bytes);
        addMain(totals.mainMemory, bytes);
        add(totals.triCount, TriangleCount(model));
        add(totals.vertexCount, VertexCount(model));
        for (const auto& texture : model.material.textures) {
            if (!texture.image || !imagesSeen.insert(texture.image.get()).second)
                continue;
            const uint32_t w = SizeInBytes(model.material);
            // A texture without a name cannot be shared: it belongs to this tile alone.
            if (texture.fileLink.empty()) {
                add(totals.gpuMemory, w);
                addMain(totals.mainMemory, w);
            }
            info->textureSizes.push_back({texture.fileLink, w});
        }
    }

    for (const InstancedModel& placed : tile.instancedModels) {
        if (!placed.model)
            continue;
        const SharedModelData& shared = *placed.model;
        // A 64-bit count keeps the products below from overflowing before they are added.
        const uint64_t n = placed.instances.size();
        add(totals.triCount, n * TriangleCount(shared));
        add(totals.vertexCount, n * VertexCount(shared));
        // Each placement is drawn, so each adds triangles, but the buffers exist once. Two
        // placements of one model with 10 instances each and 200 triangles add 4000 triangles and
        // a single entry in modelSizes.
        if (!modelsSeen.insert(&shared).second)
            continue;
        uint64_t sum = 0;
        for (const ModelData& model : shared.models) {
            sum += bufferBytes(model);
            for (const auto& texture : model.material.textures) {
                if (!texture.image || !imagesSeen.insert(texture.image.get()).second)
                    continue;
                info->textureSizes.push_back({texture.fileLink, SizeInBytes(model.material)});
            }
        }
        // These buffer bytes stay out of the totals: they are registered under the model's file
        // name, which other tiles may use too.
        info->modelSizes.push_back({placed.modelFile, clampBytes(sum)});
    }
    return info;
}

// Adds up every texture slot that has an image, without looking for repeats: an image in two slots
// counts twice.
uint32_t TileWorkloadTracker::SizeInBytes(const EffectDefinition& material) {
    uint64_t bytes = 0;
    for (const auto& texture : material.textures)
        if (texture.image)
            bytes += texture.image->sizeInBytes();
    return clampBytes(bytes);
}

uint32_t TileWorkloadTracker::SizeInBytes(const ModelData& model, bool withTextures) {
    uint64_t bytes = bufferBytes(model);
    if (withTextures)
        bytes += SizeInBytes(model.material);
    return clampBytes(bytes);
}

uint32_t TileWorkloadTracker::SizeInBytes(const SharedModelData& model, bool withTextures) {
    uint64_t bytes = 0;
    // Each part is already limited to 32 bits, but their sum is not, hence the 64-bit total and
    // the second clamp.
    for (const ModelData& m : model.models)
        bytes += SizeInBytes(m, withTextures);
    return clampBytes(bytes);
}

uint32_t TileWorkloadTracker::TriangleCount(const ModelData& model) {
    // Indices decide where there are any, since they say what is drawn; without them every three
    // vertices make a triangle. 36 indices give 12 triangles, and a remainder is dropped.
    if (model.indexBuffer)
        return model.indexBuffer->IndexCount() / 3;
    if (model.vertexBuffer)
        return model.vertexBuffer->VertexCount() / 3;
    return 0;
}

uint32_t TileWorkloadTracker::TriangleCount(const SharedModelData& model) {
    uint32_t n = 0;
    for (const ModelData& m : model.models)
        n += TriangleCount(m);
    return n;
}

uint32_t TileWorkloadTracker::VertexCount(const ModelData& model) {
    return model.vertexBuffer ? model.vertexBuffer->VertexCount() : 0;
}

uint32_t TileWorkloadTracker::VertexCount(const SharedModelData& model) {
    uint32_t n = 0;
    for (const ModelData& m : model.models)
        n += VertexCount(m);
    return n;
}

void TileWorkloadTracker::AddWorkload(Budget& budget, const EffectDefinition& material) {
    const uint32_t bytes = SizeInBytes(material);
    add(budget.textureCount, 1);
    add(budget.gpuMemory, bytes);
    addMain(budget.mainMemory, bytes);
}

// Books the same bytes as GPU and as main memory. Shared textures or buffers are not recognised
// here, so adding two models with a common texture counts it twice.
void TileWorkloadTracker::AddWorkload(Budget& budget, const ModelData& model, bool withTextures) {
    const uint32_t bytes = SizeInBytes(model, withTextures);
    add(budget.gpuMemory, bytes);
    addMain(budget.mainMemory, bytes);
    add(budget.triCount, TriangleCount(model));
    add(budget.vertexCount, VertexCount(model));
}

} // namespace orv
