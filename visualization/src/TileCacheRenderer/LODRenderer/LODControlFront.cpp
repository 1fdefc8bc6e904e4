// LODControl's front: the entries' states updated and put in order each frame, and which entries'
// tiles the caches know.
#include "LODControlPrivate.h"

#include <algorithm>
#include <functional>

#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SceneManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSetGroup.h"
#include "svvisual/TileCacheRenderer/Misc/SpreadKeySort.h"
#include "svvisual/VisualizationUtils/ViewInfo.h"

namespace orv {

using Vesk::Objects::SBox3;

namespace {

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

// knownFrontTiles' mark of an ancestor (in a query's position) and of a root (as a parent).
constexpr uint32_t kAncestor = ~uint32_t(0);

} // namespace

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
    m_bbox.SetEmpty();
    bool inAddressOrder = true;
    const std::size_t cached = copyFrontInTableOrder(inAddressOrder);
    updateOwnStatesInTableOrder(view, cached);
    updateParentBoxes(view);
    return storeFront(inAddressOrder);
}

// reorderFront's first step: copies the entries into the work table in front order and sorts
// a key per entry into table order; returns how many entries at the front of that order keep
// their boxes, and notes whether the nodes stood in address order.
std::size_t LODControl::copyFrontInTableOrder(bool& inAddressOrder) {
    FrameBuffers& b = *m_buffers;
    auto& nodes = b.nodes;
    auto& work = b.work;
    auto& keys = b.tableKeys;
    nodes.clear();
    work.clear();
    keys.clear();
    work.reserve(m_activeTiles.size());
    keys.reserve(m_activeTiles.size());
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

    return cached;
}

// reorderFront's second step: every entry's own state, in table order, and which entries need
// their parent's box (the ones whose parent box is not kept go into the parent look-ups).
void LODControl::updateOwnStatesInTableOrder(const ViewInfo& view, std::size_t cached) {
    FrameBuffers& b = *m_buffers;
    auto& work = b.work;
    auto& keys = b.tableKeys;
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
}

// reorderFront's third step: the parents' boxes, each parent once and in table order, and
// then every decision that waited for them.
void LODControl::updateParentBoxes(const ViewInfo& view) {
    FrameBuffers& b = *m_buffers;
    auto& work = b.work;
    auto& parents = b.parents;
    const std::size_t n = work.size();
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
}

// reorderFront's last step: the updated entries back into the front's nodes, in their new
// order.
LODControl::WalkStarts LODControl::storeFront(bool inAddressOrder) {
    FrameBuffers& b = *m_buffers;
    auto& nodes = b.nodes;
    auto& work = b.work;
    const std::size_t n = work.size();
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

std::vector<char> LODControl::knownFrontTiles() {
    // A search finds an entry's own tile exactly when the tile and all its ancestors have data.
    // Whether the caches already know that is asked here once for every tile and every distinct
    // ancestor, in table order, so that the look-ups sweep the caches' tables once (see
    // reorderFront). What the look-ups need is copied out of the front first, whose nodes that
    // order would visit at random; only a small key per tile is sorted into that order.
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
    collectFrontPaths();
    askKnownData();
    return knownFromPaths(epoch);
}

// knownFrontTiles' first step: a query per front entry, in front order, and the distinct
// ancestors of their tiles.
void LODControl::collectFrontPaths() {
    using Query = FrameBuffers::PathQuery;
    FrameBuffers& b = *m_buffers;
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
}

// knownFrontTiles' second step: every tile and ancestor asked of the caches in table order.
void LODControl::askKnownData() {
    using Query = FrameBuffers::PathQuery;
    FrameBuffers& b = *m_buffers;
    const auto& queries = b.queries;
    const auto& ancestors = b.ancestors;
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
}

// knownFrontTiles' last step: down from the roots, whether each entry's path has data; the
// entries keep the answer for the epoch.
std::vector<char> LODControl::knownFromPaths(uint64_t epoch) {
    FrameBuffers& b = *m_buffers;
    const auto& queries = b.queries;
    const auto& ancestors = b.ancestors;
    const auto& parentOf = b.parentOf;
    const auto& data = b.hasData;
    const std::size_t a = ancestors.size();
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

} // namespace orv
