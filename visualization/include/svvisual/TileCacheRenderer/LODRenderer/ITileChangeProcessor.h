#pragma once

#include <set>

#include "svcore/sff/TileCoords.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class GPUCache;
class MainCache;

// Applies the tile changes reported by tile generation to the caches (the tile modification
// manager). The loader thread calls it on every pass with both pointers null; the renderer's
// modification step calls it with the modified tiles and the GPU cache.
class SVVISUAL_EXPORT ITileChangeProcessor {
public:
    virtual ~ITileChangeProcessor();
    virtual void processTileChanges(MainCache& cache, const std::set<TileCoords>* tiles,
                                    GPUCache* gpuCache) = 0;
};

} // namespace orv
