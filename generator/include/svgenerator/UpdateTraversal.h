#pragma once

#include <memory>
#include <set>
#include <vector>

#include "svcore/TileCoords.h"
#include "svcore/TileSetInfo.h"
#include "svgenerator/GenerationInterfaces.h"
#include "svgenerator/SvGeneratorExport.h"
#include "svgenerator/TileUpdater.h"

namespace orv {

class TileSetRegion;

// Walks the tile quadtree of all registered tile sets together, depth first, one tile per
// cycle, and keeps a coarse estimate (levels 0 to 4) of how much of the current pass is done.
// Not locked: one thread at a time drives it.
class SVGENERATOR_EXPORT UpdateTraversal {
public:
    struct ProgressEstimate {
        int done = 0;
        int total = 0;
    };

    explicit UpdateTraversal(std::shared_ptr<TileUpdater> updater);
    ~UpdateTraversal();
    UpdateTraversal(const UpdateTraversal&) = delete;
    UpdateTraversal& operator=(const UpdateTraversal&) = delete;

    void start();
    // Processes one tile; false, without processing anything, once the pass found everything
    // finished.
    bool nextCycle();
    int getProgress() const;
    bool newTraversalPending() const { return m_stack.empty(); }
    const ProgressEstimate& progressEstimate() const { return *m_estimate; }

    // Tiles of levels 0 to 4 under tile that lie inside the tile set.
    static int TileCount(const TileSetInfo& tileSet, const TileCoords& tile);

    // Invalidates the tiles of one tile set inside region (null: all of it): leaves are
    // deleted, inner tiles that keep children go back to the subdivision marker. Deleted tiles
    // under a tile active in the view are collected into changed, with their ancestors up to
    // that active tile, while changed holds fewer than maxCount tiles. Waits for tile locks.
    static void ClearRegions(TileSetInfo tileSet, const TileSetRegion* region, int maxCount,
                             std::set<TileCoords>& changed, IViewSync* viewSync);

private:
    struct TraversalEntry {
        TileCoords tile;
        std::vector<TileUpdater::TSState> states;
    };

    void resetEstimate();
    void updateEstimate(const TileCoords& tile);

    std::shared_ptr<TileUpdater> m_updater;
    std::shared_ptr<ProgressEstimate> m_estimate;
    std::vector<TraversalEntry> m_stack;
};

} // namespace orv
