#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Vesk/Device.h"
#include "svcore/sff/TileCoords.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class EffectManager;
class IImage;
struct SharedModelData;
struct TileData;

// Where the renderer gets the content of one tile set: its root tiles, the data of each tile
// and the images and shared models the tiles refer to. Sources are owned through shared
// pointers made with their concrete type.
class SVVISUAL_EXPORT ITileSource {
public:
    // Called once when the tile set is added to a renderer.
    virtual void initialize(const Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>& device,
                            const std::shared_ptr<const EffectManager>& effectManager);
    virtual void getRootTiles(std::vector<TileCoords>& tiles) const = 0;
    virtual double getRootTileSize() const = 0;
    // Empty when the tile has no data.
    virtual std::shared_ptr<TileData> loadTileData(const TileCoords& tile,
                                                   bool disableWarnings) const = 0;
    virtual std::shared_ptr<const IImage> loadTexture(const std::wstring& file) = 0;
    virtual std::shared_ptr<SharedModelData> loadModel(const std::wstring& reference) = 0;
    virtual bool isWritable() const;
    virtual void saveTileTexture(const TileCoords& tile, const std::wstring& name,
                                 const std::shared_ptr<const IImage>& image);
    virtual void saveTileData(const TileCoords& tile, const std::shared_ptr<TileData>& data);
    virtual std::shared_ptr<TileData> createPartialLODData(const TileCoords& tile) const;

protected:
    ITileSource() = default;
    ITileSource(const ITileSource&) = default;
    ITileSource& operator=(const ITileSource&) = default;
    ~ITileSource() = default;
};

} // namespace orv
