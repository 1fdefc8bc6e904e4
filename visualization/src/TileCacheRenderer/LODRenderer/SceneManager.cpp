/*
 * Keeps the geometry of the currently rendered tiles in scene graphs and updates them once per
 * frame. Adding a tile stores its data in m_renderedTiles and hands its nodes to object managers,
 * one sub scene per effect, while markup nodes go to a scene of their own. Removal undoes this
 * with the same data. Both record the touched effects, and beginFrame must run before drawing so
 * that the sub scenes and then their parents are synced. Markers for tiles still in progress are
 * built separately as one group above the content.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/SceneManager.h"

#include <algorithm>
#include <sstream>

#include "Vesk/Device.h"
#include "Vesk/EffectInstance.h"
#include "Vesk/VertexFormat.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/Log.h"
#include "svvisual/Base/ConsoleWarning.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileInfo.h"
#include "svvisual/VeskHelpers/VeskDebugHelper.h"
#include "svvisual/VeskHelpers/VeskUtil.h"
#include "svvisual/VisualizationUtils/VeskImageUtil.h"

namespace orv {

using Vesk::Graphics::ARenderList;
using Vesk::Graphics::GeometryNode;
using Vesk::Graphics::StandardObjectManager;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SBox3;

namespace {

const char* const kSourceFile = "TileCacheRenderer/LODRenderer/SceneManager";

void Warn(const wchar_t* message, int line) {
    ConsoleWarning("false", message, kSourceFile, line);
}

// The list passed in is the one its object manager also works on, so nodes added through that
// manager appear under the returned node.
AutoPtr<CullingGroupNode> NewScene(ARenderList* world) {
    AutoPtr<CullingGroupNode> node(new CullingGroupNode(L"."));
    node->World(world);
    return node;
}

std::wstring CoordsText(const TileCoords& c) {
    std::wostringstream out;
    out << L"(l=" << c.level << L", r=" << c.row << L", c=" << c.column << L")";
    return out.str();
}

} // namespace

SceneManager::SubScene::SubScene() = default;
SceneManager::SubScene::~SubScene() = default;

// m_scene contains the instanced and non-instanced model scenes. The markup scene is not inserted
// there, so it has to be drawn in its own right.
SceneManager::SceneManager(Vesk::Devices::AVirtualDevice* device)
    : m_device(device), m_workload(WorkloadTracker::Budget()), m_sceneChanged(false) {
    AutoPtr<ARenderList> listA(new ARenderList(nullptr, false));
    AutoPtr<ARenderList> listB(new ARenderList(nullptr, false));
    m_nonInstancedObjectManager.reset(new StandardObjectManager(listA.Get()));
    m_instancedObjectManager.reset(new StandardObjectManager(listB.Get()));
    m_nonInstancedModelScene = NewScene(listA.Get());
    m_instancedModelScene = NewScene(listB.Get());

    AutoPtr<ARenderList> listC(new ARenderList(nullptr, false));
    m_scene = NewScene(listC.Get());
    listC->Insert(m_nonInstancedModelScene.Get());
    listC->Insert(m_instancedModelScene.Get());

    AutoPtr<ARenderList> listD(new ARenderList(nullptr, false));
    m_markupScene = NewScene(listD.Get());
    m_markupObjectManager.reset(new StandardObjectManager(listD.Get()));
}

SceneManager::~SceneManager() {
    // Reverse order of construction: the markers and the scenes go before the object managers
    // that still reference their worlds.
    m_markupLayerIds.clear();
    m_dummyPrototype.Reset();
    m_dummyGroup.Reset();
    m_scene.Reset();
    m_markupScene.Reset();
    m_markupObjectManager.reset();
    m_instancedModelScene.Reset();
    m_changedInstancedEffects.clear();
    m_instancedObjectManager.reset();
    m_changedNonInstancedEffects.clear();
    m_instancedSubScenes.clear();
    m_nonInstancedSubScenes.clear();
    m_renderedTiles.clear();
    m_nonInstancedModelScene.Reset();
    m_nonInstancedObjectManager.reset();
}

// The first add wins: a tile that already has data is left untouched, so new data needs removeTile
// first. Pass the same countWorkload to removeTile later, otherwise the tracker keeps a share of a
// tile that is gone or subtracts one it never got.
void SceneManager::addTile(const TileID& id, const std::shared_ptr<const TileRenderData>& data,
                           bool countWorkload) {
    Rendered& slot = m_renderedTiles[id];
    if (slot.data)
        return;
    // The empty object matters: with a null pointer in the slot, a later add would not see the
    // tile as present. m_sceneChanged stays as it was, since nothing visible is added.
    if (!data) {
        // Counts as rendered, with nothing to show.
        slot.data = std::make_shared<TileRenderData>();
        return;
    }
    slot.data = data;
    // Plain pointer into the data held by slot.data, so it must not outlive the slot. It lets
    // getTileSourcePtr answer from the map entry without reading the TileRenderData.
    slot.source = data->tileData.get();
    m_sceneChanged = true;
    if (data->workload && countWorkload)
        m_workload.addTileWorkload(*data->workload);
    addNodes(id, *data);

    // The new nodes wait for the sync in beginFrame, so the scenes are stretched here by the boxes
    // addNodes has just collected. m_contentBox only grows: after tiles reaching z 30 and z 50 it
    // stays at 50 even when the second is removed.
    SBox3 box = m_nonInstancedModelScene->WorldBox();
    if (!m_contentBox.IsEmpty())
        box.Add(m_contentBox);
    setGlobalBBox(box);
}

// Sorts the nodes of one tile into their scenes. The markup test concerns non-instanced nodes
// only; instanced ones go by effect whatever the layer. The layer's entry in m_markupLayerIds must
// not change while its tiles are rendered, because removeTile repeats the test to find the manager
// holding each node.
void SceneManager::addNodes(const TileID& id, const TileRenderData& data) {
    const bool markup = m_markupLayerIds.count(id.tileSetID) != 0;
    const auto addTo = [](SubSceneMap& subScenes, StandardObjectManager& parent,
                          std::set<EffectKey>& changed, GeometryNode* node) {
        // Nodes with the same effect instance share a sub scene: nodes with effects A, A and B end
        // up in two groups. The lookup creates a null entry for a new effect, which the next step
        // fills.
        EffectKey effect = node->EffectInst();
        std::shared_ptr<SubScene>& sub = subScenes[effect];
        if (!sub) {
            sub = std::make_shared<SubScene>();
            AutoPtr<ARenderList> list(new ARenderList(nullptr, false));
            sub->objectManager.reset(new StandardObjectManager(list.Get()));
            sub->groupNode = NewScene(list.Get());
            // Done once per sub scene. The group stays with the parent until syncSubScenes finds
            // it empty.
            parent.AddNode(sub->groupNode.Get());
        }
        sub->objectManager->AddNode(node);
        changed.insert(effect);
    };

    for (const auto& node : data.nonInstancedNodes) {
        if (!node || !node->EffectInst()) {
            Warn(L"node or effect is null. Skipped.", __LINE__);
            continue;
        }
        const SBox3 box = node->WorldBox();
        if (!box.IsEmpty())
            m_contentBox.Add(box);
        if (markup) {
            m_markupObjectManager->AddNode(node.Get());
            continue;
        }
        addTo(m_nonInstancedSubScenes, *m_nonInstancedObjectManager, m_changedNonInstancedEffects,
              node.Get());
    }
    for (const auto& node : data.instancedNodes) {
        if (!node) {
            Warn(L"node or effect is null. Skipped.", __LINE__);
            continue;
        }
        const SBox3 box = node->WorldBox();
        if (!box.IsEmpty())
            m_contentBox.Add(box);
        if (!node->EffectInst()) {
            Warn(L"node or effect is null. Skipped.", __LINE__);
            continue;
        }
        addTo(m_instancedSubScenes, *m_instancedObjectManager, m_changedInstancedEffects,
              node.Get());
    }
}

// Mirrors addNodes: each node is taken out of the manager it was given to, found again by layer
// and effect. The node's effect must therefore be the same as when the tile was added.
void SceneManager::removeTile(const TileID& id, bool countWorkload) {
    const auto* found = m_renderedTiles.find(id);
    if (!found) {
        Warn(L"tried to remove a tile for which no entry exists. Ignored.", __LINE__);
        return;
    }
    // Copied before the erase, which destroys the slot that found points to. The copy also keeps
    // the nodes alive for the loops below.
    const std::shared_ptr<const TileRenderData> data = found->data;
    m_renderedTiles.erase(id);
    if (!data) {
        Warn(L"tried to remove a tile for which no entry exists. Ignored.", __LINE__);
        return;
    }
    m_sceneChanged = true;
    if (data->workload && countWorkload)
        m_workload.removeTileWorkload(*data->workload);

    const bool markup = m_markupLayerIds.count(id.tileSetID) != 0;
    for (const auto& node : data->nonInstancedNodes) {
        if (!node || !node->EffectInst()) {
            Warn(L"node or effect is null. Skipped.", __LINE__);
            continue;
        }
        if (markup) {
            m_markupObjectManager->RemoveNode(node.Get());
            continue;
        }
        // Uses find and not the index operator, so that a removal cannot create an empty sub
        // scene.
        const auto sub = m_nonInstancedSubScenes.find(node->EffectInst());
        if (sub == m_nonInstancedSubScenes.end()) {
            Warn(L"There should be a GroupNode for shapes of this material.", __LINE__);
            continue;
        }
        // A sub scene that loses its last node stays in the map until beginFrame. If another tile
        // with the same effect arrives before that, its group is reused.
        sub->second->objectManager->RemoveNode(node.Get());
        m_changedNonInstancedEffects.insert(node->EffectInst());
    }
    for (const auto& node : data->instancedNodes) {
        if (!node || !node->EffectInst()) {
            Warn(L"node or effect is null. Skipped.", __LINE__);
            continue;
        }
        const auto sub = m_instancedSubScenes.find(node->EffectInst());
        if (sub == m_instancedSubScenes.end()) {
            Warn(L"There should be a GroupNode for shapes of this material.", __LINE__);
            continue;
        }
        sub->second->objectManager->RemoveNode(node.Get());
        m_changedInstancedEffects.insert(node->EffectInst());
    }
}

// Returns null for a tile that is not rendered, but an empty object for one that was added without
// data.
std::shared_ptr<const TileRenderData> SceneManager::getTileData(const TileID& id) const {
    const auto* found = m_renderedTiles.find(id);
    return found ? found->data : nullptr;
}

std::vector<TileID> SceneManager::sortedRenderedTiles() const {
    std::vector<TileID> tiles;
    tiles.reserve(m_renderedTiles.size());
    m_renderedTiles.forEach([&](const TileID& tile, const Rendered&) { tiles.push_back(tile); });
    std::sort(tiles.begin(), tiles.end());
    return tiles;
}

// The pointer is borrowed from the rendered tile; do not keep it past removeTile.
const TileData* SceneManager::getTileSourcePtr(const TileID& id) const {
    const auto* found = m_renderedTiles.find(id);
    return found ? found->source : nullptr;
}

void SceneManager::prefetchTileSource(const TileID& id) const {
    // The state sits beside isPlaceholder, in the same cache line.
    if (const TileData* source = getTileSourcePtr(id))
        __builtin_prefetch(&source->isPlaceholder);
}

void SceneManager::getRenderedTiles(std::vector<TileID>& tiles) const {
    tiles = sortedRenderedTiles();
}

// Leaves box untouched and returns false when the tile is not rendered. A rendered tile without
// nodes returns true with an empty box, so callers have to test both.
bool SceneManager::getRenderedTileBBox(const TileID& id, SBox3& box) const {
    const auto* found = m_renderedTiles.find(id);
    if (!found || !found->data)
        return false;
    box.SetEmpty();
    for (const auto* nodes : {&found->data->nonInstancedNodes, &found->data->instancedNodes})
        for (const auto& node : *nodes)
            if (node)
                box.Add(node->WorldBox());
    return true;
}

// Brings the sub scenes of the changed effects up to date and drops those that became empty. The
// line is the caller's, so a warning shows which of the two maps was being synced.
void SceneManager::syncSubScenes(SubSceneMap& subScenes, std::set<EffectKey>& changed,
                                 StandardObjectManager& parent, int line) {
    for (EffectKey effect : changed) {
        const auto it = subScenes.find(effect);
        if (it == subScenes.end()) {
            Warn(L"tried to sync changes for a subscene that doesn't exist anymore.", line);
            continue;
        }
        SubScene& sub = *it->second;
        // Has to come before the count below, which would otherwise still miss the pending adds
        // and removals.
        sub.objectManager->SyncChanges();
        // Setting the world again makes the group node take its box from the new contents.
        AutoPtr<Vesk::Objects::IWorld> world(sub.groupNode->World());
        sub.groupNode->World(world.Get());
        if (!world || world->Count() == 0) {
            // The group leaves the parent while sub is still valid; the erase ends that reference.
            // The loop runs over changed and not over subScenes, so erasing here does not disturb
            // it.
            parent.RemoveNode(sub.groupNode.Get());
            subScenes.erase(it);
        }
    }
    changed.clear();
}

// Returns whether tiles were added or removed since the last call, and resets that flag, so each
// change is reported once. Updating the markers does not raise it.
bool SceneManager::beginFrame() {
    syncSubScenes(m_nonInstancedSubScenes, m_changedNonInstancedEffects,
                  *m_nonInstancedObjectManager, __LINE__);
    syncSubScenes(m_instancedSubScenes, m_changedInstancedEffects, *m_instancedObjectManager,
                  __LINE__);
    // The parents follow the sub scenes because syncSubScenes may have removed empty groups from
    // them. In the other order those groups would remain for another frame.
    m_nonInstancedObjectManager->SyncChanges();
    m_instancedObjectManager->SyncChanges();
    m_markupObjectManager->SyncChanges();
    const bool changed = m_sceneChanged;
    m_sceneChanged = false;
    return changed;
}

void SceneManager::setGlobalBBox(const SBox3& box) {
    m_nonInstancedModelScene->WorldBox(box);
    m_instancedModelScene->WorldBox(box);
    m_scene->WorldBox(box);
}

// Every early return leaves m_dummyPrototype null, which makes updateDummyTiles do nothing.
void SceneManager::initDummyTilePrototype(const std::wstring& resourceFolder) {
    m_dummyPrototype.Reset();
    std::shared_ptr<IImage> image;
    try {
        image = DDSFileUtil::LoadTexture(resourceFolder + L"/InProgress.dds");
    } catch (...) {
        // A broken marker image only costs the markers.
        return;
    }
    if (!image || !m_device)
        return;
    const bool dx9 = VeskUtil::IsUsingDX9(m_device.Get());
    // DX9 is given BGRA and other devices RGBA. An RGBA image on DX9 has red and blue swapped, a
    // BGRA one is uploaded as it is.
    if ((dx9 && image->format() == IImage::RGBA) || (!dx9 && image->format() == IImage::BGRA))
        image = ImageUtil::SwizzleRBChannels(image);
    if (!image)
        return;
    AutoPtr<Vesk::Devices::ASimpleTexture> texture =
        VeskImageUtil::UploadMipmapTexture(*m_device, std::shared_ptr<const IImage>(image));
    if (!texture)
        return;
    // A box from 0 to 1 on each axis, so that scaling by a size and moving by a minimum corner
    // fits it to any tile.
    m_dummyPrototype =
        VeskGeometryUtil::CreateBox(SBox3({0, 0, 0}, {1, 1, 1}), m_device.Get(),
                                    Vesk::Devices::eBitPosition, texture.Get(), true);
}

// Replaces all markers with one for each given position and each rendered placeholder tile. The
// set is taken by value because the placeholders are inserted into it.
void SceneManager::updateDummyTiles(double rootTileSize, const BBox<3, double>& extent,
                                    const Vec<3, double>& origin, std::set<TileCoords> positions) {
    const float top = m_contentBox.IsEmpty() ? 0.0f : m_contentBox.Max().z;
    if (!m_dummyPrototype)
        return;
    clearDummyTiles();

    m_renderedTiles.forEach([&](const TileID& tile, const Rendered& rendered) {
        const auto& data = rendered.data;
        if (data && data->tileData && data->tileData->isPlaceholder)
            positions.insert(tile.coords);
    });

    AutoPtr<Vesk::Graphics::GroupNode> group(new Vesk::Graphics::GroupNode());
    AutoPtr<ARenderList> list(new ARenderList(nullptr, false));
    for (const TileCoords& position : positions) {
        const SBox3 footprint =
            TileInfo::ComputeTileBBox(position, float(rootTileSize), extent, origin, 0.0f, 1000.0f);
        if (footprint.IsEmpty())
            continue;
        bool covered = false;
        // Skips a position if one of its ancestors is in the set too, as the ancestor's larger
        // marker spans the same ground. A level 3 position is checked against its parents at
        // levels 0, 1 and 2; a level 0 position is never covered.
        for (int level = 0; level < position.level && !covered; ++level)
            covered = positions.count(position.getParentAtLevel(level)) != 0;
        if (covered)
            continue;
        // The marker is a slab 10 units high on top of the highest content: with a top of 42 it
        // reaches from 42 to 52.
        const Vesk::vec3<float> lo(footprint.Min().x, footprint.Min().y, top);
        const Vesk::vec3<float> hi(footprint.Max().x, footprint.Max().y, top + 10.0f);
        AutoPtr<GeometryNode> marker(new GeometryNode());
        marker->RenderGeometry(m_dummyPrototype->RenderGeometry());
        marker->EffectInst(m_dummyPrototype->EffectInst());
        // Scales first, then moves, so the offset is not scaled. For lo (100, 200, 42) and hi
        // (150, 260, 52) the factors are 50, 60 and 10, and the box corner (1, 1, 1) lands on hi.
        const Vesk::Objects::ADevMatrix matrix =
            Vesk::Objects::ADevMatrix::Scaling(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z) *
            Vesk::Objects::ADevMatrix::Translation(lo.x, lo.y, lo.z);
        marker->WorldMatrix(new Vesk::Objects::SharedMatrix(matrix));
        list->Insert(marker.Get());
    }
    group->World(list.Get());
    // Added as a single node outside the effect sub scenes, so clearDummyTiles can take all
    // markers out with one call.
    m_nonInstancedObjectManager->AddNode(group.Get());
    m_dummyGroup = group;
}

void SceneManager::clearDummyTiles() {
    if (!m_dummyGroup)
        return;
    m_nonInstancedObjectManager->RemoveNode(m_dummyGroup.Get());
    m_dummyGroup.Reset();
}

// Warns when a tile and one of its ancestors are both rendered, and changes nothing. Tiles added
// without data count as well, since they have an entry.
void SceneManager::checkLODConsistency() const {
    for (const TileID& tile : sortedRenderedTiles()) {
        for (int level = 0; level < tile.coords.level; ++level) {
            const TileID ancestor = tile.getParentAtLevel(level);
            if (!m_renderedTiles.contains(ancestor))
                continue;
            Warn(
                (L"LOD inconsistency. These tiles must not be simultaneously visible:\n 1. Tile: " +
                 CoordsText(ancestor.coords) + L"\n 2. Tile: " + CoordsText(tile.coords))
                    .c_str(),
                __LINE__);
        }
    }
}

// Covers non-instanced sub scenes only. Between a removal and the next beginFrame, an emptied sub
// scene still counts as a material.
void SceneManager::logObjectCount() const {
    std::size_t objects = 0;
    for (const auto& entry : m_nonInstancedSubScenes)
        objects += entry.second->groupNode->ChildCount();
    ORV_LOG_WARN("ObjectCount: " << objects
                                 << "\nMaterialCount: " << m_nonInstancedSubScenes.size());
}

void SceneManager::debug_printRenderedTiles() const {
    std::wostringstream out;
    out << L"Currently rendered tiles:\n";
    std::size_t index = 0;
    for (const TileID& id : sortedRenderedTiles()) {
        SBox3 box;
        getRenderedTileBBox(id, box);
        out << index++ << L".\t(s= " << id.tileSetID << L", l=" << id.coords.level << L", r="
            << id.coords.row << L", c=" << id.coords.column << L")\n\tBBox = " << box << L"\n";
    }
    ConsolePrint(out.str());
}

// Shows only the share of tiles that were added with countWorkload set.
void SceneManager::debug_printWorkload() const {
    std::wostringstream out;
    out << L"Current Workload: \n" << m_workload.currentWorkload();
    ConsolePrint(out.str());
}

} // namespace orv
