/*
 * Passes state between the renderer, which sets the view and the active tiles, and tile
 * generation, which reports finished tiles and wants its work ordered. Views, active tiles,
 * tracked tiles and the sorting indices are guarded by viewMutex, the queue of reported changes by
 * changesMutex. The sorting indices are derived from the view and the active tiles: an update
 * clears them, and the next sortTiles builds them anew.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/ViewSync.h"

#include <algorithm>
#include <cstddef>

#include "svvisual/TileCacheRenderer/LODRenderer/TileInfo.h"

namespace orv {

namespace {

double AxisDistance(double p, double lo, double hi) {
    if (p < lo)
        return lo - p;
    if (p > hi)
        return p - hi;
    return 0.0;
}

// Left squared, as it is only compared. From x = 5 to a box spanning 10 to 20, level on the other
// axes, it is 25; inside the box it is 0.
double PointToBoxDistance2(const Vesk::vec3<float>& p, const Vesk::Objects::SBox3& box) {
    const double dx = AxisDistance(p.x, box.Min().x, box.Max().x);
    const double dy = AxisDistance(p.y, box.Min().y, box.Max().y);
    const double dz = AxisDistance(p.z, box.Min().z, box.Max().z);
    return dx * dx + dy * dy + dz * dz;
}

struct SortKey {
    int index;
    bool visible;
    double distance;
};

} // namespace

ViewSync::ViewSync() = default;
ViewSync::~ViewSync() = default;

void ViewSync::updateView(const ViewInfo& viewInfo, const std::set<TileCoords>& tiles) {
    std::lock_guard<std::mutex> g(viewMutex);
    // Whoever still holds the previous copy keeps it.
    view = std::make_shared<ViewInfo>(viewInfo);
    activeTiles = tiles;
    sortingIndices.clear();
}

void ViewSync::updateView(const ViewInfo& viewInfo) {
    std::lock_guard<std::mutex> g(viewMutex);
    view = std::make_shared<ViewInfo>(viewInfo);
    // The active tiles stay, but their order depends on the view, so the indices are stale.
    sortingIndices.clear();
}

void ViewSync::getActiveTiles(std::set<TileCoords>& tiles) {
    std::lock_guard<std::mutex> g(viewMutex);
    tiles = activeTiles;
}

void ViewSync::startUpdateTracking(const std::set<TileCoords>& tiles) {
    std::lock_guard<std::mutex> g(viewMutex);
    trackedTiles = tiles;
}

bool ViewSync::updateDone() {
    std::lock_guard<std::mutex> g(viewMutex);
    // Also true when tracking never started or was given no tiles.
    return trackedTiles.empty();
}

void ViewSync::onTileGenerated(const std::shared_ptr<const TileSetInfo>& tileSet,
                               const TileCoords& coords, const BBox<3, double>& bounds,
                               bool childrenEmpty, bool placeholder) {
    {
        std::lock_guard<std::mutex> g(changesMutex);
        TileChange change;
        change.tileSet = tileSet;
        change.coords = coords;
        change.bounds = bounds;
        change.childrenEmpty = childrenEmpty;
        change.placeholder = placeholder;
        pendingChanges.push_back(std::move(change));
    }
    // Never both locks at once: the renderer may hold the view lock while generation reports.
    std::lock_guard<std::mutex> g(viewMutex);
    // Tracking goes by position alone; a tile that is not tracked changes nothing here.
    trackedTiles.erase(coords);
}

void ViewSync::flushTileChanges(std::vector<TileChange>& changes) {
    std::lock_guard<std::mutex> g(changesMutex);
    // The changes leave in the order they were reported. Whatever the caller's vector held is
    // thrown away, while its memory serves the queue again.
    changes.swap(pendingChanges);
    pendingChanges.clear();
}

std::vector<ITileChangeSource::TileChange> ViewSync::flushTileChanges() {
    std::vector<TileChange> pending;
    flushTileChanges(pending);
    std::vector<ITileChangeSource::TileChange> changes;
    changes.reserve(pending.size());
    for (TileChange& c : pending) {
        ITileChangeSource::TileChange out;
        out.tileSet = std::move(c.tileSet);
        out.coords = c.coords;
        out.childrenEmpty = c.childrenEmpty;
        out.placeholder = c.placeholder;
        changes.push_back(std::move(out));
    }
    return changes;
}

void ViewSync::sortTiles(std::vector<TileCoords>& tiles, const TileSetInfo& tileSet) {
    std::lock_guard<std::mutex> g(viewMutex);
    if (!view || !view->initialized())
        return;
    // Built only on demand, so view updates with no sorting in between cost nothing.
    if (sortingIndices.empty())
        updateSortingIndices(tileSet);
    SortTiles(tiles, tileSet, *view, sortingIndices);
}

// Needs viewMutex held and a view set. The indices are still empty when passed to SortTiles, so
// the active tiles are ordered by visibility and distance alone.
void ViewSync::updateSortingIndices(const TileSetInfo& tileSet) {
    std::vector<TileCoords> sorted(activeTiles.begin(), activeTiles.end());
    SortTiles(sorted, tileSet, *view, sortingIndices);
    // Ancestors get an index too, and later tiles overwrite earlier ones: a parent of the tiles at
    // positions 0 and 3 ends up with 3, the rank of its last child.
    for (std::size_t i = 0; i < sorted.size(); ++i)
        for (int level = 0; level <= sorted[i].level; ++level)
            sortingIndices[sorted[i].getParentAtLevel(level)] = static_cast<int>(i);
}

void ViewSync::SortTiles(std::vector<TileCoords>& tiles, const TileSetInfo& tileSet,
                         const ViewInfo& view, const std::map<TileCoords, int>& indices) {
    std::vector<SortKey> keys(tiles.size());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Vesk::Objects::SBox3 box =
            TileInfo::ComputeTileBBox(tiles[i], static_cast<float>(tileSet.rootTileSize),
                                      tileSet.extent, tileSet.origin, 0.0f, 1000.0f);
        // Visibility and distance are worked out once per tile here, not in every comparison of
        // the sort.
        SortKey& key = keys[i];
        key.visible = view.isVisible(box, true);
        key.distance =
            box.IsEmpty() ? 3.4028234663852886e38 : PointToBoxDistance2(view.viewPosition(), box);
        const auto it = indices.find(tiles[i]);
        // Tiles that are neither active nor above an active one get -1 and so come before all
        // others.
        key.index = it == indices.end() ? -1 : it->second;
    }
    std::vector<std::size_t> order(tiles.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The tile that matters most ends up last: higher indices after lower, then visible after
    // hidden, then near after far.
    std::sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
        const SortKey& ka = keys[a];
        const SortKey& kb = keys[b];
        if (ka.index != kb.index)
            return ka.index < kb.index;
        if (ka.visible != kb.visible)
            return !ka.visible;
        return ka.distance > kb.distance;
    });
    std::vector<TileCoords> result;
    result.reserve(tiles.size());
    for (std::size_t i : order)
        result.push_back(tiles[i]);
    tiles.swap(result);
}

} // namespace orv
