/*
 * Turns SFF content, from a file or from memory, into tile data or a shared model. The reader
 * calls back into a processor, which tracks the open groups on a stack, gathers arrays, materials
 * and references as they arrive, and passes each finished object to a builder when its group ends.
 * Mesh arrays outside a mesh are ignored with a warning, while inconsistent content throws. The
 * public loaders catch standard exceptions and return an empty pointer, so a broken file looks to
 * callers like one without data.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/SFF2TileData.h"

#include <deque>
#include <stdexcept>

#include "svcore/Mat.h"
#include "svcore/files/File.h"
#include "svcore/images/Color4B.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/Bvh.h"
#include "svcore/sff/SffReader.h"
#include "svcore/sff/SffStream.h"
#include "svcore/text/StringUtils.h"
#include "svcore/text/wexception.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/TriangleMesh.h"
#include "svvisual/Base/ConsoleWarning.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/Misc/TileDataBuilder.h"
#include "svvisual/VisualizationUtils/ORV2Vesk.h"

namespace orv {

namespace {

// Values on the processor's group stack. Zero must stay unused, as innermost returns it for an
// empty stack.
enum GroupID {
    GroupModel = 64,
    GroupContainer = 65,
    GroupObject = 66,
    GroupMesh = 67,
    GroupMaterial = 68,
    GroupReference = 69,
    GroupTexture = 70,
    GroupBVH = 71,
    GroupOther = 127,
};

// Meshes above this size are freed after use; smaller ones are reused.
constexpr uint32_t kReusedMeshLimit = 10000;

#define SFF_CONSOLE_WARNING(message) ConsoleWarning("false", message, __FILE__, __LINE__)

// Thrown for content that would put out-of-range indices or arrays of the wrong length into
// the graphics buffers; the loader's catch turns it into an empty result.
std::runtime_error Invalid(const char* what) {
    return std::runtime_error(std::string("Invalid SFF content: ") + what);
}

// Normals, colors and texture coordinates may be absent, but if present they need one entry per
// vertex, because one index addresses all of them. With 4 vertices the valid indices are 0 to 3,
// so an index of 4 is refused.
void CheckMesh(const TriangleMesh& mesh) {
    const uint32_t n = mesh.positions.size();
    if (!mesh.normals.empty() && mesh.normals.size() != n)
        throw Invalid("normal count differs from vertex count");
    if (!mesh.colors.empty() && mesh.colors.size() != n)
        throw Invalid("color count differs from vertex count");
    for (unsigned k = 0; k < TriangleMesh::TexCoordChannels; ++k)
        if (!mesh.texCoords[k].empty() && mesh.texCoords[k].size() != n)
            throw Invalid("texture coordinate count differs from vertex count");
    if (mesh.indices.size() % 3 != 0)
        throw Invalid("index count is not a multiple of 3");
    for (uint32_t i = 0; i < mesh.indices.size(); ++i)
        if (mesh.indices[i] >= n)
            throw Invalid("index beyond the vertex count");
}

// Lets only trees through that can be walked without leaving the arrays or running in circles. An
// empty tree passes.
void CheckBVH(const fdo::bvh& tree) {
    const int64_t nodes = tree.nodeCount();
    const int64_t primitives = tree.primitiveCount();
    for (int64_t i = 0; i < nodes; ++i) {
        const fdo::bvh_node& node = tree.nodes()[i];
        // Widened to 64 bits, so that index + count below cannot overflow.
        const int64_t index = node.index;
        const int64_t count = node.count;
        // A count above zero marks a leaf, whose index is the first of its primitives. A count of
        // zero marks an inner node, whose two children lie side by side at index and index + 1.
        // Children must come after their parent, which rules out cycles. With 5 nodes, inner node
        // 2 can only have index 3: index 4 would put the second child past the end. A negative
        // count is refused.
        const bool ok = count > 0 ? index >= 0 && index + count <= primitives
                                  : count == 0 && index > i && index + 1 < nodes;
        if (!ok)
            throw Invalid("BVH node out of range");
    }
    // The leaves refer to this list, and its entries in turn must name existing primitives.
    for (int64_t i = 0; i < primitives; ++i) {
        const int p = tree.primitiveIndices()[i];
        if (p < 0 || p >= primitives)
            throw Invalid("BVH primitive index out of range");
    }
}

// Receives the callbacks for one stream. Each begin call pushes a group and each end_object pops
// one, so the top of the stack tells what an array belongs to. The material outlives its group: a
// mesh is given the material in force when the mesh ends, and that stays in force until the next
// begin_material.
class SFFProcessor : public sff_read_callback {
public:
    SFFProcessor(TileDataBuilder* builder, bool bgra) : m_builder(builder), m_bgra(bgra) {}

    void begin_model() override { m_groups.push_back(GroupModel); }
    void begin_container() override { m_groups.push_back(GroupContainer); }
    // Unknown groups are pushed as well, or their end_object would pop the group around them.
    void begin_unknown(int64_t) override { m_groups.push_back(GroupOther); }
    void begin_bvh() override { m_groups.push_back(GroupBVH); }

    // A node directly inside a BVH group is no object but starts a new tree, which bvh_nodes and
    // bvh_indices then fill. The test must come before the push, while the enclosing group is
    // still on top. Both kinds push the same value, and end_object tells them apart in the same
    // way.
    void begin_node(int64_t value) override {
        if (innermost() == GroupBVH)
            m_bvh = std::make_shared<fdo::bvh>();
        else
            m_builder->beginObject(uint64_t(value));
        m_groups.push_back(GroupObject);
    }

    // The mesh object of the previous group is emptied and used again, unless end_object has freed
    // it because of its size.
    void begin_mesh(int64_t) override {
        m_groups.push_back(GroupMesh);
        if (m_mesh)
            m_mesh->reset();
        else
            m_mesh.reset(new TriangleMesh());
    }

    // Starts from the defaults, so that a value missing in the stream is not inherited from the
    // material before. With the texture index back at -1, texture calls are refused until
    // begin_texture has chosen a slot.
    void begin_material(int64_t) override {
        m_material = m_defaultMaterial;
        m_material.textures.clear();
        m_texture = -1;
        m_groups.push_back(GroupMaterial);
    }

    void begin_reference(int64_t) override {
        m_groups.push_back(GroupReference);
        // File and matrix are reset together, so that a reference lacking one of them does not
        // take over that of its predecessor.
        m_referenceFile.clear();
        m_referenceMatrix = Mat<4, double>();
    }

    // The slot is the position in the texture list, which only grows here. Slot 2 in a material
    // without textures creates three entries, of which 0 and 1 keep their default values unless
    // the stream fills them too.
    void begin_texture(unsigned char slot) override {
        if (m_material.textures.size() < size_t(slot) + 1)
            m_material.textures.resize(size_t(slot) + 1);
        m_texture = slot;
        m_groups.push_back(GroupTexture);
    }

    void end_object(int, int64_t) override {
        // An end without a matching begin leaves nothing to pop; calling back on an empty deque
        // would be undefined.
        if (m_groups.empty())
            throw std::runtime_error("Invalid SFF stream!");
        const int group = m_groups.back();
        // Popped before the switch, so that innermost now names the group around the one that
        // ends.
        m_groups.pop_back();
        switch (group) {
        case GroupObject:
            if (innermost() == GroupBVH) {
                if (m_bvh) {
                    // Nodes and indices arrive in separate calls, so the tree can be checked only
                    // when its group is complete.
                    CheckBVH(*m_bvh);
                    m_builder->addBVH(m_bvh);
                }
                // The builder has its own pointer by now. Clearing this one makes BVH data outside
                // a tree have no effect.
                m_bvh.reset();
            } else {
                m_builder->endObject();
            }
            break;
        case GroupMesh:
            if (!m_mesh || m_mesh->positions.empty()) {
                // An empty mesh still takes up a local ID, so that the numbering of the meshes
                // after it does not shift.
                m_builder->reserveLocalID();
            } else {
                // All arrays are in at this point, whatever their order in the stream, so their
                // lengths can be compared. A failed check throws before the mesh reaches the
                // builder.
                CheckMesh(*m_mesh);
                m_builder->addMesh(*m_mesh, m_material);
                if (m_mesh->positions.size() > kReusedMeshLimit)
                    m_mesh.reset();
            }
            break;
        case GroupReference:
            m_builder->addInstanceMesh(m_referenceMatrix, m_referenceFile.c_str());
            break;
        // Materials, textures and the remaining groups need no work at their end: what they set
        // has already been stored.
        default:
            break;
        }
    }

    void vertices_3f(const float* xyz, unsigned count) override {
        if (!inMesh()) {
            ORV_LOG_WARN(
                "vertices_3f call unexpected outside a [begin_mesh(), end_object()] pair.");
            return;
        }
        // Only the first array with content is taken. Appending a second one would shift the
        // vertices that the indices refer to.
        if (!m_mesh->positions.empty()) {
            WarnSecondArray();
            return;
        }
        m_mesh->positions.reserve(count);
        for (unsigned i = 0; i < count; ++i)
            m_mesh->positions.push_back(Vec<3, double>(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]));
    }

    void normals_3f(const float* xyz, unsigned count) override {
        if (!inMesh()) {
            SFF_CONSOLE_WARNING(
                L"normals_3f call unexpected outside a [begin_mesh(), end_object()] pair.");
            return;
        }
        if (!m_mesh->normals.empty()) {
            WarnSecondArray();
            return;
        }
        // The cast requires that a Vec of three floats is exactly three packed floats, without
        // padding.
        m_mesh->normals.append(reinterpret_cast<const Vec<3, float>*>(xyz), count);
    }

    void texcoords_2f(const float* uv, unsigned count, unsigned set) override {
        if (!inMesh()) {
            SFF_CONSOLE_WARNING(
                L"texcoords_2f call unexpected outside a [begin_mesh(), end_object()] pair.");
            return;
        }
        // The set number comes from the stream and indexes a fixed number of channels, so it has
        // to be tested before use. The mesh itself is kept, without the surplus set.
        if (set >= TriangleMesh::TexCoordChannels) {
            ORV_LOG_WARN("only " << int(TriangleMesh::TexCoordChannels)
                                 << " tex-coord arrays supported yet. SFF contains more. "
                                    "Ignoring the rest...");
            return;
        }
        DynamicBuffer<Vec<2, double>>& channel = m_mesh->texCoords[set];
        // Unlike the other arrays, a second one for the same set is appended. CheckMesh then
        // refuses the mesh if the total differs from the vertex count.
        channel.reserve(channel.size() + count);
        for (unsigned i = 0; i < count; ++i)
            channel.push_back(Vec<2, double>(uv[2 * i], uv[2 * i + 1]));
    }

    void colors(const Color4B* colors, unsigned count) override {
        if (!inMesh()) {
            SFF_CONSOLE_WARNING(
                L"colors call unexpected outside a [begin_mesh(), end_object()] pair.");
            return;
        }
        if (!m_mesh->colors.empty()) {
            ORV_LOG_WARN("Invalid SFF file: Only one color-array per mesh expected. Ignoring "
                         "further arrays");
            return;
        }
        m_mesh->colors.append(colors, count);
    }

    // The indices are taken as they come, since the vertices they refer to may follow later;
    // CheckMesh tests them when the mesh ends.
    void faces(const uint32_t* indices, unsigned count) override {
        if (!inMesh()) {
            SFF_CONSOLE_WARNING(
                L"faces call unexpected outside a [begin_mesh(), end_object()] pair.");
            return;
        }
        if (!m_mesh->indices.empty()) {
            ORV_LOG_WARN("Invalid SFF file: Only one index-array per mesh expected. Ignoring "
                         "further index-arrays");
            return;
        }
        m_mesh->indices.append(indices, count);
    }

    void effect_id(const char* text) override {
        m_material.effectID = StringUtils::Utf8String2WString(text);
    }
    void diffuse_color(const float* c) override { m_material.diffuseColor = ToColor(c); }
    void ambient_color(const float* c) override { m_material.ambientColor = ToColor(c); }
    void specular_color(const float* c) override { m_material.specularColor = ToColor(c); }
    void emissive_color(const float* c) override { m_material.emissiveColor = ToColor(c); }
    void glossiness(float value) override { m_material.glossiness = value; }

    void texture_ref(const char* text) override {
        EffectDefinition::Texture* t = texture();
        if (!t) {
            ORV_LOG_WARN("texture_ref unexpeced. Ignored. It can only be specified within a "
                         "texture object");
            return;
        }
        t->fileLink = StringUtils::Utf8String2WString(text);
    }

    void texture_dds(const void* data, unsigned length) override {
        EffectDefinition::Texture* t = texture();
        if (!t) {
            ORV_LOG_WARN("texture_dds unexpeced. Ignored. It can only be specified within a "
                         "texture object");
            return;
        }
        // The decoder checks the header and every level against length and throws otherwise.
        std::shared_ptr<IImage> image =
            DDSFileUtil::LoadTextureFromBuffer(static_cast<const unsigned char*>(data), length);
        if (!image)
            throw std::runtime_error("Invalid embedded DDS texture");
        // The caller chooses the channel order. Red and blue are exchanged only if the image has
        // the opposite one of the two orders; images in other formats pass unchanged.
        if ((m_bgra && image->format() == IImage::RGBA) ||
            (!m_bgra && image->format() == IImage::BGRA))
            image = ImageUtil::SwizzleRBChannels(image);
        t->image = image;
        t->alphaFlag = ImageUtil::ComputeAlphaHint(*image) != ImageUtil::AlphaOpaque;
    }

    // A mode no sampler knows keeps the texture's own (the value is compared and handed to the
    // graphics system as one of the named modes).
    static void SetAddressMode(unsigned mode, EffectDefinition::TextureAddressMode& out) {
        // Only the low byte counts, and it is read as signed: 0x102 gives 2 and 0xff gives -1.
        const int value = int(int8_t(mode & 0xff));
        if (value < EffectDefinition::AddressWrap || value > EffectDefinition::AddressMirrorOnce) {
            ORV_LOG_WARN("Unknown texture address mode " << value << " ignored.");
            return;
        }
        out = EffectDefinition::TextureAddressMode(value);
    }

    void texture_addressModeU(unsigned mode) override {
        if (EffectDefinition::Texture* t = texture())
            SetAddressMode(mode, t->sampler.addressU);
        else
            ORV_LOG_WARN("texture_addressModeU unexpected. Ignored. It can only be specified "
                         "within a texture object");
    }
    void texture_addressModeV(unsigned mode) override {
        if (EffectDefinition::Texture* t = texture())
            SetAddressMode(mode, t->sampler.addressV);
        else
            ORV_LOG_WARN("texture_addressModeV unexpected. Ignored. It can only be specified "
                         "within a texture object");
    }
    void texture_blendMode(unsigned mode) override {
        if (EffectDefinition::Texture* t = texture())
            t->blendMode = int(int8_t(mode & 0xff));
        else
            ORV_LOG_WARN("texture_blendMode unexpected. Ignored. It can only be specified within "
                         "a texture object");
    }

    void model_file(const char* text) override {
        if (innermost() != GroupReference) {
            SFF_CONSOLE_WARNING(
                L"model_file call unexpected outside a [begin_reference(), end_object()] pair.");
            return;
        }
        m_referenceFile = StringUtils::Utf8String2WString(text);
    }

    void matrix_f(const float* m) override {
        if (innermost() != GroupReference) {
            SFF_CONSOLE_WARNING(
                L"matrix_f call unexpected outside a [begin_reference(), end_object()] pair.");
            return;
        }
        // Copied element by element in the order of the stream, without transposing, and widened
        // from float to double.
        for (int i = 0; i < 16; ++i)
            m_referenceMatrix.data()[i] = m[i];
    }

    void object_id(int64_t) override {
        ORV_LOG_WARN("deprecated SFF content: ids are expected for nodes only. Disjoint IDs are "
                     "ignored.");
    }

    void bvh_nodes(const void* data, unsigned length) override {
        if (!m_bvh)
            return;
        // A remainder would mean that the last node is cut off, and the division below would
        // silently drop it.
        if (length % sizeof(fdo::bvh_node) != 0)
            throw Invalid("BVH node block is not whole nodes");
        m_bvh->setNodes(data, int(length / sizeof(fdo::bvh_node)));
    }

    void bvh_indices(const uint32_t* indices, unsigned count) override {
        if (!m_bvh)
            return;
        // A value above 0x7fffffff turns negative through this cast and is then caught by the test
        // for p < 0 in CheckBVH.
        m_bvh->setIndices(reinterpret_cast<const int*>(indices), int(count));
    }

private:
    int innermost() const { return m_groups.empty() ? 0 : m_groups.back(); }
    bool inMesh() const { return m_mesh && innermost() == GroupMesh; }

    // Null if no texture slot has been chosen for the current material. The pointer holds only
    // until the list grows, so callers use it at once and do not keep it.
    EffectDefinition::Texture* texture() {
        if (m_texture < 0 || size_t(m_texture) >= m_material.textures.size())
            return nullptr;
        return &m_material.textures[size_t(m_texture)];
    }

    static void WarnSecondArray() {
        ORV_LOG_WARN("Invalid SFF file: Only one vertex-array per mesh expected. Ignoring "
                     "further vertex-arrays");
    }

    // Reads four floats, so each color callback has to supply all four components.
    static Color4B ToColor(const float* c) {
        return ORV2Vesk::Float4ToColor4B(Vesk::vec4<float>{c[0], c[1], c[2], c[3]});
    }

    // Borrowed, not owned: the builder must outlive the processor, which Read ensures by keeping
    // the processor local.
    TileDataBuilder* m_builder;
    // Set from the start of a node inside a BVH group to its end. While it is null, the BVH
    // callbacks return without a warning.
    std::shared_ptr<fdo::bvh> m_bvh;
    std::unique_ptr<TriangleMesh> m_mesh;
    EffectDefinition m_material;
    // Kept unchanged as the starting point for each begin_material.
    const EffectDefinition m_defaultMaterial;
    // Index into the current material's textures, -1 for none: an index stays valid when
    // the list grows, a pointer would not.
    int m_texture = -1;
    Mat<4, double> m_referenceMatrix;
    std::wstring m_referenceFile;
    std::deque<int> m_groups;
    bool m_bgra;
};

void WarnException(const std::wstring& path, const std::exception& e) {
    ConsoleWarning("disableWarnings",
                   L"\nException while trying to load SFF file\n\t" + path + L"\n\tMsg:" +
                       StringUtils::Utf8String2WString(e.what()),
                   __FILE__, __LINE__);
}

// Uses a fresh processor for each stream, so no material, mesh or open group carries over. Nothing
// is caught here; that is left to the public loaders.
void Read(sff_input_stream& input, TileDataBuilder& builder, bool bgra) {
    SFFProcessor processor(&builder, bgra);
    sff_reader reader(&input);
    reader.read(processor);
}

void Read(const std::wstring& path, TileDataBuilder& builder, bool bgra) {
    sff_file_is input(StringUtils::WString2Utf8String(path).c_str());
    Read(input, builder, bgra);
}

bool HasSffExtension(const std::wstring& path, bool disableWarnings) {
    if (File::GetExtensionName(path, true) == L".sff")
        return true;
    if (!disableWarnings)
        ConsoleWarning("disableWarnings", L"unexpected file extension: " + path, __FILE__,
                       __LINE__);
    return false;
}

} // namespace

// A file that does not exist gives null without a warning, even with warnings enabled. A wrong
// extension or a failure while reading is reported unless the caller has disabled that.
std::shared_ptr<TileData> SFF2TileData::LoadTileData(const std::wstring& path, bool bgra,
                                                     bool disableWarnings) {
    if (File::GetExtensionName(path, true) != L".sff") {
        if (!disableWarnings)
            ConsoleWarning("disableWarnings", L"unexpected file extension: " + path, __FILE__,
                           __LINE__);
        return {};
    }
    if (!File::Exists(path))
        return {};
    try {
        // The builder lives inside the try block, so when reading throws, the half-built tile is
        // discarded with it and no partial result gets out.
        TileDataBuilder builder(TileDataBuilder::Tile, Vec<3, double>(0, 0, 0));
        Read(path, builder, bgra);
        return builder.finishTileCreation();
    } catch (const std::exception& e) {
        if (!disableWarnings)
            WarnException(path, e);
    }
    return {};
}

// The path is used only for the extension test and the messages; the content comes from the bytes,
// which must stay valid during the call. Null bytes or a size beyond the int range take the same
// way out as broken content: a warning if enabled, and null.
std::shared_ptr<TileData> SFF2TileData::LoadTileData(const std::wstring& path, const void* bytes,
                                                     std::size_t size, bool bgra,
                                                     bool disableWarnings) {
    if (!HasSffExtension(path, disableWarnings))
        return {};
    try {
        // The memory stream counts in int; a larger file is no tile.
        if (!bytes || size > std::size_t(0x7fffffff))
            throw std::runtime_error("Invalid SFF file");
        sff_buff_is input(bytes, int(size));
        TileDataBuilder builder(TileDataBuilder::Tile, Vec<3, double>(0, 0, 0));
        Read(input, builder, bgra);
        return builder.finishTileCreation();
    } catch (const std::exception& e) {
        if (!disableWarnings)
            WarnException(path, e);
    }
    return {};
}

// Differs from LoadTileData in the builder's mode and its final call, which yield a model instead
// of a tile. There is also no separate test for a missing file, and thus no silent exit for it.
std::shared_ptr<SharedModelData> SFF2TileData::LoadSharedModel(const std::wstring& path, bool bgra,
                                                               bool disableWarnings) {
    if (File::GetExtensionName(path, true) != L".sff") {
        // A tile names a model file it was generated with (a street lamp's "lamp.fbx", say)
        // that never became a model of the tile cache: the user, not a developer, can mend it.
        if (!disableWarnings)
            ORV_LOG_WARN(L"The 3D model " << path
                                          << L" that the tile cache places is not drawn: it is "
                                             L"not a model of the tile cache (.sff). Import the "
                                             L"model into the city model and generate the tile "
                                             L"cache again.");
        return {};
    }
    try {
        TileDataBuilder builder(TileDataBuilder::Model, Vec<3, double>(0, 0, 0));
        Read(path, builder, bgra);
        return builder.finishModelCreation();
    } catch (const std::exception& e) {
        if (!disableWarnings)
            WarnException(path, e);
    }
    return {};
}

} // namespace orv
