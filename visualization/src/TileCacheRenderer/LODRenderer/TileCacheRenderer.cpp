#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"

#include <algorithm>
#include <cassert>

#include "svmeshbase/TileSetRegion.h"
#include "svvisual/HighlightingAgent.h"
#include "svvisual/IDBufferSelection.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/SelectionShaders.h"
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ITileSource.h"
#include "svvisual/TileCacheRenderer/LODRenderer/LODControl.h"
#include "svvisual/TileCacheRenderer/LODRenderer/MainCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SceneManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSourceManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ViewSync.h"
#include "svvisual/TileCacheRenderer/SceneEditing/TileEditManager.h"
#include "svvisual/TileCacheRenderer/SceneEditing/TileModificationManager.h"
#include "svvisual/TileCacheRenderer/ThreadManagement/ThreadMessenger.h"
#include "svvisual/VisualizationUtils/MemQuery.h"

namespace orv {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;

namespace {

// The tile-set type of sketch (markup) tile sets; their tiles go to the markup scene.
constexpr int32_t kMarkupTileSetType = 0x4000;
// Frame steps in a row without a change after which the picture is taken to stand still: a
// decision of one step (a split, a collapse) shows in the scene of the next.
constexpr int kQuietStepsToRest = 2;

} // namespace

TileCacheRenderer::TileCacheRenderer(const AutoPtr<vd::AVirtualDevice>& device,
                                     const std::shared_ptr<EffectManager>& effectManager,
                                     const std::wstring& resourcePath)
    : device(device), drawContext(new vd::ADrawContext(device.Get(), 1)),
      effectManager(effectManager), tileSourceManager(std::make_shared<TileSourceManager>()),
      threadMessenger(std::make_shared<ThreadMessenger>()), frameNumber_(0), updatesEnabled_(true),
      displayTileUnderMouse(false), lastDisplayedTile(-1, 0, 0) {
    viewSync = std::make_shared<ViewSync>();

    {
        auto shaders = std::make_shared<SelectionShaders>(*device);
        objectInfoManager_ = std::make_shared<ObjectInfoManager>(device.Get(), shaders);
        sceneIdBuffer = std::make_shared<IDBufferSelection>(device.Get(), *shaders, true);
        markupIdBuffer = std::make_shared<IDBufferSelection>(device.Get(), *shaders, true);
    }

    tileModificationManager =
        std::make_shared<TileModificationManager>(viewSync, tileSourceManager);

    const int64_t mainBudget = MemQuery::MainCacheBudget(MemQuery::GetSystemMemory());
    const int64_t gpuBudget = MemQuery::GPUCacheBudget(MemQuery::GetDedicatedVideoMemory());

    mainCache = std::make_shared<MainCache>(mainBudget, tileSourceManager, threadMessenger,
                                            tileModificationManager);
    tileEditManager = std::make_shared<TileEditManager>(objectInfoManager_);
    gpuCache =
        std::make_shared<GPUCache>(gpuBudget, device.Get(), effectManager, objectInfoManager_,
                                   tileEditManager, occlusionQueryManager_);
    requestManager = std::make_shared<RequestManager>(mainCache, gpuCache);

    sceneManager = std::make_shared<SceneManager>(device.Get());
    lodControl = std::make_shared<LODControl>(sceneManager, requestManager, occlusionQueryManager_);
    sceneManager->initDummyTilePrototype(resourcePath);

    AutoPtr<HighlightingAgent> sceneAgent(
        new HighlightingAgent(objectInfoManager_, HighlightingAgent::IDBuffer));
    AutoPtr<HighlightingAgent> markupAgent(
        new HighlightingAgent(objectInfoManager_, HighlightingAgent::IDBuffer));
    sceneIdBuffer->registerGroupIDAgent(sceneAgent.Get());
    markupIdBuffer->registerGroupIDAgent(markupAgent.Get());
}

TileCacheRenderer::~TileCacheRenderer() {
    // The request manager goes first: nothing may ask the caches for tiles while they go.
    requestManager.reset();
    viewSync.reset();
    occlusionQueryManager_.reset();
    tileEditManager.reset();
    tileModificationManager.reset();
    gpuCache.reset();
    mainCache.reset(); // stops the loader thread
    threadMessenger.reset();
    markupIdBuffer.reset();
    sceneIdBuffer.reset();
    objectInfoManager_.reset();
    tileSourceManager.reset();
    lodControl.reset();
    sceneManager.reset();
    effectManager.reset();
    drawContext.Reset();
    device.Reset();
}

std::shared_ptr<IContextTileRenderer>
TileCacheRenderer::CreateForContext(const AutoPtr<vd::AVirtualDevice>& device,
                                    const std::shared_ptr<EffectManager>& effectManager,
                                    bool /*usingDx9*/, const std::wstring& resourcePath) {
    if (!device)
        return {};
    return std::make_shared<TileCacheRenderer>(device, effectManager, resourcePath);
}

void TileCacheRenderer::invalidateIDBuffers() {
    sceneIdBuffer->invalidateIDBuffer();
    markupIdBuffer->invalidateIDBuffer();
}

// ---- frame ----

void TileCacheRenderer::beginFrame(vd::IRenderCamera* camera) {
    if (camera)
        beginFrame(*camera);
}

void TileCacheRenderer::beginFrame(const vd::IRenderCamera& camera) {
    std::lock_guard<std::mutex> frame(frameMutex);
    if (!updatesEnabled_)
        return;
    ++frameNumber_;
    // Read before the step: a tile the loader brings in while the step runs asks for another.
    const uint64_t existence = mainCache->existenceVersion();
    const uint64_t residency = requestManager->boxVersion();
    bool asked = false;

    if (!tileSets.empty()) {
        drawContext->ApplyCamera(&camera);
        ViewInfo view;
        view.update(*drawContext);

        // The front's coordinates go to tile generation only when they changed: a large
        // front's set, made anew every frame, cost more than the rest of the step.
        if (!frontSent || lodControl->frontVersion() != sentFrontVersion) {
            std::set<TileCoords> front;
            lodControl->getActiveTiles(front);
            lodControl->getExcludedTiles(front);
            viewSync->updateView(view, front);
            frontSent = true;
            sentFrontVersion = lodControl->frontVersion();
        } else {
            viewSync->updateView(view);
        }

        requestManager->newFrame(frameNumber_);
        requestManager->lock();
        try {
            threadMessenger->syncRenderThread();
            lodControl->updateScene(view);
            lodControl->updateDummyTiles();
            requestManager->startNextUpload();
            requestManager->updatePriorities(lodControl->getActiveTiles());
        } catch (...) {
            requestManager->unlock();
            throw;
        }
        requestManager->unlock();

        const bool uploading = requestManager->continueUpload();
        requestManager->lock();
        try {
            if (!uploading)
                requestManager->startNextUpload();
            const std::shared_ptr<std::vector<TileID>>& requests =
                requestManager->loadRequestList();
            asked = requests && !requests->empty();
            requestManager->publishState();
        } catch (...) {
            requestManager->unlock();
            throw;
        }
        requestManager->unlock();

        viewInfo = view;
    }

    const bool sceneChanged = sceneManager->beginFrame();
    if (sceneChanged)
        invalidateIDBuffers();
    const bool changed = sceneChanged || gpuCache->tileUploadInProgress() ||
                         requestManager->boxVersion() != residency ||
                         mainCache->existenceVersion() != existence;
    quietSteps_ = changed ? 0 : std::min(quietSteps_ + 1, kQuietStepsToRest);
    existenceSeen_ = existence;
    tilesPending_ = asked;
}

bool TileCacheRenderer::needsRepaint() const {
    std::lock_guard<std::mutex> frame(frameMutex);
    // Tiles that the loader brought in or dropped since the last step change what the next
    // one shows.
    return quietSteps_ < kQuietStepsToRest || mainCache->existenceVersion() != existenceSeen_;
}

bool TileCacheRenderer::tilesPending() const {
    std::lock_guard<std::mutex> frame(frameMutex);
    return tilesPending_;
}

uint64_t TileCacheRenderer::frameNumber() const {
    std::lock_guard<std::mutex> frame(frameMutex);
    return frameNumber_;
}

// ---- tile sets and layers ----

int64_t TileCacheRenderer::addTileSet(const std::shared_ptr<ITileSource>& source,
                                      const std::shared_ptr<const TileSetInfo>& info) {
    std::lock_guard<std::mutex> frame(frameMutex);
    const int64_t id = tileSourceManager->registerTileSource(source, info);
    source->initialize(device, effectManager);
    requestManager->setTileSetInfo(*info);
    lodControl->registerBaseTileSet(id, source->getRootTileSize());
    gpuCache->setTileSetRootSize(id, source->getRootTileSize());
    tileSets[id] = *info;
    visibleLayers.insert(id);
    quietSteps_ = 0;
    invalidateIDBuffers();
    if (info->tileSetType == kMarkupTileSetType)
        sceneManager->addMarkupLayerId(id);
    return id;
}

void TileCacheRenderer::removeTileSet(int64_t id) {
    std::lock_guard<std::mutex> frame(frameMutex);
    const bool wasRunning = requestManager->isRunning();
    if (wasRunning)
        requestManager->stop();
    // The source goes while the loader is stopped: a loader started again first would load
    // the set's pending requests from it after the clear, or find it gone halfway through a
    // load and keep the tile as empty, so that a set added again under the id stays blank.
    tileSourceManager->unregisterTileSource(id);
    // Requests a frame published for the set before it went are not served from nowhere.
    mainCache->forgetRequestsOf(id);
    requestManager->clearRegion(id, nullptr);
    if (wasRunning)
        requestManager->start();
    lodControl->unregisterBaseTileSet(id);
    gpuCache->setTileSetRootSize(id, 0);
    visibleLayers.erase(id);
    tileSets.erase(id);
    quietSteps_ = 0;
    sceneManager->removeMarkupLayerId(id);
    invalidateIDBuffers();
    sceneManager->clearDummyTiles();
}

void TileCacheRenderer::setLayerVisible(int64_t id, bool visible) {
    std::lock_guard<std::mutex> frame(frameMutex);
    quietSteps_ = 0;
    if (visible) {
        // Only registered tile sets know their root tile size.
        const auto it = tileSets.find(id);
        if (it == tileSets.end())
            return;
        visibleLayers.insert(id);
        lodControl->registerBaseTileSet(id, it->second.rootTileSize);
    } else {
        visibleLayers.erase(id);
        lodControl->unregisterBaseTileSet(id);
    }
}

bool TileCacheRenderer::isLayerVisible(int64_t id) const {
    // Layers may be switched from another thread than the one asking.
    std::lock_guard<std::mutex> frame(frameMutex);
    return visibleLayers.count(id) > 0;
}

void TileCacheRenderer::setLayerLODEnabled(int64_t id, bool enabled) {
    std::lock_guard<std::mutex> frame(frameMutex);
    quietSteps_ = 0;
    lodControl->setLayerLODEnabled(id, enabled);
    gpuCache->setLayerLODEnabled(id, enabled);
}

bool TileCacheRenderer::isLayerLODEnabled(int64_t id) const {
    std::lock_guard<std::mutex> frame(frameMutex);
    return lodControl->isLayerLODEnabled(id);
}

void TileCacheRenderer::setLODQuality(double quality) {
    // The GPU cache changes the fade of resident materials, which a frame may be drawing.
    std::lock_guard<std::mutex> frame(frameMutex);
    quietSteps_ = 0;
    lodControl->setLODQuality(quality);
    gpuCache->setLODQuality(quality);
}

const Vesk::Objects::SBox3& TileCacheRenderer::getSceneBox() const {
    return lodControl->bbox();
}

// ---- modification bracket ----

void TileCacheRenderer::modificationBegin() {
    {
        // Under the frame mutex: a frame step that has started finishes before the caches
        // change, and none starts until modificationEnd.
        std::lock_guard<std::mutex> frame(frameMutex);
        updatesEnabled_ = false;
    }
    requestManager->stop();
}

void TileCacheRenderer::modificationEnd() {
    requestManager->start();
    std::lock_guard<std::mutex> frame(frameMutex);
    updatesEnabled_ = true;
    quietSteps_ = 0;
}

bool TileCacheRenderer::updatesEnabled() const {
    std::lock_guard<std::mutex> frame(frameMutex);
    return updatesEnabled_;
}

void TileCacheRenderer::tilesModified(const TileSetRegion* region,
                                      const std::set<TileCoords>* tiles,
                                      const std::set<int64_t>* tileSetIDs) {
    // Excludes the frame step and the tile-set operations, which read the same caches and
    // LOD control; the caller's bracket keeps the loader thread out.
    std::lock_guard<std::mutex> frame(frameMutex);
    if (tileSets.empty())
        return;
    quietSteps_ = 0;
    std::vector<int64_t> touched;
    for (const auto& entry : tileSets) {
        if (tileSetIDs && tileSetIDs->count(entry.first) == 0)
            continue;
        mainCache->tilesModified(entry.first, region);
        gpuCache->tilesModified(entry.first, region);
        touched.push_back(entry.first);
    }
    if (tiles)
        tileModificationManager->processTileChanges(*mainCache, tiles, gpuCache.get());
    mainCache->clearOutdatedTiles();
    gpuCache->clearOutdatedTiles();
    for (int64_t id : touched)
        lodControl->tilesModified(id, region);
    invalidateIDBuffers();
}

// ---- offline mode ----

void TileCacheRenderer::beginOfflineMode() {
    if (requestManager->isRunning())
        requestManager->stop();
    requestManager->setOffline(true);
}

void TileCacheRenderer::endOfflineMode() {
    requestManager->setOffline(false);
    requestManager->start();
}

// ---- edits ----

AutoPtr<vg::ARenderList> TileCacheRenderer::beginEdit(const std::vector<ObjectInfo>& objects) {
    AutoPtr<vg::ARenderList> list(new vg::ARenderList(nullptr, 0, 1));
    std::set<TileID> active;
    lodControl->getActiveTiles(active);
    tileEditManager->beginEdit(objects, active, *gpuCache, list.Get());
    return list;
}

void TileCacheRenderer::endEdit() {
    tileEditManager->endEdit(*gpuCache);
}

// ---- accessors ----

AutoPtr<vg::GroupNode> TileCacheRenderer::getRenderNode(SCENE_TYPE type) const {
    return sceneNode(type);
}

vg::ARenderNode* TileCacheRenderer::getRenderNode(int kind) {
    // The scene manager keeps its scenes alive as long as the renderer lives.
    return sceneNode(kind).Get();
}

AutoPtr<vg::GroupNode> TileCacheRenderer::sceneNode(int kind) const {
    switch (kind) {
    case INSTANCED_MODELS:
        return AutoPtr<vg::GroupNode>(sceneManager->getInstancedModelScene().Get());
    case NON_INSTANCED_MODELS:
        return AutoPtr<vg::GroupNode>(sceneManager->getNonInstancedModelScene().Get());
    default:
        return AutoPtr<vg::GroupNode>(sceneManager->getScene().Get());
    }
}

vg::GroupNode* TileCacheRenderer::getMarkupNode() {
    return &sceneManager->getMarkupScene();
}

} // namespace orv
