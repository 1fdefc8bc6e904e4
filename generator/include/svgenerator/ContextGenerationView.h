#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "svgenerator/GenerationView.h"
#include "svgenerator/SvGeneratorExport.h"

namespace orv {

class VeskGraphicsContext;
class ViewSync;

// Tile generation's view of a 3D view: a graphics context that shows tile caches. The context
// lives in the library below and knows nothing of generation; this adapter hands generation
// the context's synchroniser, tile-cache loading, layer switches, modification bracket, device
// and effect manager. The context must outlive the adapter; a null context makes every call do
// nothing (and leaves the ground's inner tiles to the tile generator).
class SVGENERATOR_EXPORT ContextGenerationView : public IGenerationView {
public:
    explicit ContextGenerationView(VeskGraphicsContext* context);
    ~ContextGenerationView() override;
    ContextGenerationView(const ContextGenerationView&) = delete;
    ContextGenerationView& operator=(const ContextGenerationView&) = delete;

    VeskGraphicsContext* context() const { return m_context; }

    // One synchroniser object per context synchroniser, so that the updater sees the same view
    // on every registration; empty while the context has no tile cache renderer.
    std::shared_ptr<IViewSync> getViewSync() override;
    void LoadTileCache(const std::shared_ptr<const TileSetInfo>& tileSet,
                       const std::wstring& cityDataPath) override;
    void UnloadAllTileCaches() override;
    void setLayerVisible(std::int64_t layerId, bool visible) override;
    void modificationBegin() override;
    void modificationEnd() override;
    void tilesModified(const TileSetRegion* region, const std::set<TileCoords>* tiles,
                       const std::set<std::int64_t>* layers) override;
    Vesk::Devices::AVirtualDevice* device() override;
    std::shared_ptr<EffectManager> effectManager() override;

private:
    VeskGraphicsContext* m_context;
    std::mutex m_mutex;
    std::shared_ptr<ViewSync> m_wrapped;
    std::shared_ptr<IViewSync> m_sync;
};

} // namespace orv
