/*
 * Decides, one tile at a time, what each tile set needs there, and starts the work. processTile
 * locks the tile, looks at each set's cache file and then writes a split marker, writes an empty
 * file, queues a request or leaves the set alone; the queued requests go together into one task. A
 * marker sends the walk down, and a later visit that finds content in the children requests the
 * inner tile itself. A set may rest on a ground set, whose tile decides whether it splits, waits
 * or is generated. m_current holds the locks, states and requests of one tile, so calls to
 * processTile must not overlap.
 */
#include "svgenerator/TileUpdater.h"

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/wexception.h"
#include "svmeshbase/WorkerPool.h"

namespace orv {

namespace {

// Gives a null pointer when the lock is not granted; callers then give up for this pass. A lock
// belongs to a tile, not to a tile set, so one lock covers the files of all sets at that tile.
std::shared_ptr<TileLocker::Lock> TryLock(const TileCoords& tile, bool shared) {
    return TileLocker::Instance().lockTile(tile, false, shared);
}

// A criterion that cannot decide leaves the tile empty: said once, for the whole decision and
// for the question of emptiness alike.
void LogDecisionError(const wexception& e) {
    ORV_LOG_ERROR("Error occurred during generation: "
                  << e.what() << "\nGenerated content will be incomplete or empty.");
}

} // namespace

TileUpdater::TileUpdater(std::shared_ptr<WorkerPool> pool)
    : m_groundCache(CreateGroundBVHCache()), m_pool(std::move(pool)),
      m_failures(std::make_shared<TileFailureLog>()) {
    if (!m_pool)
        ORV_LOG_WARN("No worker pool specified. Updater will run single-threaded test mode.");
}

TileUpdater::~TileUpdater() = default;

std::uint64_t TileUpdater::finishedTasks() const {
    std::uint64_t finished = 0;
    if (m_pool)
        for (const WorkerPool::WorkerStats& worker : m_pool->workerStats())
            finished += worker.tasks;
    return finished;
}

// The position in this list is the identity of a set: the states passed through processTile and
// the groundTileSet links are indices into it. Reordering the list changes what both refer to.
void TileUpdater::setTileSets(const std::vector<TileSetData>& tileSets) {
    m_tileSets = tileSets;
}

std::shared_ptr<const TileSetInfo> TileUpdater::getTileSet(int index) const {
    if (index < 0 || index >= static_cast<int>(m_tileSets.size()))
        return nullptr;
    return m_tileSets[index].tileSet;
}

void TileUpdater::setTileGenerator(std::shared_ptr<ITileGenerator> generator) {
    m_generator = std::move(generator);
}

void TileUpdater::setViewSync(std::shared_ptr<IViewSync> viewSync) {
    m_viewSync = std::move(viewSync);
}

void TileUpdater::clearGroundBVHCache() {
    m_groundCache->clear();
}

TileCacheFileUtil::SffFileState TileUpdater::getTileState(const TileCoords& tile, int index) const {
    const std::wstring path = TileCacheFileUtil::GetTileFile(*m_tileSets[index].tileSet, tile);
    return TileCacheFileUtil::GetSffFileState(path.c_str());
}

// Both ends of the range are inside: with columns 2 to 5, column 5 belongs to the set and column 6
// does not.
bool TileUpdater::tileIsOutside(const TileCoords& tile, int index) const {
    const BBox<2, int32_t> range = m_tileSets[index].tileSet->GetIndexRange(tile.level);
    return tile.column < range.minimum()[0] || tile.column > range.maximum()[0] ||
           tile.row < range.minimum()[1] || tile.row > range.maximum()[1];
}

// Does nothing if a lock is held, and an exclusive one serves as well. It takes a new lock when a
// failed acquireWriteLock has left the tile without one.
bool TileUpdater::acquireReadLock() {
    if (m_current.lock)
        return true;
    m_current.lock = TryLock(m_current.tile, true);
    return static_cast<bool>(m_current.lock);
}

// On failure the shared lock is gone too, because it was given up before the attempt. Once gained,
// the exclusive lock serves the remaining tile sets of this pass.
bool TileUpdater::acquireWriteLock() {
    if (m_current.writeLocked)
        return true;
    // The locker refuses an exclusive lock while anyone holds the tile, ourselves included.
    m_current.lock.reset();
    m_current.lock = TryLock(m_current.tile, false);
    if (m_current.lock)
        m_current.writeLocked = 1;
    return m_current.writeLocked != 0;
}

// Child locks gained before a failure are kept, so a later call in the same pass tries only the
// ones still lacking.
bool TileUpdater::acquireChildTileLocks() {
    for (int i = 0; i < 4; ++i) {
        if (m_current.childLocks[i])
            continue;
        m_current.childLocks[i] = TryLock(m_current.tile.getChild(i), true);
        if (!m_current.childLocks[i])
            return false;
    }
    return true;
}

// Returns whether the walk should go below this tile for at least one set. If the tile cannot be
// locked the result is false, out is left untouched and m_subtreeFinished stays false.
bool TileUpdater::processTile(std::vector<TSState>& out, const TileCoords& tile,
                              const std::vector<TSState>& in) {
    m_current.tile = tile;
    // Pending is the starting answer: a helper that returns without setting a state leaves its set
    // waiting at this tile.
    m_current.states.assign(m_tileSets.size(), TSPending);
    m_subtreeFinished = false;
    if (!acquireReadLock()) {
        m_current = Current();
        return false;
    }

    for (int i = 0; i < static_cast<int>(m_tileSets.size()); ++i) {
        // A walk begun over another list carries fewer states: the new tile sets start afresh.
        const TSState inherited = i < static_cast<int>(in.size()) ? in[i] : TSDescend;
        // Only a set that was descending is examined here. One that was done or pending further up
        // keeps that state, so nothing is generated below a tile that is still waiting.
        if (inherited != TSDescend) {
            m_current.states[i] = inherited;
            continue;
        }
        // Counts as done although no file exists, otherwise a set that covers part of the area
        // would keep the subtree from ever finishing.
        if (tileIsOutside(tile, i)) {
            m_current.states[i] = TSDone;
            continue;
        }
        // A null file is the marker of a split tile, so its content has to come from its children.
        // Content means there is nothing left to do, and the remaining states are treated as a
        // tile not decided yet.
        switch (getTileState(tile, i)) {
        case TileCacheFileUtil::SffFileNull:
            tryLODGenerate(i);
            break;
        case TileCacheFileUtil::SffFileHasContent:
            m_current.states[i] = TSDone;
            break;
        default:
            tryLeafGenerate(i);
            break;
        }
    }

    // One task takes the requests of all sets, since they share the one exclusive lock on the
    // tile. Their states stay pending; a later visit that finds content turns them to done.
    if (!m_current.requests.empty()) {
        auto task =
            std::make_shared<TileGenerateTask>(tile, m_generator, m_groundCache, m_current.lock,
                                               m_current.requests, m_viewSync, m_failures);
        // Our references to the locks go before the task runs, so that it releases them.
        m_current.lock.reset();
        m_current.requests.clear();
        m_current.childLocks = {};
        if (m_pool)
            task->setPool(m_pool.get());
        // A worker that cannot be started leaves the tile to this thread rather than losing it.
        if (!m_pool || !m_pool->launchWorker(task, true, nullptr))
            task->run(-1);
    }

    // One descending set is enough to go down, but all must be done to finish. Done, descend and
    // pending together return true with m_subtreeFinished false; done and done return false with
    // it true.
    bool descend = false;
    bool finished = true;
    for (TSState s : m_current.states) {
        descend = descend || s == TSDescend;
        finished = finished && s == TSDone;
    }
    m_subtreeFinished = finished;
    out.swap(m_current.states);
    m_current = Current();
    return descend;
}

// False has two meanings, told apart by empty: the tile is small enough to generate, or it holds
// nothing. Without a criterion the tile is never too large and never reported empty, so such a set
// becomes a leaf at the first tile reached unless its ground forces a split.
bool TileUpdater::tileIsTooLarge(int index, bool& empty) {
    empty = false;
    const auto& criterion = m_tileSets[index].splitCriterion;
    if (!criterion)
        return false;
    try {
        return criterion->needsSubdivision(m_current.tile, empty, m_generatorLOD);
    } catch (const wexception& e) {
        LogDecisionError(e);
        empty = true;
        return false;
    }
}

bool TileUpdater::tileIsEmpty(int index) {
    const auto& criterion = m_tileSets[index].splitCriterion;
    if (!criterion)
        return false;
    try {
        return criterion->tileIsEmpty(m_current.tile, m_generatorLOD);
    } catch (const wexception& e) {
        LogDecisionError(e);
        return true;
    }
}

// Ends in one of four ways: a marker and descent, an empty file, a queued leaf request, or no
// change when a lock or the ground is not available, which leaves the set pending.
void TileUpdater::tryLeafGenerate(int index) {
    if (!acquireWriteLock())
        return;
    const int ground = m_tileSets[index].groundTileSet;
    if (ground != NoTileSet && groundIsSplitHere(ground)) {
        // Split wherever its ground is, whatever its own criterion says: the criterion only
        // tells whether the tile holds nothing at all, which takes less reading than a whole
        // decision (at the top of the tree most of the update thread's time before the first
        // tile can start).
        if (tileIsEmpty(index))
            writeEmptyTile(index);
        else
            continueSubdivision(index, true);
        return;
    }
    bool empty = false;
    if (tileIsTooLarge(index, empty)) {
        continueSubdivision(index, true);
        return;
    }
    if (empty) {
        writeEmptyTile(index);
        return;
    }
    // Filled only when the ground comes from an ancestor tile. The request carries it along so
    // that the ancestor stays locked until the request lets go of it.
    std::shared_ptr<TileLocker::Lock> groundLock;
    if (ground != NoTileSet) {
        switch (findGroundTile(groundLock, ground)) {
        case GroundBelow:
        case GroundLODPending:
            // Wherever the ground is finer, or not finished, the dependant is split as well.
            continueSubdivision(index, true);
            return;
        case GroundUnavailable:
            return;
        default:
            break;
        }
    }
    TileGenerateTask::Request request;
    request.tileSet = m_tileSets[index].tileSet;
    request.leaf = true;
    request.lod = m_generatorLOD;
    request.groundTileSet = getTileSet(ground);
    request.groundLock = groundLock;
    m_current.requests.push_back(request);
}

// Handles a tile that carries a split marker. It can be requested only when each child within the
// range of the set has content; until then the walk goes down to produce them.
void TileUpdater::tryLODGenerate(int index) {
    if (!acquireWriteLock())
        return;
    if (!acquireChildTileLocks()) {
        // A child is being made: this tile waits for it, but its other children need not. Left
        // pending, the walk would not go below this tile while any one child is generated.
        m_current.states[index] = TSDescend;
        return;
    }
    for (int i = 0; i < 4; ++i) {
        const TileCoords child = m_current.tile.getChild(i);
        // Children outside the range never get a file, so waiting for them would block the tiles
        // along the border for good.
        if (!tileIsOutside(child, index) &&
            getTileState(child, index) != TileCacheFileUtil::SffFileHasContent) {
            m_current.states[index] = TSDescend;
            return;
        }
    }
    const int ground = m_tileSets[index].groundTileSet;
    std::shared_ptr<TileLocker::Lock> groundLock;
    if (ground != NoTileSet) {
        const GroundTileState state = findGroundTile(groundLock, ground);
        // Finer ground is no obstacle here, unlike for a leaf, because this tile is split as well.
        // Only unfinished or unavailable ground makes it wait.
        if (state == GroundLODPending || state == GroundUnavailable)
            return;
    }
    TileGenerateTask::Request request;
    request.tileSet = m_tileSets[index].tileSet;
    request.leaf = false;
    request.lod = m_generatorLOD != TileSetInfo::LOD_Low ? TileSetInfo::GeneratorLOD(4)
                                                         : TileSetInfo::GeneratorLOD(3);
    request.groundTileSet = getTileSet(ground);
    request.groundLock = groundLock;
    // Copied into the request so that the shared locks on the children outlast this pass, which
    // drops its own references.
    request.childLocks = m_current.childLocks;
    request.terrainLODCreator = m_tileSets[index].terrainLODCreator;
    m_current.requests.push_back(request);
}

// The marker makes the next visit find a null file here and take the path of tryLODGenerate
// instead of deciding about the split again.
void TileUpdater::continueSubdivision(int index, bool writeMarker) {
    if (writeMarker) {
        const std::wstring path =
            TileCacheFileUtil::GetTileFile(*m_tileSets[index].tileSet, m_current.tile);
        File::CheckCreateDirectory(File::AbsoluteDir(path));
        TileCacheFileUtil::CreateNullSff(path.c_str());
        if (m_viewSync)
            m_viewSync->onTileGenerated(m_tileSets[index].tileSet, m_current.tile,
                                        BBox<3, double>(), false, true);
    }
    m_current.states[index] = TSDescend;
}

// The state is left as it is, so a pending set neither descends nor counts as done in this pass.
void TileUpdater::writeEmptyTile(int index) {
    const std::wstring path =
        TileCacheFileUtil::GetTileFile(*m_tileSets[index].tileSet, m_current.tile);
    File::CheckCreateDirectory(File::AbsoluteDir(path));
    TileCacheFileUtil::CreateEmptySff(path.c_str());
    if (m_viewSync)
        m_viewSync->onTileGenerated(m_tileSets[index].tileSet, m_current.tile, BBox<3, double>(),
                                    true, false);
}

// Where findGroundTile would answer GroundBelow or GroundLODPending without taking a lock: an
// inner-tile request of the ground queued here, or, with none of its requests queued, its marker
// at this tile, which the exclusive lock held on the tile keeps as it is.
bool TileUpdater::groundIsSplitHere(int ground) const {
    // The raw pointer outlives the temporary shared pointer because m_tileSets still holds the
    // object.
    const TileSetInfo* groundInfo = getTileSet(ground).get();
    if (!groundInfo)
        return false;
    for (const auto& request : m_current.requests)
        if (request.tileSet.get() == groundInfo)
            return !request.leaf;
    return getTileState(m_current.tile, ground) == TileCacheFileUtil::SffFileNull;
}

// Tells where the ground for the current tile lies: at it, below it or in an ancestor, or that it
// must be waited for. Only GroundAbove fills groundLock.
TileUpdater::GroundTileState
TileUpdater::findGroundTile(std::shared_ptr<TileLocker::Lock>& groundLock, int ground) {
    const TileSetInfo* groundInfo = getTileSet(ground).get();
    if (!groundInfo)
        return GroundUnavailable;
    // Queued requests come first, since the files on disk do not show them yet. Sets are handled
    // in list order, so a ground set is found here only if it stands before its dependant.
    for (const auto& request : m_current.requests)
        if (request.tileSet.get() == groundInfo)
            return request.leaf ? GroundAtTile : GroundBelow;

    if (!acquireReadLock())
        return GroundUnavailable;
    switch (getTileState(m_current.tile, ground)) {
    case TileCacheFileUtil::SffFileHasContent:
        // Content here may be a leaf or an inner tile, and only the children tell which. A file of
        // whatever state at one child means the ground goes on below.
        if (!acquireChildTileLocks())
            return GroundUnavailable;
        for (int i = 0; i < 4; ++i)
            if (getTileState(m_current.tile.getChild(i), ground) !=
                TileCacheFileUtil::SffFileMissing)
                return GroundBelow;
        return GroundAtTile;
    case TileCacheFileUtil::SffFileNull:
        return GroundLODPending;
    case TileCacheFileUtil::SffFileMissing:
        // Looks for the nearest ancestor with a ground file. From level 3 it tries 2, 1 and 0: if
        // 2 has no file and 1 has content, the ground is the tile at level 1. A marker at level 2
        // instead means that the ground down here is still to be made, so the dependant waits.
        for (int level = m_current.tile.level - 1; level >= 0; --level) {
            const TileCoords ancestor = m_current.tile.getParentAtLevel(level);
            auto lock = TryLock(ancestor, true);
            if (!lock)
                return GroundUnavailable;
            switch (getTileState(ancestor, ground)) {
            case TileCacheFileUtil::SffFileMissing:
                // Goes on with the loop, not just out of the switch, and releases the lock on this
                // ancestor.
                continue;
            case TileCacheFileUtil::SffFileHasContent:
                groundLock = lock;
                return GroundAbove;
            default:
                return GroundUnavailable;
            }
        }
        // No ancestor has a file, or the tile is at level 0 and has none: the ground has not been
        // started.
        return GroundUnavailable;
    default:
        return GroundUnavailable;
    }
}

} // namespace orv
