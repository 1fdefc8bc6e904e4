#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "Vesk/Math.h"
#include "svcore/sff/TileCoords.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/Misc/NodePool.h"

namespace orv {

class OcclusionQueryManager;
class RequestManager;
class SceneManager;
class TileSetGroup;
class TileSetRegion;
class ViewInfo;

// Decides once per frame which tiles of every registered tile cache form the level-of-detail
// front, and keeps the scene manager in step with it: tiles split near the eye, collapse far
// from it, leave the scene outside the frustum, and positions without a tile are remembered so
// that they are not searched again. It never waits: whatever is not loaded or uploaded yet is
// tried again in a later frame. Render thread only.
class SVVISUAL_EXPORT LODControl {
public:
    enum LODDecision : int32_t { Split = 0, Keep = 1, Collapse = 2, NoDecision = 3 };
    enum OpResult : int32_t { OpDone = 0, OpNotDone = 1 };
    enum SplitResult : int32_t { SplitDone = 0, SplitPending = 1, SplitNoChildren = 2 };

    // One entry of the front. visible and distance2 take part in the order, so new values of
    // theirs are written in place only while the front's order holds, and otherwise the entry
    // is re-inserted; inScene does not and is changed in place.
    struct SVVISUAL_EXPORT ActiveTile {
        ActiveTile() = default;
        ActiveTile(const TileID& tile, int32_t tileSet);

        TileID id;
        int32_t tileSetIndex = -1;
        mutable bool inScene = false;
        double distance2 = -1.0;
        double size2 = 0.0;
        bool visible = false;
        bool outdated = false;
        int32_t lodDecision = NoDecision;

        // What the caches last answered for the entry, kept beside it so that the frame step
        // of a still front asks them nothing: its box and its parent's, valid while boxAt and
        // parentBoxAt equal the control's box epoch, and that a search finds its tile, while
        // knownAt equals the existence epoch (see LODControl::refreshEpochs). No part of the
        // order; copies of the entry keep them.
        mutable Vesk::Objects::SBox3 box;
        mutable Vesk::Objects::SBox3 parentBox;
        mutable uint64_t boxAt = 0;
        mutable uint64_t parentBoxAt = 0;
        mutable uint64_t knownAt = 0;

        // Invisible before visible, then farther first, then greater id first: walking from
        // the end gives the visible tiles nearest first.
        bool operator<(const ActiveTile& o) const;
    };

    struct SVVISUAL_EXPORT ExcludedTile {
        TileCoords coords;
        int32_t tileSetIndex = -1;
        bool operator<(const ExcludedTile& o) const {
            if (coords != o.coords)
                return coords < o.coords;
            return tileSetIndex < o.tileSetIndex;
        }
    };

    // Its nodes come from a pool of their own, where the frame step lays them out in front
    // order.
    using ActiveSet = std::set<ActiveTile, std::less<ActiveTile>, NodePoolAllocator<ActiveTile>>;
    using ExcludedSet = std::set<ExcludedTile>;

    LODControl(const std::shared_ptr<SceneManager>& sceneManager,
               const std::shared_ptr<RequestManager>& requestManager,
               const std::shared_ptr<OcclusionQueryManager>& occlusionQueryManager);
    ~LODControl();
    LODControl(const LODControl&) = delete;
    LODControl& operator=(const LODControl&) = delete;

    // A larger quality splits tiles at a greater distance.
    void setLODQuality(double quality) { m_lodQuality2 = quality * quality; }
    bool needsRepaint() const { return true; }
    const Vesk::Objects::SBox3& bbox() const { return m_bbox; }

    void registerBaseTileSet(int64_t tileSetId, double rootTileSize);
    void unregisterBaseTileSet(int64_t tileSetId);

    void updateScene(const ViewInfo& view);
    void updateDummyTiles();

    void getActiveTiles(std::set<TileID>& tiles) const;
    void getActiveTiles(std::set<TileCoords>& tiles) const;
    // In front order: the frame step's priority list. The list is shared with later calls
    // while the front keeps its entries and their order: it is not to be changed.
    std::shared_ptr<std::vector<TileID>> getActiveTiles() const;
    void getExcludedTiles(std::set<TileCoords>& tiles) const;
    // Changes whenever a tile enters or leaves the front or the excluded tiles: the tiles and
    // coordinates above are the same as long as it does not.
    uint64_t frontVersion() const { return m_frontVersion; }

    void setLayerLODEnabled(int64_t tileSetId, bool enabled);
    bool isLayerLODEnabled(int64_t tileSetId) const;

    // Takes the modified tiles of the tile set (all of them without a region) out of the scene;
    // they come back as soon as their new data is uploaded.
    void tilesModified(int64_t tileSetId, const TileSetRegion* region);
    void forceUpdate(const std::set<TileCoords>& tiles) { m_forcedTiles = tiles; }

    std::shared_ptr<SceneManager> debug_getSceneManager() const { return m_sceneManager; }
    void debug_printActiveTiles() const;

    // For tests and statistics.
    const ActiveSet& activeTiles() const { return m_activeTiles; }
    const ExcludedSet& excludedTiles() const { return m_excludedTiles; }
    // Logs every front entry (active or excluded) that has an ancestor in the front; true when
    // there was none.
    bool checkConsistency() const;

private:
    struct FrameBuffers;
    struct WalkStarts;
    class CollapseWalkScope;

    void updateTileState(ActiveTile& tile, const ViewInfo& view) const;
    // updateTileState in two steps: the first leaves the decision undone and returns true when
    // it needs the box of the parent, which the second takes. `anyChanged`: whether some tile
    // data may be Changed (TileData::AnyChanged, asked once per pass over the front).
    bool updateOwnState(ActiveTile& tile, const ViewInfo& view, Vesk::Objects::SBox3& box,
                        bool anyChanged) const;
    // parentDistance2 as eyeDistance2 gives it for the parent's box.
    void decideCollapse(ActiveTile& tile, double parentDistance2) const;
    // The frame step's update of every entry's state and order; returns where updateScene's
    // walks first have something to do in the front it leaves.
    WalkStarts reorderFront(const ViewInfo& view);
    // reorderFront's steps (see FrameBuffers: the work table, the keys, the parent look-ups).
    std::size_t copyFrontInTableOrder(bool& inAddressOrder);
    void updateOwnStatesInTableOrder(const ViewInfo& view, std::size_t cached);
    void updateParentBoxes(const ViewInfo& view);
    WalkStarts storeFront(bool inAddressOrder);
    // reorderFront's step for a front whose entries all keep their boxes and whose new states
    // keep its order: the states are updated in place. False, with some entries updated and
    // the others as they were, when that does not hold; reorderFront then updates all.
    bool updateFrontInPlace(const ViewInfo& view, WalkStarts& starts);
    bool validateRenderList(const ViewInfo& view);
    // Per entry in front order: whether the caches know that its own tile and all its
    // ancestors have data, that is, that a search would find the entry's tile.
    std::vector<char> knownFrontTiles();
    // knownFrontTiles' steps: the front's tiles and their distinct ancestors, then whether the
    // caches know each has data (in FrameBuffers::hasData), then the answer per entry.
    void collectFrontPaths();
    void askKnownData();
    std::vector<char> knownFromPaths(uint64_t epoch);
    OpResult tryMakeVisible(const ActiveTile& tile, const ViewInfo& view);
    OpResult tryUpdateTile(const ActiveTile& tile, const ViewInfo& view);
    OpResult tryCollapse(int32_t tileSetIndex, const TileCoords& parent, const ViewInfo& view);
    SplitResult trySplit(const ActiveTile& tile, const ViewInfo& view);
    void removeSubTiles(const TileCoords& coords, int32_t tileSetIndex);
    // Puts a new entry into the front (counted; see m_insertions).
    std::pair<ActiveSet::iterator, bool> insertEntry(const ActiveTile& tile);
    // The subtree index of a collapse walk (see FrameBuffers): an entry enters (+1) or
    // leaves (-1) it.
    void indexEntry(ActiveSet::iterator entry, int delta);
    // The entries at or below the position (coordinates under a tile set index), from the index.
    void collectSubTiles(const TileID& position, std::vector<ActiveSet::iterator>& entries) const;
    void insertReloadedTiles(const ViewInfo& view);
    void recomputeBBox();
    double eyeDistance2(const Vesk::Objects::SBox3& box, const ViewInfo& view) const;
    TileSetGroup* group(int32_t tileSetIndex) const;
    // A new box epoch once the request manager's boxes may have changed, a new existence
    // epoch once the caches' knowledge of which tiles exist may have: the answers the entries
    // keep from older epochs are asked again.
    void refreshEpochs() const;
    // The request manager's box of the entry's tile (of its parent), kept in the entry.
    const Vesk::Objects::SBox3& entryBox(const ActiveTile& tile) const;
    const Vesk::Objects::SBox3& entryParentBox(const ActiveTile& tile) const;

    double m_lodQuality2;
    ActiveSet m_activeTiles;
    ExcludedSet m_excludedTiles;
    std::shared_ptr<RequestManager> m_requestManager;
    std::shared_ptr<SceneManager> m_sceneManager;
    std::shared_ptr<OcclusionQueryManager> m_occlusionQueryManager;
    std::vector<std::shared_ptr<TileSetGroup>> m_baseTileSets;
    std::set<TileID> m_reloadedTiles;
    std::set<TileCoords> m_forcedTiles;
    std::set<int64_t> m_lodDisabledLayers;
    Vesk::Objects::SBox3 m_bbox;
    // Entries the last split, collapse or make-visible inserted, for the frame step's walks.
    std::vector<ActiveTile> m_inserted;
    // The frame step's arrays of one entry per front entry, kept from frame to frame so that
    // a large front does not allocate and free megabytes every frame.
    std::unique_ptr<FrameBuffers> m_buffers;
    // Entries put into the front (not those only moved within it), and when the last pass over
    // the front found every entry known in the existence epoch (see knownFrontTiles): the
    // epoch and the count of entries put in by then.
    uint64_t m_insertions = 0;
    uint64_t m_frontVersion = 0;
    // Changes whenever the entries may have changed their order; and the last list of
    // getActiveTiles with the versions it stands for.
    uint64_t m_orderVersion = 0;
    mutable std::shared_ptr<std::vector<TileID>> m_frontIds;
    mutable uint64_t m_frontIdsVersion = 0;
    mutable uint64_t m_frontIdsOrder = 0;
    uint64_t m_allKnownEpoch = 0;
    uint64_t m_allKnownInsertions = 0;
    // See refreshEpochs: the epochs, and the caches' versions they stand for.
    mutable uint64_t m_boxEpoch = 1;
    mutable uint64_t m_knownEpoch = 1;
    mutable uint64_t m_boxVersion = 0;
    mutable uint64_t m_existenceVersion = 0;
};

} // namespace orv
