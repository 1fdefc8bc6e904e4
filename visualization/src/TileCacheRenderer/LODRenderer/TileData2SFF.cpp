/*
 * Serialises one tile into an SFF file through a single streaming writer, so the order of the
 * calls is the order of the content. Object identities come first as nested nodes, then a material
 * and a mesh for each model, and last a section with the models' prebuilt hierarchies. Each begin
 * call needs its matching end_object, and the helpers close what they open. The hierarchies are
 * not computed here, so they must exist before the tile is saved.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/TileData2SFF.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "Vesk/Buffers.h"
#include "Vesk/VertexFormat.h"
#include "svcore/files/File.h"
#include "svcore/images/Color4B.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svcore/sff/Bvh.h"
#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffWriter.h"
#include "svcore/text/StringUtils.h"
#include "svmeshbase/ObjectInfoBuilder.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/VisualizationUtils/ORV2Vesk.h"

namespace orv {

namespace {

namespace vd = Vesk::Devices;

// Takes the writer's setter as a member pointer so that the three material colours share one
// conversion to four floats in R, G, B, A order.
void WriteColor(void (sff_writer::*write)(const float*), sff_writer& w, const Color4B& c) {
    const Vesk::vec4<float> f = ORV2Vesk::Color4ToFloat4(c);
    const float rgba[4] = {f.x, f.y, f.z, f.w};
    (w.*write)(rgba);
}

void WriteMaterial(sff_writer& w, const EffectDefinition& m,
                   TileDataPathUtil::PathResolveVisitor* visitor) {
    w.begin_material(0);
    if (!m.effectID.empty())
        w.effect_id(StringUtils::WString2Utf8String(m.effectID).c_str());
    WriteColor(&sff_writer::ambient_color, w, m.ambientColor);
    WriteColor(&sff_writer::diffuse_color, w, m.diffuseColor);
    WriteColor(&sff_writer::specular_color, w, m.specularColor);
    w.glossiness(m.glossiness);
    // A texture entry is opened and closed even when it has neither a link nor an image, so the
    // index of each later entry still matches its position in the material. A link takes
    // precedence over an image held in memory.
    for (size_t i = 0; i < m.textures.size(); ++i) {
        const EffectDefinition::Texture& t = m.textures[i];
        w.begin_texture(unsigned(i));
        if (!t.fileLink.empty()) {
            // The visitor rewrites this copy; the material itself keeps its original link.
            std::wstring reference = t.fileLink;
            if (visitor)
                visitor->resolve(reference);
            w.texture_ref(StringUtils::WString2Utf8String(reference).c_str());
            w.texture_addressModeU(unsigned(t.sampler.addressU));
            w.texture_addressModeV(unsigned(t.sampler.addressV));
        } else if (t.image) {
            std::vector<unsigned char> dds;
            DDSFileUtil::SaveTextureToMemory(dds, t.image);
            w.texture_dds(dds.data(), unsigned(dds.size()));
            w.texture_addressModeU(unsigned(t.sampler.addressU));
            w.texture_addressModeV(unsigned(t.sampler.addressV));
        }
        w.end_object();
    }
    w.end_object();
}

// Gathers one field of every vertex from the buffer's words.
template <class T>
std::vector<T> Column(const std::vector<uint32_t>& words, unsigned stride, unsigned count,
                      unsigned offset) {
    // The field types give their members default values, which is all that makes them
    // non-trivial: a copy of their bytes is a copy of the value.
    static_assert(std::is_trivially_copyable_v<T>);
    // Stride and offset count 32-bit words, not bytes: with a stride of 8 and an offset of 3,
    // vertex 2 is read from word 2 * 8 + 3 = 19.
    std::vector<T> out(count);
    for (unsigned i = 0; i < count; ++i)
        std::memcpy(static_cast<void*>(&out[i]), &words[size_t(i) * stride + offset], sizeof(T));
    return out;
}

// Writes whichever vertex fields the format has; a negative index from FindField means the field
// is absent and its block is left out. The mesh object is opened and closed even when the model
// has no buffers.
void WriteMesh(sff_writer& w, const ModelData& model) {
    w.begin_mesh(0);
    if (model.vertexBuffer) {
        const vd::AVertexBuffer& vb = *model.vertexBuffer;
        const vd::AVertexFormat& format = vb.Format();
        const unsigned n = vb.VertexCount();
        const unsigned stride = vb.Stride();
        const std::vector<uint32_t> words = vb.CopyData();
        const int position = format.FindField(vd::eUsagePosition);
        if (position >= 0) {
            auto xyz = Column<Vesk::vec3<float>>(words, stride, n, format.Field(position).offset);
            w.vertices_3f(reinterpret_cast<const float*>(xyz.data()), n);
        }
        const int normal = format.FindField(vd::eUsageNormal);
        if (normal >= 0) {
            auto xyz = Column<Vesk::vec3<float>>(words, stride, n, format.Field(normal).offset);
            w.normals_3f(reinterpret_cast<const float*>(xyz.data()), n);
        }
        const int uv = format.FindField(vd::eUsageTexCoord);
        if (uv >= 0) {
            auto pairs = Column<Vesk::vec2<float>>(words, stride, n, format.Field(uv).offset);
            w.texcoords_2f(reinterpret_cast<const float*>(pairs.data()), n, 0);
        }
        const int colour = format.FindField(vd::eUsageColor);
        if (colour >= 0) {
            const vd::VertexField& f = format.Field(colour);
            std::vector<Color4B> rgba;
            // Example: the word 0x80FF4020 becomes R 0xFF, G 0x40, B 0x20 and A 0x80.
            if (f.type == vd::eColor32) {
                // Packed colours are stored as A8R8G8B8 words; the file holds R, G, B, A bytes.
                for (uint32_t c : Column<uint32_t>(words, stride, n, f.offset))
                    rgba.push_back(Color4B((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff, c >> 24));
            } else if (f.type == vd::eFloat4) {
                for (const auto& c : Column<Vesk::vec4<float>>(words, stride, n, f.offset))
                    rgba.push_back(ORV2Vesk::Float4ToColor4B(c));
            } else {
                // The colour list stays empty on this path, so the check below writes no colours
                // and the rest of the mesh is still saved.
                ORV_LOG_WARN("unexpected vertex-color format. Ignored.");
            }
            if (!rgba.empty())
                w.colors(rgba.data(), unsigned(rgba.size()));
        }
    }
    if (model.indexBuffer) {
        const vd::AIndexBuffer& ib = *model.indexBuffer;
        // Indices are fetched one by one through the buffer's accessor and stored as 32-bit
        // values, the form in which faces are passed on.
        std::vector<uint32_t> indices(ib.IndexCount());
        for (unsigned i = 0; i < ib.IndexCount(); ++i)
            indices[i] = ib.Index(i);
        if (!indices.empty())
            w.faces(indices.data(), unsigned(indices.size()));
    }
    w.end_object();
}

} // namespace

void TileData2SFF::SaveTile(const TileData& tile, const std::wstring& path,
                            TileDataPathUtil::PathResolveVisitor* visitor) {
    // The target folder has to exist before the stream opens the file in it.
    File::MakePath(File::AbsoluteDir(path));
    sff_file_os file(StringUtils::WString2Utf8String(path).c_str());
    {
        sff_writer w(file, true);
        if (tile.idData) {
            // Local IDs are written in ascending order, one branch each. An identity with three
            // levels becomes three nested nodes around an empty mesh, followed by one end_object
            // for the mesh and three for the nodes. With zero levels the mesh is written without a
            // node around it.
            for (uint32_t id = 0; id < tile.idData->localIDCount(); ++id) {
                ObjectInfo info;
                tile.idData->localID2ObjectInfo(id, info);
                const int levels = ObjectInfoBuilder::GetLength(info);
                for (int level = 0; level < levels; ++level)
                    w.begin_node(int64_t(ObjectInfoBuilder::GetValue(info, level)));
                w.begin_mesh(0);
                w.end_object();
                for (int level = 0; level < levels; ++level)
                    w.end_object();
            }
        }
        // Each material directly precedes the mesh it belongs to, in the order of the tile's model
        // list.
        for (const ModelData& model : tile.models) {
            WriteMaterial(w, model.material, visitor);
            WriteMesh(w, model);
        }
        w.begin_bvh();
        for (size_t i = 0; i < tile.models.size(); ++i) {
            // The node number is the model's index in the list, which ties a hierarchy to its
            // mesh. A model without a hierarchy still gets its node, left empty, and a warning is
            // logged.
            w.begin_node(int64_t(i));
            const std::shared_ptr<fdo::bvh>& tree = tile.models[i].bvh;
            if (tree) {
                // The node array is passed with its size in bytes, the index array below with its
                // number of elements.
                w.bvh_nodes(tree->nodes(), unsigned(tree->nodeCount() * sizeof(fdo::bvh_node)));
                w.bvh_indices(reinterpret_cast<const uint32_t*>(tree->primitiveIndices()),
                              unsigned(tree->primitiveCount()));
            } else {
                ORV_LOG_WARN("Expected pre-computed BVH during LOD tile creation, but didn't "
                             "find one.");
            }
            w.end_object();
        }
        w.end_object();
        // A full disk shows at the compressed tail or at the file's last flush:
        // report it like any other failed write instead of leaving a short tile.
        w.finish();
    }
    // The writer refers to the file and is destroyed at the end of the block above, so the file is
    // closed only after it is gone.
    file.close();
}

} // namespace orv
