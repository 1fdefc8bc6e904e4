/*
 * Turns the parts of a ModelScene into geometry nodes, one for each part with at least one
 * triangle. Build gets a part's vertex and index buffers from two helpers and its effect from a
 * lookup by material index. Parts of the same file node share a world matrix, and parts with the
 * same material share an effect instance. With a device, instances also go through its effect
 * cache under a key of file and material name, so a later load can find them. Without one, the
 * buffers are still made.
 */
#include "svfbx/ModelNodeBuilder.h"

#include <cstring>
#include <map>

#include "Vesk/Device.h"
#include "Vesk/Mesh.h"
#include "Vesk/ShaderEffect.h"
#include "svfbx/ModelGeometryNode.h"
#include "svfbx/QMLibraryUtility.h"

namespace orv {
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;

namespace {

const std::uint32_t kFormatBits = vd::eBitPosition | vd::eBitNormal | vd::eBitTexCoord0;

// Offsets and stride count floats, not bytes. The buffer starts zeroed, so missing texture
// coordinates come out as (0, 0).
AutoPtr<vd::AVertexBuffer> Vertices(const ModelPart& part, vd::AVirtualDevice* device) {
    AutoPtr<vd::AVertexFormat> format =
        device ? vd::AcquireFormat(device, kFormatBits)
               : AutoPtr<vd::AVertexFormat>(new vd::AVertexFormat(kFormatBits));
    const unsigned n = part.cornerCount();
    const unsigned stride = format->Stride();
    const int pos = format->FindField(vd::eUsagePosition);
    const int nrm = format->FindField(vd::eUsageNormal);
    const int uv = format->FindField(vd::eUsageTexCoord);
    std::vector<float> data(std::size_t(n) * stride, 0.0f);
    const unsigned po = format->Field(unsigned(pos)).offset;
    const unsigned no = format->Field(unsigned(nrm)).offset;
    const unsigned uo = format->Field(unsigned(uv)).offset;
    // An array of the wrong size counts as missing, because copying from it could read past its
    // end.
    const bool haveNormals = part.normals.size() == part.positions.size();
    const bool haveUv = part.texcoords.size() == std::size_t(n) * 2;
    for (unsigned v = 0; v < n; ++v) {
        float* out = &data[std::size_t(v) * stride];
        // 12 bytes are three floats; the 8 below are two.
        std::memcpy(out + po, &part.positions[std::size_t(v) * 3], 12);
        if (haveNormals)
            std::memcpy(out + no, &part.normals[std::size_t(v) * 3], 12);
        if (haveUv)
            std::memcpy(out + uo, &part.texcoords[std::size_t(v) * 2], 8);
    }
    if (!haveNormals) {
        // A file without normals gets the normal of each triangle's plane.
        for (unsigned t = 0; t + 2 < n; t += 3) {
            const float* a = &part.positions[std::size_t(t) * 3];
            const Vesk::vec3<float> p0(a[0], a[1], a[2]), p1(a[3], a[4], a[5]),
                p2(a[6], a[7], a[8]);
            // Corners (0, 0, 0), (1, 0, 0) and (0, 1, 0) give (0, 0, 1); swapping two corners
            // turns the normal round.
            const Vesk::vec3<float> nn = (p1 - p0).Cross(p2 - p0).Normalized();
            for (unsigned k = 0; k < 3; ++k)
                std::memcpy(&data[std::size_t(t + k) * stride + no], &nn.x, 12);
        }
    }
    return AutoPtr<vd::AVertexBuffer>(
        new vd::AVertexBuffer(format, n, n, data.data(), device, 0, 1, 2));
}

// The corners are unshared, so the indices just count from 0 to n - 1. 16 bits reach up to 65536
// of them, as the highest index is then 65535; with a device, its capabilities decide.
AutoPtr<vd::AIndexBuffer> Indices(unsigned n, vd::AVirtualDevice* device) {
    const bool small = device ? device->DeviceCaps().IndexBytesFor(n) == 2 : n <= 65536;
    if (small) {
        std::vector<std::uint16_t> idx(n);
        for (unsigned i = 0; i < n; ++i)
            idx[i] = std::uint16_t(i);
        return device ? device->Caches().Buffers().AcquireIndices(n, true, idx.data())
                      : AutoPtr<vd::AIndexBuffer>(new vd::AIndexBuffer(n, n, true, idx.data()));
    }
    std::vector<std::uint32_t> idx(n);
    for (unsigned i = 0; i < n; ++i)
        idx[i] = i;
    return device ? device->Caches().Buffers().AcquireIndices(n, false, idx.data())
                  : AutoPtr<vd::AIndexBuffer>(new vd::AIndexBuffer(n, n, false, idx.data()));
}

} // namespace

std::wstring ModelNodeBuilder::CacheKey(const std::wstring& fileName,
                                        const std::wstring& materialName) {
    // A character no path or name holds keeps "a|b" + "c" apart from "a" + "b|c".
    return fileName + L'\x1F' + materialName + L"_UseShadeFragment";
}

unsigned ModelNodeBuilder::Build(const ModelScene& scene, const std::wstring& fileName,
                                 const Options& options,
                                 std::vector<AutoPtr<vg::GeometryNode>>& nodes) {
    QMLibrary* library = QMLibraryUtility::Library();
    std::map<unsigned, AutoPtr<vd::EffectInstance>> used;
    auto material = [&](unsigned index) -> AutoPtr<vd::EffectInstance> {
        // A null result is remembered too, so an index without a usable material is settled once,
        // and adjust runs at most once for an index in a call.
        auto found = used.find(index);
        if (found != used.end())
            return found->second;
        AutoPtr<vd::EffectInstance> instance;
        if (index < scene.materials.size() && !scene.materials[index].isDefault) {
            const ModelMaterial& m = scene.materials[index];
            const Vesk::Objects::Intern key(CacheKey(fileName, m.name));
            if (options.device)
                instance = options.device->Caches().Effects().FindInstance(key);
            if (!instance) {
                instance = library->Translate(m, options.translatorOption);
                if (instance && options.device)
                    options.device->Caches().Effects().AddInstance(key, instance.Get());
            }
            // Instances found in the cache are adjusted as well as new ones.
            if (instance && options.adjust)
                options.adjust(*instance);
        }
        used[index] = instance;
        return instance;
    };

    unsigned appended = 0;
    std::uint32_t objectId = 1;
    for (const ModelNode& node : scene.nodes) {
        if (node.parts.empty())
            continue;
        Vesk::mat4<float> m;
        // The 16 elements are copied in storage order, without a transpose, and narrowed to float.
        for (int i = 0; i < 16; ++i)
            (&m.m[0][0])[i] = float(node.matrix[i]);
        AutoPtr<Vesk::Objects::SharedMatrix> world(
            new Vesk::Objects::SharedMatrix(Vesk::Objects::ADevMatrix(m)));
        for (const ModelPart& part : node.parts) {
            const unsigned n = part.cornerCount();
            if (n < 3)
                continue;
            // Incomplete triangles at the end are kept out of the index list: 8 corners give 6
            // indices.
            AutoPtr<vd::SimpleMesh> mesh(new vd::SimpleMesh(Vesk::Objects::eTriangleList,
                                                            Vertices(part, options.device),
                                                            Indices(n - n % 3, options.device)));
            AutoPtr<ModelGeometryNode> geometry(new ModelGeometryNode);
            geometry->RenderGeometry(mesh.Get());
            AutoPtr<vd::EffectInstance> effect = material(part.material);
            geometry->EffectInst(effect ? effect.Get() : options.defaultEffect);
            geometry->WorldMatrix(world.Get());
            // Ids start at 1 in each call and count appended nodes, not file nodes.
            geometry->ObjectID(objectId++);
            nodes.push_back(AutoPtr<vg::GeometryNode>(geometry.Get()));
            ++appended;
        }
    }
    return appended;
}

} // namespace orv
