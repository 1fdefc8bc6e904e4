#pragma once

#include <memory>
#include <set>
#include <vector>

#include "svcore/sff/TileCoords.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ITileChangeProcessor.h"
#include "svvisual/TileCacheRenderer/SceneEditing/ITileChangeSource.h"

namespace orv {

class TileSourceManager;

// Applies generated tiles to the caches: the main cache drops or replaces them; inside a
// modification bracket the modified tiles are reloaded and uploaded at once, so that the next
// frame shows them.
class SVVISUAL_EXPORT TileModificationManager : public ITileChangeProcessor {
public:
    TileModificationManager(const std::shared_ptr<ITileChangeSource>& viewSync,
                            const std::shared_ptr<TileSourceManager>& tileSources);

    // tiles and gpuCache are given together (modification bracket, loader stopped) or both
    // null (loader thread).
    void processTileChanges(MainCache& cache, const std::set<TileCoords>* tiles,
                            GPUCache* gpuCache) override;

private:
    std::shared_ptr<ITileChangeSource> m_viewSync;
    std::shared_ptr<TileSourceManager> m_tileSources;
};

} // namespace orv
