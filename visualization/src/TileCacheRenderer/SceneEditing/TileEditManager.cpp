/*
 * Takes edited objects out of the drawn tiles and shows them there again afterwards. beginEdit
 * looks up the tiles that contain the objects and hides them there; for active tiles it also
 * inserts nodes with just these objects into the world. endEdit makes the objects visible again in
 * the tiles but leaves the inserted nodes alone. In between, m_editedObjects holds the objects, so
 * that initShapeVisibility can hide them in further tiles. All three work through ApplyEditState,
 * which turns objects into local ids and passes these to the range meshes.
 */
#include "svvisual/TileCacheRenderer/SceneEditing/TileEditManager.h"

#include <cassert>
#include <cstring>

#include "Vesk/World.h"
#include "svcore/runtime/Log.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/VeskHelpers/RangeMesh.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace orv {

namespace {

using Vesk::Objects::AutoPtr;
using Vesk::Objects::SBox3;

const wchar_t* const NotOnGPU =
    L"Tile is registered at ObjectInfoManager, but not on GPU. This should actually not happen.";
const wchar_t* const NoSourceModel = L"BBox computation failed. Missing source model data.";

// A shape number that is no valid index anywhere.
constexpr std::uint32_t NoShape = 0xFFFFFFFFu;

// The result is used as an index into the tile data, where NoShape fails the bounds check and
// leads to the warning about missing source data.
std::uint32_t ShapeNumber(Vesk::Graphics::GeometryNode* node) {
    auto* tileNode = dynamic_cast<TileGeometryNode*>(node);
    return tileNode ? tileNode->shapeNumber() : NoShape;
}

// The box of the vertices of one model that carry an id of the set; positions are the first
// three floats of each vertex.
bool SubsetBox(const ModelData& model, const LocalIDSet& ids, SBox3& box) {
    if (!model.vertexBuffer || !model.vertexIDs)
        return false;
    // The stride counts 32-bit words here, not bytes: with a stride of 8, vertex 2 starts at
    // words[16].
    const std::vector<uint32_t> words = model.vertexBuffer->CopyData();
    const unsigned stride = model.vertexBuffer->Stride();
    const unsigned count = model.vertexBuffer->VertexCount();
    const auto& vertexIDs = *model.vertexIDs;
    box.SetEmpty();
    for (unsigned v = 0; v < count && v < vertexIDs.size(); ++v) {
        if (!ids.count(vertexIDs[v]) || stride < 3)
            continue;
        Vesk::vec3<float> p;
        std::memcpy(&p.x, &words[std::size_t(v) * stride], 3 * sizeof(float));
        box.Add(p);
    }
    // True says only that the data was there. If no vertex carries an id of the set, the box is
    // still empty.
    return true;
}

// The new node keeps the source's shape number, so it refers to the same model in the tile data,
// and it is drawn with the source's effect.
AutoPtr<TileGeometryNode> NewNode(const TileID& tile, std::uint32_t shape,
                                  Vesk::Graphics::GeometryNode* source,
                                  Vesk::Devices::SimpleMesh* subset) {
    AutoPtr<TileGeometryNode> node(new TileGeometryNode(tile, shape));
    node->RenderGeometry(subset);
    node->EffectInst(source->EffectInst());
    return node;
}

} // namespace

TileEditManager::TileEditManager(const std::shared_ptr<ObjectInfoManager>& objectInfoManager)
    : m_objectInfoManager(objectInfoManager) {}

// A set, so that a tile holding several of the objects is handled once. Without a manager no tile
// is found.
std::set<TileID> TileEditManager::containingTiles(const std::vector<ObjectInfo>& objects) const {
    std::set<TileID> tiles;
    if (m_objectInfoManager)
        for (const ObjectInfo& info : objects)
            m_objectInfoManager->findContainingTiles(info.classFeatureID(), tiles);
    return tiles;
}

void TileEditManager::beginEdit(const std::vector<ObjectInfo>& objects,
                                const std::set<TileID>& activeTiles, GPUCache& gpuCache,
                                Vesk::Objects::IWorld* world) {
    // Without the endEdit in between, the objects of the first edit stay hidden in the tiles
    // it visited.
    assert(m_editedObjects.empty() && "beginEdit called twice without endEdit");
    const std::set<TileID> tiles = containingTiles(objects);
    // Stored before the loop and kept for tiles that are skipped below: initShapeVisibility hides
    // the objects in them from this list.
    m_editedObjects = objects;
    for (const TileID& tile : tiles) {
        const std::shared_ptr<TileRenderData> data = gpuCache.getTile(tile);
        if (!data) {
            ORV_LOG_WARN(NotOnGPU);
            continue;
        }
        // Only active tiles supply nodes for the world. The others just hide the objects, so that
        // these do not reappear if such a tile is drawn during the edit.
        if (activeTiles.count(tile))
            ApplyEditState(tile, *data, m_editedObjects, Mode::Extract, world);
        else
            ApplyEditState(tile, *data, m_editedObjects, Mode::Hide, nullptr);
    }
}

void TileEditManager::endEdit(GPUCache& gpuCache) {
    // The tiles are looked up afresh instead of being remembered from beginEdit, so tiles that
    // gained render data during the edit are reached too.
    for (const TileID& tile : containingTiles(m_editedObjects)) {
        const std::shared_ptr<TileRenderData> data = gpuCache.getTile(tile);
        if (!data) {
            ORV_LOG_WARN(NotOnGPU);
            continue;
        }
        ApplyEditState(tile, *data, m_editedObjects, Mode::Show, nullptr);
    }
    m_editedObjects.clear();
}

// For render data made during an edit, whose meshes start out fully visible. It only hides, since
// the nodes in the world come from beginEdit.
void TileEditManager::initShapeVisibility(const TileID& tile, TileRenderData& renderData) const {
    if (!m_editedObjects.empty())
        ApplyEditState(tile, renderData, m_editedObjects, Mode::Hide, nullptr);
}

// Show and Hide change the existing meshes and need no world. Extract without a world leaves the
// meshes as they are.
void TileEditManager::ApplyEditState(const TileID& tile, TileRenderData& renderData,
                                     const std::vector<ObjectInfo>& objects, Mode mode,
                                     Vesk::Objects::IWorld* world) {
    // Without id data the objects cannot be told apart. Missing tile data is less serious: only
    // the exact boxes are lost.
    if (!renderData.idData)
        return;
    const std::shared_ptr<const TileData> tileData = renderData.tileData;
    if (!tileData)
        ORV_LOG_WARN(L"source tiledata should not be null");

    LocalIDSet ids;
    for (const ObjectInfo& info : objects) {
        std::vector<TileIDData::LocalIDRange> ranges;
        renderData.idData->findLocalIDs(info, ranges);
        // Ranges are half-open: 3 to 6 adds the ids 3, 4 and 5.
        for (const auto& range : ranges)
            for (std::uint32_t id = range.first; id < range.second; ++id)
                ids.insert(id);
    }
    // Both stay null for Extract, because extractSubset hides the ids itself.
    const LocalIDSet* show = mode == Mode::Show ? &ids : nullptr;
    const LocalIDSet* hide = mode == Mode::Hide ? &ids : nullptr;

    for (const auto& node : renderData.nonInstancedNodes) {
        auto* mesh = node ? dynamic_cast<RangeSimpleMesh*>(node->RenderGeometry()) : nullptr;
        if (!mesh)
            continue;
        const std::uint32_t shape = ShapeNumber(node.Get());
        if (mode != Mode::Extract) {
            mesh->changeVisibility(show, hide);
            continue;
        }
        if (!world)
            continue;
        // Hides the ids in this mesh as well, and gives null if it has none of them.
        AutoPtr<RangeSimpleMesh> subset = mesh->extractSubset(ids);
        if (!subset)
            continue;
        AutoPtr<TileGeometryNode> copy = NewNode(tile, shape, node.Get(), subset.Get());
        // The box of the whole source node is a usable fallback, as it encloses the subset; the
        // box of the edited vertices replaces it where the source data allows.
        copy->WorldBox(node->WorldBox());
        SBox3 box;
        if (tileData && shape < tileData->models.size() &&
            SubsetBox(tileData->models[shape], ids, box)) {
            subset->ModelBox(box);
            copy->WorldBox(box);
        } else {
            ORV_LOG_WARN(NoSourceModel);
        }
        world->Insert(copy.Get());
    }

    // The same steps for instanced nodes, but ids belong to whole instances here, and the shape
    // number indexes instancedModels instead of models.
    for (const auto& node : renderData.instancedNodes) {
        auto* mesh = node ? dynamic_cast<RangeInstancedMesh*>(node->RenderGeometry()) : nullptr;
        if (!mesh)
            continue;
        const std::uint32_t shape = ShapeNumber(node.Get());
        if (mode != Mode::Extract) {
            mesh->changeVisibility(show, hide);
            continue;
        }
        if (!world)
            continue;
        AutoPtr<RangeInstancedMesh> subset = mesh->extractSubset(ids);
        if (!subset)
            continue;
        AutoPtr<TileGeometryNode> copy = NewNode(tile, shape, node.Get(), subset.Get());
        copy->WorldBox(subset->ModelBox());
        if (tileData && shape < tileData->instancedModels.size() &&
            tileData->instancedModels[shape].model) {
            const InstancedModel& entry = tileData->instancedModels[shape];
            // The box of the whole shared model is built once and then placed by the matrix of
            // each edited instance. A model from 0 to 2 in x with instances moved by 10 and 30
            // gives a box from 10 to 32.
            SBox3 shared;
            for (const ModelData& m : entry.model->models)
                shared.Add(m.box);
            SBox3 box;
            for (const Instance& instance : entry.instances)
                if (ids.count(instance.localID))
                    box.Add(shared.TransformAndRebox(instance.matrix));
            copy->WorldBox(box);
        } else {
            ORV_LOG_WARN(NoSourceModel);
        }
        world->Insert(copy.Get());
    }
}

} // namespace orv
