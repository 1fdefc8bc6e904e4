#pragma once

// What tile generation needs of the 3D view that shows a model's tiles. The view's graphics
// context lives in the library below, so it reaches generation through an adapter that
// implements this interface.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "svcore/sff/TileCoords.h"
#include "svgenerator/SvGeneratorExport.h"

namespace Vesk {
namespace Devices {
class AVirtualDevice;
}
} // namespace Vesk

namespace orv {

class EffectManager;
class IViewSync;
class TileSetInfo;
class TileSetRegion;

class SVGENERATOR_EXPORT IGenerationView {
public:
    virtual ~IGenerationView();
    // The synchroniser through which generation reports finished tiles; may be empty.
    virtual std::shared_ptr<IViewSync> getViewSync() = 0;
    // Loads a registered tile set into the view.
    virtual void LoadTileCache(const std::shared_ptr<const TileSetInfo>& tileSet,
                               const std::wstring& cityDataPath) = 0;
    virtual void UnloadAllTileCaches() = 0;
    virtual void setLayerVisible(std::int64_t layerId, bool visible) = 0;
    // Rendering stops between the two while tiles are invalidated.
    virtual void modificationBegin() = 0;
    virtual void modificationEnd() = 0;
    // The tiles of the region (all when null) of the listed layers (all when null) changed;
    // tiles, when given, lists the tiles to reload.
    virtual void tilesModified(const TileSetRegion* region, const std::set<TileCoords>* tiles,
                               const std::set<std::int64_t>* layers) = 0;
    // The device and effect manager the view draws with (by default the graphics share's,
    // once it is initialised); the ground's impostor tiles are pictured with them. Without
    // them (null) the ground's inner tiles are left to the tile generator.
    virtual Vesk::Devices::AVirtualDevice* device();
    virtual std::shared_ptr<EffectManager> effectManager();
};

} // namespace orv
