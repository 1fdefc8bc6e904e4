#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "svcore/sff/TileCoords.h"
#include "svcore/sff/TileSetInfo.h"
#include "svgenerator/BVHCacheEntry.h"
#include "svgenerator/GenerationInterfaces.h"
#include "svgenerator/SvGeneratorExport.h"
#include "svmeshbase/TileLocker.h"
#include "svmeshbase/WorkerPool.h"

namespace orv {

// Counts failed generations per tile file across tasks, so that a tile that keeps failing is
// finally written empty instead of being retried for ever.
class SVGENERATOR_EXPORT TileFailureLog {
public:
    // Attempts after which a failing tile is given up and written as an empty tile.
    static constexpr int MaxAttempts = 3;

    // Returns the number of failures of this file so far, this one included.
    int recordFailure(const std::wstring& tileFile);
    void forget(const std::wstring& tileFile);
    int failures(const std::wstring& tileFile) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::wstring, int> m_failures;
};

// The generation work of one tile: one request per tile set that needs its leaf or inner tile
// made here. Holds the tile's exclusive lock, and the child and ground locks of its requests,
// until every request is done.
class SVGENERATOR_EXPORT TileGenerateTask : public IWorkerTask,
                                            public std::enable_shared_from_this<TileGenerateTask> {
public:
    struct Request {
        std::shared_ptr<const TileSetInfo> tileSet;
        bool leaf = true;
        TileSetInfo::GeneratorLOD lod = TileSetInfo::LOD_Medium;
        std::shared_ptr<const TileSetInfo> groundTileSet;
        std::shared_ptr<TileLocker::Lock> groundLock;
        std::shared_ptr<ITerrainLODCreator> terrainLODCreator;
        std::array<std::shared_ptr<TileLocker::Lock>, 4> childLocks;
    };

    TileGenerateTask(const TileCoords& tile, std::shared_ptr<const ITileGenerator> generator,
                     std::shared_ptr<GroundBVHCache> groundCache,
                     std::shared_ptr<TileLocker::Lock> tileLock,
                     const std::vector<Request>& requests, std::shared_ptr<IViewSync> viewSync,
                     std::shared_ptr<TileFailureLog> failures = nullptr);
    virtual ~TileGenerateTask();

    // The pool the task runs on, which outlives it: the requests other than the grounds go to
    // free workers of the pool once the grounds' content is complete, so that the tile sets
    // of one tile are made side by side. Without a pool they are made one after the other.
    void setPool(WorkerPool* pool) { m_pool = pool; }

    void run(int workerNumber) override;

private:
    // Starts the request on a free worker of the pool. Unless queued, false when none is free;
    // queued, it waits ahead for the next worker to finish then, and false means that a
    // worker thread could not start.
    bool launchCopy(const Request& request, bool queued);
    // After a failed or cancelled ground request: its picking structure is no more.
    void forgetMadeGround(const Request& request);
    bool runRequest(int workerNumber, const Request& request);
    bool generateTile(int workerNumber, const Request& request);
    // Keeps or rolls back what generateTile made, and reports it.
    void finishTile(const Request& request, bool made, const BBox<3, double>& box);
    // For a copy made on the announced ground, once whether it stayed is known: a ground that
    // did not stay leaves the tile made again on no ground, or rolled back when cancelled.
    void finishOnAnnounced(const Request& request, bool made, BBox<3, double> box, bool kept);
    bool generateEmptyTile(const Request& request);
    bool generateGroundLODTile(int workerNumber, const Request& request);
    void groundPicking(const Request& request, BVHCacheEntry& entry);
    void handleFailure(const Request& request, const std::wstring& tileFile);

    std::shared_ptr<const ITileGenerator> m_generator;
    std::shared_ptr<GroundBVHCache> m_groundCache;
    std::vector<Request> m_requests;
    TileCoords m_tile;
    std::shared_ptr<IViewSync> m_viewSync;
    std::shared_ptr<TileLocker::Lock> m_tileLock;
    std::shared_ptr<TileFailureLog> m_failures;
    WorkerPool* m_pool = nullptr;
    // The picking structure of this tile's ground in m_groundSet, made by this task (or the
    // one that started this copy) from what it wrote, known before its file is complete.
    BVHCacheEntry m_ground;
    std::shared_ptr<const TileSetInfo> m_groundSet;
    // Whether that ground stayed once its request ended, shared with the copies started on it.
    struct GroundOutcome;
    std::shared_ptr<GroundOutcome> m_groundOutcome;
    bool m_groundLost = false;
};

} // namespace orv
