/*
 * Turns tile data held in main memory into device buffers, textures, effects and scene nodes.
 * Tile2RenderData drives the work: a plain model gets its own mesh and node, with one effect
 * shared among equal materials, while an instanced model is uploaded once per model file and then
 * drawn through a buffer of matrices and ids made for each entry. The tables behind this sharing
 * live for a single call, so nothing is shared between tiles here. Models without vertices give a
 * null mesh, which the later steps have to allow for.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"

#include <map>

#include "Vesk/Device.h"
#include "Vesk/EffectInstance.h"
#include "Vesk/Formats.h"
#include "Vesk/Textures.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svmeshbase/EffectDefinition.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"
#include "svvisual/VeskHelpers/RangeMesh.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace orv {

namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

namespace {

const Vesk::Objects::EPrimitiveType kTriangles = Vesk::Objects::eTriangleList;

// On false, out is left unset, so the result must be tested before out is read.
bool VeskFormat(IImage::Format f, uint32_t& out) {
    switch (f) {
    case IImage::RGBA:
        out = vd::eFormatRGBA8;
        return true;
    case IImage::BGRA:
        out = vd::eFormatBGRA8;
        return true;
    case IImage::DXT1:
        out = vd::eFormatDXT1;
        return true;
    case IImage::DXT5:
        out = vd::eFormatDXT5;
        return true;
    default:
        return false;
    }
}

// A texture with every mip level of the image; null for a format the device cannot take.
AutoPtr<vd::IBaseRaster> UploadMipmapTexture(const IImage& given, vd::AVirtualDevice* device) {
    // A software rasteriser decodes a block of a compressed texture for every sample it
    // takes, which makes the tiles' block-compressed pictures the dearest part of a frame
    // there: it gets them decoded, with the mip chain made again from the decoded picture.
    std::shared_ptr<const IImage> decoded;
    if (device && IImage::IsCompressed(given.format()) &&
        vd::DeviceCaps::IsSoftwareRenderer(device->DeviceCaps().Renderer)) {
        // The empty deleter makes this a borrowed view: the caller keeps ownership of the image,
        // and the pointer must not be kept beyond this call.
        const std::shared_ptr<const IImage> view(&given, [](const IImage*) {});
        ImageUtil::ImagePtr plain = ImageUtil::DecompressImage(view, IImage::RGBA);
        if (plain && given.mipLevels() > 1)
            plain = ImageUtil::CreateMipmaps(plain, IImage::RGBA, true, nullptr);
        // If decoding or rebuilding the mip chain gives null, decoded stays null and the
        // compressed image is uploaded as it is.
        decoded = plain;
    }
    const IImage& image = decoded ? *decoded : given;
    uint32_t format;
    if (!VeskFormat(image.format(), format) || image.width() == 0 || image.height() == 0)
        return {};
    // An image that reports no mip levels still uploads its base picture.
    const unsigned levels = std::max(1u, image.mipLevels());
    AutoPtr<vd::ASimpleTexture> texture = device->Caches().Textures().Acquire(
        image.width(), image.height(), 1, format, levels, vd::eTexture2D, nullptr);
    if (!texture)
        return {};
    // The texture may hold fewer levels than were asked for, so the loop stops at the smaller
    // count.
    for (unsigned level = 0; level < levels && level < texture->Levels(); ++level) {
        const unsigned char* start = image.lineData(0, level);
        // The last argument counts levels from the base, so the difference of two totals is the
        // size of one level. For a 4 x 4 RGBA image, level 1 takes (64 + 16) - 64 = 16 bytes.
        const uint64_t bytes =
            IImage::SizeInBytes(image.width(), image.height(), image.format(), level + 1) -
            IImage::SizeInBytes(image.width(), image.height(), image.format(), level);
        if (start)
            texture->SetLevelData(0, level, start, size_t(bytes));
    }
    return AutoPtr<vd::IBaseRaster>(texture.Get());
}

// Keeps one entry per texture of the material, null where the image is absent or cannot be
// uploaded, so that raster i always belongs to texture i.
std::vector<AutoPtr<vd::IBaseRaster>> UploadTextures(const EffectDefinition& material,
                                                     vd::AVirtualDevice* device) {
    std::vector<AutoPtr<vd::IBaseRaster>> rasters;
    for (const EffectDefinition::Texture& t : material.textures)
        rasters.push_back(t.image ? UploadMipmapTexture(*t.image, device)
                                  : AutoPtr<vd::IBaseRaster>());
    return rasters;
}

// The data pointer comes from the lock, so the new buffer has to be acquired before the source is
// unlocked. The tile keeps its own buffer.
AutoPtr<vd::AVertexBuffer> CopyVertices(vd::AVertexBuffer& source, vd::AVirtualDevice* device) {
    const void* data = source.Lock(1, 0, 0, 16);
    AutoPtr<vd::AVertexBuffer> copy = device->Caches().Buffers().Acquire(
        source.VertexFormat(), source.VertexCount(), source.Capacity(), data);
    source.Unlock();
    return copy;
}

// Follows the same lock order as CopyVertices and keeps the index width, since the bytes are
// handed over unconverted.
AutoPtr<vd::AIndexBuffer> CopyIndices(vd::AIndexBuffer& source, vd::AVirtualDevice* device) {
    const void* data = source.Lock(1, 0, 0, 16);
    AutoPtr<vd::AIndexBuffer> copy =
        device->Caches().Buffers().AcquireIndices(source.IndexCount(), source.Is16Bit(), data);
    source.Unlock();
    return copy;
}

// A null mesh still gives a node, with an empty box and the effect but no geometry, so callers get
// one node per model.
AutoPtr<Vesk::Graphics::GeometryNode> Node(const AutoPtr<vd::SimpleMesh>& mesh,
                                           const AutoPtr<vd::EffectInstance>& effect) {
    AutoPtr<Vesk::Graphics::GeometryNode> node(new Vesk::Graphics::GeometryNode());
    if (mesh) {
        node->RenderGeometry(mesh.Get());
        node->WorldBox(mesh->ModelBox());
    } else {
        node->WorldBox(Vesk::Objects::SBox3());
    }
    node->EffectInst(effect.Get());
    return node;
}

} // namespace

// Packs one record per instance, with the matrix in the first 16 words and the id at the offset
// the effect manager names. Stride and offset count 32-bit words, not bytes, because they index a
// uint32_t array. The format must therefore have a stride of at least 16, and the id must lie
// behind the matrix, which is written after it.
AutoPtr<vd::AVertexBuffer>
Tile2GPU::InstanceData2InstanceBuffer(const std::vector<Instance>& instances,
                                      const std::vector<uint32_t>& ids, Device* device,
                                      const EffectManagerPtr& effectManager) {
    const AutoPtr<vd::VertexFormat>& format = effectManager->getInstanceBufferFormat();
    const unsigned stride = format->Stride();
    const unsigned idOffset = effectManager->getInstanceBufferIDFieldOffset();
    const size_t n = instances.size();
    std::vector<uint32_t> values(n * stride, 0);
    for (size_t i = 0; i < n; ++i) {
        uint32_t* record = &values[i * stride];
        // A format whose id offset lies outside the record gets no id; instances beyond the end of
        // the id list get 0.
        if (idOffset < stride)
            record[idOffset] = i < ids.size() ? ids[i] : 0;
        const float* m = instances[i].matrix.Data();
        float* out = reinterpret_cast<float*>(record);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                out[4 * c + r] = m[4 * r + c];
    }
    return device->Caches().Buffers().Acquire(format, unsigned(n), unsigned(n * stride),
                                              values.empty() ? nullptr : values.data());
}

// Returns null for a model without vertices. Per-triangle ids are attached only when the caller
// passes an id buffer and the model has vertex ids; the callers in this file pass null and so get
// the CallbackMesh.
AutoPtr<vd::SimpleMesh>
Tile2GPU::MeshData2SimpleMesh(const ModelData& model, Device* device,
                              const std::shared_ptr<DynamicBuffer<unsigned int>>& ids) {
    if (!model.vertexBuffer)
        return {};
    AutoPtr<vd::AVertexBuffer> vertices = CopyVertices(*model.vertexBuffer, device);
    AutoPtr<vd::AIndexBuffer> indices;
    if (model.indexBuffer)
        indices = CopyIndices(*model.indexBuffer, device);
    if (ids && model.vertexIDs && !model.vertexIDs->empty()) {
        const DynamicBuffer<unsigned int>& perVertex = *ids;
        auto triangles = std::make_shared<LocalIDList>();
        // Integer division drops an incomplete last triangle: 10 indices give 3 triangles.
        const unsigned count = model.indexBuffer ? model.indexBuffer->IndexCount() / 3
                                                 : model.vertexBuffer->VertexCount() / 3;
        for (unsigned t = 0; t < count; ++t) {
            // The first corner stands for the whole triangle. Triangle 2 reads index 6, or takes
            // vertex 6 directly when there is no index buffer.
            const uint32_t first = model.indexBuffer ? model.indexBuffer->Index(3 * t) : 3 * t;
            // Ids of vertices the buffer does not hold count as undefined.
            triangles->push_back(first < perVertex.size() ? perVertex[first] : 0xFFFFFFFFu);
        }
        return AutoPtr<vd::SimpleMesh>(
            new RangeSimpleMesh(triangles, kTriangles, vertices.Get(), indices.Get(), &model.box));
    }
    return AutoPtr<vd::SimpleMesh>(
        new CallbackMesh(kTriangles, vertices.Get(), indices.Get(), &model.box));
}

// The orv:: prefix reaches the function at the top; the bare name would resolve to this member
// itself.
AutoPtr<vd::IBaseRaster> Tile2GPU::UploadMipmapTexture(const IImage& image, Device* device) {
    return orv::UploadMipmapTexture(image, device);
}

// Uploads the material's textures anew on each call, so a caller that wants to share them must
// keep the returned effect, as Tile2RenderData does.
AutoPtr<vd::EffectInstance> Tile2GPU::Material2EffectInstance(const EffectDefinition& material,
                                                              Device* device,
                                                              const EffectManagerPtr& effectManager,
                                                              bool instanced) {
    return effectManager->createNewEffectInstance(material, UploadTextures(material, device),
                                                  instanced);
}

AutoPtr<Vesk::Graphics::GeometryNode>
Tile2GPU::ModelData2GeometryNode(const ModelData& model, Device* device,
                                 const EffectManagerPtr& effectManager) {
    AutoPtr<vd::EffectInstance> effect =
        Material2EffectInstance(model.material, device, effectManager, false);
    return Node(MeshData2SimpleMesh(model, device, nullptr), effect);
}

// The meshes and effects lists run in parallel: a null mesh is stored too, so that index j names
// the same record in both. Effects are created for instanced drawing and can't be swapped with
// those of plain models.
std::shared_ptr<SharedModelRenderData>
Tile2GPU::UploadSharedModel(const SharedModelData& model, Device* device,
                            const EffectManagerPtr& effectManager) {
    auto upload = std::make_shared<SharedModelRenderData>();
    for (const ModelData& record : model.models) {
        upload->meshes.push_back(MeshData2SimpleMesh(record, device, nullptr));
        upload->effects.push_back(
            Material2EffectInstance(record.material, device, effectManager, true));
    }
    return upload;
}

// A null tile gives empty render data, not a null pointer.
std::shared_ptr<TileRenderData> Tile2GPU::Tile2RenderData(const std::shared_ptr<TileData>& tile,
                                                          Device* device,
                                                          const EffectManagerPtr& effectManager) {
    auto render = std::make_shared<TileRenderData>();
    if (!tile)
        return render;
    std::map<EffectDefinition, AutoPtr<vd::EffectInstance>> effects;
    std::map<std::wstring, std::shared_ptr<SharedModelRenderData>> shared;
    for (const ModelData& model : tile->models) {
        // The lookup inserts an empty slot for a new material and the next lines fill it through
        // the reference. Three models with two distinct materials thus upload two sets of
        // textures.
        AutoPtr<vd::EffectInstance>& effect = effects[model.material];
        if (!effect)
            effect = Material2EffectInstance(model.material, device, effectManager, false);
        render->nonInstancedNodes.push_back(
            Node(MeshData2SimpleMesh(model, device, nullptr), effect));
    }
    const uint32_t tableSize = tile->idData ? tile->idData->highlightingTableSize() : 0;
    for (const InstancedModel& entry : tile->instancedModels) {
        // The slot stays null while no entry for this file has brought a model; such entries are
        // skipped, and a later one that carries the model still fills it.
        std::shared_ptr<SharedModelRenderData>& upload = shared[entry.modelFile];
        if (!upload && entry.model)
            upload = UploadSharedModel(*entry.model, device, effectManager);
        if (!upload)
            continue;
        std::vector<uint32_t> ids;
        // Ids must follow the order of the instances, since the buffer pairs them by position.
        for (const Instance& instance : entry.instances)
            ids.push_back(ObjectInfoManager::LocalID2ColorCode(instance.localID, tableSize));
        // One instance buffer serves all meshes of this entry.
        AutoPtr<vd::AVertexBuffer> instances =
            InstanceData2InstanceBuffer(entry.instances, ids, device, effectManager);
        for (size_t j = 0; j < upload->meshes.size(); ++j) {
            const AutoPtr<vd::SimpleMesh>& mesh = upload->meshes[j];
            if (!mesh)
                continue;
            // The box has to enclose every placed copy. A mesh spanning 0 to 1 in x, placed at 0
            // and at 10, gives 0 to 11.
            Vesk::Objects::SBox3 box;
            for (const Instance& instance : entry.instances)
                box.Add(mesh->ModelBox().TransformAndRebox(instance.matrix));
            // Reuses the uploaded vertex and index buffers, so several entries with the same model
            // file add only instance data.
            AutoPtr<vd::SimpleMesh> instanced(
                new CallbackInstancedMesh(kTriangles, mesh->VertexBuffer().Get(),
                                          mesh->IndexBuffer().Get(), instances.Get(), &box));
            AutoPtr<Vesk::Graphics::GeometryNode> node(
                new GeometryNodeWithoutAnnoyingMeshSupplement());
            node->RenderGeometry(instanced.Get());
            node->EffectInst(upload->effects[j].Get());
            node->WorldBox(instanced->ModelBox());
            render->instancedNodes.push_back(node);
        }
    }
    return render;
}

} // namespace orv
