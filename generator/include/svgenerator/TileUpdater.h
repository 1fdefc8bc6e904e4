#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svcore/sff/TileCacheFileUtil.h"
#include "svcore/sff/TileCoords.h"
#include "svcore/sff/TileSetInfo.h"
#include "svgenerator/BVHCacheEntry.h"
#include "svgenerator/GenerationInterfaces.h"
#include "svgenerator/SvGeneratorExport.h"
#include "svgenerator/TileGenerateTask.h"
#include "svmeshbase/TileLocker.h"

namespace orv {

class WorkerPool;

// Decides, one tile at a time, what every registered tile set needs at that tile: reads the
// tile's file state, writes subdivision markers and empty tiles itself and collects the real
// generation work into one task for the worker pool. Runs on one thread at a time (the update
// thread, or a transaction's thread while the update thread is paused); never waits for a tile
// lock, so busy tiles are simply left for a later pass.
class SVGENERATOR_EXPORT TileUpdater {
public:
    static constexpr int NoTileSet = -1;

    enum TSState : int32_t {
        TSDone = 0,    // nothing left to do in the subtree
        TSDescend = 1, // the children must be visited
        TSPending = 2, // work pending here, or undecidable at this visit
    };

    enum GroundTileState : int32_t {
        GroundAtTile = 0,
        GroundAbove = 1,
        GroundBelow = 2,
        GroundLODPending = 3,
        GroundUnavailable = 4,
    };

    struct TileSetData {
        std::shared_ptr<const TileSetInfo> tileSet;
        int groundTileSet = NoTileSet;
        std::shared_ptr<ITerrainLODCreator> terrainLODCreator;
        std::shared_ptr<ISplitCriterion> splitCriterion;
    };

    // Without a pool every task runs on the calling thread.
    explicit TileUpdater(std::shared_ptr<WorkerPool> pool);
    ~TileUpdater();
    TileUpdater(const TileUpdater&) = delete;
    TileUpdater& operator=(const TileUpdater&) = delete;

    // Returns true when some tile set must descend below the tile. When the tile's shared lock
    // is busy, out is left untouched and false is returned.
    bool processTile(std::vector<TSState>& out, const TileCoords& tile,
                     const std::vector<TSState>& in);
    bool subtreeFinished() const { return m_subtreeFinished; }
    // Tasks the worker pool has finished so far (0 without a pool, where they finish inline).
    std::uint64_t finishedTasks() const;

    void setTileSets(const std::vector<TileSetData>& tileSets);
    const std::vector<TileSetData>& tileSets() const { return m_tileSets; }
    std::shared_ptr<const TileSetInfo> getTileSet(int index) const;

    void setTileGenerator(std::shared_ptr<ITileGenerator> generator);
    std::shared_ptr<ITileGenerator> tileGenerator() const { return m_generator; }
    void setViewSync(std::shared_ptr<IViewSync> viewSync);
    const std::shared_ptr<IViewSync>& viewSync() const { return m_viewSync; }
    void setGeneratorLOD(TileSetInfo::GeneratorLOD lod) { m_generatorLOD = lod; }
    TileSetInfo::GeneratorLOD generatorLOD() const { return m_generatorLOD; }

    void clearGroundBVHCache();
    const std::shared_ptr<GroundBVHCache>& groundBVHCache() const { return m_groundCache; }
    const std::shared_ptr<TileFailureLog>& failureLog() const { return m_failures; }

private:
    struct Current {
        TileCoords tile;
        int writeLocked = 0;
        std::shared_ptr<TileLocker::Lock> lock;
        std::vector<TSState> states;
        std::array<std::shared_ptr<TileLocker::Lock>, 4> childLocks;
        std::vector<TileGenerateTask::Request> requests;
    };

    void tryLeafGenerate(int index);
    void tryLODGenerate(int index);
    void continueSubdivision(int index, bool writeMarker);
    void writeEmptyTile(int index);
    bool acquireReadLock();
    bool acquireWriteLock();
    bool acquireChildTileLocks();
    TileCacheFileUtil::SffFileState getTileState(const TileCoords& tile, int index) const;
    bool tileIsOutside(const TileCoords& tile, int index) const;
    GroundTileState findGroundTile(std::shared_ptr<TileLocker::Lock>& groundLock, int ground);
    bool groundIsSplitHere(int ground) const;
    // The criterion's whole decision for the current tile at the generator's level of detail;
    // empty is cleared first. A criterion that cannot decide counts as empty (logged).
    bool tileIsTooLarge(int index, bool& empty);
    bool tileIsEmpty(int index);

    Current m_current;
    bool m_subtreeFinished = false;
    std::vector<TileSetData> m_tileSets;
    std::shared_ptr<IViewSync> m_viewSync;
    std::shared_ptr<ITileGenerator> m_generator;
    std::shared_ptr<GroundBVHCache> m_groundCache;
    std::shared_ptr<WorkerPool> m_pool;
    TileSetInfo::GeneratorLOD m_generatorLOD = TileSetInfo::LOD_Medium;
    std::shared_ptr<TileFailureLog> m_failures;
};

} // namespace orv
