// The update thread and its steering (pause nesting, restart, stop), registration, update
// transactions and batch updates, driven through fakes of the generator and split criterion.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <pthread.h>
#include <set>
#include <thread>
#include <time.h>
#include <vector>

#include "GeneratorFakes.h"
#include "svcore/runtime/Progress.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svgenerator/UpdateTraversal.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"

namespace tile_cache_updater_test {

using orv::TileCacheUpdater;
using orv::TileCoords;
using State = orv::TileCacheFileUtil::SffFileState;
using Clock = std::chrono::steady_clock;

namespace {

const TileCoords Root(0, 0, 0);

// Polls a condition that another thread makes true; fails the test after a generous limit.
bool WaitUntil(const std::function<bool()>& done, double seconds = 20) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class Services : public orv::ITileGenerationServices {
public:
    std::shared_ptr<orv::ITileGenerator> createTileGenerator() override { return generator; }
    std::shared_ptr<orv::ISplitCriterion>
    createSplitCriterion(const std::shared_ptr<const orv::TileSetInfo>&) override {
        return std::make_shared<fakes::Split>(maxLevel);
    }
    std::shared_ptr<orv::ITerrainLODCreator>
    createTerrainLODCreator(const std::shared_ptr<const orv::TileSetInfo>& ground,
                            const std::vector<TileCoords>& roots) override {
        rootTiles = roots;
        auto creator = std::make_shared<fakes::TerrainLOD>();
        creator->tileSet = ground;
        return creator;
    }
    std::shared_ptr<orv::SRSCoordSys> databaseSRS() const override { return nullptr; }
    bool hasFeatureDb() const override { return true; }
    bool containsGround(const std::vector<int16_t>& classIds) const override {
        for (int16_t id : classIds)
            if (groundClasses.count(id))
                return true;
        return false;
    }

    std::shared_ptr<fakes::Generator> generator = std::make_shared<fakes::Generator>();
    std::vector<TileCoords> rootTiles;
    std::set<int16_t> groundClasses{1};
    int maxLevel = 0;
};

// Interrupts the batch run's progress, as its cancel button does; false while there is none.
bool InterruptBatch() {
    if (!orv::Progress::LockProgressInfo())
        return false;
    bool found = false;
    for (orv::Progress* p : orv::Progress::GetRootElements())
        if (p->description() == L"Batch generating tiles...") {
            p->interrupt();
            found = true;
        }
    orv::Progress::UnlockProgressInfo();
    return found;
}

TileCacheUpdater::Settings FastSettings(int workers = 2, bool start = true) {
    TileCacheUpdater::Settings s;
    s.workers = workers;
    s.startThread = start;
    s.idleWait = std::chrono::milliseconds(2);
    s.completedWait = std::chrono::milliseconds(2);
    s.batchReportInterval = std::chrono::milliseconds(1);
    return s;
}

struct UpdaterTest : ::testing::Test {
    svtest::TempDir dir{"svgen"};
    std::shared_ptr<Services> services = std::make_shared<Services>();

    std::shared_ptr<orv::TileSetInfo> tileSet(const std::wstring& prefix, int32_t type,
                                              int64_t layer = 0, std::vector<int16_t> ids = {}) {
        auto ts = fakes::MakeTileSet(dir.wpath(), prefix, type);
        ts->layerId = layer;
        ts->classIds = ids;
        return ts;
    }
    void registerSets(TileCacheUpdater& u,
                      const std::vector<std::shared_ptr<const orv::TileSetInfo>>& sets,
                      std::vector<int> grounds = {}) {
        grounds.resize(sets.size(), -1);
        u.registerTileSets(sets, grounds, services);
    }
};

TEST_F(UpdaterTest, PausesNestAndOnlyTheLastResumeLetsTheThreadRun) {
    TileCacheUpdater u(FastSettings());
    u.pauseUpdateThread(false);
    EXPECT_TRUE(u.paused());
    const auto runs = u.runCount();
    u.pauseUpdateThread(true); // nested: returns at once
    EXPECT_EQ(u.pauseCount(), 2);
    u.resumeUpdateThread();
    EXPECT_EQ(u.pauseCount(), 1);
    EXPECT_TRUE(u.paused());
    EXPECT_EQ(u.runCount(), runs); // still parked in the same run
    u.resumeUpdateThread();
    EXPECT_TRUE(WaitUntil([&] { return u.runCount() > runs + 2; }));
    EXPECT_FALSE(u.paused());
}

TEST_F(UpdaterTest, AnUnmatchedResumeIsRefusedAndTheNextPauseHolds) {
    TileCacheUpdater u(FastSettings());
    svtest::LogCapture log;
    u.resumeUpdateThread();
    EXPECT_EQ(u.pauseCount(), 0);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.errors()[0], "Tile update thread resumed without a matching pause.");
    u.pauseUpdateThread(false);
    EXPECT_TRUE(u.paused());
    const auto runs = u.runCount();
    // Pauses and resumes from two threads keep the count exact.
    std::thread other([&] {
        for (int i = 0; i < 200; ++i) {
            u.pauseUpdateThread(false);
            u.resumeUpdateThread();
        }
    });
    for (int i = 0; i < 200; ++i) {
        u.pauseUpdateThread(false);
        u.resumeUpdateThread();
    }
    other.join();
    EXPECT_EQ(u.pauseCount(), 1);
    EXPECT_TRUE(u.paused());
    EXPECT_EQ(u.runCount(), runs);
    u.resumeUpdateThread();
}

TEST_F(UpdaterTest, AStopWhilePausedEndsTheThreadPromptly) {
    TileCacheUpdater::Settings s; // the real waits
    s.workers = 1;
    TileCacheUpdater u(s);
    u.pauseUpdateThread(false);
    const auto start = Clock::now();
    u.stopUpdateThread();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_FALSE(u.updateThreadRunning());
}

TEST_F(UpdaterTest, WithoutAThreadPausesAndBatchUpdatesReturnAtOnce) {
    TileCacheUpdater idle(FastSettings(1, false));
    idle.pauseUpdateThread(true);
    EXPECT_EQ(idle.pauseCount(), 1);
    idle.resumeUpdateThread();

    TileCacheUpdater u(FastSettings());
    registerSets(u, {tileSet(L"B", fakes::BuildingType)});
    u.stopUpdateThread();
    u.pauseUpdateThread(false);
    u.resumeUpdateThread();
    u.forceUpdate();
    EXPECT_EQ(u.pauseCount(), 0);
}

TEST_F(UpdaterTest, RegistrationFillsTheTileSetsAndTheGroundsRootTiles) {
    TileCacheUpdater u(FastSettings(1, false));
    EXPECT_EQ(u.getGeneratorLOD(), orv::TileSetInfo::LOD_Medium);
    orv::Vec<2, double> origin(7, 7);
    double size = 7;
    EXPECT_FALSE(u.getTilingParams(origin, size));
    EXPECT_EQ(origin, (orv::Vec<2, double>(7, 7)));
    EXPECT_EQ(size, 7);

    // Level 0 spans columns 0..1 and rows 0..2.
    auto ground = fakes::MakeTileSet(dir.wpath(), L"Ground", fakes::GroundType, 0, 0, 199, 299);
    ground->origin = orv::Vec<3, double>(0, 0, 5);
    auto lookalike = tileSet(L"_Terrain", fakes::GroundType | 0x1, 7, {3, 4});
    auto roads = tileSet(L"_Roads", 16, 8, {4});
    registerSets(u, {ground, lookalike, roads}, {-1, 0, 0});
    const std::vector<TileCoords> roots{TileCoords(0, 0, 0), TileCoords(0, 1, 0),
                                        TileCoords(0, 2, 0), TileCoords(0, 0, 1),
                                        TileCoords(0, 1, 1), TileCoords(0, 2, 1)};
    EXPECT_EQ(services->rootTiles, roots);
    ASSERT_EQ(u.tileSets().size(), 3u);
    EXPECT_TRUE(u.tileSets()[0].terrainLODCreator);
    EXPECT_FALSE(u.tileSets()[1].terrainLODCreator);
    EXPECT_EQ(u.tileSets()[1].groundTileSet, 0);
    EXPECT_EQ(u.tileUpdater()->tileSets().size(), 3u);
    EXPECT_TRUE(orv::File::IsDir(roads->cacheFolder));

    ASSERT_TRUE(u.getTilingParams(origin, size));
    EXPECT_EQ(origin, (orv::Vec<2, double>(0, 0)));
    EXPECT_EQ(size, 100);

    std::set<int64_t> layers{99};
    u.findLayers(layers, {4});
    EXPECT_EQ(layers, (std::set<int64_t>{7, 8, 99}));
    orv::TileSetInfo key;
    key.namePrefix = L"_Roads";
    key.cacheFolder = roads->cacheFolder;
    EXPECT_EQ(u.findTileSetKey(key), roads);
    key.cacheFolder += L"x";
    EXPECT_FALSE(u.findTileSetKey(key));

    registerSets(u, {});
    EXPECT_TRUE(u.tileSets().empty());
    EXPECT_FALSE(u.getTilingParams(origin, size));
    EXPECT_FALSE(u.db2TileCache());
}

TEST_F(UpdaterTest, AGroundLinkToNoRegisteredTileSetIsDropped) {
    TileCacheUpdater u(FastSettings(1, false));
    svtest::LogCapture log;
    registerSets(u, {tileSet(L"_B", fakes::BuildingType)}, {3});
    EXPECT_EQ(u.tileSets()[0].groundTileSet, orv::TileUpdater::NoTileSet);
    EXPECT_EQ(log.errors().size(), 1u);
}

TEST_F(UpdaterTest, ATileSetWithAnUnusableTileSizeIsLeftOut) {
    TileCacheUpdater u(FastSettings(1, false));
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double size;
        double originX;
    } cases[] = {{0, 0},    {-100, 0},   {nan, 0},         {inf, 0},   {-inf, 0},
                 {1e-3, 0}, {1e-300, 0}, {99.0 / 1025, 0}, {100, nan}, {100, -1e12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", origin " << c.originX);
        // The ground is damaged; the roads lie on it, the trees on the roads.
        auto ground = tileSet(L"Ground", fakes::GroundType, 1, {1});
        ground->rootTileSize = c.size;
        ground->origin[0] = c.originX;
        auto roads = tileSet(L"_Roads", 16, 2, {4});
        auto trees = tileSet(L"_Trees", 32, 3, {5});
        services->rootTiles.clear();
        svtest::LogCapture log;
        registerSets(u, {ground, roads, trees}, {-1, 0, 1});
        const std::vector<std::string> errors = log.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("Ground"), std::string::npos) << errors[0];
        ASSERT_EQ(u.tileSets().size(), 2u);
        EXPECT_EQ(u.tileSets()[0].tileSet, roads);
        EXPECT_EQ(u.tileSets()[0].groundTileSet, orv::TileUpdater::NoTileSet);
        EXPECT_EQ(u.tileSets()[1].tileSet, trees);
        EXPECT_EQ(u.tileSets()[1].groundTileSet, 0);
        EXPECT_EQ(u.tileUpdater()->tileSets().size(), 2u);
        EXPECT_TRUE(services->rootTiles.empty());
    }
    // 1024 root tiles across the extent are still walked.
    auto ground = tileSet(L"Ground", fakes::GroundType, 1, {1});
    ground->rootTileSize = 99.0 / 1024;
    svtest::LogCapture log;
    registerSets(u, {ground});
    EXPECT_TRUE(log.errors().empty());
    EXPECT_EQ(services->rootTiles.size(), 1024u * 1024u);
}

TEST_F(UpdaterTest, UnregisteringWaitsForRunningTasksAndKeepsTheRest) {
    services->generator->blockUntilCancelled = true;
    TileCacheUpdater u(FastSettings(2));
    u.setGeneratorLOD(orv::TileSetInfo::LOD_High);
    EXPECT_EQ(u.tileUpdater()->generatorLOD(), orv::TileSetInfo::LOD_High);
    auto view = std::make_shared<fakes::View>();
    u.registerView(view);
    registerSets(u, {tileSet(L"_A", fakes::BuildingType)});
    services->generator->waitForStarted(1);
    std::atomic<bool> returned{false};
    std::thread unregister([&] {
        u.unregisterAllTileSets();
        returned = true;
    });
    const auto until = Clock::now() + std::chrono::milliseconds(50);
    WaitUntil([&] { return Clock::now() > until; });
    EXPECT_FALSE(returned.load());
    services->generator->release();
    unregister.join();
    EXPECT_TRUE(u.tileSets().empty());
    EXPECT_TRUE(u.tileUpdater()->tileSets().empty());
    EXPECT_FALSE(u.tileUpdater()->tileGenerator());
    EXPECT_EQ(u.tileUpdater()->viewSync(), view);
    EXPECT_EQ(u.getGeneratorLOD(), orv::TileSetInfo::LOD_High);
    EXPECT_EQ(u.pauseCount(), 0);
}

TEST_F(UpdaterTest, ReRegistrationRestartsTheWalk) {
    TileCacheUpdater u(FastSettings(1, false));
    services->maxLevel = 1;
    registerSets(u, {tileSet(L"_A", fakes::BuildingType)});
    auto& walk = *u.traversal();
    walk.start();
    ASSERT_TRUE(walk.nextCycle()); // root split: four children wait with one state each
    EXPECT_FALSE(walk.newTraversalPending());
    registerSets(u, {tileSet(L"_A", fakes::BuildingType), tileSet(L"_B", fakes::BuildingType)});
    EXPECT_TRUE(walk.newTraversalPending());
    EXPECT_EQ(walk.progressEstimate().total, 2 * 341);
    ASSERT_TRUE(walk.nextCycle());
}

TEST_F(UpdaterTest, TheThreadGeneratesEverythingAndThenIdles) {
    services->maxLevel = 2;
    auto view = std::make_shared<fakes::View>();
    TileCacheUpdater u(FastSettings(8));
    u.registerView(view);
    auto ground = tileSet(L"Ground", fakes::GroundType);
    auto build = tileSet(L"_Buildings", fakes::BuildingType);
    registerSets(u, {ground, build}, {-1, 0});
    u.forceUpdate();
    EXPECT_EQ(u.batchPercentage(), 100u);
    for (const auto& ts : {ground, build}) {
        EXPECT_EQ(fakes::State(*ts, Root), State::SffFileHasContent);
        EXPECT_EQ(fakes::State(*ts, TileCoords(2, 3, 3)), State::SffFileHasContent);
        EXPECT_EQ(fakes::State(*ts, TileCoords(3, 0, 0)), State::SffFileMissing);
    }
    // Ground: 16 leaves, 5 inner tiles by its level-of-detail builder; buildings: 21 tiles.
    EXPECT_EQ(services->generator->callCount(), 16u + 21u);
    const auto calls = services->generator->callCount();
    const auto runs = u.runCount();
    EXPECT_TRUE(WaitUntil([&] { return u.runCount() > runs + 3; }));
    EXPECT_EQ(services->generator->callCount(), calls);
}

// A batch run makes every tile whatever the view: after waiting for its one worker it goes on
// where it was instead of walking down from the root again past everything already made.
TEST_F(UpdaterTest, ABatchRunGoesOnWhereItWasAfterWaitingForAWorker) {
    services->maxLevel = 2;
    services->generator->delayMs = 5;
    auto view = std::make_shared<fakes::View>();
    TileCacheUpdater u(FastSettings(1));
    u.registerView(view);
    auto build = tileSet(L"_Buildings", fakes::BuildingType);
    registerSets(u, {build});
    u.forceUpdate();
    EXPECT_EQ(u.batchPercentage(), 100u);
    EXPECT_EQ(services->generator->callCount(), 21u);
    EXPECT_EQ(fakes::State(*build, Root), State::SffFileHasContent);
    // One pass for the 16 leaves, one for each of the two levels above them, a last one that
    // finds everything made, and a spare for a pass that met a tile still locked. Walking down
    // again after every wait gave one descent per leaf.
    EXPECT_LE(view->rootDescents.load(), 5);
    EXPECT_GE(view->rootDescents.load(), 1);
}

TEST_F(UpdaterTest, ABatchRunDecidesTheNextTileWhileItsWorkersAreBusy) {
    services->maxLevel = 1;
    services->generator->delayMs = 100;
    TileCacheUpdater u(FastSettings(1));
    auto build = tileSet(L"_Buildings", fakes::BuildingType);
    registerSets(u, {build});
    std::thread batch([&] { u.forceUpdate(); });
    // While the one worker makes a tile, the next tile's task waits ready in the queue, so
    // that the worker need not wait for the decision when it is done.
    EXPECT_TRUE(WaitUntil([&] { return u.workerPool()->tasksWaiting() > 0; }, 10));
    batch.join();
    EXPECT_EQ(u.batchPercentage(), 100u);
    EXPECT_EQ(services->generator->callCount(), 5u);
    EXPECT_EQ(fakes::State(*build, Root), State::SffFileHasContent);
}

TEST_F(UpdaterTest, BatchProgressNeverGoesBack) {
    services->maxLevel = 3;
    TileCacheUpdater u(FastSettings(3));
    u.pauseUpdateThread(false);
    registerSets(u, {tileSet(L"_A", fakes::BuildingType), tileSet(L"_B", fakes::BuildingType)});
    std::atomic<bool> finished{false};
    std::atomic<bool> reported{false};
    std::vector<int64_t> seen; // the observer's until it is joined
    std::thread observer([&] {
        while (!finished.load()) {
            if (!orv::Progress::LockProgressInfo())
                continue;
            for (orv::Progress* p : orv::Progress::GetRootElements())
                if (p->description() == L"Batch generating tiles..." &&
                    (seen.empty() || seen.back() != p->value())) {
                    seen.push_back(p->value());
                    reported = true;
                }
            orv::Progress::UnlockProgressInfo();
            std::this_thread::yield();
        }
    });
    std::thread batch([&] {
        u.forceUpdate();
        finished = true;
    });
    // The restart waits for the pause: the parked thread wakes every 2 ms, yet its run does not
    // end and nothing is generated until the pause ends.
    const auto runs = u.runCount();
    EXPECT_TRUE(WaitUntil([&] { return reported.load() || finished.load(); }));
    const auto until = Clock::now() + std::chrono::milliseconds(50);
    WaitUntil([&] { return Clock::now() > until; });
    EXPECT_EQ(u.runCount(), runs);
    EXPECT_EQ(services->generator->callCount(), 0u);
    EXPECT_TRUE(u.paused());
    u.resumeUpdateThread();
    batch.join();
    observer.join();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_EQ(services->generator->callCount(), 2u * (64 + 16 + 4 + 1));
}

TEST_F(UpdaterTest, AnInterruptedBatchUpdateEndsWithTheRun) {
    services->maxLevel = 3;
    services->generator->blockUntilCancelled = true;
    TileCacheUpdater u(FastSettings(2));
    registerSets(u, {tileSet(L"_A", fakes::BuildingType)});
    std::thread batch([&] { u.forceUpdate(); });
    ASSERT_TRUE(WaitUntil(InterruptBatch));
    services->generator->waitForStarted(1);
    // The run completes once its running tasks end.
    services->generator->setCancelFlag(true);
    batch.join();
    services->generator->release();
    services->generator->setCancelFlag(false);
    EXPECT_EQ(u.batchPercentage(), 100u);
}

double ThreadCpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Once a batch run is interrupted it only waits for the tasks it started: with every worker
// busy and nothing left in the queue that wait must sleep, not spin on the pool's lock.
TEST_F(UpdaterTest, AnInterruptedBatchRunWaitsForItsTasksWithoutSpinning) {
    services->maxLevel = 3;
    services->generator->delayMs = 300;
    TileCacheUpdater u(FastSettings(1));
    registerSets(u, {tileSet(L"_A", fakes::BuildingType)});
    // The waiting thread's own processor time: the process's would also count whatever else
    // runs in it (the sanitizers' threads, a loaded machine's slower start of the workers).
    double cpuAtEnd = 0;
    std::thread batch([&] {
        u.forceUpdate();
        cpuAtEnd = ThreadCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    });
    // One tile being made, the next one waiting for the worker.
    ASSERT_TRUE(WaitUntil([&] { return u.workerPool()->tasksWaiting() > 0; }, 10));
    clockid_t batchClock;
    ASSERT_EQ(pthread_getcpuclockid(batch.native_handle(), &batchClock), 0);
    ASSERT_TRUE(WaitUntil(InterruptBatch));
    const double cpuBefore = ThreadCpuSeconds(batchClock);
    batch.join();
    // The two tiles take 300 ms each on a worker that sleeps; a thread spinning meanwhile would
    // use about as much processor time as the waiting lasted.
    const double cpuSeconds = cpuAtEnd - cpuBefore;
    EXPECT_LT(cpuSeconds, 0.15);
    EXPECT_EQ(u.batchPercentage(), 100u);
}

TEST_F(UpdaterTest, ATransactionRollsBackCancelledTilesAndClearsTheRegion) {
    auto ground = tileSet(L"Ground", fakes::GroundType, 1, {1});
    auto build = tileSet(L"_Buildings", fakes::BuildingType, 2, {2});
    services->generator->blockUntilCancelled = true;
    TileCacheUpdater u(FastSettings(2));
    std::set<TileCoords> changed{TileCoords(9, 9, 9)};
    u.newTransaction(nullptr, nullptr, 8, changed); // nothing registered: nothing happens
    EXPECT_EQ(changed.size(), 1u);
    changed.clear();

    registerSets(u, {build});
    services->generator->waitForStarted(1);
    u.pauseUpdateThread(false); // hold the thread so that the result can be looked at
    u.tileUpdater()->groundBVHCache()->insert(Root, orv::BVHCacheEntry(), 1);
    u.newTransaction(nullptr, nullptr, 0, changed);
    EXPECT_EQ(fakes::State(*build, Root), State::SffFileMissing);
    EXPECT_FALSE(services->generator->getCancelFlag());
    EXPECT_TRUE(changed.empty());
    // Only transactions over a ground tile set forget the ground picking structures.
    EXPECT_TRUE(u.tileUpdater()->groundBVHCache()->contains(Root));
    services->generator->release();
    u.resumeUpdateThread();

    registerSets(u, {ground, build}, {-1, 0});
    u.forceUpdate();
    ASSERT_EQ(fakes::State(*build, Root), State::SffFileHasContent);
    u.pauseUpdateThread(false);
    const std::set<int64_t> groundOnly{1};
    u.newTransaction(nullptr, &groundOnly, 0, changed);
    EXPECT_EQ(fakes::State(*ground, Root), State::SffFileMissing);
    EXPECT_EQ(fakes::State(*build, Root), State::SffFileHasContent);
    EXPECT_EQ(u.tileUpdater()->groundBVHCache()->size(), 0u);
    u.resumeUpdateThread();
    EXPECT_EQ(u.pauseCount(), 0);
}

TEST_F(UpdaterTest, ATransactionBringsTheViewsTilesUpToDateWithinItsBudget) {
    auto build = tileSet(L"_Buildings", fakes::BuildingType, 2);
    auto view = std::make_shared<fakes::View>();
    view->active = {Root};
    double clock = 0;
    auto s = FastSettings(2);
    s.clock = [&] { return clock; };
    TileCacheUpdater u(s);
    u.registerView(view);
    registerSets(u, {build});
    u.forceUpdate();
    ASSERT_EQ(fakes::State(*build, Root), State::SffFileHasContent);

    u.pauseUpdateThread(false);
    const auto before = services->generator->callCount();
    std::set<TileCoords> changed;
    u.newTransaction(nullptr, nullptr, 8, changed);
    EXPECT_EQ(changed, std::set<TileCoords>{Root});
    EXPECT_EQ(view->trackings, 1);
    // The transaction's own cycle launched the root again.
    u.workerPool()->joinWorkerTasks(nullptr);
    EXPECT_EQ(services->generator->callCount(), before + 1);
    EXPECT_EQ(fakes::State(*build, Root), State::SffFileHasContent);
    u.resumeUpdateThread();
}

TEST(UpdaterSingleton, OneInstanceForAllThreadsAndAnInertOneAfterShutDown) {
    TileCacheUpdater::SetMaxGenerationThreadCount(2);
    TileCacheUpdater* seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&seen, i] { seen[i] = &TileCacheUpdater::Instance(); });
    for (auto& t : threads)
        t.join();
    for (auto* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_TRUE(seen[0]->updateThreadRunning());
    TileCacheUpdater::SetMaxGenerationThreadCount(5); // too late for the pool
    EXPECT_EQ(seen[0]->workerPool()->workerCount(), 2u);
    TileCacheUpdater::ShutDown();

    svtest::LogCapture log;
    TileCacheUpdater& late = TileCacheUpdater::Instance();
    EXPECT_EQ(late.workerPool()->workerCount(), 1u);
    EXPECT_FALSE(late.updateThreadRunning());
    late.pauseUpdateThread(true);
    late.resumeUpdateThread();
    late.startUpdateThread();
    EXPECT_FALSE(late.updateThreadRunning());
    EXPECT_EQ(log.errors().size(), 1u);
}

} // namespace

} // namespace tile_cache_updater_test
