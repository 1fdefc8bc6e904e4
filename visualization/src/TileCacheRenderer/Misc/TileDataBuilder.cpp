/*
 * Collects meshes, instanced models and BVHs and turns them into the render data of a tile or of a
 * shared model. Added meshes go into a consolidation, while instances go straight into the tile;
 * finish then makes one ModelData for each consolidation key, with buffers, vertex ids, box and a
 * settled effect. Object ids exist only in Tile mode, where beginObject and endObject must enclose
 * the geometry that belongs to an object. Finishing clears the consolidation entries, so it comes
 * once, after the last add.
 */
#include "svvisual/TileCacheRenderer/Misc/TileDataBuilder.h"

#include "Vesk/Mesh.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/Bvh.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/EffectSet.h"
#include "svmeshbase/MeshConsolidation.h"
#include "svmeshbase/TriangleMesh.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileWorkloadTracker.h"
#include "svvisual/TileCacheRenderer/LODTileGeneration/TerrainLODUtil.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"
#include "svvisual/TileCacheRenderer/Misc/TileIDDataBuilder.h"
#include "svvisual/VisualizationUtils/ORV2Vesk.h"

namespace orv {

// The mode is not stored: a null m_ids is what marks a builder as Model, and the other methods
// test for it.
TileDataBuilder::TileDataBuilder(BuildMode mode, const Vec<3, double>& offset)
    : m_offset(offset), m_tile(std::make_shared<TileData>()),
      m_consolidation(std::make_shared<MeshConsolidation>()),
      m_materials(std::make_shared<EffectSet>()) {
    if (mode == Tile)
        m_ids = std::make_shared<TileIDDataBuilder>();
}

// A copy shares tile, consolidation, effects and id builder with its source, because these are
// held by shared pointers. What is added through one therefore shows up in the other.
TileDataBuilder::TileDataBuilder(const TileDataBuilder& other) = default;
TileDataBuilder& TileDataBuilder::operator=(const TileDataBuilder& other) = default;
TileDataBuilder::~TileDataBuilder() = default;

TileDataBuilder::BuildMode TileDataBuilder::buildMode() const {
    return m_ids ? Tile : Model;
}

int TileDataBuilder::currentLevel() const {
    return m_ids ? m_levels : 0;
}

void TileDataBuilder::beginObject(uint64_t objectID) {
    if (!m_ids)
        return;
    m_ids->beginObject(objectID);
    ++m_levels;
}

// The level stops at zero on an unmatched end, in step with the id builder, which ignores such a
// call.
void TileDataBuilder::endObject() {
    if (!m_ids)
        return;
    m_ids->endObject();
    if (m_levels > 0)
        --m_levels;
}

// Gives the current object an id even if no geometry follows. A mesh added next in the same object
// gets this same id, not a second one.
void TileDataBuilder::reserveLocalID() {
    if (m_ids)
        m_ids->reserveLocalID();
}

unsigned int TileDataBuilder::localID() {
    return m_ids ? m_ids->reserveLocalID() : TriangleMesh::UndefLocalID;
}

// The key built here is read again in finish, long after the caller's material may be gone, so the
// consolidation gets the pointer returned by m_materials.
void TileDataBuilder::addMesh(const TriangleMesh& mesh, const EffectDefinition& material) {
    const EffectDefinition* registered = m_materials->RegisterEffect(material);
    const unsigned int id = localID();
    const Vec<3, double> shift(-m_offset[0], -m_offset[1], -m_offset[2]);
    m_consolidation->addMesh(mesh, registered, &shift, m_ids != nullptr, id);
}

void TileDataBuilder::addInstanceMesh(const Mat<4, double>& matrix, const wchar_t* modelFile) {
    const std::wstring file = modelFile ? modelFile : L"";
    if (BuiltInStyles::IsHideModel(file))
        return;
    // Comes after the test for hidden models, so that these use up no id.
    const unsigned int id = localID();
    Mat<4, double> placed = matrix;
    // The offset is taken off in double, before the conversion to float. Near 500000 a float has
    // steps of about 0.03, whereas 500010.01 less an offset of 500000 leaves 10.01, which a float
    // holds finely.
    placed.data()[12] -= m_offset[0];
    placed.data()[13] -= m_offset[1];
    placed.data()[14] -= m_offset[2];
    Vesk::mat4<float> single;
    ORV2Vesk::DoubleToFloatMatrix4(placed, single);

    // Positions count from 1, because a new map entry starts at 0 and so means "not seen yet". The
    // third file gets position 3 and lies at instancedModels[2].
    int& position = m_modelIndex[file];
    if (position == 0) {
        InstancedModel entry;
        entry.modelFile = file;
        m_tile->instancedModels.push_back(entry);
        position = int(m_tile->instancedModels.size());
    }
    Instance instance;
    instance.matrix = single;
    instance.localID = id;
    m_tile->instancedModels[position - 1].instances.push_back(instance);
}

// The order matters: finish pairs the first BVH with the first consolidation key, the second with
// the second, and so on.
void TileDataBuilder::addBVH(const std::shared_ptr<fdo::bvh>& bvh) {
    m_bvhs.push_back(bvh);
}

std::shared_ptr<TileData> TileDataBuilder::finishTileCreation() {
    finish(m_tile.get(), nullptr);
    return m_tile;
}

// The size is taken after finish, when the records have their buffers.
std::shared_ptr<SharedModelData> TileDataBuilder::finishModelCreation() {
    auto model = std::make_shared<SharedModelData>();
    finish(nullptr, model.get());
    model->sizeInBytes = TileWorkloadTracker::SizeInBytes(*model, true);
    return model;
}

namespace {

bool Is32Bit(IImage::Format f) {
    return f == IImage::RGBA || f == IImage::BGRA;
}

// Settles the effect of a finished record from what its merged mesh carries.
void SettleMaterial(EffectDefinition& m, const TileIDData* idData, bool texCoords, bool colors,
                    bool normals) {
    // An impostor's water shows through the water effect where its id texture names water.
    if (idData && BuiltInStyles::IsImpostorEffect(m.effectID))
        TerrainLODUtil::AddWaterMask(m, *idData);
    // A material may name its effect in the texture link. The name then moves to effectID, and the
    // textures go, since the link is no image file.
    if (!m.textures.empty() && BuiltInStyles::IsEffect(m.textures.front().fileLink)) {
        m.effectID = m.textures.front().fileLink;
        m.textures.clear();
    } else if (!m.effectID.empty() && !BuiltInStyles::IsEffect(m.effectID)) {
        // An effect id that names no built-in effect is a texture file.
        m.textures.resize(1);
        m.textures.front().fileLink = m.effectID;
        m.effectID.clear();
    }
    // Water, impostor, terrain and weighted-add effects keep their id. Any other is replaced by a
    // choice that fits the vertex data, so a texture counts only if the mesh also has texture
    // coordinates.
    if (!BuiltInStyles::IsWaterEffect(m.effectID) && !BuiltInStyles::IsImpostorEffect(m.effectID) &&
        !BuiltInStyles::IsTerrainEffect(m.effectID) &&
        !BuiltInStyles::IsWeightedAddEffect(m.effectID)) {
        const bool textured = texCoords && !m.textures.empty() && m.textures.front().valid();
        m.effectID = EffectManager::ChooseEffect(textured, colors, normals);
    }
    if (!BuiltInStyles::IsLitTexturedEffect(m.effectID) &&
        !BuiltInStyles::IsUnlitTexturedEffect(m.effectID))
        return;
    for (EffectDefinition::Texture& t : m.textures) {
        if (!t.image)
            continue;
        // Judged on the source image, before compression, because the answer also picks the
        // format: DXT1 at 4 bits per pixel for opaque images, DXT5 at 8 bits for the rest. A 256 x
        // 256 image of 256 KiB shrinks to 32 or 64 KiB, mipmaps not counted.
        const bool opaque = ImageUtil::ComputeAlphaHint(*t.image) == ImageUtil::AlphaOpaque;
        t.alphaFlag = !opaque;
        if (Is32Bit(t.image->format()) && t.image->mipLevels() < 2) {
            ImageUtil::ImagePtr source = std::const_pointer_cast<IImage>(t.image);
            ImageUtil::ImagePtr converted = ImageUtil::CreateMipmaps(
                source, opaque ? IImage::DXT1 : IImage::DXT5, !opaque, nullptr);
            // If the conversion fails, the uncompressed image stays in use.
            if (converted)
                t.image = converted;
        }
    }
}

} // namespace

// Just one of the two arguments is non-null, and it decides where the records go.
void TileDataBuilder::finish(TileData* tile, SharedModelData* model) {
    unsigned int tableSize = 0;
    if (tile && m_ids) {
        tile->idData = m_ids->getIDData();
        if (tile->idData)
            tableSize = tile->idData->highlightingTableSize();
    }
    std::vector<ModelData>& records = tile ? tile->models : model->models;
    // Keys are copied first: clearing an entry keeps the key but the loop must not depend on it.
    std::vector<MeshConsolidation::ConsolidationKey> keys;
    for (const auto& entry : m_consolidation->getConsolidation())
        keys.push_back(entry.first);
    size_t i = 0;
    for (const MeshConsolidation::ConsolidationKey& key : keys) {
        const std::shared_ptr<TriangleMesh> mesh = m_consolidation->getConsolidation().at(key);
        records.emplace_back();
        ModelData& r = records.back();
        // Record and index are taken before the test for a missing mesh. An empty entry thus keeps
        // its place, and the later records still match their keys and BVHs.
        const size_t index = i++;
        if (!mesh)
            continue;
        auto vesk = ORV2Vesk::OrvMesh2VeskMesh(*mesh, nullptr, tile != nullptr, tableSize, false);
        if (vesk) {
            r.box = vesk->ModelBox();
            r.vertexBuffer = vesk->VertexBuffer();
            r.indexBuffer = vesk->IndexBuffer();
        }
        if (index < m_bvhs.size()) {
            r.bvh = m_bvhs[index];
            // Three indices make a triangle, so 36 indices need a BVH of 12 primitives. On a
            // mismatch only the BVH is dropped; the mesh is still drawn.
            if (r.bvh && size_t(r.bvh->primitiveCount()) != mesh->indices.size() / 3) {
                ORV_LOG_WARN("Mesh - bvh mismatch. Inconsistent mesh consolidation.");
                r.bvh.reset();
            }
        }
        r.vertexIDs = std::make_shared<DynamicBuffer<unsigned int>>(mesh->ids.size());
        for (size_t k = 0; k < mesh->ids.size(); ++k)
            r.vertexIDs->push_back(mesh->ids[k]);
        // These must be read before the entry is cleared below.
        const bool normals = !mesh->normals.empty();
        const bool colors = !mesh->colors.empty();
        const bool texCoords = !mesh->texCoords[0].empty();
        m_consolidation->clearConsolidationEntry(key);

        if (key.effect) {
            // A copy, so that settling it leaves the registered effect as it was.
            r.material = *key.effect;
            SettleMaterial(r.material, tile ? tile->idData.get() : nullptr, texCoords, colors,
                           normals);
        } else {
            r.material.effectID = BuiltInStyles::UnlitPerShapeColorID();
        }
    }
}

} // namespace orv
