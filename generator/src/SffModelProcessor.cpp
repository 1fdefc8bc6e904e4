/*
 * Writes a tile's model as one .sff file, with texture files beside it. Between BeginObject and
 * EndObject, meshes are merged by material and vertex layout into m_objectMeshes; EndObject writes
 * the merged meshes through MeshToSff into the open node. In parallel AddMesh feeds
 * m_consolidation, from which EndModel builds the hierarchies that close the model. Coordinates
 * are made relative to m_origin before they are narrowed to float. The calls must nest as
 * BeginModel, objects, EndModel, and finish comes last because it destroys the writer.
 */
#include "svgenerator/SffModelProcessor.h"

#include <cstring>
#include <limits>
#include <vector>

#include "svcore/files/File.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/Bvh.h"
#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffWriter.h"
#include "svcore/text/Utf8.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/EffectDefinitionUtil.h"
#include "svmeshbase/MeshConsolidation.h"
#include "svmeshbase/TriangleMesh.h"
#include "svmeshbase/TriangleMeshTool.h"

namespace orv {

namespace {

// Each vertex component present sets its own bit, so positions, normals and texture channel 0 give
// 1 + 2 + 8 = 11. Only meshes with equal masks may be merged: the arrays are appended one after
// another, and a component missing from one source would shift the values of all later vertices.
std::int32_t ComponentMask(const TriangleMesh& mesh) {
    std::int32_t mask = 0;
    if (mesh.positions.size())
        mask |= 1;
    if (mesh.normals.size())
        mask |= 2;
    if (mesh.colors.size())
        mask |= 4;
    for (int c = 0; c < TriangleMesh::TexCoordChannels; ++c)
        if (mesh.texCoords[c].size())
            mask |= 8 << c;
    return mask;
}

// Maps 0..255 to 0..1, so 51 becomes about 0.2.
void Rgba(const Color4B& c, float out[4]) {
    const float f = 1.0f / 255.0f;
    out[0] = c[0] * f;
    out[1] = c[1] * f;
    out[2] = c[2] * f;
    out[3] = c[3] * f;
}

// One file-name component: names come from styles and model data and must not steer the
// texture elsewhere than the tile's folder.
bool IsPlainFileName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(L"/\\:") == std::wstring::npos &&
           name.find(L'\0') == std::wstring::npos;
}

} // namespace

// Orders by layout, then textures, then the caller's material address, and last by the
// definition's values. Two meshes share a target only when neither key sorts before the other. The
// effect pointers are dereferenced here, so they must outlive the entries of m_objectMeshes.
bool SffModelProcessor::MeshKey::operator<(const MeshKey& o) const {
    if (mask != o.mask)
        return mask < o.mask;
    const auto& ta = effect->textures;
    const auto& tb = o.effect->textures;
    if (ta.size() != tb.size())
        return ta.size() < tb.size();
    // Images are compared by ownership, not by their pixels, so equal pictures loaded twice stay
    // apart.
    for (std::size_t i = 0; i < ta.size(); ++i)
        if (ta[i].image != tb[i].image)
            return ta[i].image.owner_before(tb[i].image);
    if (identity != o.identity)
        return std::less<const EffectDefinition*>()(identity, o.identity);
    // A definition freed and another made at its address is another material.
    return *effect < *o.effect;
}

// The base name serves twice: with ".sff" added it is the model file, and its folder part is where
// AddTextureFile puts textures. The stream has to exist before the writer, which is built on it.
SffModelProcessor::SffModelProcessor(const wchar_t* baseName, const wchar_t* textureSuffix,
                                     const Vec<3, double>& origin,
                                     const BBox<2, double>& tileRegion)
    : m_origin(origin), m_tileRegion(tileRegion) {
    const std::wstring base = baseName ? baseName : L"";
    m_stream = std::make_unique<sff_file_os>((W2A_SLOW(base) + ".sff").c_str());
    m_writer = std::make_unique<sff_writer>(*m_stream, true);
    m_textureFolder = File::PathName(base);
    m_textureSuffix = textureSuffix ? textureSuffix : L"";
    m_consolidation = std::make_unique<MeshConsolidation>();
}

SffModelProcessor::~SffModelProcessor() {
    // The writer completes the compressed body into the stream, which then closes the file.
    m_writer.reset();
    m_stream.reset();
}

// A second call does nothing. After the first, m_writer is null, so no method that writes to the
// model may be called any more; pickingStructure still works, as it reads only m_picking.
void SffModelProcessor::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_writer->finish();
    m_writer.reset();
    m_stream->close();
}

// The node opened here stays open until the last end_object of EndModel.
void SffModelProcessor::BeginModel() {
    m_writer->begin_model();
}

void SffModelProcessor::BeginObject(const std::int64_t& id) {
    ++m_objectLevel;
    m_writer->begin_node(id);
}

void SffModelProcessor::AddMesh(ObjectLOD, const TriangleMesh* mesh,
                                const EffectDefinition* material) {
    // Leaves before the material is registered, so a mesh without vertices makes no entry
    // anywhere.
    if (!mesh || !material || mesh->positions.size() == 0)
        return;
    // The registered definition is what the key and the consolidation hold on to. The caller's own
    // pointer goes into the key as identity, where it is compared but not dereferenced.
    const EffectDefinition* effect = m_effects.RegisterEffect(*material);
    // addMesh is handed the negated origin, whereas AddTrianglesToMesh takes the origin itself and
    // subtracts it.
    const Vec<3, double> negated(-m_origin[0], -m_origin[1], -m_origin[2]);
    m_consolidation->addMesh(*mesh, effect, &negated, true, TriangleMesh::UndefLocalID);
    MeshKey key;
    key.mask = ComponentMask(*mesh);
    key.identity = material;
    key.effect = effect;
    std::unique_ptr<TriangleMesh>& target = m_objectMeshes[key];
    if (!target)
        target = std::make_unique<TriangleMesh>();
    AddTrianglesToMesh(*target, *mesh, m_origin);
}

void SffModelProcessor::AddTrianglesToMesh(TriangleMesh& target, const TriangleMesh& source,
                                           const Vec<3, double>& offset) {
    // Appending relies on each component array of the source matching its positions, hence the
    // check before anything is copied.
    source.checkConsistency();
    // Vertices without triangles are dropped. A target just created by AddMesh may then stay
    // empty, which MeshToSff tolerates by writing nothing.
    if (source.indices.size() == 0)
        return;
    // Taken before the append, since the source's indices must be moved past the vertices already
    // there: with 4 vertices in the target, source index 2 becomes 6.
    const unsigned base = target.positions.size();
    target.positions.reserve(base + source.positions.size());
    for (unsigned i = 0; i < source.positions.size(); ++i) {
        const Vec<3, double>& p = source.positions[i];
        target.positions.append(
            1, Vec<3, double>(p[0] - offset[0], p[1] - offset[1], p[2] - offset[2]));
    }
    if (source.normals.size())
        target.normals.append(source.normals.data(), source.normals.size());
    if (source.colors.size())
        target.colors.append(source.colors.data(), source.colors.size());
    for (int c = 0; c < TriangleMesh::TexCoordChannels; ++c)
        if (source.texCoords[c].size())
            target.texCoords[c].append(source.texCoords[c].data(), source.texCoords[c].size());
    target.indices.reserve(target.indices.size() + source.indices.size());
    for (unsigned i = 0; i < source.indices.size(); ++i)
        target.indices.append(1, source.indices[i] + base);
}

void SffModelProcessor::AddInstanceMesh(ObjectLOD, const Mat<4, double>& placement,
                                        const wchar_t* modelName) {
    const std::wstring name = modelName ? modelName : L"";
    if (BuiltInStyles::IsHideModel(name))
        return;
    Mat<4, double> m = placement;
    double* e = m.data();
    // Elements 12 to 14 hold the translation. It is shifted while still in double precision:
    // 4000010.125 stored directly as a float would round to a step of 0.25, but with an origin of
    // 4000000 the remaining 10.125 is kept exactly.
    e[12] -= m_origin[0];
    e[13] -= m_origin[1];
    e[14] -= m_origin[2];
    // Only the insertion point widens the box; the size of the referenced model plays no part.
    m_bbox.extend(Vec<3, double>(e[12], e[13], e[14]));
    // The warning does not stop the reference from being written.
    if (!BuiltInStyles::IsInstanceModel(name) && File::GetExtensionName(name, true) != L".sff")
        ORV_LOG_WARN("Unexpected type of model encoutered: " << name);
    float f[16];
    for (int i = 0; i < 16; ++i)
        f[i] = static_cast<float>(e[i]);
    m_writer->reference(0, f, W2A_SLOW(name).c_str(), 0);
}

std::wstring SffModelProcessor::AddTextureFile(const wchar_t* name,
                                               const std::shared_ptr<IImage>& image, int kind) {
    const std::wstring textureName = name ? name : L"";
    // A refused name returns an empty string and writes no file, so callers can tell it from a
    // stored texture.
    if (!IsPlainFileName(textureName)) {
        ORV_LOG_WARN(
            "Texture name is not a plain file name; the texture is skipped: " << textureName);
        return std::wstring();
    }
    std::shared_ptr<IImage> out = image;
    // Kinds 0 to 2 are block-compressed, with DXT5 as soon as the image is not fully opaque, since
    // its alpha needs the room. Other kinds are saved as they come.
    if (image && kind >= 0 && kind <= 2) {
        const bool alpha = ImageUtil::ComputeAlphaHint(*image) != ImageUtil::AlphaOpaque;
        out = ImageUtil::CompressImage(image, alpha ? IImage::DXT5 : IImage::DXT1);
    }
    const std::wstring path = m_textureFolder + textureName + m_textureSuffix + L".dds";
    if (out)
        DDSFileUtil::SaveTexture(out, path);
    // Only the file name is returned, without the folder: "brick" with the suffix "_1" gives
    // "brick_1.dds". A null image yields the name as well, though no file is written.
    return File::FileName(path);
}

void SffModelProcessor::EndObject() {
    --m_objectLevel;
    // The merged meshes must go out before end_object, or they would land outside their node.
    // Their positions are already relative to the origin, as is the rest of m_bbox.
    for (auto& entry : m_objectMeshes) {
        const TriangleMesh& mesh = *entry.second;
        MeshToSff(*m_writer, entry.first.effect, mesh);
        for (unsigned i = 0; i < mesh.positions.size(); ++i)
            m_bbox.extend(mesh.positions[i]);
    }
    m_objectMeshes.clear();
    m_writer->end_object();
}

// The result points into m_scratch and is valid only until the next call, which overwrites it.
// Each converted array must therefore be handed on before another is converted.
const float* SffModelProcessor::toFloats(const double* values, std::size_t count) {
    m_scratch.clear();
    m_scratch.reserve(static_cast<std::uint32_t>(count * sizeof(float)));
    m_scratch.append(static_cast<std::uint32_t>(count * sizeof(float)), 0);
    float* f = reinterpret_cast<float*>(m_scratch.data());
    for (std::size_t i = 0; i < count; ++i)
        f[i] = static_cast<float>(values[i]);
    return f;
}

void SffModelProcessor::MeshToSff(sff_writer& w, const EffectDefinition* effect,
                                  const TriangleMesh& mesh) {
    if (mesh.positions.size() == 0)
        return;
    const TriangleMeshTool::MeshFormat meshFormat(mesh);
    TriangleMeshTool::MeshFormat effectFormat = EffectDefinitionUtil::GetMeshFormat(*effect);
    // An effect that names no components of its own accepts whatever the mesh has.
    if (effectFormat.key() == 0)
        effectFormat = meshFormat;

    w.begin_mesh(0);
    // Picking receives the same vertices and faces as the file, inside its own begin and end, so
    // its meshes follow those written.
    if (m_picking)
        m_picking->beginMesh();
    w.begin_material(0);
    w.effect_id(W2A_SLOW(effect->effectID).c_str());
    for (std::size_t i = 0; i < effect->textures.size(); ++i) {
        const EffectDefinition::Texture& t = effect->textures[i];
        w.begin_texture(static_cast<unsigned>(i));
        // An image in memory is embedded in the file; otherwise only the link is stored.
        if (t.image) {
            std::vector<unsigned char> dds;
            DDSFileUtil::SaveTextureToMemory(dds, t.image);
            w.texture_dds(dds.data(), static_cast<unsigned>(dds.size()));
        } else {
            w.texture_ref(W2A_SLOW(t.fileLink).c_str());
        }
        w.texture_addressModeU(static_cast<unsigned>(t.sampler.addressU));
        w.texture_addressModeV(static_cast<unsigned>(t.sampler.addressV));
        w.texture_blendMode(static_cast<unsigned>(t.blendMode));
        w.end_object();
    }
    float rgba[4];
    Rgba(effect->diffuseColor, rgba);
    w.diffuse_color(rgba);
    Rgba(effect->ambientColor, rgba);
    w.ambient_color(rgba);
    Rgba(effect->specularColor, rgba);
    w.specular_color(rgba);
    w.glossiness(effect->glossiness);
    w.end_object();

    const unsigned n = mesh.positions.size();
    if (meshFormat.hasPositions() && effectFormat.hasPositions()) {
        const float* xyz = toFloats(&mesh.positions[0][0], std::size_t(n) * 3);
        w.vertices_3f(xyz, n);
        if (m_picking)
            m_picking->vertices(xyz, n);
    }
    // Normals depend on the mesh alone, unlike the other optional components, which the effect
    // must also ask for.
    if (meshFormat.hasNormals())
        w.normals_3f(&mesh.normals[0][0], mesh.normals.size());
    // The conversion reads n pairs, so a channel needs one entry per position.
    for (int c = 0; c < TriangleMesh::TexCoordChannels; ++c)
        if (meshFormat.hasTexCoords(c) && effectFormat.hasTexCoords(c))
            w.texcoords_2f(toFloats(&mesh.texCoords[c][0][0], std::size_t(n) * 2),
                           mesh.texCoords[c].size(), static_cast<unsigned>(c));
    if (meshFormat.hasColors() && effectFormat.hasColors())
        w.colors(mesh.colors.data(), mesh.colors.size());
    if (meshFormat.hasIndices()) {
        w.faces(mesh.indices.data(), mesh.indices.size());
        if (m_picking)
            m_picking->faces(mesh.indices.data(), mesh.indices.size());
    }
    w.end_object();
    if (m_picking)
        m_picking->endMesh();
}

// Only meshes written after this call are collected. Calling it again keeps what has been
// gathered.
void SffModelProcessor::keepPickingTriangles() {
    if (!m_picking)
        m_picking = std::make_unique<SFF2BVH::Triangles>();
}

BVHCacheEntry SffModelProcessor::pickingStructure() {
    BVHCacheEntry entry;
    // Without keepPickingTriangles the entry comes back as constructed.
    if (!m_picking)
        return entry;
    const SFF2BVH picking(*m_picking);
    entry.bvh = picking.getBVH();
    entry.intersector = picking.getIntersector();
    return entry;
}

void SffModelProcessor::EndModel() {
    m_writer->begin_bvh();
    std::int64_t n = 0;
    for (const auto& entry : m_consolidation->getConsolidation()) {
        const TriangleMesh* mesh = entry.second.get();
        const unsigned vertices = mesh ? mesh->positions.size() : 0;
        const int triangles = mesh ? static_cast<int>(mesh->indices.size() / 3) : 0;
        // Nodes are numbered in the order of the consolidation, and empty meshes get one too, so
        // the numbers stay in step with it.
        m_writer->begin_node(n++);
        if (triangles == 0 || vertices == 0) {
            fdo::bvh_node leaf;
            for (int a = 0; a < 3; ++a) {
                // An inverted box contains no point, so this leaf stands for a mesh with nothing
                // to hit.
                leaf.min[a] = std::numeric_limits<float>::infinity();
                leaf.max[a] = -std::numeric_limits<float>::infinity();
            }
            leaf.index = 0;
            leaf.count = 0;
            m_writer->bvh_nodes(&leaf, sizeof leaf);
            m_writer->bvh_indices(nullptr, 0);
        } else {
            const float* xyz = toFloats(&mesh->positions[0][0], std::size_t(vertices) * 3);
            // The stride of 12 bytes is three floats. The iterator reads from m_scratch, so the
            // build has to finish before the next mesh is converted.
            fdo::simple_primitive_iterator primitives(
                xyz, 12, reinterpret_cast<const int*>(mesh->indices.data()), triangles);
            fdo::bvh hierarchy;
            hierarchy.build(primitives);
            m_writer->bvh_nodes(hierarchy.nodes(), static_cast<unsigned>(hierarchy.nodeCount() *
                                                                         sizeof(fdo::bvh_node)));
            m_writer->bvh_indices(
                reinterpret_cast<const std::uint32_t*>(hierarchy.primitiveIndices()),
                static_cast<unsigned>(hierarchy.primitiveCount()));
        }
        m_writer->end_object();
    }
    // Closes first the node of begin_bvh, then the one BeginModel opened.
    m_writer->end_object();
    m_writer->end_object();
}

} // namespace orv
