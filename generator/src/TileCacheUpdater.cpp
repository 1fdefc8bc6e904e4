#include "svgenerator/TileCacheUpdater.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "svcore/coordsys/SRSTransform.h"
#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"
#include "svcore/runtime/TimingTool.h"
#include "svgenerator/UpdateTraversal.h"
#include "svmeshbase/WorkerPool.h"

namespace orv {

namespace {

constexpr int32_t GroundTileSetType = 0x309E;

int HardwareThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

std::atomic<int> g_maxGenerationThreads{HardwareThreads()};
std::once_flag g_created;
std::atomic<TileCacheUpdater*> g_instance{nullptr};

// Holds one level of pause for a scope, so that every path out of a change resumes.
class PauseScope {
public:
    explicit PauseScope(TileCacheUpdater& updater) : m_updater(updater) {
        m_updater.pauseUpdateThread(false);
    }
    ~PauseScope() { m_updater.resumeUpdateThread(); }
    PauseScope(const PauseScope&) = delete;
    PauseScope& operator=(const PauseScope&) = delete;

private:
    TileCacheUpdater& m_updater;
};

} // namespace

void TileCacheUpdater::Initialize() {
    g_instance.store(new TileCacheUpdater(Settings()));
}

TileCacheUpdater& TileCacheUpdater::Instance() {
    std::call_once(g_created, &TileCacheUpdater::Initialize);
    if (TileCacheUpdater* instance = g_instance.load())
        return *instance;
    // After shut-down callers get an updater without a thread, so that late calls do nothing
    // instead of touching a destroyed instance.
    static TileCacheUpdater* inert = [] {
        ORV_LOG_ERROR("The tile cache updater was used after shut-down; nothing is generated.");
        Settings settings;
        settings.workers = 1;
        settings.startThread = false;
        auto* updater = new TileCacheUpdater(settings);
        updater->m_inert = true;
        return updater;
    }();
    return *inert;
}

void TileCacheUpdater::ShutDown() {
    std::call_once(g_created, [] {}); // no instance is created after shut-down
    delete g_instance.exchange(nullptr);
}

void TileCacheUpdater::SetMaxGenerationThreadCount(int count) {
    if (count < 1) {
        ORV_LOG_WARN("Generation thread count " << count << " is below 1; 1 is used.");
        count = 1;
    }
    g_maxGenerationThreads.store(count);
}

int TileCacheUpdater::MaxGenerationThreadCount() {
    return g_maxGenerationThreads.load();
}

TileCacheUpdater::TileCacheUpdater(const Settings& settings) : m_settings(settings) {
    const int workers = settings.workers > 0 ? settings.workers : MaxGenerationThreadCount();
    m_pool = std::make_shared<WorkerPool>(static_cast<unsigned>(workers));
    m_tileUpdater = std::make_shared<TileUpdater>(m_pool);
    m_tileUpdater->setGeneratorLOD(m_generatorLOD);
    m_traversal = std::make_shared<UpdateTraversal>(m_tileUpdater);
    if (settings.startThread)
        startUpdateThread();
}

TileCacheUpdater::~TileCacheUpdater() {
    stopUpdateThread();
}

double TileCacheUpdater::now() const {
    return m_settings.clock ? m_settings.clock() : TimingTool::UpdateElapsedTime();
}

int TileCacheUpdater::pauseCount() const {
    std::lock_guard<std::mutex> guard(m_stateMutex);
    return m_pauseCount;
}

void TileCacheUpdater::startUpdateThread() {
    if (m_inert)
        return;
    std::lock_guard<std::mutex> guard(m_stateMutex);
    if (m_thread)
        return;
    m_threadRunning.store(true);
    m_thread = std::make_shared<std::thread>(&TileCacheUpdater::updateLoop, this);
}

void TileCacheUpdater::stopUpdateThread() {
    std::shared_ptr<std::thread> thread;
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        m_command.store(Stop);
        m_stateCondition.notify_all();
        thread = std::move(m_thread);
    }
    if (thread && thread->joinable())
        thread->join();
    m_pool->joinWorkerTasks(nullptr);
}

void TileCacheUpdater::pauseUpdateThread(bool waitForRunningTasks) {
    {
        std::unique_lock<std::mutex> lock(m_stateMutex);
        if (++m_pauseCount > 1)
            return;
        if (m_command.load() != Stop)
            m_command.store(Pause);
        m_acknowledged.store(0);
        m_stateCondition.notify_all();
        // Returns once the thread has parked; at once when no thread runs to park.
        while (m_acknowledged.load() == 0 && !m_joining && m_threadRunning.load() &&
               m_command.load() == Pause)
            m_stateCondition.wait_for(lock, m_settings.idleWait);
    }
    if (waitForRunningTasks)
        m_pool->joinWorkerTasks(nullptr);
}

void TileCacheUpdater::resumeUpdateThread() {
    std::lock_guard<std::mutex> guard(m_stateMutex);
    if (m_pauseCount <= 0) {
        ORV_LOG_ERROR("Tile update thread resumed without a matching pause.");
        m_pauseCount = 0;
        return;
    }
    if (--m_pauseCount > 0)
        return;
    int32_t expected = Pause;
    m_command.compare_exchange_strong(expected, None);
    m_stateCondition.notify_all();
}

void TileCacheUpdater::waitOnState(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_stateMutex);
    m_stateCondition.wait_for(lock, limit);
}

void TileCacheUpdater::updateLoop() {
    for (;;) {
        updateTraversal();
        if (m_command.load() == Stop)
            break;
    }
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_threadRunning.store(false);
    m_acknowledged.store(0);
    m_stateCondition.notify_all();
}

void TileCacheUpdater::updateTraversal() {
    ++m_runs;
    bool started = false;
    bool cycled = false;
    for (;;) {
        const int32_t command = m_command.load();
        if (command == Pause) {
            std::unique_lock<std::mutex> lock(m_stateMutex);
            if (m_command.load() == Pause) {
                m_acknowledged.store(1);
                m_stateCondition.notify_all();
                m_stateCondition.wait_for(lock, m_settings.idleWait);
            }
            continue;
        }
        if (command == Stop)
            return;
        m_acknowledged.store(0);
        if (m_restartPending.load()) {
            std::lock_guard<std::mutex> guard(m_stateMutex);
            m_batchPercentage.store(0);
            m_restartPending.store(false);
            m_stateCondition.notify_all();
            return;
        }
        if (m_tileUpdater->tileSets().empty()) {
            waitOnState(m_settings.idleWait);
            return;
        }
        if (!started) {
            // Only once no pause is asked for: a paused caller may be using the walk itself,
            // and a wait for a task does not hold a pause off.
            m_traversal->start();
            started = true;
        }
        bool batch = false;
        bool interrupted = false;
        {
            std::lock_guard<std::mutex> guard(m_stateMutex);
            batch = m_batchProgress != nullptr;
            interrupted = batch && m_batchProgress->isInterrupted();
        }
        // A batch run decides the next tiles while every worker is busy and leaves their tasks
        // waiting in the pool's queue, one for every four workers and at least one: a worker
        // that finishes takes one at once instead of idling while this thread decides (reading
        // the model for the split criteria), which cost each worker about a tenth of its time.
        // More would keep the tiles that become ready meanwhile (inner tiles whose children
        // are done) waiting behind them. An interruption lets the queued tasks run to their end
        // with the running ones, at most one more task's time on a quarter of the workers.
        const int ahead = std::max(1, static_cast<int>(m_pool->workerCount()) / 4);
        const bool decideAhead = batch && !interrupted && m_pool->tasksWaiting() < ahead;
        if (!m_pool->workerAvailable() && !decideAhead) {
            // Until the next task ends, which wakes us, rather than a fixed wait: the freed
            // worker would idle for the rest of it. In the background the walk then starts
            // again from the root, so that the order of work follows the view again. A batch
            // run makes every tile whatever the view, so it goes on where it was: walking
            // again past all the tiles finished so far after every task kept the workers
            // waiting on this one thread.
            // An interrupted run queues nothing more, so it waits for a task to end: waiting
            // for the queue to shrink would return at once while it is empty.
            joinNextTask(batch && !interrupted ? ahead : 0);
            if (batch)
                continue;
            return;
        }
        if (interrupted) {
            completeRun();
            return;
        }
        if (cycled && m_traversal->newTraversalPending()) {
            // A new pass starts only when a task has finished since the last one, or none runs.
            if (m_pool->workerActive() && !m_pool->workerFinished()) {
                joinNextTask();
                continue;
            }
            m_pool->resetWorkerFinished();
        }
        const bool more = m_traversal->nextCycle();
        cycled = true;
        const unsigned progress = static_cast<unsigned>(m_traversal->getProgress());
        unsigned current = m_batchPercentage.load();
        while (progress > current && !m_batchPercentage.compare_exchange_weak(current, progress)) {
        }
        if (!more) {
            completeRun();
            return;
        }
    }
}

// Waiting for a task touches nothing a pause protects, and the thread reads the command before
// it does anything else, so a pause need not wait for the task: it counts as taken meanwhile.
// Otherwise a transaction could not cancel a long generation: its pause would wait for it.
void TileCacheUpdater::joinNextTask(int queuedTasks) {
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        if (m_command.load() != None)
            return;
        m_joining = true;
    }
    if (queuedTasks > 0)
        m_pool->joinQueuedTasks(queuedTasks);
    else
        m_pool->joinNextTask();
    std::lock_guard<std::mutex> guard(m_stateMutex);
    m_joining = false;
}

void TileCacheUpdater::completeRun() {
    m_pool->joinWorkerTasks(nullptr);
    std::unique_lock<std::mutex> lock(m_stateMutex);
    m_batchPercentage.store(100);
    m_batchProgress = nullptr;
    m_stateCondition.notify_all();
    m_stateCondition.wait_for(lock, m_settings.completedWait);
}

void TileCacheUpdater::registerTileSets(
    const std::vector<std::shared_ptr<const TileSetInfo>>& descriptions,
    const std::vector<int>& groundIndices,
    const std::shared_ptr<ITileGenerationServices>& services) {
    PauseScope pause(*this);
    m_tileGenerator = services ? services->createTileGenerator() : nullptr;
    m_services = services;

    // The tile sets kept, and where each description went (-1: left out).
    std::vector<std::shared_ptr<const TileSetInfo>> kept;
    std::vector<int> position(descriptions.size(), TileUpdater::NoTileSet);
    for (std::size_t i = 0; i < descriptions.size(); ++i)
        if (HasUsableTiling(*descriptions[i])) {
            position[i] = static_cast<int>(kept.size());
            kept.push_back(descriptions[i]);
        }
    const int n = static_cast<int>(kept.size());
    m_tileSets.assign(kept.size(), TileUpdater::TileSetData());
    for (std::size_t k = 0; k < descriptions.size(); ++k) {
        const int i = position[k];
        if (i < 0)
            continue;
        const std::shared_ptr<const TileSetInfo>& description = descriptions[k];
        TileUpdater::TileSetData& data = m_tileSets[i];
        data.tileSet = description;
        if (description->tileSetType == GroundTileSetType && services) {
            std::vector<TileCoords> roots;
            const BBox<2, int32_t> range = description->GetIndexRange(0);
            for (int column = range.minimum()[0]; column <= range.maximum()[0]; ++column)
                for (int row = range.minimum()[1]; row <= range.maximum()[1]; ++row)
                    roots.emplace_back(0, row, column);
            data.terrainLODCreator = services->createTerrainLODCreator(description, roots);
        }
        // A ground link must name another registered tile set; anything else is no link.
        const int ground = k < groundIndices.size() ? groundIndices[k] : -1;
        if (ground >= 0 && static_cast<std::size_t>(ground) < descriptions.size() &&
            position[ground] < 0) {
            // Left out above, with its own error.
        } else if (ground >= 0 && static_cast<std::size_t>(ground) < descriptions.size() &&
                   position[ground] != i) {
            data.groundTileSet = position[ground];
        } else if (ground != TileUpdater::NoTileSet) {
            ORV_LOG_ERROR("Tile set " << description->namePrefix << " names ground tile set "
                                      << ground << ", which is not registered; it has none.");
        }
        data.splitCriterion = services ? services->createSplitCriterion(description) : nullptr;
        File::CheckCreateDirectory(description->cacheFolder);
    }
    m_tileUpdater->setTileSets(m_tileSets);
    m_tileUpdater->setTileGenerator(m_tileGenerator);
    if (n > 0 && services)
        m_db2TileCache = SRSTransform::Create(services->databaseSRS(), kept[0]->coordSys);
    // The walk holds one state per tile set of the list it began with: begin it anew.
    m_traversal->start();
}

bool TileCacheUpdater::HasUsableTiling(const TileSetInfo& tileSet) {
    const double size = tileSet.rootTileSize;
    const char* fault = nullptr;
    if (!(std::isfinite(size) && size > 0)) {
        fault = "is not a positive number";
    } else {
        const BBox<3, double>& e = tileSet.extent;
        // An empty extent (minimum above maximum) has no root tiles to walk.
        const bool empty = e.minimum()[0] > e.maximum()[0] || e.minimum()[1] > e.maximum()[1];
        for (int a = 0; a < 2 && !fault && !empty; ++a) {
            const double low = (tileSet.extent.minimum()[a] - tileSet.origin[a]) / size;
            const double high = (tileSet.extent.maximum()[a] - tileSet.origin[a]) / size;
            // Also false for a non-finite extent or origin.
            if (!(std::fabs(low) < 2147483647.0 && std::fabs(high) < 2147483647.0))
                fault = "puts its tiles beyond the indices tile names take";
            else if (!(high - low <= MostRootTilesAcross))
                fault = "is too small for its extent (more than 1024 root tiles across)";
        }
    }
    if (!fault)
        return true;
    ORV_LOG_ERROR("Tile set " << tileSet.namePrefix << " is left out: its root tile size " << size
                              << " " << fault << ".");
    return false;
}

void TileCacheUpdater::unregisterAllTileSets() {
    PauseScope pause(*this);
    m_tileSets.clear();
    m_tileUpdater->setTileSets(m_tileSets);
    m_tileUpdater->clearGroundBVHCache();
    m_pool->joinWorkerTasks(nullptr);
    m_services.reset();
    m_tileUpdater->setTileGenerator(nullptr);
    m_tileGenerator.reset();
    m_traversal->start();
}

void TileCacheUpdater::registerView(const std::shared_ptr<IViewSync>& viewSync) {
    PauseScope pause(*this);
    m_viewSync = viewSync;
    m_tileUpdater->setViewSync(viewSync);
}

void TileCacheUpdater::setGeneratorLOD(TileSetInfo::GeneratorLOD lod) {
    PauseScope pause(*this);
    m_generatorLOD = lod;
    m_tileUpdater->setGeneratorLOD(lod);
}

bool TileCacheUpdater::getTilingParams(Vec<2, double>& origin, double& rootTileSize) const {
    if (m_tileSets.empty())
        return false;
    const TileSetInfo& first = *m_tileSets[0].tileSet;
    origin = Vec<2, double>(first.origin.x(), first.origin.y());
    rootTileSize = first.rootTileSize;
    return true;
}

void TileCacheUpdater::findLayers(std::set<int64_t>& layerIds, const std::set<int16_t>& classIds) {
    if (!m_services || !m_services->hasFeatureDb())
        return;
    for (const auto& data : m_tileSets) {
        for (int16_t id : data.tileSet->classIds) {
            if (classIds.count(id)) {
                layerIds.insert(data.tileSet->layerId);
                break;
            }
        }
    }
}

std::shared_ptr<const TileSetInfo> TileCacheUpdater::findTileSetKey(const TileSetInfo& key) {
    for (const auto& data : m_tileSets)
        if (data.tileSet->namePrefix == key.namePrefix &&
            data.tileSet->cacheFolder == key.cacheFolder)
            return data.tileSet;
    return nullptr;
}

std::shared_ptr<const TileSetInfo> TileCacheUpdater::getTileSet(int index) const {
    if (index < 0 || index >= static_cast<int>(m_tileSets.size()))
        return nullptr;
    return m_tileSets[index].tileSet;
}

void TileCacheUpdater::newTransaction(const TileSetRegion* region,
                                      const std::set<int64_t>* layerFilter, int trackingLimit,
                                      std::set<TileCoords>& changedTiles) {
    if (m_tileSets.empty())
        return;
    PauseScope pause(*this);

    // Running generations stop early and roll their tiles back before anything is cleared.
    if (m_tileGenerator)
        m_tileGenerator->setCancelFlag(true);
    m_pool->joinWorkerTasks(nullptr);
    if (m_tileGenerator)
        m_tileGenerator->setCancelFlag(false);

    const std::shared_ptr<IViewSync> view = m_tileUpdater->viewSync();
    for (const auto& data : m_tileSets) {
        if (layerFilter && !layerFilter->count(data.tileSet->layerId))
            continue;
        UpdateTraversal::ClearRegions(*data.tileSet, region, trackingLimit, changedTiles,
                                      view.get());
        if (m_services && m_services->containsGround(data.tileSet->classIds))
            m_tileUpdater->clearGroundBVHCache();
    }

    // The walk's pending tiles carry states read before the clearing (a batch run keeps its
    // place across waits): it begins anew from the root.
    m_traversal->start();
    if (trackingLimit > 0 && view) {
        // Bring the tiles nearest to the view up to date at once, within a short budget.
        view->startUpdateTracking(changedTiles);
        const double start = now();
        bool more = m_traversal->nextCycle();
        while (more && !view->updateDone() && now() - start <= m_settings.transactionBudget)
            more = m_traversal->nextCycle();
    }
}

void TileCacheUpdater::forceUpdate() {
    if (m_tileSets.empty() || !m_threadRunning.load())
        return;
    Progress node(L"Batch generating tiles...", 100, Progress::AllowStop, false);
    {
        std::lock_guard<std::mutex> guard(m_stateMutex);
        m_batchProgress = &node;
        // A restart waits for any pause in force to end; it never breaks one.
        m_restartPending.store(true);
        m_stateCondition.notify_all();
    }
    std::unique_lock<std::mutex> lock(m_stateMutex);
    for (;;) {
        const unsigned value = m_restartPending.load() ? 0u : m_batchPercentage.load();
        lock.unlock();
        const bool goOn = node.updateValue(value);
        lock.lock();
        if (!goOn || value >= 100 || !m_threadRunning.load())
            break;
        m_stateCondition.wait_for(lock, m_settings.batchReportInterval);
    }
    // The thread clears the node when it completes its run, also after an interruption.
    while (m_batchProgress && m_threadRunning.load())
        m_stateCondition.wait_for(lock, m_settings.batchReportInterval);
    m_batchProgress = nullptr;
}

} // namespace orv
