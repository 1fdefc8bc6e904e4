#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "svcore/Vec.h"
#include "svcore/sff/TileCoords.h"
#include "svcore/sff/TileSetInfo.h"
#include "svgenerator/GenerationInterfaces.h"
#include "svgenerator/SvGeneratorExport.h"
#include "svgenerator/TileUpdater.h"

namespace orv {

class Progress;
class SRSTransform;
class TileSetRegion;
class UpdateTraversal;
class WorkerPool;

// The process-wide owner of background tile generation: one update thread walks the tile
// trees of the registered tile sets again and again and launches generation tasks on a worker
// pool. Callers steer it by pausing (nesting), resuming, restarting and stopping it; every
// change of the registered tile sets happens while it is paused.
class SVGENERATOR_EXPORT TileCacheUpdater {
public:
    struct Settings {
        // Workers of the pool; 0 or less takes the maximum generation thread count.
        int workers = 0;
        bool startThread = true;
        // Timed waits of the update thread: paused, idle or waiting for a worker; after a
        // completed run. Every wait also ends at a notification.
        std::chrono::milliseconds idleWait{100};
        std::chrono::milliseconds completedWait{200};
        // How often a batch update reports progress.
        std::chrono::milliseconds batchReportInterval{20};
        // Seconds on a steady clock; a transaction brings the view up to date for at most
        // transactionBudget of them. Empty: the process timing clock.
        std::function<double()> clock;
        double transactionBudget = 1.0;
    };

    static TileCacheUpdater& Instance();
    static void ShutDown();
    static void SetMaxGenerationThreadCount(int count);
    static int MaxGenerationThreadCount();

    // The singleton is made by Instance; other instances serve embedding and tests.
    explicit TileCacheUpdater(const Settings& settings);
    virtual ~TileCacheUpdater();
    TileCacheUpdater(const TileCacheUpdater&) = delete;
    TileCacheUpdater& operator=(const TileCacheUpdater&) = delete;

    void startUpdateThread();
    void stopUpdateThread();
    void pauseUpdateThread(bool waitForRunningTasks);
    void resumeUpdateThread();

    // A description whose tiling is unusable (see HasUsableTiling) is left out with an ERROR;
    // ground links to it become links to none.
    void registerTileSets(const std::vector<std::shared_ptr<const TileSetInfo>>& descriptions,
                          const std::vector<int>& groundIndices,
                          const std::shared_ptr<ITileGenerationServices>& services);
    // Whether the root tile size of a tile set (stored in the model, so possibly damaged or
    // hostile) lays a grid that can be walked: finite and positive, with at most
    // MostRootTilesAcross root tiles across the extent and tile indices within 32 bits. Logs an
    // ERROR naming the tile set when not.
    static bool HasUsableTiling(const TileSetInfo& tileSet);
    // The generator makes one root tile as large as the extent; 1024 across is ten levels
    // below it.
    static constexpr double MostRootTilesAcross = 1024;
    void unregisterAllTileSets();
    void registerView(const std::shared_ptr<IViewSync>& viewSync);
    void setGeneratorLOD(TileSetInfo::GeneratorLOD lod);
    TileSetInfo::GeneratorLOD getGeneratorLOD() const { return m_generatorLOD; }
    std::shared_ptr<SRSTransform> db2TileCache() { return m_db2TileCache; }
    bool getTilingParams(Vec<2, double>& origin, double& rootTileSize) const;
    void findLayers(std::set<int64_t>& layerIds, const std::set<int16_t>& classIds);
    std::shared_ptr<const TileSetInfo> findTileSetKey(const TileSetInfo& key);

    void newTransaction(const TileSetRegion* region, const std::set<int64_t>* layerFilter,
                        int trackingLimit, std::set<TileCoords>& changedTiles);
    void forceUpdate();

    // State for diagnostics and tests.
    int pauseCount() const;
    bool updateThreadRunning() const { return m_threadRunning.load(); }
    bool paused() const { return m_acknowledged.load() != 0; }
    unsigned batchPercentage() const { return m_batchPercentage.load(); }
    const std::shared_ptr<TileUpdater>& tileUpdater() const { return m_tileUpdater; }
    const std::shared_ptr<UpdateTraversal>& traversal() const { return m_traversal; }
    const std::shared_ptr<WorkerPool>& workerPool() const { return m_pool; }
    const std::vector<TileUpdater::TileSetData>& tileSets() const { return m_tileSets; }
    // Update runs begun by the thread so far.
    uint64_t runCount() const { return m_runs.load(); }

private:
    enum Command : int32_t { None = 0, Pause = 1, Stop = 2 };

    static void Initialize();
    std::shared_ptr<const TileSetInfo> getTileSet(int index) const;
    void updateLoop();
    void updateTraversal();
    void completeRun();
    // Waits for the next task to end; with queuedTasks, only until fewer tasks than that wait
    // in the pool's queue (or a worker is free).
    void joinNextTask(int queuedTasks = 0);
    void waitOnState(std::chrono::milliseconds limit);
    double now() const;

    std::shared_ptr<TileUpdater> m_tileUpdater;
    std::shared_ptr<UpdateTraversal> m_traversal;
    std::shared_ptr<SRSTransform> m_db2TileCache;
    std::vector<TileUpdater::TileSetData> m_tileSets;
    std::shared_ptr<ITileGenerator> m_tileGenerator;
    std::shared_ptr<ITileGenerationServices> m_services;
    TileSetInfo::GeneratorLOD m_generatorLOD = TileSetInfo::LOD_Medium;
    std::shared_ptr<IViewSync> m_viewSync;
    std::shared_ptr<WorkerPool> m_pool;
    mutable std::mutex m_stateMutex;
    std::condition_variable m_stateCondition;
    std::atomic<int32_t> m_command{None};
    std::atomic<int32_t> m_acknowledged{0};
    // A batch update's restart: honoured by the thread only while no pause is in force.
    std::atomic<bool> m_restartPending{false};
    std::shared_ptr<std::thread> m_thread;
    std::atomic<bool> m_threadRunning{false};
    std::atomic<unsigned> m_batchPercentage{0};
    Progress* m_batchProgress = nullptr;
    int32_t m_pauseCount = 0;
    Settings m_settings;
    std::atomic<uint64_t> m_runs{0};
    bool m_inert = false;
    // The thread waits for a running task between passes (under the state mutex).
    bool m_joining = false;
};

} // namespace orv
