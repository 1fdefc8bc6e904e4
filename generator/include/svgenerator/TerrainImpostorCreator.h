#pragma once

#include <memory>
#include <vector>

#include "svcore/sff/TileCoords.h"
#include "svgenerator/GenerationInterfaces.h"
#include "svgenerator/SvGeneratorExport.h"

namespace Vesk {
namespace Devices {
class AVirtualDevice;
}
} // namespace Vesk

namespace orv {

class EffectManager;
class TerrainLODCreator;
class TileSetInfo;

// The ground's level-of-detail builder as the updater sees it: the renderer library's terrain
// LOD creator over an SFF tile source of the ground tile set. Failures to read or write tile
// files end up as results (false, an empty box) with an ERROR line instead of leaving a worker
// thread by exception.
class SVGENERATOR_EXPORT TerrainImpostorCreator : public ITerrainLODCreator {
public:
    // Height image 32, pictures 512: the sizes of the ground's impostor tiles.
    static constexpr unsigned HeightImageSize = 32;
    static constexpr unsigned TextureSize = 512;

    explicit TerrainImpostorCreator(std::shared_ptr<TerrainLODCreator> creator);
    ~TerrainImpostorCreator() override;

    // Null without a device or an effect manager.
    static std::shared_ptr<TerrainImpostorCreator>
    Create(const std::shared_ptr<const TileSetInfo>& groundTileSet,
           const std::vector<TileCoords>& rootTiles, const std::wstring& cityDataPath,
           const std::wstring& resourcePath, Vesk::Devices::AVirtualDevice* device,
           const std::shared_ptr<EffectManager>& effectManager,
           unsigned heightImageSize = HeightImageSize, unsigned textureSize = TextureSize);

    bool createImpostorDataIfMissing(const TileCoords& tile) override;
    BBox<3, float> processInnerTile(const TileCoords& tile) override;

    const std::shared_ptr<TerrainLODCreator>& creator() const { return m_creator; }

private:
    std::shared_ptr<TerrainLODCreator> m_creator;
};

} // namespace orv
