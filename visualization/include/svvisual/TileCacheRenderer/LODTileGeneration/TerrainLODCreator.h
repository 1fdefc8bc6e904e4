#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "Vesk/Objects.h"
#include "svcore/BBox.h"
#include "svcore/sff/TileCoords.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/LODTileGeneration/TerrainLODUtil.h"

namespace Vesk {
namespace Devices {
class AVirtualDevice;
}
} // namespace Vesk

namespace orv {

class EffectManager;
class IDBufferSelection;
class SFFTileSource;
class SelectionShaders;

// Builds the impostor tiles of a ground tile set during tile generation: once the four children
// of a tile exist, the tile gets a height-field grid draped with a picture of them taken from
// above and an id texture that keeps their features pickable. Leaf tiles are loaded and pictured
// once; every level above is composed from the half-size pictures kept in a cache, never drawn.
//
// Tile-generation workers call it concurrently for different tiles; the cache is locked for
// look-ups and changes only, and every picture holds the process-wide draw lock.
class SVVISUAL_EXPORT TerrainLODCreator {
public:
    TerrainLODCreator(std::shared_ptr<SFFTileSource> tileSource, unsigned heightSize,
                      unsigned textureSize,
                      const Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>& device,
                      const std::shared_ptr<EffectManager>& effectManager);
    ~TerrainLODCreator();
    TerrainLODCreator(const TerrainLODCreator&) = delete;
    TerrainLODCreator& operator=(const TerrainLODCreator&) = delete;

    // Pictures the tile into the cache unless it is there. False only when the tile source has
    // no data for it; true also for a tile that shows nothing (which gets no entry).
    bool createImpostorDataIfMissing(const TileCoords& tile);
    // Writes the tile's impostor from its children's cached pictures and caches the tile in
    // their place; an empty tile, and an empty box, when no child shows anything.
    BBox<3, float> processInnerTile(const TileCoords& tile);

    // The cached pictures of a tile (for tests and statistics).
    bool cachedLODData(const TileCoords& tile, TerrainLODUtil::LODData& out) const;
    std::size_t cacheSize() const;

private:
    // An empty tile file for the tile, with the empty box to return.
    BBox<3, float> saveEmptyTile(const TileCoords& tile);

    std::shared_ptr<SFFTileSource> m_tileSource;
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> m_device;
    std::shared_ptr<EffectManager> m_effectManager;
    std::shared_ptr<const SelectionShaders> m_selectionShaders;
    std::shared_ptr<IDBufferSelection> m_idSelection;
    unsigned m_heightImageSize;
    unsigned m_colorImageSize;
    unsigned m_idImageSize;
    TerrainLODUtil::LODDataMap m_lodCache;
    mutable std::mutex m_cacheMutex;
};

} // namespace orv
