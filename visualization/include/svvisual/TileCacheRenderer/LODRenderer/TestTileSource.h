#pragma once

#include <string>

#include "Vesk/Math.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ITileSource.h"

namespace orv {

// A synthetic tile source: every tile is one flat textured square covering exactly the
// tile's area, so the tile pipeline can run on predictable geometry without tile files.
class SVVISUAL_EXPORT TestTileSource : public ITileSource {
public:
    // origin: the corner of the root tile with the smallest x and y, and the squares' height.
    TestTileSource(const Vesk::vec3<float>& origin, float rootTileSize,
                   const std::wstring& texturePath);

    void getRootTiles(std::vector<TileCoords>& tiles) const override;
    double getRootTileSize() const override;
    std::shared_ptr<TileData> loadTileData(const TileCoords& tile,
                                           bool disableWarnings) const override;
    std::shared_ptr<const IImage> loadTexture(const std::wstring& file) override;
    // The squares refer to no shared models: warns and gives nothing.
    std::shared_ptr<SharedModelData> loadModel(const std::wstring& reference) override;

private:
    Vesk::vec3<float> origin;
    float rootTileSize;
    std::wstring texturePath;
};

} // namespace orv
