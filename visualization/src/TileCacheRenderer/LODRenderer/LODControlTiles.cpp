// LODControl's operations on one entry of the front: split, collapse, show, update, and the subtree
// index of a collapse walk.
#include "LODControlPrivate.h"

#include "svcore/runtime/Log.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SceneManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSetGroup.h"
#include "svvisual/VisualizationUtils/ViewInfo.h"

namespace orv {

using Vesk::Objects::SBox3;

namespace {

// A walk that has called removeSubTiles this often indexes the front: building the index costs
// about as much as this many scans of the front.
constexpr std::size_t kScansBeforeIndex = 16;

bool AtOrBelow(const TileCoords& tile, const TileCoords& top) {
    return tile == top || tile.isSubTileOf(top);
}

// An entry's position in the subtree index: its coordinates under its tile set index.
TileID PositionOf(const TileCoords& coords, int32_t tileSetIndex) {
    // The tile set slot of this TileID carries the front's tile set index, not the tile's own
    // tileSetID, so a position serves as an index key and not as the ID of a tile to request.
    return TileID(coords, tileSetIndex);
}

} // namespace

// Nothing in the front or the scene changes before all four children are looked up and the
// existing ones have render data. An undecided search or a child without data returns SplitPending
// with the parent's entry untouched, so a later call can simply try again.
LODControl::SplitResult LODControl::trySplit(const ActiveTile& tile, const ViewInfo& view) {
    const TileSetGroup* g = group(tile.tileSetIndex);
    if (!g)
        return SplitNoChildren;
    std::shared_ptr<TileRenderData> children[4];
    TileID childIds[4];
    std::vector<TileCoords> excluded;
    bool anyChild = false;
    for (int i = 0; i < 4; ++i) {
        const TileCoords child = tile.id.coords.getChild(i);
        TileID match;
        switch (g->findBestMatchingTile(child, match)) {
        case TileSetGroup::Undecided:
            return SplitPending;
        case TileSetGroup::Found:
            anyChild = true;
            childIds[i] = match;
            children[i] = m_requestManager->requestTile(match);
            if (!children[i])
                return SplitPending;
            break;
        case TileSetGroup::NotFound:
            excluded.push_back(child);
            break;
        case TileSetGroup::FoundAncestor:
            break;
        }
    }
    // Returns before excluded is written to m_excludedTiles: a tile that cannot be split keeps its
    // entry and leaves no exclusions behind.
    if (!anyChild)
        return SplitNoChildren;

    // All existing children enter together, so the parent's area is never left uncovered.
    for (int i = 0; i < 4; ++i) {
        if (!children[i])
            continue;
        m_sceneManager->addTile(childIds[i], children[i], false);
        ActiveTile entry(childIds[i], tile.tileSetIndex);
        entry.inScene = true;
        // Visibility and distance decide an entry's place in the front, so its state has to be
        // settled before the insertion.
        updateTileState(entry, view);
        insertEntry(entry);
        m_inserted.push_back(entry);
    }
    if (tile.inScene)
        m_sceneManager->removeTile(tile.id, false);
    // tile is still read below, so callers must pass a copy and not a reference into
    // m_activeTiles.
    m_activeTiles.erase(tile);
    // Children that were not found are remembered, so that validateRenderList searches for them
    // again and enters them once they exist.
    for (const TileCoords& child : excluded)
        m_excludedTiles.insert(ExcludedTile{child, tile.tileSetIndex});
    return SplitDone;
}

LODControl::OpResult LODControl::tryCollapse(int32_t tileSetIndex, const TileCoords& parent,
                                             const ViewInfo& view) {
    const TileSetGroup* g = group(tileSetIndex);
    if (!g)
        return OpNotDone;
    TileID match;
    const TileSetGroup::FindResult found = g->findBestMatchingTile(parent, match);
    if (found == TileSetGroup::Undecided)
        return OpNotDone;
    // Counts as done although no entry takes the subtree's place; m_inserted gains nothing, and
    // updateScene goes on from the removed tile's position.
    if (found == TileSetGroup::NotFound) {
        removeSubTiles(parent, tileSetIndex);
        return OpDone;
    }

    ActiveTile entry(match, tileSetIndex);
    updateTileState(entry, view);
    std::shared_ptr<TileRenderData> data;
    // Only a visible tile needs render data. An invisible one replaces its children without
    // waiting for a load.
    if (entry.visible) {
        data = m_requestManager->requestTile(match);
        // The children stay until the coarser tile is uploaded.
        if (!data)
            return OpNotDone;
    }
    // The match may be coarser than the parent asked for: if level 5 was asked for and level 3
    // found, everything at or below the level 3 tile goes, as the new entry covers it.
    removeSubTiles(match.coords, tileSetIndex);
    entry.inScene = true;
    updateTileState(entry, view);
    // data is null if the first update found the tile invisible, so both are tested; otherwise
    // inScene is withdrawn to agree with the scene manager.
    if (entry.visible && data)
        m_sceneManager->addTile(match, data, false);
    else
        entry.inScene = false;
    const auto inserted = insertEntry(entry);
    // Tested after removeSubTiles, which may have built the index during this very call. An entry
    // that was already present is not counted a second time.
    if (inserted.second && m_buffers->indexed)
        indexEntry(inserted.first, +1);
    m_inserted.push_back(entry);
    return OpDone;
}

// Leaves the subtree index alone, so it must not run while a collapse walk holds one.
LODControl::OpResult LODControl::tryMakeVisible(const ActiveTile& tile, const ViewInfo& view) {
    const std::shared_ptr<TileRenderData> data = m_requestManager->requestTile(tile.id);
    if (!data)
        return OpNotDone;
    m_sceneManager->addTile(tile.id, data, false);
    ActiveTile entry = tile;
    entry.inScene = true;
    updateTileState(entry, view);
    // The old entry goes first: with unchanged distance and visibility the new one would compare
    // equal to it, and the insertion would be refused.
    m_activeTiles.erase(tile);
    insertEntry(entry);
    m_inserted.push_back(entry);
    return OpDone;
}

LODControl::OpResult LODControl::tryUpdateTile(const ActiveTile& tile, const ViewInfo& view) {
    const std::shared_ptr<TileRenderData> data = m_requestManager->requestTile(tile.id);
    // Stricter than tryMakeVisible: until the tile data is current, the tile in the scene stays as
    // it is.
    if (!data || !data->tileData || data->tileData->getUpdateState() != TileData::Current)
        return OpNotDone;
    // Hold the old render data until the new one is in.
    const auto old = m_sceneManager->getTileData(tile.id);
    m_sceneManager->removeTile(tile.id, false);
    m_sceneManager->addTile(tile.id, data, false);
    ActiveTile entry = tile;
    entry.inScene = true;
    updateTileState(entry, view);
    m_activeTiles.erase(tile);
    insertEntry(entry);
    m_inserted.push_back(entry);
    return OpDone;
}

// Takes +1 just after an entry is inserted and -1 just before it is erased, while the iterator is
// still valid. A -1 needs an earlier +1 for the same iterator.
void LODControl::indexEntry(ActiveSet::iterator entry, int delta) {
    FrameBuffers& b = *m_buffers;
    const TileCoords& coords = entry->id.coords;
    if (!coords.isValid())
        return;
    auto& here = b.entriesAt[PositionOf(coords, entry->tileSetIndex)];
    if (delta > 0)
        here.push_back(entry);
    else
        here.erase(std::find(here.begin(), here.end(), entry));
    for (TileCoords at = coords;; at = at.getParent()) {
        // A delta of -1 becomes 4294967295, and unsigned wrap-around makes the sum a subtraction:
        // 3 becomes 2. An entry at level 3 changes four counts, at levels 3, 2, 1 and 0.
        b.entriesBelow[PositionOf(at, entry->tileSetIndex)] += uint32_t(delta);
        if (at.level == 0)
            break;
    }
}

void LODControl::collectSubTiles(const TileID& position,
                                 std::vector<ActiveSet::iterator>& entries) const {
    const FrameBuffers& b = *m_buffers;
    const uint32_t* below = b.entriesBelow.find(position);
    if (!below || *below == 0)
        return;
    std::size_t here = 0;
    if (const auto* at = b.entriesAt.find(position)) {
        entries.insert(entries.end(), at->begin(), at->end());
        here = at->size();
    }
    // With 3 entries at or below and 1 here, 2 lie deeper and the children are visited; with equal
    // counts the descent ends.
    if (*below > here)
        for (int i = 0; i < 4; ++i)
            collectSubTiles(TileID(position.coords.getChild(i), position.tileSetID), entries);
}

void LODControl::removeSubTiles(const TileCoords& coords, int32_t tileSetIndex) {
    ++m_frontVersion;
    FrameBuffers& b = *m_buffers;
    // The first 16 calls of a collapse walk scan the front; the 17th builds the index and uses it.
    if (b.collapseWalk && !b.indexed && ++b.collapseScans > kScansBeforeIndex) {
        for (auto it = m_activeTiles.begin(); it != m_activeTiles.end(); ++it)
            indexEntry(it, +1);
        b.indexed = true;
    }
    if (b.indexed && coords.isValid()) {
        // The same entries as the scan below, taken out in the same (front) order.
        std::vector<ActiveSet::iterator> entries;
        // Collected into a separate list first, because indexEntry changes the index's own lists
        // during the removal.
        collectSubTiles(PositionOf(coords, tileSetIndex), entries);
        std::sort(entries.begin(), entries.end(),
                  [](ActiveSet::iterator x, ActiveSet::iterator y) { return *x < *y; });
        for (const ActiveSet::iterator it : entries) {
            if (it->inScene)
                m_sceneManager->removeTile(it->id, false);
            indexEntry(it, -1);
            m_activeTiles.erase(it);
        }
    } else {
        for (auto it = m_activeTiles.begin(); it != m_activeTiles.end();) {
            if (it->tileSetIndex == tileSetIndex && AtOrBelow(it->id.coords, coords)) {
                if (it->inScene)
                    m_sceneManager->removeTile(it->id, false);
                // Coordinates that are not valid come here even when an index exists, so it is
                // kept in step here too.
                if (b.indexed)
                    indexEntry(it, -1);
                it = m_activeTiles.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Exclusions in the subtree go as well, which is why validateRenderList records its new
    // exclusion only after this call.
    for (auto it = m_excludedTiles.begin(); it != m_excludedTiles.end();) {
        if (it->tileSetIndex == tileSetIndex && AtOrBelow(it->coords, coords))
            it = m_excludedTiles.erase(it);
        else
            ++it;
    }
}

void LODControl::insertReloadedTiles(const ViewInfo& view) {
    while (!m_reloadedTiles.empty()) {
        auto it = m_activeTiles.begin();
        while (it != m_activeTiles.end() && (it->inScene || m_reloadedTiles.count(it->id) == 0))
            ++it;
        if (it == m_activeTiles.end())
            break;
        const ActiveTile tile = *it;
        // Each pass takes one ID out before trying it, so the loop ends even if the tile cannot be
        // shown yet.
        m_reloadedTiles.erase(tile.id);
        tryMakeVisible(tile, view);
    }
    m_reloadedTiles.clear();
}

} // namespace orv
