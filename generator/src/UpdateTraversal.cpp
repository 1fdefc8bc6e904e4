/*
 * Walks the tile quadtree depth first on an explicit stack, with at most one tile processed per
 * nextCycle() call, so the caller can stop between tiles. A tile that descends goes back below its
 * children and is processed again after them; if its children are still held by tasks by then, it
 * waits in a side list. When the stack runs empty, the next call starts another pass from the
 * root, until the updater reports the root's subtree finished. start() fills the estimate that
 * nextCycle() compares before doing anything. ClearRegions() is a separate walk over the cached
 * files, children before parents.
 */
#include "svgenerator/UpdateTraversal.h"

#include <algorithm>
#include <utility>

#include "svcore/files/File.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svmeshbase/TileLocker.h"
#include "svmeshbase/TileSetRegion.h"

namespace orv {

namespace {

constexpr int DeepestCountedLevel = 4;

const TileCoords Root(0, 0, 0);

} // namespace

UpdateTraversal::UpdateTraversal(std::shared_ptr<TileUpdater> updater)
    : m_updater(std::move(updater)), m_estimate(std::make_shared<ProgressEstimate>()) {}

UpdateTraversal::~UpdateTraversal() = default;

// Counts the subtree's tiles inside the tile set's index range, down to level 4; deeper tiles give
// 0 and do not move the progress. At level k the tile covers d by d descendants, clipped to the
// range: column 1 of level 2 spans columns 4 to 7 at level 4, and a range of 0 to 5 leaves 5 - 4 +
// 1 = 2.
int UpdateTraversal::TileCount(const TileSetInfo& tileSet, const TileCoords& tile) {
    if (tile.level < 0 || tile.level > DeepestCountedLevel)
        return 0;
    int count = 0;
    for (int k = tile.level; k <= DeepestCountedLevel; ++k) {
        const int d = 1 << (k - tile.level);
        const BBox<2, int32_t> range = tileSet.GetIndexRange(static_cast<unsigned>(k));
        const int columns = std::min(d * (tile.column + 1) - 1, range.maximum()[0]) -
                            std::max(d * tile.column, range.minimum()[0]) + 1;
        const int rows = std::min(d * (tile.row + 1) - 1, range.maximum()[1]) -
                         std::max(d * tile.row, range.minimum()[1]) + 1;
        // A range that misses the square gives a zero or negative extent; untested, two negative
        // ones would multiply to a positive count.
        if (columns > 0 && rows > 0)
            count += columns * rows;
    }
    return count;
}

void UpdateTraversal::resetEstimate() {
    m_estimate->done = 0;
    m_estimate->total = 0;
    for (const auto& data : m_updater->tileSets())
        m_estimate->total += TileCount(*data.tileSet, Root);
}

void UpdateTraversal::updateEstimate(const TileCoords& tile) {
    if (!m_updater->subtreeFinished())
        return;
    // The root's subtree is everything, so done is set to the total instead of being added to what
    // its descendants brought in. This ends nextCycle().
    if (tile == Root) {
        m_estimate->done = m_estimate->total;
        return;
    }
    for (const auto& data : m_updater->tileSets())
        m_estimate->done += TileCount(*data.tileSet, tile);
}

void UpdateTraversal::start() {
    resetEstimate();
    m_stack.clear();
    m_waiting.clear();
    m_waitingTiles.clear();
}

int UpdateTraversal::getProgress() const {
    // An empty estimate counts as complete, which also keeps the division from a zero divisor. The
    // quotient is cut off: 199 of 200 gives 99.
    if (m_estimate->total == 0)
        return 100;
    return static_cast<int>(int64_t(m_estimate->done) * 100 / m_estimate->total);
}

bool UpdateTraversal::nextCycle() {
    if (m_estimate->done >= m_estimate->total)
        return false;
    // A new pass gives the root one state per tile set. Tiles still waiting are dropped, since the
    // new walk starts above them.
    if (m_stack.empty()) {
        m_stack.push_back(
            TraversalEntry{Root, std::vector<TileUpdater::TSState>(m_updater->tileSets().size(),
                                                                   TileUpdater::TSDescend)});
        resetEstimate();
        m_waiting.clear();
        m_waitingTiles.clear();
    } else if (revisitWaiting()) {
        return true;
    }
    walkNext();
    return true;
}

// Takes entries until one tile has been processed. Revisits that are still blocked move to the
// waiting list without using up the cycle, so the call may also end with an empty stack and
// nothing processed.
void UpdateTraversal::walkNext() {
    while (!m_stack.empty()) {
        TraversalEntry entry = std::move(m_stack.back());
        m_stack.pop_back();
        if (entry.revisit) {
            // A waiting child keeps its parent waiting too, so revisits run from the bottom up.
            if (!waitsForChild(entry.tile) && childrenFree(entry.tile)) {
                revisit(entry);
                return;
            }
            m_waitingTiles.insert(entry.tile);
            m_waiting.push_back(std::move(entry));
            continue;
        }

        std::vector<TileUpdater::TSState> out;
        const bool descend = m_updater->processTile(out, entry.tile, entry.states);
        updateEstimate(entry.tile);

        if (descend) {
            // Below the children: the tile comes up again once its subtree has been walked.
            m_stack.push_back(TraversalEntry{entry.tile, std::move(entry.states), true});
            std::vector<TileCoords> children;
            // The last entry pushed is the first walked on a stack, though a view may reorder the
            // children below.
            for (int i = 3; i >= 0; --i)
                children.push_back(entry.tile.getChild(i));
            const auto& view = m_updater->viewSync();
            if (view && !m_updater->tileSets().empty())
                view->sortTiles(children, *m_updater->tileSets()[0].tileSet);
            for (const TileCoords& child : children)
                m_stack.push_back(TraversalEntry{child, out});
        }
        return;
    }
}

bool UpdateTraversal::revisitWaiting() {
    if (m_waiting.empty())
        return false;
    // Only a finished task frees children: until one has, the waiting tiles stay as they were
    // found, and looking at them again would only cost locks.
    const std::uint64_t finished = m_updater->finishedTasks();
    if (finished == m_finishedAtCheck)
        return false;
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (waitsForChild(it->tile) || !childrenFree(it->tile))
            continue;
        TraversalEntry entry = std::move(*it);
        m_waiting.erase(it);
        m_waitingTiles.erase(entry.tile);
        revisit(entry);
        return true;
    }
    // The counter was read before the scan, so a task that ends meanwhile causes another look.
    // After a successful revisit it is not stored, and the next cycle scans again.
    m_finishedAtCheck = finished;
    return false;
}

// The tile is processed as a pass would process it, with the states it had from its parent;
// its children have been walked, so it does not descend again, and it adds nothing to the
// estimate, which counted the tile when the walk first came to it.
void UpdateTraversal::revisit(const TraversalEntry& entry) {
    std::vector<TileUpdater::TSState> out;
    m_updater->processTile(out, entry.tile, entry.states);
}

bool UpdateTraversal::waitsForChild(const TileCoords& tile) const {
    for (int i = 0; i < 4; ++i)
        if (m_waitingTiles.count(tile.getChild(i)))
            return true;
    return false;
}

// No task holds the tile or one of its children: a task keeps its tile's exclusive lock until
// it has ended.
bool UpdateTraversal::childrenFree(const TileCoords& tile) const {
    // This is a probe: the results are not kept, so a task may take a tile right after it.
    TileLocker& locker = TileLocker::Instance();
    if (!locker.lockTile(tile, false, true))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!locker.lockTile(tile.getChild(i), false, true))
            return false;
    return true;
}

void UpdateTraversal::ClearRegions(TileSetInfo tileSet, const TileSetRegion* region, int maxCount,
                                   std::set<TileCoords>& changed, IViewSync* viewSync) {
    std::set<TileCoords> active;
    if (viewSync)
        viewSync->getActiveTiles(active);

    std::vector<std::pair<TileCoords, bool>> work{{Root, true}};
    while (!work.empty()) {
        const auto [tile, first] = work.back();
        work.pop_back();
        if (region && !region->intersects(tile))
            continue;
        const std::wstring file = TileCacheFileUtil::GetTileFile(tileSet, tile);
        if (!File::Exists(file))
            continue;

        // The first visit only queues the tile below its children, so the second visit sees which
        // of their files are left.
        if (first) {
            work.emplace_back(tile, false);
            std::vector<TileCoords> children;
            for (int i = 0; i < 4; ++i)
                children.push_back(tile.getChild(i));
            if (viewSync)
                viewSync->sortTiles(children, tileSet);
            for (const TileCoords& child : children)
                work.emplace_back(child, true);
            continue;
        }

        bool childExists = false;
        for (int i = 0; i < 4 && !childExists; ++i)
            childExists = File::Exists(TileCacheFileUtil::GetTileFile(tileSet, tile.getChild(i)));
        auto lock = TileLocker::Instance().lockTile(tile, true, false);
        if (!childExists) {
            File::Remove(file);
            // The limit is tested before a whole path is added, so the last path may exceed it.
            // With the nearest active ancestor at level 2, a tile at level 5 adds four tiles,
            // levels 2 to 5; with none, it adds nothing.
            if (static_cast<int>(changed.size()) < maxCount) {
                TileCoords up = tile;
                while (up.isValid() && !active.count(up))
                    up = up.getParent();
                if (up.isValid())
                    for (int level = up.level; level <= tile.level; ++level)
                        changed.insert(tile.getParentAtLevel(level));
            }
        } else {
            // Some child file remains, for instance outside the region. Without a file here, a
            // walk like this one would stop before reaching it.
            TileCacheFileUtil::CreateNullSff(file.c_str());
        }
    }
}

} // namespace orv
