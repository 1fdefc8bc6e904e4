#pragma once

#include <memory>

#include "svcore/sff/Bvh.h"
#include "svcore/sff/TileCoords.h"
#include "svgenerator/LRUCache.h"
#include "svgenerator/SvGeneratorExport.h"

namespace orv {

// Picking structures of one ground tile; both stay empty when the tile could not be read.
struct BVHCacheEntry {
    std::shared_ptr<fdo::bvh> bvh;
    std::shared_ptr<fdo::bvh_primitive_intersector> intersector;
};

// The ground tiles that leaf generation picks against, shared by all generation tasks.
using GroundBVHCache = LRUCache<TileCoords, BVHCacheEntry>;

// How many ground tiles the updater keeps (each insertion costs 1).
constexpr int GroundBVHCacheCapacity = 20;

SVGENERATOR_EXPORT std::shared_ptr<GroundBVHCache> CreateGroundBVHCache();

} // namespace orv
