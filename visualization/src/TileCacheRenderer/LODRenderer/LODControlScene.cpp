// LODControl's frame step: the walks over the front that bring the scene in line with it, and the
// check of the render list.
#include "LODControlPrivate.h"

#include <memory>

#include "svcore/runtime/Log.h"
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SceneManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSetGroup.h"
#include "svvisual/VisualizationUtils/ViewInfo.h"

namespace orv {

using Vesk::Objects::SBox3;

namespace {

// The tile searches of one frame step share what they learned (see TileSetGroup).
class SearchMemoScope {
public:
    explicit SearchMemoScope(std::vector<std::shared_ptr<TileSetGroup>> groups)
        : groups(std::move(groups)) {
        for (const auto& g : this->groups)
            if (g)
                g->beginSearchMemo();
    }
    ~SearchMemoScope() {
        for (const auto& g : groups)
            if (g)
                g->endSearchMemo();
    }
    SearchMemoScope(const SearchMemoScope&) = delete;
    SearchMemoScope& operator=(const SearchMemoScope&) = delete;

private:
    std::vector<std::shared_ptr<TileSetGroup>> groups;
};

} // namespace

void LODControl::updateScene(const ViewInfo& view) {
    // Within the frame step the caches do not change (main-cache lock, or offline), so what a
    // search learned holds for the rest of the step.
    const SearchMemoScope memo(m_baseTileSets);
    if (!validateRenderList(view))
        return;

    const WalkStarts starts = reorderFront(view);

    // Visible tiles, nearest first. Entries move while the walk runs, so it goes on from the
    // position of the last visited entry rather than from an iterator. After a split the walk
    // starts again at the nearest entry that changed since the last restart: every entry
    // nearer than that was visited with nothing to do, and within one frame (the caches do not
    // change under the frame step) it would have nothing to do again. Restarting at the very
    // end instead makes a frame that splits a large front quadratic in its size.
    //
    // Both walks start where reorderFront found the first thing to do: the entries before it
    // would only be visited. While the visible walk takes no entry out and puts none in, the
    // collapse walk's start holds as well (an outdated tile leaving the scene is visible, and
    // the collapse walk has nothing to do with visible tiles in the scene).
    bool frontChanged = false;
    std::vector<ActiveTile> changed;
    auto it = starts.visibleWalkIdle ? m_activeTiles.begin()
                                     : m_activeTiles.upper_bound(starts.visibleWalkStart);
    while (it != m_activeTiles.begin()) {
        --it;
        if (!it->visible)
            break;
        if (!VisibleWalkActsOn(*it))
            continue;
        const ActiveTile tile = *it;
        m_inserted.clear();
        if (!tile.inScene) {
            const bool moved = tryMakeVisible(tile, view) == OpDone;
            changed.insert(changed.end(), m_inserted.begin(), m_inserted.end());
            // The entry was taken out and put back with its new state; otherwise the iterator
            // still points at it.
            if (moved) {
                it = m_activeTiles.lower_bound(tile);
                frontChanged = true;
            }
        } else if (tile.outdated) {
            m_sceneManager->removeTile(tile.id, false);
            it->inScene = false;
            changed.push_back(tile);
        } else if (tile.lodDecision == Split && trySplit(tile, view) == SplitDone) {
            frontChanged = true;
            ActiveTile restart = tile;
            for (const ActiveTile& entry : changed)
                restart = std::max(restart, entry);
            for (const ActiveTile& entry : m_inserted)
                restart = std::max(restart, entry);
            changed.clear();
            it = m_activeTiles.upper_bound(restart);
        }
    }

    // Leave the scene outside the frustum; collapse where the parent is fine enough. After a
    // collapse the walk goes on from the collapsed parent's entry when it lies before the
    // current one: the entries before were visited and still have nothing to do.
    const CollapseWalkScope walk(*m_buffers);
    auto at = m_activeTiles.begin();
    if (!frontChanged)
        at = starts.collapseWalkIdle ? m_activeTiles.end()
                                     : m_activeTiles.lower_bound(starts.collapseWalkStart);
    while (at != m_activeTiles.end()) {
        if (!CollapseWalkActsOn(*at)) {
            ++at;
            continue;
        }
        if (!at->visible && at->inScene) {
            m_sceneManager->removeTile(at->id, false);
            at->inScene = false;
            ++at;
            continue;
        }
        if (at->lodDecision == Collapse && at->id.coords.level > 0) {
            const ActiveTile tile = *at;
            m_inserted.clear();
            if (tryCollapse(tile.tileSetIndex, tile.id.coords.getParent(), view) == OpDone) {
                ActiveTile restart = tile;
                for (const ActiveTile& entry : m_inserted)
                    restart = std::min(restart, entry);
                at = m_activeTiles.lower_bound(restart);
                continue;
            }
        }
        ++at;
    }
}

bool LODControl::validateRenderList(const ViewInfo& view) {
    // Which entries the search would find as they stand is settled first, in the order that
    // suits the caches; only the others are searched, in front order (searches queue load
    // requests, nearest last). Their look-ups are started a few entries ahead; ahead is that far
    // ahead of it, and starts again with it whenever the walk restarts, as entries it passed may
    // be gone. known holds by position in the front, so it is dropped at the first restart.
    std::vector<char> known = knownFrontTiles();
    std::size_t position = 0;
    std::size_t aheadPosition = 0;
    const auto isKnown = [&](std::size_t at) { return at < known.size() && known[at] != 0; };
    // Where every entry would be found as it stands (a settled front), the walk has nothing to
    // do: it is not made, which spares a front of many tiles two walks through its nodes.
    const bool allKnown = known.size() == m_activeTiles.size() &&
                          std::find(known.begin(), known.end(), 0) == known.end();
    auto ahead = m_activeTiles.begin();
    std::size_t lead = 0;
    for (auto it = allKnown ? m_activeTiles.end() : m_activeTiles.begin();
         it != m_activeTiles.end();) {
        for (; lead < kPrefetchAhead && ahead != m_activeTiles.end();
             ++ahead, ++lead, ++aheadPosition)
            if (const TileSetGroup* next = group(ahead->tileSetIndex))
                if (!isKnown(aheadPosition))
                    next->prefetchSearch(ahead->id.coords);
        if (lead > 0)
            --lead;
        const ActiveTile tile = *it;
        const TileSetGroup* g = group(tile.tileSetIndex);
        if (!g) {
            ++it;
            ++position;
            continue;
        }
        TileID match;
        const TileSetGroup::FindResult found = isKnown(position)
                                                   ? TileSetGroup::Found
                                                   : g->findBestMatchingTile(tile.id.coords, match);
        switch (found) {
        case TileSetGroup::Undecided:
            return false;
        case TileSetGroup::Found:
            ++it;
            ++position;
            break;
        case TileSetGroup::FoundAncestor:
            if (tryCollapse(tile.tileSetIndex, match.coords, view) == OpNotDone)
                return false;
            it = m_activeTiles.begin();
            ahead = it;
            lead = 0;
            known.clear();
            break;
        case TileSetGroup::NotFound: {
            // Climb to the top of the missing subtree, so that one entry stands for all of it.
            TileCoords top = tile.id.coords;
            while (top.level > 0) {
                TileID ignored;
                if (g->findBestMatchingTile(top.getParent(), ignored) != TileSetGroup::NotFound)
                    break;
                top = top.getParent();
            }
            removeSubTiles(top, tile.tileSetIndex);
            m_excludedTiles.insert(ExcludedTile{top, tile.tileSetIndex});
            it = m_activeTiles.begin();
            ahead = it;
            lead = 0;
            known.clear();
            break;
        }
        }
    }

    for (auto it = m_excludedTiles.begin(); it != m_excludedTiles.end();) {
        const ExcludedTile entry = *it;
        const TileSetGroup* g = group(entry.tileSetIndex);
        TileID match;
        const TileSetGroup::FindResult found =
            g ? g->findBestMatchingTile(entry.coords, match) : TileSetGroup::NotFound;
        if (found == TileSetGroup::Found) {
            insertEntry(ActiveTile(match, entry.tileSetIndex));
            it = m_excludedTiles.erase(it);
        } else if (found == TileSetGroup::FoundAncestor) {
            removeSubTiles(match.coords, entry.tileSetIndex);
            insertEntry(ActiveTile(match, entry.tileSetIndex));
            it = m_excludedTiles.begin();
        } else {
            ++it;
        }
    }
    return true;
}

} // namespace orv
