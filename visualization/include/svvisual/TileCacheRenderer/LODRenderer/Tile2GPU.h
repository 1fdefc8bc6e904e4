#pragma once

#include <memory>
#include <vector>

#include "Vesk/Buffers.h"
#include "Vesk/EffectInstance.h"
#include "Vesk/Math.h"
#include "Vesk/Mesh.h"
#include "Vesk/SceneNodes.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svvisual/SvVisualExport.h"

namespace Vesk {
namespace Devices {
class AVirtualDevice;
} // namespace Devices
} // namespace Vesk

namespace orv {

class EffectDefinition;
class EffectManager;
class IImage;
class TileIDData;
struct Instance;
struct ModelData;
struct SharedModelData;
struct TileData;
struct TileWorkloadInfo;

// The graphics-system form of one tile, shared between the GPU cache and the scene manager.
struct SVVISUAL_EXPORT TileRenderData {
    std::vector<Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode>> nonInstancedNodes;
    std::vector<Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode>> instancedNodes;
    std::shared_ptr<TileWorkloadInfo> workload;
    std::shared_ptr<TileIDData> idData;
    // Compared by identity to tell whether an upload is current.
    std::shared_ptr<const TileData> tileData;
    Vesk::Objects::SBox3 box;
};

// The upload of one shared model: one mesh and one effect instance per record, in order.
struct SVVISUAL_EXPORT SharedModelRenderData {
    std::vector<Vesk::Objects::AutoPtr<Vesk::Devices::SimpleMesh>> meshes;
    std::vector<Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance>> effects;
};

// Turns tile data prepared in main memory into graphics-system objects on the given device.
class SVVISUAL_EXPORT Tile2GPU {
public:
    using Device = Vesk::Devices::AVirtualDevice;
    using EffectManagerPtr = std::shared_ptr<EffectManager>;

    // One record per instance: its matrix column by column in values 0..15, its id at the
    // effect manager's id field offset.
    static Vesk::Objects::AutoPtr<Vesk::Devices::AVertexBuffer>
    InstanceData2InstanceBuffer(const std::vector<Instance>& instances,
                                const std::vector<uint32_t>& ids, Device* device,
                                const EffectManagerPtr& effectManager);
    // Null when the model has no vertex buffer.
    static Vesk::Objects::AutoPtr<Vesk::Devices::SimpleMesh>
    MeshData2SimpleMesh(const ModelData& model, Device* device,
                        const std::shared_ptr<DynamicBuffer<unsigned int>>& ids);
    // A texture with every mip level of the image; null for a format the device cannot take.
    static Vesk::Objects::AutoPtr<Vesk::Devices::IBaseRaster>
    UploadMipmapTexture(const IImage& image, Device* device);
    static Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance>
    Material2EffectInstance(const EffectDefinition& material, Device* device,
                            const EffectManagerPtr& effectManager, bool instanced);
    static Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode>
    ModelData2GeometryNode(const ModelData& model, Device* device,
                           const EffectManagerPtr& effectManager);
    static std::shared_ptr<SharedModelRenderData>
    UploadSharedModel(const SharedModelData& model, Device* device,
                      const EffectManagerPtr& effectManager);
    static std::shared_ptr<TileRenderData> Tile2RenderData(const std::shared_ptr<TileData>& tile,
                                                           Device* device,
                                                           const EffectManagerPtr& effectManager);

private:
    Tile2GPU() = delete;
};

} // namespace orv
