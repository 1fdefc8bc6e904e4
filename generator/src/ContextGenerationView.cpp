/*
 * Lets generation reach a graphics context through the view interface. Calls are handed on to the
 * context, and a null context turns them into calls without effect or null results. The context's
 * synchroniser is wrapped in an adapter that the updater's threads call; the view keeps that
 * adapter under a mutex and replaces it when the context hands out another synchroniser.
 */
#include "svgenerator/ContextGenerationView.h"

#include <vector>

#include "svgenerator/GenerationInterfaces.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ViewSync.h"

namespace orv {

namespace {

// The renderer's synchroniser as the updater's threads call it; it locks itself.
class ViewSyncForGeneration : public IViewSync {
public:
    // Shares ownership of the synchroniser, so an updater still holding the adapter can call it
    // after the context has let go of it.
    explicit ViewSyncForGeneration(std::shared_ptr<ViewSync> sync) : m_sync(std::move(sync)) {}
    void getActiveTiles(std::set<TileCoords>& tiles) override { m_sync->getActiveTiles(tiles); }
    void sortTiles(std::vector<TileCoords>& tiles, const TileSetInfo& tileSet) override {
        m_sync->sortTiles(tiles, tileSet);
    }
    void onTileGenerated(const std::shared_ptr<const TileSetInfo>& tileSet, const TileCoords& tile,
                         const BBox<3, double>& box, bool leaf, bool subdivided) override {
        // A leaf tile has no children to load; a subdivided one holds only the marker that
        // stands in for its children.
        m_sync->onTileGenerated(tileSet, tile, box, leaf, subdivided);
    }
    void startUpdateTracking(const std::set<TileCoords>& tiles) override {
        m_sync->startUpdateTracking(tiles);
    }
    bool updateDone() override { return m_sync->updateDone(); }

private:
    std::shared_ptr<ViewSync> m_sync;
};

} // namespace

ContextGenerationView::ContextGenerationView(VeskGraphicsContext* context) : m_context(context) {}

ContextGenerationView::~ContextGenerationView() = default;

// Returns the same adapter as long as the context gives the same synchroniser. m_wrapped remembers
// what m_sync wraps, so the two must change together under the mutex; both are cleared when the
// context has no synchroniser.
std::shared_ptr<IViewSync> ContextGenerationView::getViewSync() {
    if (!m_context)
        return nullptr;
    std::shared_ptr<ViewSync> sync = m_context->getViewSync();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!sync) {
        m_wrapped.reset();
        m_sync.reset();
    } else if (sync != m_wrapped) {
        m_wrapped = sync;
        m_sync = std::make_shared<ViewSyncForGeneration>(sync);
    }
    return m_sync;
}

void ContextGenerationView::LoadTileCache(const std::shared_ptr<const TileSetInfo>& tileSet,
                                          const std::wstring& cityDataPath) {
    if (m_context)
        m_context->LoadTileCache(tileSet, cityDataPath, nullptr, nullptr);
}

void ContextGenerationView::UnloadAllTileCaches() {
    if (m_context)
        m_context->UnloadAllTileCaches();
}

void ContextGenerationView::setLayerVisible(std::int64_t layerId, bool visible) {
    if (m_context)
        m_context->setLayerVisible(layerId, visible);
}

void ContextGenerationView::modificationBegin() {
    if (m_context)
        m_context->modificationBegin();
}

// Must be paired with modificationBegin; callers in CityGenerator.cpp leave that to a bracket
// object.
void ContextGenerationView::modificationEnd() {
    if (m_context)
        m_context->modificationEnd();
}

void ContextGenerationView::tilesModified(const TileSetRegion* region,
                                          const std::set<TileCoords>* tiles,
                                          const std::set<std::int64_t>* layers) {
    if (m_context)
        m_context->tilesModified(region, tiles, layers);
}

// Replaces the base's answer, which comes from the process-wide share, with the context's device.
Vesk::Devices::AVirtualDevice* ContextGenerationView::device() {
    return m_context ? m_context->Device() : nullptr;
}

std::shared_ptr<EffectManager> ContextGenerationView::effectManager() {
    return m_context ? m_context->effectManager() : nullptr;
}

} // namespace orv
