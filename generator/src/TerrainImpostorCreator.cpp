/*
 * Makes the terrain level-of-detail data of ground tiles by handing the work to a
 * TerrainLODCreator that reads from an SFFTileSource over the same tile set. Create builds that
 * chain; afterwards the leaf step and the inner-tile step each forward one tile to it. Both steps
 * turn a standard exception into a log entry and a neutral result, so that one bad tile does not
 * end the caller's run.
 */
#include "svgenerator/TerrainImpostorCreator.h"

#include <exception>
#include <limits>

#include "Vesk/Device.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SFFTileSource.h"
#include "svvisual/TileCacheRenderer/LODTileGeneration/TerrainLODCreator.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

namespace {

// The bounds are inverted so that the box is neutral when merged: taking in a point at 5 gives
// min(inf, 5) = 5 and max(-inf, 5) = 5. A box at zero would wrongly pull the origin in.
BBox<3, float> EmptyBox() {
    const float inf = std::numeric_limits<float>::infinity();
    BBox<3, float> box;
    box.minimum() = Vec<3, float>(inf, inf, inf);
    box.maximum() = Vec<3, float>(-inf, -inf, -inf);
    return box;
}

} // namespace

TerrainImpostorCreator::TerrainImpostorCreator(std::shared_ptr<TerrainLODCreator> creator)
    : m_creator(std::move(creator)) {}

TerrainImpostorCreator::~TerrainImpostorCreator() = default;

std::shared_ptr<TerrainImpostorCreator>
TerrainImpostorCreator::Create(const std::shared_ptr<const TileSetInfo>& groundTileSet,
                               const std::vector<TileCoords>& rootTiles,
                               const std::wstring& cityDataPath, const std::wstring& resourcePath,
                               Vesk::Devices::AVirtualDevice* device,
                               const std::shared_ptr<EffectManager>& effectManager,
                               unsigned heightImageSize, unsigned textureSize) {
    // Checked before anything is built; callers must handle a null result.
    if (!groundTileSet || !device || !effectManager)
        return nullptr;
    auto source =
        std::make_shared<SFFTileSource>(groundTileSet, cityDataPath, resourcePath, rootTiles,
                                        effectManager, VeskUtil::IsUsingDX9(device));
    auto creator = std::make_shared<TerrainLODCreator>(
        source, heightImageSize, textureSize,
        Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>(device), effectManager);
    return std::make_shared<TerrainImpostorCreator>(creator);
}

bool TerrainImpostorCreator::createImpostorDataIfMissing(const TileCoords& tile) {
    try {
        // False also stands for a missing creator, which is not logged, unlike an exception.
        return m_creator && m_creator->createImpostorDataIfMissing(tile);
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("Terrain impostor data of tile " << tile.level << "/" << tile.row << "/"
                                                       << tile.column
                                                       << " could not be made: " << e.what());
        return false;
    }
}

BBox<3, float> TerrainImpostorCreator::processInnerTile(const TileCoords& tile) {
    try {
        // Without a creator the result is the same inverted box as after a failure, so callers
        // cannot tell the two apart.
        return m_creator ? m_creator->processInnerTile(tile) : EmptyBox();
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("Terrain impostor tile " << tile.level << "/" << tile.row << "/"
                                               << tile.column
                                               << " could not be written: " << e.what());
        return EmptyBox();
    }
}

} // namespace orv
