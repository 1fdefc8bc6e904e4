#include "svvisual/TileCacheRenderer/LODRenderer/LODControl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <utility>

#include "svcore/runtime/Log.h"
#include "svcore/sff/TileSetInfo.h"
#include "svmeshbase/TileSetRegion.h"
#include "svvisual/TileCacheRenderer/LODRenderer/BasicStructs.h"
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SceneManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSetGroup.h"
#include "svvisual/TileCacheRenderer/Misc/FlatHashMap.h"
#include "svvisual/TileCacheRenderer/Misc/LargeTableMemory.h"
#include "svvisual/TileCacheRenderer/Misc/SpreadKeySort.h"
#include "svvisual/Base/ConsoleWarning.h"
#include "svvisual/VisualizationUtils/MathUtils.h"
#include "svvisual/VisualizationUtils/ViewInfo.h"

namespace orv {

using Vesk::Objects::SBox3;

namespace {

// Stands for "infinitely far" where a box is empty.
constexpr double kFar2 = 1e10;

// How many entries ahead the walks over the front start loading what they will look up.
constexpr std::size_t kPrefetchAhead = 24;

// The bytes of a tree node's links (colour, parent, left, right) before its value.
constexpr std::uintptr_t kNodeLinks = 4 * sizeof(void*);

// The caches keep their per-tile records in flat tables with this hash: tiles visited in this
// order are found from one end of each table to the other.
uint64_t TableOrder(const TileID& tile) {
    return FlatHashOrder<TileIDSpreadHash>(tile);
}

// The frame step's look-ups sweep the caches' tables once when they go in table order. Appends
// a key {order, index} for each index below `count` that `orderOf(index, order)` gives an order
// for (false: the index is left out), and sorts the appended keys by it, equal orders by
// `less` of their indices; the keys already there stay in front, as they were.
template <class Key, class Alloc, class OrderOf, class Less>
void AppendInTableOrder(std::vector<Key, Alloc>& keys, std::vector<Key, Alloc>& scratch,
                        uint32_t count, OrderOf orderOf, Less less) {
    const std::size_t first = keys.size();
    uint64_t order = 0;
    for (uint32_t index = 0; index < count; ++index)
        if (orderOf(index, order))
            keys.push_back(Key{order, index});
    if (keys.size() == first)
        return;
    // SortBySpreadKey sorts the whole vector: the keys before `first` move out of the way.
    std::vector<Key> front(keys.begin(), keys.begin() + first);
    keys.erase(keys.begin(), keys.begin() + first);
    SortBySpreadKey(
        keys, [](const Key& k) { return k.order; },
        [&](const Key& x, const Key& y) { return less(x.index, y.index); }, scratch);
    keys.insert(keys.begin(), front.begin(), front.end());
}

void WriteCoords(std::wostream& out, const TileCoords& c) {
    out << L"(l=" << c.level << L", r=" << c.row << L", c=" << c.column << L")";
}

void WriteCoords(std::ostream& out, const TileCoords& c) {
    out << "(l=" << c.level << ", r=" << c.row << ", c=" << c.column << ")";
}

bool AtOrBelow(const TileCoords& tile, const TileCoords& top) {
    return tile == top || tile.isSubTileOf(top);
}

// An entry's position in the subtree index: its coordinates under its tile set index.
TileID PositionOf(const TileCoords& coords, int32_t tileSetIndex) {
    return TileID(coords, tileSetIndex);
}

// A walk that has called removeSubTiles this often indexes the front: building the index costs
// about as much as this many scans of the front.
constexpr std::size_t kScansBeforeIndex = 16;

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

// What updateScene's walks act on: the visible walk (nearest first, up to the first invisible
// entry) on a tile not in the scene, outdated or to be split; the collapse walk on an invisible
// tile still in the scene or one to be collapsed. Each walk passes over the others, and
// reorderFront finds with the same tests where each first has something to do.
bool VisibleWalkActsOn(const LODControl::ActiveTile& tile) {
    return !tile.inScene || tile.outdated || tile.lodDecision == LODControl::Split;
}

bool CollapseWalkActsOn(const LODControl::ActiveTile& tile) {
    return (!tile.visible && tile.inScene) ||
           (tile.lodDecision == LODControl::Collapse && tile.id.coords.level > 0);
}

} // namespace

// Where updateScene's two walks first have something to do, as reorderFront left the front: a
// still front has nothing to do at most of its entries, and walking a large one through its
// nodes costs more than finding that out from reorderFront's copy of it in one block.
struct LODControl::WalkStarts {
    bool visibleWalkIdle = true;
    bool collapseWalkIdle = true;
    ActiveTile visibleWalkStart;  // the nearest visible entry with something to do
    ActiveTile collapseWalkStart; // the first entry in front order with something to do

    // entryAt(k): the front's k-th entry.
    template <class EntryAt> static WalkStarts Find(std::size_t n, EntryAt entryAt) {
        WalkStarts starts;
        for (std::size_t k = n; k-- > 0;) {
            const ActiveTile& tile = entryAt(k);
            if (!tile.visible)
                break;
            if (VisibleWalkActsOn(tile)) {
                starts.visibleWalkIdle = false;
                starts.visibleWalkStart = tile;
                break;
            }
        }
        for (std::size_t k = 0; k < n; ++k) {
            const ActiveTile& tile = entryAt(k);
            if (CollapseWalkActsOn(tile)) {
                starts.collapseWalkIdle = false;
                starts.collapseWalkStart = tile;
                break;
            }
        }
        return starts;
    }
};

struct LODControl::FrameBuffers {
    template <class T> using Table = std::vector<T, LargeTableAllocator<T>>;

    // An entry's place in the caches' table order.
    struct TableKey {
        uint64_t order;
        uint32_t index; // in work, or in knownFrontTiles' ancestors and queries
    };
    struct ParentLookup {
        uint64_t order;
        TileID parent;
        uint32_t index; // in work
    };
    // What decides an entry's place in the front before its id does (see ActiveTile's
    // operator<), as integers that compare the same way.
    struct FrontKey {
        uint64_t distance; // farther first
        uint32_t index;    // in work
        uint32_t visible;

        static FrontKey Of(const ActiveTile& tile, uint32_t index) {
            // Equal distances must give equal keys, and -0 equals 0.
            const double d = tile.distance2 == 0.0 ? 0.0 : tile.distance2;
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            const uint64_t ascending = (bits >> 63) != 0 ? ~bits : bits | (uint64_t(1) << 63);
            return FrontKey{~ascending, index, tile.visible ? 1u : 0u};
        }
    };

    Table<ActiveSet::node_type> nodes;
    Table<ActiveTile> work; // the entries in front order, updated in place
    Table<TableKey> tableKeys;
    Table<TableKey> tableKeyScratch;
    Table<ParentLookup> parents;
    Table<ParentLookup> parentScratch;
    Table<char> needsParent;
    Table<double> parentDistance2;
    Table<FrontKey> frontKeys;

    // knownFrontTiles: a tile or ancestor to ask about.
    struct PathQuery {
        uint64_t order;
        TileID tile;
        int32_t tileSetIndex;
        uint32_t position; // in the front; ancestors: none
    };
    // A tile under one base tile set.
    struct PathTile {
        TileID tile;
        int32_t tileSetIndex = -1;
        bool operator==(const PathTile& o) const {
            return tileSetIndex == o.tileSetIndex && tile == o.tile;
        }
    };
    struct PathTileHash {
        std::size_t operator()(const PathTile& t) const {
            return TileIDSpreadHash()(t.tile) ^
                   (uint64_t(uint32_t(t.tileSetIndex)) * 0xD6E8FEB86659FD93ull);
        }
    };
    // Each distinct ancestor's place in ancestors.
    FlatHashMap<PathTile, uint32_t, PathTileHash> ancestorIndex;
    Table<PathQuery> queries;
    Table<PathQuery> ancestors;
    Table<TableKey> pathKeys;
    Table<TableKey> pathKeyScratch;
    std::vector<TileID> asked;
    Table<uint32_t> askedFor; // index in ancestors, then queries
    std::vector<BasicStructs::TileState> states;
    Table<char> hasData; // by the same index
    Table<uint32_t> byLevel;
    Table<uint32_t> parentOf;     // of each ancestor, in ancestors; roots: none
    Table<uint32_t> queryParents; // of each front entry, in ancestors; roots: none
    Table<char> pathData;         // of each ancestor: whether its path has data

    // Where the front's entries stand, for a walk that removes many subtrees: a scan of the
    // whole front per subtree makes such a walk quadratic in the front's size. Keyed by the
    // coordinates and the tile set index (see PositionOf); made once a walk has scanned
    // often enough to pay for it, and kept in step with the front until the walk ends.
    bool collapseWalk = false;
    std::size_t collapseScans = 0;
    bool indexed = false;
    FlatHashMap<TileID, std::vector<ActiveSet::iterator>, TileIDSpreadHash> entriesAt;
    FlatHashMap<TileID, uint32_t, TileIDSpreadHash> entriesBelow; // at or below
};

// The collapse walk's stretch, in which removeSubTiles may index the front.
class LODControl::CollapseWalkScope {
public:
    explicit CollapseWalkScope(FrameBuffers& buffers) : buffers(buffers) {
        buffers.collapseWalk = true;
        buffers.collapseScans = 0;
    }
    ~CollapseWalkScope() {
        buffers.collapseWalk = false;
        buffers.indexed = false;
        buffers.entriesAt.clear();
        buffers.entriesBelow.clear();
    }
    CollapseWalkScope(const CollapseWalkScope&) = delete;
    CollapseWalkScope& operator=(const CollapseWalkScope&) = delete;

private:
    FrameBuffers& buffers;
};

LODControl::ActiveTile::ActiveTile(const TileID& tile, int32_t tileSet)
    : id(tile), tileSetIndex(tileSet) {}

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

TileSetGroup* LODControl::group(int32_t tileSetIndex) const {
    if (tileSetIndex < 0 || std::size_t(tileSetIndex) >= m_baseTileSets.size())
        return nullptr;
    return m_baseTileSets[std::size_t(tileSetIndex)].get();
}

std::pair<LODControl::ActiveSet::iterator, bool> LODControl::insertEntry(const ActiveTile& tile) {
    ++m_insertions;
    ++m_frontVersion;
    return m_activeTiles.insert(tile);
}

double LODControl::eyeDistance2(const SBox3& box, const ViewInfo& view) const {
    if (box.IsEmpty())
        return kFar2;
    return MathUtils::Point2BoxDistance2(view.viewPosition(), box) / m_lodQuality2;
}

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
        tile.box = SBox3();
        m_requestManager->tileBox(tile.id, tile.box);
        tile.boxAt = m_boxEpoch;
    }
    return tile.box;
}

const SBox3& LODControl::entryParentBox(const ActiveTile& tile) const {
    if (tile.parentBoxAt != m_boxEpoch) {
        tile.parentBox = SBox3();
        m_requestManager->tileBox(tile.id.getParent(), tile.parentBox);
        tile.parentBoxAt = m_boxEpoch;
    }
    return tile.parentBox;
}

void LODControl::updateTileState(ActiveTile& tile, const ViewInfo& view) const {
    // Called after requests, which in offline mode upload at once.
    refreshEpochs();
    SBox3 box;
    if (updateOwnState(tile, view, box, TileData::AnyChanged()))
        decideCollapse(tile, eyeDistance2(entryParentBox(tile), view));
}

bool LODControl::updateOwnState(ActiveTile& tile, const ViewInfo& view, SBox3& box,
                                bool anyChanged) const {
    box = entryBox(tile);
    tile.distance2 = eyeDistance2(box, view);
    const TileSetGroup* g = group(tile.tileSetIndex);
    const double size = g ? g->rootTileSize() / std::ldexp(1.0, tile.id.coords.level) : 0.0;
    tile.size2 = size * size;
    tile.visible = view.isVisible(box, true);
    tile.outdated = false;
    if (tile.inScene && anyChanged) {
        const TileData* source = m_sceneManager->getTileSourcePtr(tile.id);
        tile.outdated = source && source->getUpdateState() == TileData::Changed;
    }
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

bool LODControl::updateFrontInPlace(const ViewInfo& view, WalkStarts& starts) {
    // Every entry keeps its boxes (the caches' answers of an earlier frame), so the new state
    // asks the caches nothing; while the new states keep the front's order (a still camera
    // always does), each goes into its own node in the one walk through the front, and a node
    // whose state did not change is not written. A large front is then read once a frame, in
    // the order its nodes lie in memory, instead of being copied out and back.
    if (TileData::AnyChanged())
        return false;
    m_bbox.SetEmpty();
    WalkStarts found;
    bool haveLast = false;
    bool lastVisible = false;
    double lastDistance2 = 0;
    TileID lastId;
    bool allKnown = true;
    // The nodes mostly lie one after the other in the walk's order (reorderFront lays them
    // out so): the nodes that far ahead at the same spacing are loaded early, which a walk
    // that finds each next node through the last one could not start itself.
    // Addresses as numbers: the guess may point anywhere, and a prefetch of it is harmless.
    std::uintptr_t previous = 0;
    for (const ActiveTile& tile : m_activeTiles) {
        const std::uintptr_t here = reinterpret_cast<std::uintptr_t>(&tile);
        if (previous) {
            // The node's links lie before its value.
            const std::uintptr_t ahead = here + kPrefetchAhead * (here - previous);
            __builtin_prefetch(reinterpret_cast<const void*>(ahead - kNodeLinks));
            __builtin_prefetch(reinterpret_cast<const void*>(ahead + sizeof(ActiveTile) / 2));
            __builtin_prefetch(reinterpret_cast<const void*>(ahead + sizeof(ActiveTile) - 1));
        }
        previous = here;
        if (tile.boxAt != m_boxEpoch)
            return false;
        ActiveTile next = tile;
        SBox3 box;
        if (updateOwnState(next, view, box, false)) {
            if (next.parentBoxAt != m_boxEpoch)
                return false;
            decideCollapse(next, eyeDistance2(next.parentBox, view));
        }
        // The order of ActiveTile::operator<, on the new states: stop before an entry whose
        // new state would stand before the previous one's.
        if (haveLast) {
            const bool before = lastVisible != next.visible ? !lastVisible
                                                            : (lastDistance2 != next.distance2
                                                                   ? lastDistance2 > next.distance2
                                                                   : lastId > next.id);
            if (!before)
                return false;
        }
        haveLast = true;
        lastVisible = next.visible;
        lastDistance2 = next.distance2;
        lastId = next.id;
        if (next.distance2 != tile.distance2 || next.size2 != tile.size2 ||
            next.visible != tile.visible || next.outdated != tile.outdated ||
            next.lodDecision != tile.lodDecision || next.parentBoxAt != tile.parentBoxAt)
            const_cast<ActiveTile&>(tile) = next;
        if (!box.IsEmpty())
            m_bbox.Add(box);
        allKnown = allKnown && tile.knownAt == m_knownEpoch;
        if (found.collapseWalkIdle && CollapseWalkActsOn(next)) {
            found.collapseWalkIdle = false;
            found.collapseWalkStart = next;
        }
        if (next.visible && VisibleWalkActsOn(next)) {
            found.visibleWalkIdle = false;
            found.visibleWalkStart = next;
        }
    }
    if (allKnown) {
        m_allKnownEpoch = m_knownEpoch;
        m_allKnownInsertions = m_insertions;
    }
    starts = found;
    return true;
}

LODControl::WalkStarts LODControl::reorderFront(const ViewInfo& view) {
    // Every entry's state changes, and with it its place in the order: update copies of the
    // entries in one block of memory, then take the nodes out and put them back in the new
    // order, each at the end. The updates only read the caches, so they go in the caches'
    // table order, which sweeps the tables once instead of jumping about them as the front
    // order would, with the look-ups started a few entries ahead. Only a small key per entry
    // is sorted into that order; the entries stay in front order, where the next steps read
    // them one after the other. The parents' boxes come after all entries' own states, each
    // parent once and again in table order: siblings share their parent, and a parent looked
    // up beside its child would be a jump.
    refreshEpochs();
    WalkStarts inPlace;
    if (updateFrontInPlace(view, inPlace))
        return inPlace;
    ++m_orderVersion;
    FrameBuffers& b = *m_buffers;
    m_bbox.SetEmpty();
    auto& nodes = b.nodes;
    auto& work = b.work;
    auto& keys = b.tableKeys;
    nodes.clear();
    work.clear();
    keys.clear();
    work.reserve(m_activeTiles.size());
    keys.reserve(m_activeTiles.size());
    bool inAddressOrder = true;
    const ActiveTile* previous = nullptr;
    // Entries that keep their boxes are updated first, in front order, asking the caches
    // nothing; the others after them, in table order.
    std::size_t cached = 0;
    for (const ActiveTile& tile : m_activeTiles) {
        inAddressOrder =
            inAddressOrder && (!previous || std::less<const ActiveTile*>()(previous, &tile));
        previous = &tile;
        const uint32_t at = uint32_t(work.size());
        work.push_back(tile);
        if (tile.boxAt == m_boxEpoch)
            keys.push_back(FrameBuffers::TableKey{0, at});
    }
    cached = keys.size();
    if (cached < work.size())
        AppendInTableOrder(
            keys, b.tableKeyScratch, uint32_t(work.size()),
            [&](uint32_t at, uint64_t& order) {
                if (work[at].boxAt == m_boxEpoch)
                    return false;
                order = TableOrder(work[at].id);
                return true;
            },
            [&](uint32_t x, uint32_t y) { return work[x].id < work[y].id; });

    // Three stages ahead: the entry itself, the tables' entries, then what the scene's entry
    // points to. The scene is only asked about tiles in it while some tile data changed.
    const bool sceneLookups = TileData::AnyChanged();
    const std::size_t n = work.size();
    const auto prefetchEntry = [&](std::size_t i) {
        const char* entry = reinterpret_cast<const char*>(&work[keys[i].index]);
        __builtin_prefetch(entry);
        __builtin_prefetch(entry + sizeof(ActiveTile) - 1);
    };
    for (std::size_t i = 0; i < n && i < 3 * kPrefetchAhead; ++i)
        prefetchEntry(i);
    auto& parents = b.parents;
    parents.clear();
    parents.reserve(n);
    b.needsParent.assign(n, 0);
    b.parentDistance2.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 3 * kPrefetchAhead < n)
            prefetchEntry(i + 3 * kPrefetchAhead);
        if (i + 2 * kPrefetchAhead < n) {
            const ActiveTile& next = work[keys[i + 2 * kPrefetchAhead].index];
            if (i + 2 * kPrefetchAhead >= cached)
                m_requestManager->prefetchTileBox(next.id);
            if (sceneLookups && next.inScene)
                m_sceneManager->prefetchTile(next.id);
        }
        if (sceneLookups && i + kPrefetchAhead < n && work[keys[i + kPrefetchAhead].index].inScene)
            m_sceneManager->prefetchTileSource(work[keys[i + kPrefetchAhead].index].id);
        const uint32_t at = keys[i].index;
        ActiveTile& tile = work[at];
        SBox3 box;
        if (updateOwnState(tile, view, box, sceneLookups)) {
            if (tile.parentBoxAt == m_boxEpoch) {
                b.parentDistance2[at] = eyeDistance2(tile.parentBox, view);
                b.needsParent[at] = 1;
            } else {
                b.needsParent[at] = 2;
                const TileID parent = tile.id.getParent();
                parents.push_back(FrameBuffers::ParentLookup{TableOrder(parent), parent, at});
            }
        }
        if (!box.IsEmpty())
            m_bbox.Add(box);
    }
    SortBySpreadKey(
        parents, [](const FrameBuffers::ParentLookup& p) { return p.order; },
        [](const FrameBuffers::ParentLookup& x, const FrameBuffers::ParentLookup& y) {
            return x.parent != y.parent ? x.parent < y.parent : x.index < y.index;
        },
        b.parentScratch);
    for (std::size_t k = 0; k < parents.size();) {
        if (k + kPrefetchAhead < parents.size())
            m_requestManager->prefetchTileBox(parents[k + kPrefetchAhead].parent);
        SBox3 parentBox;
        m_requestManager->tileBox(parents[k].parent, parentBox);
        const double distance2 = eyeDistance2(parentBox, view);
        const TileID& parent = parents[k].parent;
        for (; k < parents.size() && parents[k].parent == parent; ++k) {
            ActiveTile& child = work[parents[k].index];
            child.parentBox = parentBox;
            child.parentBoxAt = m_boxEpoch;
            b.parentDistance2[parents[k].index] = distance2;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (b.needsParent[i])
            decideCollapse(work[i], b.parentDistance2[i]);

    // The entries go into the nodes in address order: every walk of the front then goes
    // through memory in one direction instead of jumping between allocations made at any time.
    // A still camera leaves the order as it was, and a frame that inserted nothing leaves the
    // nodes in address order: then each entry's new state goes into its own node, where the
    // order of the set stays as it is, and the tree is neither taken apart nor rebuilt.
    // The ids make the order strict: sorted entries stand in it one after the other.
    const bool inFrontOrder = std::is_sorted(work.begin(), work.end());
    const auto inWork = [&](std::size_t at) -> const ActiveTile& { return work[at]; };
    if (inAddressOrder && inFrontOrder) {
        std::size_t k = 0;
        for (const ActiveTile& tile : m_activeTiles)
            const_cast<ActiveTile&>(tile) = work[k++];
        return WalkStarts::Find(n, inWork);
    }
    nodes.reserve(n);
    while (!m_activeTiles.empty())
        nodes.push_back(m_activeTiles.extract(m_activeTiles.begin()));
    const auto byAddress = [](const ActiveSet::node_type& x, const ActiveSet::node_type& y) {
        return std::less<const ActiveTile*>()(&x.value(), &y.value());
    };
    if (!std::is_sorted(nodes.begin(), nodes.end(), byAddress))
        std::sort(nodes.begin(), nodes.end(), byAddress);
    if (inFrontOrder) {
        for (std::size_t k = 0; k < n; ++k) {
            nodes[k].value() = work[k];
            m_activeTiles.insert(m_activeTiles.end(), std::move(nodes[k]));
        }
        return WalkStarts::Find(n, inWork);
    }
    auto& order = b.frontKeys;
    order.clear();
    order.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        order.push_back(FrameBuffers::FrontKey::Of(work[i], uint32_t(i)));
    std::sort(order.begin(), order.end(),
              [&](const FrameBuffers::FrontKey& x, const FrameBuffers::FrontKey& y) {
                  if (x.visible != y.visible)
                      return x.visible < y.visible;
                  if (x.distance != y.distance)
                      return x.distance < y.distance;
                  return work[x.index] < work[y.index];
              });
    for (std::size_t k = 0; k < n; ++k) {
        nodes[k].value() = work[order[k].index];
        m_activeTiles.insert(m_activeTiles.end(), std::move(nodes[k]));
    }
    return WalkStarts::Find(
        n, [&](std::size_t at) -> const ActiveTile& { return work[order[at].index]; });
}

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

std::vector<char> LODControl::knownFrontTiles() {
    // A search finds an entry's own tile exactly when the tile and all its ancestors have data.
    // Whether the caches already know that is asked here once for every tile and every distinct
    // ancestor, in table order, so that the look-ups sweep the caches' tables once (see
    // reorderFront). What the look-ups need is copied out of the front first, whose nodes that
    // order would visit at random; only a small key per tile is sorted into that order.
    using Query = FrameBuffers::PathQuery;
    FrameBuffers& b = *m_buffers;
    constexpr uint32_t kAncestor = ~uint32_t(0);
    // What the entries keep from earlier frames holds while the caches have not changed: a
    // still front is answered without a look-up.
    refreshEpochs();
    const uint64_t epoch = m_knownEpoch;
    // The last pass over the front noted that every entry was known in this epoch, and no
    // entry came in since (an entry that leaves takes nothing from the others): no walk.
    if (m_allKnownEpoch == epoch && m_allKnownInsertions == m_insertions)
        return std::vector<char>(m_activeTiles.size(), 1);
    bool allKept = true;
    for (const ActiveTile& tile : m_activeTiles)
        if (tile.knownAt != epoch) {
            allKept = false;
            break;
        }
    if (allKept) {
        m_allKnownEpoch = epoch;
        m_allKnownInsertions = m_insertions;
        return std::vector<char>(m_activeTiles.size(), 1);
    }
    const auto parentQuery = [](const Query& q) {
        const TileID parent = q.tile.getParent();
        return Query{TableOrder(parent), parent, q.tileSetIndex, kAncestor};
    };
    auto& queries = b.queries;
    queries.clear();
    queries.reserve(m_activeTiles.size());
    for (const ActiveTile& tile : m_activeTiles)
        queries.push_back(
            Query{TableOrder(tile.id), tile.id, tile.tileSetIndex, uint32_t(queries.size())});

    // The distinct ancestors: each entry climbs until it meets an ancestor found before. Each
    // tile notes where its parent is among them, for the paths below.
    auto& ancestorIndex = b.ancestorIndex;
    ancestorIndex.reset();
    auto& ancestors = b.ancestors;
    auto& parentOf = b.parentOf;
    ancestors.clear();
    b.queryParents.assign(queries.size(), kAncestor);
    parentOf.clear();
    const auto noteParent = [&](const Query& parent, uint32_t& slot) {
        const auto found =
            ancestorIndex.tryEmplace(FrameBuffers::PathTile{parent.tile, parent.tileSetIndex});
        if (found.second) {
            *found.first = uint32_t(ancestors.size());
            ancestors.push_back(parent);
            parentOf.push_back(kAncestor);
        }
        slot = *found.first;
        return found.second;
    };
    for (std::size_t i = 0; i < queries.size(); ++i) {
        if (i + kPrefetchAhead < queries.size()) {
            const Query& next = queries[i + kPrefetchAhead];
            ancestorIndex.prefetch(
                FrameBuffers::PathTile{next.tile.getParent(), next.tileSetIndex});
        }
        if (queries[i].tile.coords.level <= 0 ||
            !noteParent(parentQuery(queries[i]), b.queryParents[i]))
            continue;
        for (uint32_t at = b.queryParents[i]; ancestors[at].tile.coords.level > 0;) {
            uint32_t parent = kAncestor;
            const bool isNew = noteParent(parentQuery(ancestors[at]), parent);
            parentOf[at] = parent;
            if (!isNew)
                break;
            at = parent;
        }
    }

    // Every tile and ancestor in table order, equal tiles by their position in the front.
    const std::size_t a = ancestors.size();
    const auto queryAt = [&](uint32_t index) -> const Query& {
        return index < a ? ancestors[index] : queries[index - a];
    };
    auto& keys = b.pathKeys;
    keys.clear();
    keys.reserve(a + queries.size());
    AppendInTableOrder(
        keys, b.pathKeyScratch, uint32_t(a + queries.size()),
        [&](uint32_t k, uint64_t& order) {
            order = queryAt(k).order;
            return true;
        },
        [&](uint32_t x, uint32_t y) {
            const Query& p = queryAt(x);
            const Query& q = queryAt(y);
            if (p.tileSetIndex != q.tileSetIndex)
                return p.tileSetIndex < q.tileSetIndex;
            if (p.tile != q.tile)
                return p.tile < q.tile;
            return p.position < q.position;
        });

    // All asked at once (one lock of the caches instead of one per tile), in that order.
    auto& asked = b.asked;
    auto& askedFor = b.askedFor;
    asked.clear();
    askedFor.clear();
    asked.reserve(keys.size());
    askedFor.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k + kPrefetchAhead < keys.size()) {
            const char* next =
                reinterpret_cast<const char*>(&queryAt(keys[k + kPrefetchAhead].index));
            __builtin_prefetch(next);
            __builtin_prefetch(next + sizeof(Query) - 1);
        }
        const Query& q = queryAt(keys[k].index);
        const TileSetGroup* g = group(q.tileSetIndex);
        if (g && q.tile.coords.isValid()) {
            asked.push_back(g->knownDataTile(q.tile.coords));
            askedFor.push_back(keys[k].index);
        }
    }
    auto& states = b.states;
    m_requestManager->knownTileStates(asked, states);
    auto& data = b.hasData;
    data.assign(keys.size(), 0);
    for (std::size_t k = 0; k < asked.size(); ++k)
        data[askedFor[k]] = states[k] == BasicStructs::TileHasData ? 1 : 0;

    // Down from the roots: an ancestor's path has data when it and its parent's path have.
    auto& byLevel = b.byLevel;
    byLevel.resize(a);
    for (std::size_t k = 0; k < a; ++k)
        byLevel[k] = uint32_t(k);
    std::stable_sort(byLevel.begin(), byLevel.end(), [&](uint32_t x, uint32_t y) {
        return ancestors[x].tile.coords.level < ancestors[y].tile.coords.level;
    });
    auto& pathData = b.pathData;
    pathData.assign(a, 0);
    for (const uint32_t k : byLevel)
        pathData[k] = data[k] && (parentOf[k] == kAncestor || pathData[parentOf[k]]);
    std::vector<char> known(queries.size(), 0);
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const uint32_t parent = b.queryParents[i];
        known[i] = data[a + i] && (parent == kAncestor || pathData[parent]);
    }
    std::size_t i = 0;
    for (const ActiveTile& tile : m_activeTiles)
        tile.knownAt = known[i++] ? epoch : 0;
    if (std::find(known.begin(), known.end(), 0) == known.end()) {
        m_allKnownEpoch = epoch;
        m_allKnownInsertions = m_insertions;
    }
    return known;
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
    if (!anyChild)
        return SplitNoChildren;

    // All existing children enter together, so the parent's area is never left uncovered.
    for (int i = 0; i < 4; ++i) {
        if (!children[i])
            continue;
        m_sceneManager->addTile(childIds[i], children[i], false);
        ActiveTile entry(childIds[i], tile.tileSetIndex);
        entry.inScene = true;
        updateTileState(entry, view);
        insertEntry(entry);
        m_inserted.push_back(entry);
    }
    if (tile.inScene)
        m_sceneManager->removeTile(tile.id, false);
    m_activeTiles.erase(tile);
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
    if (found == TileSetGroup::NotFound) {
        removeSubTiles(parent, tileSetIndex);
        return OpDone;
    }

    ActiveTile entry(match, tileSetIndex);
    updateTileState(entry, view);
    std::shared_ptr<TileRenderData> data;
    if (entry.visible) {
        data = m_requestManager->requestTile(match);
        // The children stay until the coarser tile is uploaded.
        if (!data)
            return OpNotDone;
    }
    removeSubTiles(match.coords, tileSetIndex);
    entry.inScene = true;
    updateTileState(entry, view);
    if (entry.visible && data)
        m_sceneManager->addTile(match, data, false);
    else
        entry.inScene = false;
    const auto inserted = insertEntry(entry);
    if (inserted.second && m_buffers->indexed)
        indexEntry(inserted.first, +1);
    m_inserted.push_back(entry);
    return OpDone;
}

LODControl::OpResult LODControl::tryMakeVisible(const ActiveTile& tile, const ViewInfo& view) {
    const std::shared_ptr<TileRenderData> data = m_requestManager->requestTile(tile.id);
    if (!data)
        return OpNotDone;
    m_sceneManager->addTile(tile.id, data, false);
    ActiveTile entry = tile;
    entry.inScene = true;
    updateTileState(entry, view);
    m_activeTiles.erase(tile);
    insertEntry(entry);
    m_inserted.push_back(entry);
    return OpDone;
}

LODControl::OpResult LODControl::tryUpdateTile(const ActiveTile& tile, const ViewInfo& view) {
    const std::shared_ptr<TileRenderData> data = m_requestManager->requestTile(tile.id);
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
    if (*below > here)
        for (int i = 0; i < 4; ++i)
            collectSubTiles(TileID(position.coords.getChild(i), position.tileSetID), entries);
}

void LODControl::removeSubTiles(const TileCoords& coords, int32_t tileSetIndex) {
    ++m_frontVersion;
    FrameBuffers& b = *m_buffers;
    if (b.collapseWalk && !b.indexed && ++b.collapseScans > kScansBeforeIndex) {
        for (auto it = m_activeTiles.begin(); it != m_activeTiles.end(); ++it)
            indexEntry(it, +1);
        b.indexed = true;
    }
    if (b.indexed && coords.isValid()) {
        // The same entries as the scan below, taken out in the same (front) order.
        std::vector<ActiveSet::iterator> entries;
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
                if (b.indexed)
                    indexEntry(it, -1);
                it = m_activeTiles.erase(it);
            } else {
                ++it;
            }
        }
    }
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
        m_reloadedTiles.erase(tile.id);
        tryMakeVisible(tile, view);
    }
    m_reloadedTiles.clear();
}

void LODControl::registerBaseTileSet(int64_t tileSetId, double rootTileSize) {
    const TileID root(TileCoords(0, 0, 0), tileSetId);
    SBox3 box;
    m_requestManager->tileBox(root, box);
    auto g = std::make_shared<TileSetGroup>(m_requestManager, tileSetId, rootTileSize, box);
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

void LODControl::unregisterBaseTileSet(int64_t tileSetId) {
    for (std::size_t slot = 0; slot < m_baseTileSets.size(); ++slot) {
        const auto& g = m_baseTileSets[slot];
        if (!g || g->baseTileSource() != tileSetId)
            continue;
        const int32_t index = int32_t(slot);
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
        m_baseTileSets[slot].reset();
        return;
    }
}

void LODControl::updateDummyTiles() {
    const TileSetInfo& info = m_requestManager->tileSetInfo();
    std::set<TileCoords> positions;
    for (const ActiveTile& tile : m_activeTiles)
        if (tile.visible && !tile.inScene)
            positions.insert(tile.id.coords);
    for (const ExcludedTile& entry : m_excludedTiles) {
        const TileSetGroup* g = group(entry.tileSetIndex);
        if (!g)
            continue;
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

void LODControl::setLayerLODEnabled(int64_t tileSetId, bool enabled) {
    if (enabled)
        m_lodDisabledLayers.erase(tileSetId);
    else
        m_lodDisabledLayers.insert(tileSetId);
}

bool LODControl::isLayerLODEnabled(int64_t tileSetId) const {
    return m_lodDisabledLayers.count(tileSetId) == 0;
}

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
    for (ActiveTile& tile : modified) {
        m_sceneManager->removeTile(tile.id, false);
        tile.inScene = false;
        insertEntry(tile);
        m_reloadedTiles.insert(tile.id);
    }
}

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
