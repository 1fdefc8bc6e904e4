#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "svcore/sff/TileCoords.h"
#include "svcore/sff/TileSetInfo.h"
#include "svgenerator/GenerationInterfaces.h"
#include "svgenerator/SvGeneratorExport.h"
#include "svgenerator/TileUpdater.h"

namespace orv {

class TileSetRegion;

// Walks the tile quadtree of all registered tile sets together, depth first, one tile per
// cycle, and keeps a coarse estimate (levels 0 to 4) of how much of the current pass is done.
// A tile whose level-of-detail content waits for its children is taken up again in the same
// pass once its subtree has been walked and no task of its children runs any more, rather
// than only in the next pass: a pass that launches many tiles lasts as long as their work,
// and the inner tiles would otherwise all wait for the last of them.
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
    // Processes one tile, or none when what is left of the walk waits for children still being
    // made; false, without processing anything, once the pass found everything finished.
    bool nextCycle();
    int getProgress() const;
    bool newTraversalPending() const { return m_stack.empty(); }
    const ProgressEstimate& progressEstimate() const { return *m_estimate; }
    ProgressEstimate& progressEstimate() { return *m_estimate; }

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
        // Set on the entry that follows a descending tile's subtree: the tile is then looked
        // at again, without descending, when its children are free.
        bool revisit = false;
    };

    void resetEstimate();
    void updateEstimate(const TileCoords& tile);
    // Pops and processes the next tile of the walk, if there is one; entries that close a
    // subtree whose children are still busy move to the waiting tiles on the way.
    void walkNext();
    // Processes a waiting tile whose children are done with, if there is one.
    bool revisitWaiting();
    void revisit(const TraversalEntry& entry);
    bool waitsForChild(const TileCoords& tile) const;
    bool childrenFree(const TileCoords& tile) const;

    std::shared_ptr<TileUpdater> m_updater;
    std::shared_ptr<ProgressEstimate> m_estimate;
    std::vector<TraversalEntry> m_stack;
    // Tiles of this pass whose subtree has been walked and that still wanted their children, in
    // the order of the walk (each after its own descendants).
    std::vector<TraversalEntry> m_waiting;
    std::set<TileCoords> m_waitingTiles;
    // The tasks the updater had seen finished when the waiting tiles were last found busy.
    std::uint64_t m_finishedAtCheck = 0;
};

} // namespace orv
