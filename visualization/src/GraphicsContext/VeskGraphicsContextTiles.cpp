// The tile caches a view shows: loading and unloading tile sets, the modification bracket of
// tile generation, layers, editing of loaded objects and the shared models of instances.

#include <vector>

#include "VeskGraphicsContextPrivate.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/GraphicsContext/VeskGraphicsShare.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SFF2TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SFFTileSource.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"

namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;

namespace orv {

// Hands a tile set to the tile renderer and files the id it returns under the pair of cache folder
// and name prefix, the same pair UnloadTileCache looks up. Without a tile renderer or a tile set
// the call returns before it touches any state.
void VeskGraphicsContext::LoadTileCache(const std::shared_ptr<const TileSetInfo>& tileSet,
                                        const std::wstring& dataFolder,
                                        const std::shared_ptr<const TileCacheSync>& /*sync*/,
                                        const std::shared_ptr<ITileSource>& source) {
    Private& p = *d;
    if (!p.useTileCacheRenderer || !p.tileCacheRenderer || !tileSet)
        return;
    SceneChanged();
    // Scene coordinates are relative to the tile set loaded last.
    for (int i = 0; i < 3; ++i)
        p.sceneOrigin[i] = tileSet->origin[i];

    // A source passed in by the caller is used as it is. Only without one is an SFFTileSource
    // built over the data folder, with (0, 0, 0) as its single listed tile.
    std::shared_ptr<ITileSource> tiles = source;
    if (!tiles)
        tiles = std::make_shared<SFFTileSource>(tileSet, dataFolder, p.resourcePath,
                                                std::vector<TileCoords>{TileCoords(0, 0, 0)},
                                                p.effectManager, IsUsingDx9());
    // Loading a tile set again replaces it: the renderer must not keep showing the old one
    // under an id nobody can unload any more.
    const auto key = std::make_pair(tileSet->cacheFolder, tileSet->namePrefix);
    auto it = p.tileCaches.find(key);
    if (it != p.tileCaches.end()) {
        // The map holds the only id the renderer accepts for the old set, so the set is removed
        // first and the entry erased after it.
        p.tileCacheRenderer->removeTileSet(it->second);
        p.tileCaches.erase(it);
    }
    p.tileCaches[key] = p.tileCacheRenderer->addTileSet(tiles, tileSet);

    // The box of node 0, read after the new set was added, replaces the view's world box. The
    // extent flag is only raised here, and only by a box that is not empty; an empty box leaves
    // the flag as an earlier load set it.
    if (vg::ARenderNode* all = p.tileCacheRenderer->getRenderNode(0)) {
        const Vesk::Objects::SBox3 box = all->WorldBox();
        p.worldBox = box;
        if (!box.IsEmpty())
            p.extentInitialized = true;
    }
}

// Both strings must equal the cache folder and name prefix of the loaded tile set. An unknown pair
// returns before the scene is marked as changed.
void VeskGraphicsContext::UnloadTileCache(const wchar_t* cacheFolder, const wchar_t* namePrefix) {
    Private& p = *d;
    if (!p.useTileCacheRenderer || !p.tileCacheRenderer)
        return;
    // A std::wstring must not be built from a null pointer, so null becomes an empty string here.
    const auto key = std::make_pair(std::wstring(cacheFolder ? cacheFolder : L""),
                                    std::wstring(namePrefix ? namePrefix : L""));
    auto it = p.tileCaches.find(key);
    if (it == p.tileCaches.end())
        return;
    SceneChanged();
    p.tileCacheRenderer->removeTileSet(it->second);
    p.tileCaches.erase(it);
}

void VeskGraphicsContext::UnloadAllTileCaches() {
    Private& p = *d;
    SceneChanged();
    // The ids are read from the map while the renderer drops the sets, so the map is cleared only
    // afterwards. It is cleared without a renderer too, so that no stale id stays behind.
    if (p.tileCacheRenderer)
        for (const auto& entry : p.tileCaches)
            p.tileCacheRenderer->removeTileSet(entry.second);
    p.tileCaches.clear();
}

// In a view without tile caches this only logs a warning; the flag is returned all the same.
bool VeskGraphicsContext::TileCacheExtentInitialized() {
    if (!d->useTileCacheRenderer)
        ORV_LOG_WARN(L"TileCacheExtentInitialized() is only valid for tilecache views");
    return d->extentInitialized;
}

// Null for a view that has no tile renderer, so callers must test the result.
std::shared_ptr<ViewSync> VeskGraphicsContext::getViewSync() {
    if (!d->tileCacheRenderer)
        return nullptr;
    return d->tileCacheRenderer->getViewSync();
}

// Opens the bracket that modificationEnd closes; tilesModified reports the changed tiles to the
// same renderer. Views without a tile renderer ignore the call.
void VeskGraphicsContext::modificationBegin() {
    if (d->useTileCacheRenderer && d->tileCacheRenderer)
        d->tileCacheRenderer->modificationBegin();
}

void VeskGraphicsContext::tilesModified(const TileSetRegion* region,
                                        const std::set<TileCoords>* tiles,
                                        const std::set<int64_t>* layers) {
    Private& p = *d;
    if (!p.useTileCacheRenderer || !p.tileCacheRenderer)
        return;
    // No frame may run while tiles are marked outdated; a view that was switched off by its
    // owner stays off.
    const bool wasEnabled = p.renderingEnabled.load();
    enableRendering(false);
    p.tileCacheRenderer->tilesModified(region, tiles, layers);
    SceneChanged();
    // Puts back the state read before the switch-off. For a view that was already off this passes
    // false again instead of turning it on.
    enableRendering(wasEnabled);
}

void VeskGraphicsContext::modificationEnd() {
    if (d->useTileCacheRenderer && d->tileCacheRenderer)
        d->tileCacheRenderer->modificationEnd();
    // Runs for every view, with or without a tile renderer, unlike the forwarded call above.
    SceneChanged();
}

// Layers and editing belong to views with tile caches; elsewhere they do nothing.

void VeskGraphicsContext::setLayerVisible(int64_t layer, bool visible) {
    SceneChanged();
    if (d->tileCacheRenderer)
        d->tileCacheRenderer->setLayerVisible(layer, visible);
}

// A view without a tile renderer reports each layer as invisible, and getLayerLODEnabled likewise
// answers false there.
bool VeskGraphicsContext::isLayerVisible(int64_t layer) {
    return d->tileCacheRenderer && d->tileCacheRenderer->isLayerVisible(layer);
}

void VeskGraphicsContext::setLayerLODEnabled(int64_t layer, bool enabled) {
    SceneChanged();
    if (d->tileCacheRenderer)
        d->tileCacheRenderer->setLayerLODEnabled(layer, enabled);
}

bool VeskGraphicsContext::getLayerLODEnabled(int64_t layer) {
    return d->tileCacheRenderer && d->tileCacheRenderer->isLayerLODEnabled(layer);
}

// Takes the objects from the tile renderer as a render list and hangs them under a group node of
// their own, which the caller can then change. One edit can be open at a time: a second call
// before EndEdit returns null. The context keeps the reference to the node, so the returned
// pointer is good until EndEdit.
vg::GroupNode* VeskGraphicsContext::BeginEdit(const std::vector<ObjectInfo>& objects) {
    Private& p = *d;
    if (p.editNode || !p.tileCacheRenderer || !p.objectManager)
        return nullptr;
    SceneChanged();
    AutoPtr<vg::ARenderList> list = p.tileCacheRenderer->beginEdit(objects);
    // The renderer may return no list; an empty one takes its place so that the node below still
    // has a world to hold and bounds to read.
    if (!list)
        list = new vg::ARenderList;
    p.editNode = new vg::GroupNode;
    p.editNode->World(list.Get());
    p.objectManager->AddNode(p.editNode.Get());
    p.editNode->WorldBox(list->WorldBounds(0.0));
    p.editNode->SetFlags(0x200, true);
    // With the identity matrix the objects appear where their own coordinates put them until the
    // matrix is changed.
    p.editNode->WorldMatrix(
        AutoPtr<Vesk::Objects::SharedMatrix>(
            new Vesk::Objects::SharedMatrix(Vesk::Objects::ADevMatrix::Identity()))
            .Get());
    return p.editNode.Get();
}

// Closes the edit begun by BeginEdit and does nothing when none is open.
void VeskGraphicsContext::EndEdit() {
    Private& p = *d;
    if (!p.editNode)
        return;
    SceneChanged();
    if (p.tileCacheRenderer)
        p.tileCacheRenderer->endEdit();
    // The node leaves the object manager while editNode still holds it; the reference is dropped
    // last, which also lets the next BeginEdit pass its test.
    if (p.objectManager)
        p.objectManager->RemoveNode(p.editNode.Get());
    p.editNode = nullptr;
}

// Loads a model on first use and returns the same render list for each later call with that path.
// The map owns the list, so callers get a borrowed pointer.
vg::ARenderList* VeskGraphicsContext::GetInstancedModel(const wchar_t* path) {
    Private& p = *d;
    const std::wstring key = path ? path : L"";
    auto it = p.instancedModels.find(key);
    if (it != p.instancedModels.end())
        return it->second.Get();
    // A model that cannot be read is not remembered: a later call tries again.
    std::shared_ptr<SharedModelData> model = SFF2TileData::LoadSharedModel(key, IsUsingDx9(), 0);
    if (!model)
        return nullptr;
    AutoPtr<vg::ARenderList> list(new vg::ARenderList);
    // Map entry and local pointer refer to one list, so nodes inserted below are seen through the
    // map as well. The entry also keeps the list alive once the local pointer is gone.
    p.instancedModels[key] = list;
    for (const ModelData& mesh : model->models) {
        AutoPtr<vg::GeometryNode> node =
            Tile2GPU::ModelData2GeometryNode(mesh, p.device.Get(), p.effectManager);
        // A mesh that yields no node is left out and the rest of the model is kept.
        if (node)
            list->Insert(node.Get());
    }
    return list.Get();
}

} // namespace orv
