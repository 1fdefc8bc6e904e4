/*
 * Keeps the front of the level-of-detail tree: an ordered set of active tiles, beside excluded
 * positions, for tile sets held in numbered slots. Registering a tile set puts its root into the
 * front; an entry's state then follows from its box distance and tile size, which choose between
 * Split, Keep and Collapse. Boxes and tile data come from the request manager, and tiles leave the
 * scene through the scene manager. Entries cache their boxes, so refreshEpochs() has to run before
 * those are read, and adding or removing entries has to raise m_frontVersion.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/LODControl.h"

#include "LODControlPrivate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <utility>

#include "svcore/runtime/Log.h"
#include "svcore/sff/TileSetInfo.h"
#include "svmeshbase/TileSetRegion.h"
#include "svvisual/Base/ConsoleWarning.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SceneManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSetGroup.h"
#include "svvisual/VisualizationUtils/MathUtils.h"
#include "svvisual/VisualizationUtils/ViewInfo.h"

namespace orv {

using Vesk::Objects::SBox3;

namespace {

// Stands for "infinitely far" where a box is empty.
constexpr double kFar2 = 1e10;

void WriteCoords(std::wostream& out, const TileCoords& c) {
    out << L"(l=" << c.level << L", r=" << c.row << L", c=" << c.column << L")";
}

void WriteCoords(std::ostream& out, const TileCoords& c) {
    out << "(l=" << c.level << ", r=" << c.row << ", c=" << c.column << ")";
}

} // namespace

LODControl::ActiveTile::ActiveTile(const TileID& tile, int32_t tileSet)
    : id(tile), tileSetIndex(tileSet) {}

// Invisible entries come first, then visible ones, each group from far to near, so the nearest
// visible tile stands last. The id breaks ties. Changing visible or distance2 of an entry inside
// the set can break its order, so that is done on a copy or with the whole front reordered.
bool LODControl::ActiveTile::operator<(const ActiveTile& o) const {
    if (visible != o.visible)
        return !visible;
    if (distance2 != o.distance2)
        return distance2 > o.distance2;
    return id > o.id;
}

LODControl::LODControl(const std::shared_ptr<SceneManager>& sceneManager,
                       const std::shared_ptr<RequestManager>& requestManager,
                       const std::shared_ptr<OcclusionQueryManager>& occlusionQueryManager)
    : m_lodQuality2(1.0), m_requestManager(requestManager), m_sceneManager(sceneManager),
      m_occlusionQueryManager(occlusionQueryManager), m_buffers(std::make_unique<FrameBuffers>()) {}

LODControl::~LODControl() = default;

// Null stands for an index out of range as well as for a slot emptied by unregisterBaseTileSet(),
// so callers test the result.
TileSetGroup* LODControl::group(int32_t tileSetIndex) const {
    if (tileSetIndex < 0 || std::size_t(tileSetIndex) >= m_baseTileSets.size())
        return nullptr;
    return m_baseTileSets[std::size_t(tileSetIndex)].get();
}

// Insertions go through here because the counters void cached answers: m_insertions the all-known
// shortcut of knownFrontTiles(), m_frontVersion the id list of getActiveTiles().
std::pair<LODControl::ActiveSet::iterator, bool> LODControl::insertEntry(const ActiveTile& tile) {
    ++m_insertions;
    ++m_frontVersion;
    return m_activeTiles.insert(tile);
}

// Quality scales the squared distance: with m_lodQuality2 at 4, a squared distance of 400 counts
// as 100, so the tile splits from twice as far away. An empty box yields kFar2 whatever the
// quality.
double LODControl::eyeDistance2(const SBox3& box, const ViewInfo& view) const {
    if (box.IsEmpty())
        return kFar2;
    return MathUtils::Point2BoxDistance2(view.viewPosition(), box) / m_lodQuality2;
}

// Raising an epoch voids the cached values of all entries at once, without a walk through the
// front. The epochs are separate from the request manager's versions because registerBaseTileSet()
// also raises m_knownEpoch by itself.
void LODControl::refreshEpochs() const {
    const uint64_t boxes = m_requestManager->boxVersion();
    if (boxes != m_boxVersion) {
        m_boxVersion = boxes;
        ++m_boxEpoch;
    }
    const uint64_t existence = m_requestManager->existenceVersion();
    if (existence != m_existenceVersion) {
        m_existenceVersion = existence;
        ++m_knownEpoch;
    }
}

const SBox3& LODControl::entryBox(const ActiveTile& tile) const {
    if (tile.boxAt != m_boxEpoch) {
        // Cleared first, so that an outdated box cannot survive if the look-up fills in nothing.
        tile.box = SBox3();
        m_requestManager->tileBox(tile.id, tile.box);
        tile.boxAt = m_boxEpoch;
    }
    return tile.box;
}

// Asked only for tiles below level 0: updateOwnState() returns false for a root before its parent
// would matter.
const SBox3& LODControl::entryParentBox(const ActiveTile& tile) const {
    if (tile.parentBoxAt != m_boxEpoch) {
        tile.parentBox = SBox3();
        m_requestManager->tileBox(tile.id.getParent(), tile.parentBox);
        tile.parentBoxAt = m_boxEpoch;
    }
    return tile.parentBox;
}

// Writes distance2 and visible, which the set is ordered by, so the tile must not be an entry
// still standing in m_activeTiles.
void LODControl::updateTileState(ActiveTile& tile, const ViewInfo& view) const {
    // Called after requests, which in offline mode upload at once.
    refreshEpochs();
    SBox3 box;
    if (updateOwnState(tile, view, box, TileData::AnyChanged()))
        decideCollapse(tile, eyeDistance2(entryParentBox(tile), view));
}

// Returns true when the decision is still open and needs the parent's distance; the caller then
// has to call decideCollapse(). This lets reorderFront() gather the parent look-ups and do them
// together.
bool LODControl::updateOwnState(ActiveTile& tile, const ViewInfo& view, SBox3& box,
                                bool anyChanged) const {
    box = entryBox(tile);
    tile.distance2 = eyeDistance2(box, view);
    const TileSetGroup* g = group(tile.tileSetIndex);
    // The size halves with each level: a root size of 1000 gives 125 at level 3. Without a group
    // the size is 0, which keeps the size test below from splitting a tile at any distance above
    // 0.
    const double size = g ? g->rootTileSize() / std::ldexp(1.0, tile.id.coords.level) : 0.0;
    tile.size2 = size * size;
    tile.visible = view.isVisible(box, true);
    tile.outdated = false;
    if (tile.inScene && anyChanged) {
        const TileData* source = m_sceneManager->getTileSourcePtr(tile.id);
        tile.outdated = source && source->getUpdateState() == TileData::Changed;
    }
    // With m_lodQuality2 at 1, a tile of size 125 splits at a distance of 125 or less. Layers with
    // LOD disabled split at any distance. The test precedes the level check so that roots can
    // split too.
    if (m_lodDisabledLayers.count(tile.id.tileSetID) != 0 || tile.size2 >= tile.distance2) {
        tile.lodDecision = Split;
        return false;
    }
    if (tile.id.coords.level == 0) {
        tile.lodDecision = Keep;
        return false;
    }
    return true;
}

void LODControl::decideCollapse(ActiveTile& tile, double parentDistance2) const {
    // A tile collapses when its parent, at the parent's own distance, would not split.
    tile.lodDecision = 4.0 * tile.size2 < parentDistance2 ? Collapse : Keep;
}

void LODControl::registerBaseTileSet(int64_t tileSetId, double rootTileSize) {
    const TileID root(TileCoords(0, 0, 0), tileSetId);
    SBox3 box;
    m_requestManager->tileBox(root, box);
    auto g = std::make_shared<TileSetGroup>(m_requestManager, tileSetId, rootTileSize, box);
    // The first empty slot is reused. Entries refer to their tile set by slot index, so the other
    // sets must keep theirs.
    std::size_t slot = 0;
    while (slot < m_baseTileSets.size() && m_baseTileSets[slot])
        ++slot;
    if (slot == m_baseTileSets.size())
        m_baseTileSets.push_back(g);
    else
        m_baseTileSets[slot] = g;
    insertEntry(ActiveTile(root, int32_t(slot)));
    // Existence is kept per slot, and the slot may have been another tile set's.
    ++m_knownEpoch;
    recomputeBBox();
}

void LODControl::recomputeBBox() {
    SBox3 box;
    for (const auto& g : m_baseTileSets)
        if (g && !g->rootBox().IsEmpty())
            box.Add(g->rootBox());
    m_sceneManager->setGlobalBBox(box);
}

// Takes the tile set's entries out of the front, the scene and the excluded positions before its
// slot is freed; otherwise they would pass to the next set registered there. An unknown id changes
// nothing.
void LODControl::unregisterBaseTileSet(int64_t tileSetId) {
    for (std::size_t slot = 0; slot < m_baseTileSets.size(); ++slot) {
        const auto& g = m_baseTileSets[slot];
        if (!g || g->baseTileSource() != tileSetId)
            continue;
        const int32_t index = int32_t(slot);
        // The erasures below bypass insertEntry(), so the version is raised here; otherwise
        // getActiveTiles() could return a list that still names the removed tiles.
        ++m_frontVersion;
        for (auto it = m_activeTiles.begin(); it != m_activeTiles.end();) {
            if (it->tileSetIndex != index) {
                ++it;
                continue;
            }
            if (it->inScene)
                m_sceneManager->removeTile(it->id, false);
            it = m_activeTiles.erase(it);
        }
        for (auto it = m_excludedTiles.begin(); it != m_excludedTiles.end();) {
            if (it->tileSetIndex == index)
                it = m_excludedTiles.erase(it);
            else
                ++it;
        }
        // Emptied, not erased: erasing would shift the indices of the later tile sets.
        m_baseTileSets[slot].reset();
        return;
    }
}

void LODControl::updateDummyTiles() {
    const TileSetInfo& info = m_requestManager->tileSetInfo();
    std::set<TileCoords> positions;
    // Visible active tiles that are not in the scene yet leave a gap, which a dummy fills.
    for (const ActiveTile& tile : m_activeTiles)
        if (tile.visible && !tile.inScene)
            positions.insert(tile.id.coords);
    for (const ExcludedTile& entry : m_excludedTiles) {
        const TileSetGroup* g = group(entry.tileSetIndex);
        if (!g)
            continue;
        // Climbs from the parent to the root and stops at the first level with a matching tile: an
        // entry at level 3 tries 2, 1, then 0. The excluded position gets a dummy only if that
        // match has no data yet or just a placeholder.
        for (int level = entry.coords.level - 1; level >= 0; --level) {
            TileID match;
            if (g->findBestMatchingTile(entry.coords.getParentAtLevel(level), match) !=
                TileSetGroup::Found)
                continue;
            const auto data = m_requestManager->requestTile(match);
            if (!data || (data->tileData && data->tileData->isPlaceholder))
                positions.insert(entry.coords);
            break;
        }
    }
    m_sceneManager->updateDummyTiles(info.rootTileSize, info.extent, info.origin,
                                     std::move(positions));
}

void LODControl::getActiveTiles(std::set<TileID>& tiles) const {
    for (const ActiveTile& tile : m_activeTiles)
        tiles.insert(tile.id);
}

// Tiles of different tile sets at the same coordinates merge into one element here.
void LODControl::getActiveTiles(std::set<TileCoords>& tiles) const {
    for (const ActiveTile& tile : m_activeTiles)
        tiles.insert(tile.id.coords);
}

std::shared_ptr<std::vector<TileID>> LODControl::getActiveTiles() const {
    // A front that kept its entries and their order gives the list it gave last: the frame
    // step asks for it every frame, and a large front's list made anew cost an allocation and
    // a walk through the front each time.
    if (m_frontIds && m_frontIdsVersion == m_frontVersion && m_frontIdsOrder == m_orderVersion)
        return m_frontIds;
    // A new vector is made instead of refilling the old one, which earlier callers may still hold.
    // The result is shared with the cache, so callers must not alter it.
    auto tiles = std::make_shared<std::vector<TileID>>();
    tiles->reserve(m_activeTiles.size());
    for (const ActiveTile& tile : m_activeTiles)
        tiles->push_back(tile.id);
    m_frontIds = tiles;
    m_frontIdsVersion = m_frontVersion;
    m_frontIdsOrder = m_orderVersion;
    return tiles;
}

void LODControl::getExcludedTiles(std::set<TileCoords>& tiles) const {
    for (const ExcludedTile& entry : m_excludedTiles)
        tiles.insert(entry.coords);
}

// Only disabled layers are stored, so a tile set never mentioned here counts as enabled.
void LODControl::setLayerLODEnabled(int64_t tileSetId, bool enabled) {
    if (enabled)
        m_lodDisabledLayers.erase(tileSetId);
    else
        m_lodDisabledLayers.insert(tileSetId);
}

bool LODControl::isLayerLODEnabled(int64_t tileSetId) const {
    return m_lodDisabledLayers.count(tileSetId) == 0;
}

// Sends the affected tiles through loading again; a null region means the whole tile set. Entries
// not in the scene are left alone, having nothing there to remove.
void LODControl::tilesModified(int64_t tileSetId, const TileSetRegion* region) {
    std::vector<ActiveTile> modified;
    for (auto it = m_activeTiles.begin(); it != m_activeTiles.end();) {
        if (it->inScene && it->id.tileSetID == tileSetId &&
            (!region || region->intersects(it->id.coords))) {
            modified.push_back(*it);
            it = m_activeTiles.erase(it);
        } else {
            ++it;
        }
    }
    // Put back only after the walk has ended, with inScene cleared. insertEntry() raises
    // m_frontVersion, which covers the erasures above as well.
    for (ActiveTile& tile : modified) {
        m_sceneManager->removeTile(tile.id, false);
        tile.inScene = false;
        insertEntry(tile);
        m_reloadedTiles.insert(tile.id);
    }
}

// Checks that no entry, active or excluded, has an ancestor in the front of the same slot, since
// both would cover the same area. Each offending pair is logged, and the result is false if there
// was one.
bool LODControl::checkConsistency() const {
    // Coordinates and tile set index, and whether the entry is an excluded one.
    std::set<std::pair<ExcludedTile, bool>> front;
    std::set<ExcludedTile> positions;
    for (const ExcludedTile& entry : m_excludedTiles) {
        front.insert({entry, true});
        positions.insert(entry);
    }
    for (const ActiveTile& tile : m_activeTiles) {
        const ExcludedTile entry{tile.id.coords, tile.tileSetIndex};
        front.insert({entry, false});
        positions.insert(entry);
    }
    const auto setName = [this](const ExcludedTile& e) {
        return m_excludedTiles.count(e) ? "excludedTiles" : "m_activeTiles";
    };
    bool consistent = true;
    for (const auto& item : front) {
        const ExcludedTile& entry = item.first;
        // Tests the whole chain up to the root, not just the direct parent: a tile at level 3 also
        // conflicts with an entry at level 0.
        for (int level = entry.coords.level - 1; level >= 0; --level) {
            const ExcludedTile ancestor{entry.coords.getParentAtLevel(level), entry.tileSetIndex};
            if (positions.count(ancestor) == 0)
                continue;
            consistent = false;
            std::ostringstream text;
            text << "LOD consistency check failed:\n\tTileSet index: " << entry.tileSetIndex
                 << "\n\tSubtile: ";
            WriteCoords(text, entry.coords);
            text << " in " << (item.second ? "excludedTiles" : "m_activeTiles") << "\n\tParent: ";
            WriteCoords(text, ancestor.coords);
            text << " in " << setName(ancestor) << "\n";
            ORV_LOG_WARN(text.str());
        }
    }
    return consistent;
}

void LODControl::debug_printActiveTiles() const {
    std::wostringstream out;
    out << L"Active tiles:\n";
    std::size_t index = 0;
    for (const ActiveTile& tile : m_activeTiles) {
        out << index++ << L".\t(s= " << tile.id.tileSetID << L", l=" << tile.id.coords.level
            << L", r=" << tile.id.coords.row << L", c=" << tile.id.coords.column << L")\n";
    }
    out << L"Excluded tiles (not existing):\n";
    index = 0;
    for (const ExcludedTile& entry : m_excludedTiles) {
        out << index++ << L".\t";
        WriteCoords(out, entry.coords);
        out << L"\n";
    }
    ConsolePrint(out.str());
}

} // namespace orv
