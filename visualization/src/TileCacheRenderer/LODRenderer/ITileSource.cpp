/*
 * Supplies the behaviour of a read-only tile source: setup does nothing, isWritable() answers
 * false, the two save calls drop their data and only log a warning, and createPartialLODData()
 * returns a null pointer, so callers have to ask isWritable() before they save.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/ITileSource.h"

#include "svcore/runtime/Log.h"

namespace orv {

void ITileSource::initialize(const Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>&,
                             const std::shared_ptr<const EffectManager>&) {}

bool ITileSource::isWritable() const {
    return false;
}

void ITileSource::saveTileTexture(const TileCoords&, const std::wstring&,
                                  const std::shared_ptr<const IImage>&) {
    ORV_LOG_WARN("saveTileTexture() must not be called for non-writable TileSources");
}

void ITileSource::saveTileData(const TileCoords&, const std::shared_ptr<TileData>&) {
    ORV_LOG_WARN("saveTileData() must not be called for non-writable TileSources");
}

std::shared_ptr<TileData> ITileSource::createPartialLODData(const TileCoords&) const {
    return {};
}

} // namespace orv
