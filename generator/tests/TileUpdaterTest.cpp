// Tile decisions: the file-state transitions of one tile, busy locks, tile sets that stand on
// the ground, the generation task's roll-back and failure handling, and dependants that start
// on the content their ground announces.

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Fdo/FdoException.h"
#include "GeneratorFakes.h"
#include "svcore/text/wexception.h"
#include "svgenerator/TileGenerateTask.h"
#include "svgenerator/TileModelListener.h"
#include "svgenerator/TileUpdater.h"
#include "svmeshbase/TileLocker.h"
#include "svmeshbase/WorkerPool.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "svtest/Threads.h"

namespace tile_updater_test {

using orv::TileCoords;
using orv::TileUpdater;
using State = orv::TileCacheFileUtil::SffFileState;
using TS = TileUpdater::TSState;

namespace {

const TileCoords Root(0, 0, 0);

struct Fixture : ::testing::Test {
    svtest::TempDir dir{"svgen"};
    std::shared_ptr<fakes::Generator> generator = std::make_shared<fakes::Generator>();
    std::shared_ptr<fakes::View> view = std::make_shared<fakes::View>();
    TileUpdater updater{nullptr};

    TileUpdater::TileSetData add(const std::wstring& prefix, int32_t type,
                                 std::shared_ptr<orv::ISplitCriterion> split, int ground = -1,
                                 double x1 = 99) {
        TileUpdater::TileSetData d;
        d.tileSet = fakes::MakeTileSet(dir.wpath(), prefix, type, 0, 0, x1, 99);
        d.splitCriterion = std::move(split);
        d.groundTileSet = ground;
        auto sets = updater.tileSets();
        sets.push_back(d);
        updater.setTileSets(sets);
        updater.setTileGenerator(generator);
        updater.setViewSync(view);
        return d;
    }

    // A ground and its dependant with no tile files, then the ground's root as given: -1 none,
    // 0 a leaf with content, 2 the marker of a split.
    void startOver(const TileUpdater::TileSetData& ground,
                   const TileUpdater::TileSetData& dependant, int groundRoot) {
        orv::File::DeleteFolder(ground.tileSet->cacheFolder, true);
        orv::File::DeleteFolder(dependant.tileSet->cacheFolder, true);
        if (groundRoot >= 0)
            fakes::Write(*ground.tileSet, Root, groundRoot == 2);
    }
};

using TileUpdaterTest = Fixture;

// One building tile set at the root, in each file state and with each criterion answer.
TEST_F(TileUpdaterTest, FileStateTransitions) {
    struct Case {
        const char* name;
        int before; // -1 missing, 0 content, 2 marker
        int split;  // 0 no, 1 split, 2 empty, 3 throws
        bool childrenDone;
        TS state;
        State after;
        size_t generated;
    };
    const Case cases[] = {
        {"missing, split", -1, 1, false, TileUpdater::TSDescend, State::SffFileNull, 0},
        {"missing, empty", -1, 2, false, TileUpdater::TSPending, State::SffFileHasContent, 0},
        {"missing, criterion throws", -1, 3, false, TileUpdater::TSPending,
         State::SffFileHasContent, 0},
        {"missing, leaf", -1, 0, false, TileUpdater::TSPending, State::SffFileHasContent, 1},
        {"content", 0, 1, false, TileUpdater::TSDone, State::SffFileHasContent, 0},
        {"marker, a child missing", 2, 0, false, TileUpdater::TSDescend, State::SffFileNull, 0},
        {"marker, children done", 2, 0, true, TileUpdater::TSPending, State::SffFileHasContent, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        updater.setTileSets({});
        auto split = std::make_shared<fakes::Split>();
        split->decide = [&](const TileCoords&, bool& empty) {
            if (c.split == 3)
                throw orv::wexception(L"Coordinate transformation failed.");
            empty = c.split == 2;
            return c.split == 1;
        };
        auto d = add(L"B" + std::to_wstring(n++), fakes::BuildingType, split);
        if (c.before >= 0)
            fakes::Write(*d.tileSet, Root, c.before == 2);
        if (c.childrenDone)
            for (int i = 0; i < 4; ++i)
                fakes::Write(*d.tileSet, Root.getChild(i), false);
        const size_t callsBefore = generator->callCount();
        svtest::LogCapture log;
        std::vector<TS> out;
        const bool descend = updater.processTile(out, Root, {TileUpdater::TSDescend});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.state);
        EXPECT_EQ(descend, c.state == TileUpdater::TSDescend);
        EXPECT_EQ(fakes::State(*d.tileSet, Root), c.after);
        EXPECT_EQ(generator->callCount() - callsBefore, c.generated);
        EXPECT_EQ(updater.subtreeFinished(), c.state == TileUpdater::TSDone);
        if (c.split == 3) {
            ASSERT_EQ(log.errors().size(), 1u);
            EXPECT_EQ(log.errors()[0], "Error occurred during generation: Coordinate "
                                       "transformation failed.\nGenerated content will be "
                                       "incomplete or empty.");
        }
    }
}

// The whole decision about a missing tile: asked once, for that tile, at the updater's level of
// detail, with `empty` cleared; a split outweighs an empty answer given with it.
TEST_F(TileUpdaterTest, TooLargeIsDecidedForTheTileAtTheGeneratorLevelOfDetail) {
    const struct {
        orv::TileSetInfo::GeneratorLOD lod;
        TileCoords tile;
    } cases[] = {{orv::TileSetInfo::LOD_Low, TileCoords(0, 0, 0)},
                 {orv::TileSetInfo::LOD_Medium, TileCoords(1, 1, 0)},
                 {orv::TileSetInfo::LOD_High, TileCoords(1, 0, 1)}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        updater.setTileSets({});
        auto split = std::make_shared<fakes::Split>();
        split->decide = [](const TileCoords&, bool& empty) {
            empty = true;
            return true;
        };
        auto d = add(L"L" + std::to_wstring(n++), fakes::BuildingType, split);
        updater.setGeneratorLOD(c.lod);
        std::vector<TS> out;
        updater.processTile(out, c.tile, {TileUpdater::TSDescend});
        ASSERT_EQ(split->asked.size(), 1u);
        EXPECT_EQ(split->asked[0].tile, c.tile);
        EXPECT_EQ(split->asked[0].lod, c.lod);
        EXPECT_FALSE(split->asked[0].emptyOnEntry);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], TileUpdater::TSDescend);
        EXPECT_EQ(fakes::State(*d.tileSet, c.tile), State::SffFileNull);
    }
}

TEST_F(TileUpdaterTest, InheritedAndOutsideStatesNeedNoFile) {
    auto left = add(L"Left", fakes::BuildingType, std::make_shared<fakes::Split>(), -1, 49);
    auto full = add(L"Full", fakes::BuildingType, std::make_shared<fakes::Split>());
    std::vector<TS> out;
    // Column 1 of level 1 lies outside the left half; the second set only passes on its state.
    updater.processTile(out, TileCoords(1, 0, 1), {TileUpdater::TSDescend, TileUpdater::TSPending});
    EXPECT_EQ(out, (std::vector<TS>{TileUpdater::TSDone, TileUpdater::TSPending}));
    EXPECT_EQ(generator->callCount(), 0u);
    EXPECT_FALSE(updater.subtreeFinished());
}

TEST_F(TileUpdaterTest, BusyLocksNeverBlock) {
    auto d = add(L"B", fakes::BuildingType, std::make_shared<fakes::Split>());
    {
        // Someone writes the tile: not even its state can be read.
        auto writer = orv::TileLocker::Instance().lockTile(Root, false, false);
        std::vector<TS> out{TileUpdater::TSDone};
        EXPECT_FALSE(updater.processTile(out, Root, {TileUpdater::TSDescend}));
        EXPECT_EQ(out, std::vector<TS>{TileUpdater::TSDone});
        EXPECT_FALSE(updater.subtreeFinished());
    }
    {
        // Someone reads the tile: the state is read but nothing is written.
        auto reader = orv::TileLocker::Instance().lockTile(Root, false, true);
        std::vector<TS> out;
        EXPECT_FALSE(updater.processTile(out, Root, {TileUpdater::TSDescend}));
        EXPECT_EQ(out, std::vector<TS>{TileUpdater::TSPending});
        EXPECT_EQ(fakes::State(*d.tileSet, Root), State::SffFileMissing);
    }
    {
        // A child being written keeps a marker tile from being built, but not the walk from
        // going on to its other children.
        fakes::Write(*d.tileSet, Root, true);
        for (int i = 0; i < 4; ++i)
            fakes::Write(*d.tileSet, Root.getChild(i), false);
        auto child = orv::TileLocker::Instance().lockTile(Root.getChild(2), false, false);
        std::vector<TS> out;
        EXPECT_TRUE(updater.processTile(out, Root, {TileUpdater::TSDescend}));
        EXPECT_EQ(out, std::vector<TS>{TileUpdater::TSDescend});
        EXPECT_EQ(fakes::State(*d.tileSet, Root), State::SffFileNull);
    }
    EXPECT_EQ(generator->callCount(), 0u);
    // Every lock the updater took is released again.
    EXPECT_TRUE(orv::TileLocker::Instance().lockTile(Root, false, false));
}

TEST_F(TileUpdaterTest, GroundIsGeneratedBeforeItsDependantsInOneTask) {
    auto ground = add(L"Ground", fakes::GroundType, std::make_shared<fakes::Split>());
    auto build = add(L"_Buildings", fakes::BuildingType, std::make_shared<fakes::Split>(), 0);
    std::vector<TS> out;
    updater.processTile(out, Root, {TileUpdater::TSDescend, TileUpdater::TSDescend});
    const auto calls = generator->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].prefix, L"Ground");
    EXPECT_EQ(calls[1].prefix, L"_Buildings");
    // The building picks against the ground tile its task has just written.
    EXPECT_TRUE(updater.groundBVHCache()->contains(Root));
    EXPECT_EQ(fakes::State(*build.tileSet, Root), State::SffFileHasContent);
}

// Holds the tiles of the tile sets that stand on the ground until as many of them run at once
// as the test waits for (or a few seconds pass), and remembers how many ran at once.
class GatedGenerator : public fakes::Generator {
public:
    explicit GatedGenerator(int together) : m_together(together) {}
    bool
    GenerateOneTile(const orv::TileSetInfo* ts, const TileCoords& tile, orv::BBox<3, double>& box,
                    orv::TileSetInfo::GeneratorLOD lod, const wchar_t* time, const wchar_t* hint,
                    const std::shared_ptr<fdo::bvh>& bvh,
                    const std::shared_ptr<fdo::bvh_primitive_intersector>& hit) const override {
        if (ts->namePrefix != L"Ground") {
            std::unique_lock<std::mutex> guard(m_mutex);
            ++m_running;
            m_most = std::max(m_most, m_running);
            m_changed.notify_all();
            m_changed.wait_for(guard, std::chrono::seconds(5),
                               [&] { return m_most >= m_together; });
            --m_running;
        }
        return fakes::Generator::GenerateOneTile(ts, tile, box, lod, time, hint, bvh, hit);
    }
    int most() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_most;
    }

private:
    int m_together;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable int m_running = 0;
    mutable int m_most = 0;
};

// On a pool, the tile sets of one tile that stand on its ground are made side by side once the
// ground is made, and the tile stays locked until the last of them is done.
TEST_F(TileUpdaterTest, DependantsOfOneTileRunSideBySideAfterTheirGround) {
    auto gated = std::make_shared<GatedGenerator>(3);
    generator = gated;
    auto pool = std::make_shared<orv::WorkerPool>(4);
    TileUpdater onPool{pool};
    std::vector<TileUpdater::TileSetData> sets;
    const std::vector<std::pair<std::wstring, int32_t>> kinds = {
        {L"Ground", fakes::GroundType},
        {L"_Buildings", fakes::BuildingType},
        {L"_Trees", fakes::BuildingType},
        {L"_Walls", fakes::BuildingType}};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        TileUpdater::TileSetData d;
        d.tileSet = fakes::MakeTileSet(dir.wpath(), kinds[i].first, kinds[i].second, 0, 0, 99, 99);
        d.splitCriterion = std::make_shared<fakes::Split>();
        d.groundTileSet = i == 0 ? -1 : 0;
        sets.push_back(d);
    }
    onPool.setTileSets(sets);
    onPool.setTileGenerator(generator);
    onPool.setViewSync(view);
    std::vector<TS> out;
    onPool.processTile(out, Root, std::vector<TS>(sets.size(), TileUpdater::TSDescend));
    pool->joinWorkerTasks(nullptr);

    EXPECT_EQ(gated->most(), 3);
    const auto calls = gated->calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].prefix, L"Ground");
    // They picked against the ground tile made before them.
    EXPECT_TRUE(onPool.groundBVHCache()->contains(Root));
    for (const auto& d : sets)
        EXPECT_EQ(fakes::State(*d.tileSet, Root), State::SffFileHasContent);
    EXPECT_TRUE(orv::TileLocker::Instance().lockTile(Root, false, false));
}

TEST_F(TileUpdaterTest, DependantIsSplitWhereItsGroundIsFinerOrUnfinished) {
    auto ground = add(L"Ground", fakes::GroundType, std::make_shared<fakes::Split>());
    auto build = add(L"_Buildings", fakes::BuildingType, std::make_shared<fakes::Split>(), 0);
    struct Case {
        const char* name;
        int groundRoot; // 0 content, 2 marker, -1 missing
        bool groundChild;
        TS state;
    };
    const Case cases[] = {
        {"ground finer below", 0, true, TileUpdater::TSDescend},
        {"ground level of detail pending", 2, true, TileUpdater::TSDescend},
        {"ground missing everywhere", -1, false, TileUpdater::TSPending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver(ground, build, c.groundRoot);
        if (c.groundChild)
            fakes::Write(*ground.tileSet, Root.getChild(3), false);
        std::vector<TS> out;
        // The ground itself is not looked at in this pass.
        updater.processTile(out, Root, {TileUpdater::TSPending, TileUpdater::TSDescend});
        EXPECT_EQ(out[1], c.state);
        EXPECT_EQ(fakes::State(*build.tileSet, Root),
                  c.state == TileUpdater::TSDescend ? State::SffFileNull : State::SffFileMissing);
    }
    EXPECT_EQ(generator->callCount(), 0u);
}

// Where the ground is split or its level of detail pending, the dependant is split unless it
// holds nothing, whatever else its criterion would say: only whether it is empty is asked.
// Where the ground is a leaf, the whole decision is taken. A criterion that cannot answer the
// question alone answers it from a whole decision (the interface's own answer), with the same
// outcome.
TEST_F(TileUpdaterTest, DependantOverASplitGroundIsOnlyAskedWhetherItIsEmpty) {
    auto groundSplit = std::make_shared<fakes::Split>();
    auto ground = add(L"Ground", fakes::GroundType, groundSplit);
    auto split = std::make_shared<fakes::Split>();
    auto build = add(L"_Buildings", fakes::BuildingType, split, 0);
    struct Case {
        const char* name;
        int groundRoot;    // -1 missing (decided in the pass), 0 leaf content, 2 marker
        bool groundSplits; // what the ground's criterion says
        // The dependant's criterion: 0 leaf, 1 split, 2 empty, 3 throws, 4 split though it
        // reports the tile empty.
        int answer;
        TS state;
        State after;
        int decisions;
        int emptinessQuestions;
    };
    const Case cases[] = {
        {"ground split in the pass, dependant empty", -1, true, 2, TileUpdater::TSPending,
         State::SffFileHasContent, 0, 1},
        {"ground split in the pass, dependant would be a leaf", -1, true, 0, TileUpdater::TSDescend,
         State::SffFileNull, 0, 1},
        {"ground split in the pass, dependant would split", -1, true, 1, TileUpdater::TSDescend,
         State::SffFileNull, 0, 1},
        {"ground split in the pass, criterion throws", -1, true, 3, TileUpdater::TSPending,
         State::SffFileHasContent, 0, 1},
        {"ground split in the pass, dependant splits though reporting empty", -1, true, 4,
         TileUpdater::TSDescend, State::SffFileNull, 0, 1},
        {"ground pending from an earlier pass, dependant empty", 2, false, 2,
         TileUpdater::TSPending, State::SffFileHasContent, 0, 1},
        {"ground a leaf in the pass, dependant a leaf", -1, false, 0, TileUpdater::TSPending,
         State::SffFileHasContent, 1, 0},
        {"ground a leaf already, dependant a leaf", 0, false, 0, TileUpdater::TSPending,
         State::SffFileHasContent, 1, 0},
    };
    for (const Case& c : cases)
        for (const bool alone : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (alone ? "" : ", asked through a whole decision"));
            startOver(ground, build, c.groundRoot);
            groundSplit->decide = [&](const TileCoords&, bool&) { return c.groundSplits; };
            split->decide = [&](const TileCoords&, bool& empty) {
                if (c.answer == 3)
                    throw orv::wexception(L"Coordinate transformation failed.");
                empty = c.answer == 2 || c.answer == 4;
                return c.answer == 1 || c.answer == 4;
            };
            split->emptiness = nullptr;
            if (alone)
                split->emptiness = [&](const TileCoords&) {
                    if (c.answer == 3)
                        throw orv::wexception(L"Coordinate transformation failed.");
                    return c.answer == 2;
                };
            split->decisions = split->emptinessQuestions = 0;
            const size_t callsBefore = generator->callCount();
            svtest::LogCapture log;
            std::vector<TS> out;
            // A ground present already is finished for this pass; a missing one is decided in it.
            updater.processTile(
                out, Root,
                {c.groundRoot >= 0 ? TileUpdater::TSPending : TileUpdater::TSDescend,
                 TileUpdater::TSDescend});
            ASSERT_EQ(out.size(), 2u);
            EXPECT_EQ(out[1], c.state);
            EXPECT_EQ(fakes::State(*build.tileSet, Root), c.after);
            EXPECT_EQ(split->decisions, c.decisions + (alone ? 0 : c.emptinessQuestions));
            EXPECT_EQ(split->emptinessQuestions, c.emptinessQuestions);
            // A leaf dependant is made in the tile's task, after its ground when that is made too.
            const size_t made = c.decisions == 1 ? (c.groundRoot >= 0 ? 1u : 2u) : 0u;
            EXPECT_EQ(generator->callCount() - callsBefore, made);
            if (c.answer == 3) {
                ASSERT_EQ(log.errors().size(), 1u);
                EXPECT_EQ(log.errors()[0], "Error occurred during generation: Coordinate "
                                           "transformation failed.\nGenerated content will be "
                                           "incomplete or empty.");
            }
        }
}

TEST_F(TileUpdaterTest, GroundAboveLendsItsTileToTheDependant) {
    auto ground = add(L"Ground", fakes::GroundType, std::make_shared<fakes::Split>());
    auto build = add(L"_Buildings", fakes::BuildingType, std::make_shared<fakes::Split>(), 0);
    fakes::Write(*ground.tileSet, Root, false);
    std::vector<TS> out;
    updater.processTile(out, TileCoords(2, 1, 1), {TileUpdater::TSDone, TileUpdater::TSDescend});
    ASSERT_EQ(generator->callCount(), 1u);
    // The picking structure cached is the root's, the ground tile that covers this one.
    EXPECT_TRUE(updater.groundBVHCache()->contains(Root));
    EXPECT_FALSE(updater.groundBVHCache()->contains(TileCoords(2, 1, 1)));
}

TEST_F(TileUpdaterTest, InnerTilesByTileSetKind) {
    auto markup = add(L"_Markups", fakes::MarkupType, std::make_shared<fakes::Split>());
    auto terrainLod = std::make_shared<fakes::TerrainLOD>();
    TileUpdater::TileSetData g;
    g.tileSet = fakes::MakeTileSet(dir.wpath(), L"Ground", fakes::GroundType, 0, 0, 30, 30);
    g.terrainLODCreator = terrainLod;
    terrainLod->tileSet = g.tileSet;
    auto sets = updater.tileSets();
    sets.push_back(g);
    updater.setTileSets(sets);
    fakes::Write(*markup.tileSet, Root, true);
    for (int i = 0; i < 4; ++i)
        fakes::Write(*markup.tileSet, Root.getChild(i), false);
    // Of the ground's level-2 tile (2,1,1) only child 0, (3,2,2), lies inside [0,30]^2.
    const TileCoords t(2, 1, 1);
    fakes::Write(*g.tileSet, t, true);
    fakes::Write(*g.tileSet, t.getChild(0), false);

    std::vector<TS> out;
    updater.processTile(out, Root, {TileUpdater::TSDescend, TileUpdater::TSPending});
    EXPECT_EQ(fakes::State(*markup.tileSet, Root), State::SffFileHasContent);
    updater.processTile(out, t, {TileUpdater::TSPending, TileUpdater::TSDescend});
    EXPECT_EQ(generator->callCount(), 0u);
    EXPECT_EQ(terrainLod->impostors, std::vector<TileCoords>{t.getChild(0)});
    EXPECT_EQ(terrainLod->inner, std::vector<TileCoords>{t});
    const auto notes = view->notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_FALSE(notes[0].leaf);
    EXPECT_EQ(notes[1].tile, t);
}

TEST_F(TileUpdaterTest, RequestsCarryTheGeneratorLevelOfDetail) {
    const struct {
        orv::TileSetInfo::GeneratorLOD lod;
        int leaf;
        int inner;
    } cases[] = {{orv::TileSetInfo::LOD_Low, 0, 3},
                 {orv::TileSetInfo::LOD_Medium, 1, 4},
                 {orv::TileSetInfo::LOD_High, 2, 4}};
    int n = 0;
    for (const auto& c : cases) {
        updater.setTileSets({});
        auto d =
            add(L"B" + std::to_wstring(n++), fakes::BuildingType, std::make_shared<fakes::Split>());
        updater.setGeneratorLOD(c.lod);
        std::vector<TS> out;
        updater.processTile(out, TileCoords(1, 0, 0), {TileUpdater::TSDescend});
        fakes::Write(*d.tileSet, Root, true);
        for (int i = 1; i < 4; ++i)
            fakes::Write(*d.tileSet, Root.getChild(i), false);
        updater.processTile(out, Root, {TileUpdater::TSDescend});
        const auto calls = generator->calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2].lod, c.leaf);
        EXPECT_EQ(calls.back().lod, c.inner);
    }
}

TEST_F(TileUpdaterTest, EmptyTileSetListFinishesAtOnce) {
    std::vector<TS> out{TileUpdater::TSDescend};
    EXPECT_FALSE(updater.processTile(out, Root, {}));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(updater.subtreeFinished());
}

// Runs one leaf or inner request of a building tile set at the root.
struct TaskTest : Fixture {
    void runRequest(const TileUpdater::TileSetData& d, bool leaf) {
        orv::TileGenerateTask::Request r;
        r.tileSet = d.tileSet;
        r.leaf = leaf;
        auto lock = orv::TileLocker::Instance().lockTile(Root, false, false);
        orv::TileGenerateTask task(Root, generator, updater.groundBVHCache(), lock, {r}, view,
                                   updater.failureLog());
        lock.reset();
        task.run(-1);
    }
    // The root's task over the given requests, on the pool. `locked`: it holds the root's
    // exclusive lock, as the updater's tasks do.
    std::shared_ptr<orv::TileGenerateTask>
    rootTask(std::shared_ptr<const orv::ITileGenerator> gen,
             const std::vector<orv::TileGenerateTask::Request>& requests,
             std::shared_ptr<orv::IViewSync> sync, orv::WorkerPool& pool, bool locked) {
        const std::shared_ptr<orv::TileLocker::Lock> lock =
            locked ? orv::TileLocker::Instance().lockTile(Root, false, false) : nullptr;
        auto task = std::make_shared<orv::TileGenerateTask>(
            Root, std::move(gen), std::make_shared<orv::GroundBVHCache>(0), lock, requests,
            std::move(sync), updater.failureLog());
        task->setPool(&pool);
        return task;
    }
};

TEST_F(TaskTest, CancelledGenerationsAreRolledBackUnreported) {
    auto d = add(L"B", fakes::BuildingType, nullptr);
    generator->setCancelFlag(true);
    runRequest(d, true);
    EXPECT_EQ(fakes::State(*d.tileSet, Root), State::SffFileMissing);
    fakes::Write(*d.tileSet, Root, true);
    runRequest(d, false);
    EXPECT_EQ(fakes::State(*d.tileSet, Root), State::SffFileNull);
    EXPECT_EQ(generator->callCount(), 2u);
    EXPECT_TRUE(view->notes().empty());
}

TEST_F(TaskTest, AFailingTileIsRetriedThenWrittenEmpty) {
    auto d = add(L"B", fakes::BuildingType, nullptr);
    generator->failing = true;
    svtest::LogCapture log;
    for (int attempt = 1; attempt < orv::TileFailureLog::MaxAttempts; ++attempt) {
        runRequest(d, true);
        // The partial file is no content: the tile reads missing and is tried again.
        EXPECT_EQ(fakes::State(*d.tileSet, Root), State::SffFileMissing);
        EXPECT_TRUE(log.errors().empty());
    }
    runRequest(d, true);
    EXPECT_EQ(orv::File::Size(fakes::TileFile(*d.tileSet, Root)) > 0, true);
    EXPECT_NE(orv::File::Size(fakes::TileFile(*d.tileSet, Root)), 11); // not the partial bytes
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("written empty"), std::string::npos);
    ASSERT_EQ(view->notes().size(), 1u);
    // A failing inner tile keeps its marker until it is given up.
    fakes::Write(*d.tileSet, Root, true);
    runRequest(d, false);
    EXPECT_EQ(fakes::State(*d.tileSet, Root), State::SffFileNull);
}

TEST_F(TaskTest, SucceedingTileIsReportedWithItsBounds) {
    auto d = add(L"B", fakes::BuildingType, nullptr);
    runRequest(d, true);
    EXPECT_EQ(fakes::State(*d.tileSet, Root), State::SffFileHasContent);
    const auto notes = view->notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].leaf);
    EXPECT_FALSE(notes[0].subdivided);
}

// Announces the content of each ground tile before it is done, as the tile generator does,
// with a picking structure of its own; remembers the ground structure each dependant got.
class AnnouncingGenerator : public fakes::Generator {
public:
    enum class Then { Made, Failed, Cancelled, Throws };
    // Thrown by a ground that throws: no standard exception.
    struct Broken {};

    bool
    GenerateOneTile(const orv::TileSetInfo* ts, const TileCoords& tile, orv::BBox<3, double>& box,
                    orv::TileSetInfo::GeneratorLOD lod, const wchar_t* time, const wchar_t* hint,
                    const std::shared_ptr<fdo::bvh>& bvh,
                    const std::shared_ptr<fdo::bvh_primitive_intersector>& hit) const override {
        if (ts->namePrefix != L"Ground") {
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_given.push_back(bvh);
                m_changed.notify_all();
            }
            return fakes::Generator::GenerateOneTile(ts, tile, box, lod, time, hint, bvh, hit);
        }
        if (orv::ITileModelListener* listener = orv::ITileModelListener::Current())
            listener->modelComplete(announced);
        {
            std::unique_lock<std::mutex> guard(m_mutex);
            m_changed.wait_for(guard, std::chrono::seconds(5),
                               [&] { return int(m_given.size()) >= awaitDependants; });
            m_dependantsFirst = int(m_given.size()) >= awaitDependants;
            m_changed.wait(guard, [&] { return !m_held; });
        }
        if (then == Then::Failed)
            return false;
        if (then == Then::Throws)
            throw Broken();
        if (then == Then::Cancelled)
            const_cast<AnnouncingGenerator*>(this)->setCancelFlag(true);
        return fakes::Generator::GenerateOneTile(ts, tile, box, lod, time, hint, bvh, hit);
    }
    std::vector<std::shared_ptr<fdo::bvh>> given() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_given;
    }
    bool dependantsFirst() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_dependantsFirst;
    }
    // Keeps the ground's generation, once its dependants have started, from going on.
    void holdGround(bool held) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_held = held;
        m_changed.notify_all();
    }

    Then then = Then::Made;
    // Dependants that must have started before the ground's generation goes on.
    int awaitDependants = 0;
    const orv::BVHCacheEntry announced{std::make_shared<fdo::bvh>(), nullptr};

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable std::vector<std::shared_ptr<fdo::bvh>> m_given;
    mutable bool m_dependantsFirst = false;
    bool m_held = false;
};

// A ground request and its dependants at the root.
std::vector<orv::TileGenerateTask::Request> GroundAndDependants(const TileUpdater::TileSetData& g,
                                                                const TileUpdater::TileSetData& d,
                                                                int dependants) {
    std::vector<orv::TileGenerateTask::Request> requests(1 + dependants);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        requests[i].tileSet = i == 0 ? g.tileSet : d.tileSet;
        requests[i].groundTileSet = i == 0 ? nullptr : g.tileSet;
    }
    return requests;
}

// One after the other, the dependant picks against the structure the ground announced, not
// its file read back; a ground that then fails or is cancelled reads as no ground, as its file
// would, for a dependant not yet started and in the cache.
TEST_F(TaskTest, DependantPicksFromTheAnnouncedGroundUnlessItIsLost) {
    auto g = add(L"Ground", fakes::GroundType, nullptr);
    auto d = add(L"_Buildings", fakes::BuildingType, nullptr, 0);
    using Then = AnnouncingGenerator::Then;
    for (Then then : {Then::Made, Then::Failed, Then::Cancelled}) {
        SCOPED_TRACE(int(then));
        auto announcing = std::make_shared<AnnouncingGenerator>();
        announcing->then = then;
        auto cache = updater.groundBVHCache();
        cache->clear();
        orv::TileGenerateTask(Root, announcing, cache, nullptr, GroundAndDependants(g, d, 1), view,
                              updater.failureLog())
            .run(-1);
        const auto given = announcing->given();
        ASSERT_EQ(given.size(), 1u);
        orv::BVHCacheEntry cached;
        ASSERT_TRUE(cache->lookup(Root, cached));
        const auto expected = then == Then::Made ? announcing->announced.bvh : nullptr;
        EXPECT_EQ(given[0], expected);
        EXPECT_EQ(cached.bvh, expected);
    }
}

// Dependants started on free workers on the ground's announced content, which the ground
// then loses, end as if they had started afterwards: a failed ground leaves them made on no
// ground, a cancelled one rolled back with it, however many workers were free.
TEST_F(TaskTest, DependantsStartedOnAGroundThatIsThenLostEndAsIfTheyStartedAfterwards) {
    auto g = add(L"Ground", fakes::GroundType, nullptr);
    auto d = add(L"_Buildings", fakes::BuildingType, nullptr, 0);
    using Then = AnnouncingGenerator::Then;
    for (Then then : {Then::Failed, Then::Cancelled}) {
        SCOPED_TRACE(int(then));
        auto announcing = std::make_shared<AnnouncingGenerator>();
        announcing->then = then;
        announcing->awaitDependants = 1;
        auto pool = std::make_shared<orv::WorkerPool>(4);
        auto task = rootTask(announcing, GroundAndDependants(g, d, 2), view, *pool, false);
        task->run(-1);
        pool->joinWorkerTasks(nullptr);
        task.reset();
        ASSERT_TRUE(announcing->dependantsFirst());
        if (then == Then::Failed) {
            // Each dependant's last making had no ground to stand on.
            const auto given = announcing->given();
            EXPECT_EQ(std::count(given.begin(), given.end(), nullptr), 2);
            EXPECT_EQ(fakes::State(*d.tileSet, Root), State::SffFileHasContent);
        } else {
            EXPECT_NE(fakes::State(*d.tileSet, Root), State::SffFileHasContent);
        }
        EXPECT_NE(fakes::State(*g.tileSet, Root), State::SffFileHasContent);
    }
}

// On a pool the dependants start on free workers once the ground has announced its content,
// before its generation ends, and get its structure even from a cache that keeps nothing.
TEST_F(TaskTest, DependantsStartOnceTheGroundsContentIsAnnounced) {
    auto g = add(L"Ground", fakes::GroundType, nullptr);
    auto d = add(L"_Buildings", fakes::BuildingType, nullptr, 0);
    auto announcing = std::make_shared<AnnouncingGenerator>();
    announcing->awaitDependants = 2;
    auto pool = std::make_shared<orv::WorkerPool>(4);
    auto task = rootTask(announcing, GroundAndDependants(g, d, 2), view, *pool, true);
    task->run(-1);
    pool->joinWorkerTasks(nullptr);
    EXPECT_TRUE(announcing->dependantsFirst());
    EXPECT_EQ(announcing->given(),
              std::vector<std::shared_ptr<fdo::bvh>>(2, announcing->announced.bvh));
    EXPECT_EQ(fakes::State(*g.tileSet, Root), State::SffFileHasContent);
    EXPECT_EQ(fakes::State(*d.tileSet, Root), State::SffFileHasContent);
    task.reset();
    EXPECT_TRUE(orv::TileLocker::Instance().lockTile(Root, false, false));
}

// Another tile's task on the pool, running until its gate lets it through.
class GatedTask : public orv::IWorkerTask {
public:
    explicit GatedTask(svtest::Gate& gate) : m_gate(gate) {}
    void run(int) override { m_gate.pass(); }

private:
    svtest::Gate& m_gate;
};

// A dependant that finds no free worker when its ground announces the content waits ahead of
// the queued tiles for the next worker to finish, instead of for the ground's own; one that
// ends before its ground does leaves its worker free for other tiles at once: the ground's
// thread keeps and reports its tile once the ground has stayed, makes it again on no ground
// when the ground failed or threw, and rolls it back when the ground was cancelled; the tile
// stays locked until then.
TEST_F(TaskTest, DependantsGoToTheNextWorkerAndLeaveItBeforeTheirGroundEnds) {
    auto g = add(L"Ground", fakes::GroundType, nullptr);
    auto d = add(L"_Buildings", fakes::BuildingType, nullptr, 0);
    using Then = AnnouncingGenerator::Then;
    for (Then then : {Then::Made, Then::Failed, Then::Cancelled, Then::Throws}) {
        for (bool busy : {false, true}) {
            SCOPED_TRACE(int(then));
            SCOPED_TRACE(busy ? "worker busy at the announcement" : "worker free");
            orv::File::Remove(fakes::TileFile(*d.tileSet, Root));
            auto notesOf = std::make_shared<fakes::View>();
            auto announcing = std::make_shared<AnnouncingGenerator>();
            announcing->then = then;
            announcing->awaitDependants = 1;
            announcing->holdGround(true);
            auto pool = std::make_shared<orv::WorkerPool>(1);
            svtest::Gate tileBefore;
            if (busy) {
                // A tile running, and one queued before the announcement.
                ASSERT_TRUE(
                    pool->launchWorker(std::make_shared<GatedTask>(tileBefore), true, nullptr));
                ASSERT_TRUE(
                    pool->launchWorker(std::make_shared<GatedTask>(tileBefore), true, nullptr));
            }
            auto task = rootTask(announcing, GroundAndDependants(g, d, 1), notesOf, *pool, true);
            bool threw = false;
            std::thread ground([&] {
                try {
                    task->run(-1);
                } catch (const AnnouncingGenerator::Broken&) {
                    threw = true;
                }
            });
            if (busy) {
                EXPECT_TRUE(svtest::Eventually([&] { return pool->tasksWaiting() == 2; }));
                tileBefore.openOne();
            }
            auto dependantNotes = [&] {
                const auto notes = notesOf->notes();
                return std::count_if(notes.begin(), notes.end(), [](const fakes::Notification& n) {
                    return n.prefix == L"_Buildings";
                });
            };
            // Made while the ground is held, and its worker has gone on to the tile queued
            // after: what is kept of it is left to the ground's thread.
            EXPECT_TRUE(svtest::Eventually([&] {
                return announcing->given().size() == 1 && pool->tasksWaiting() == 0 &&
                       (busy || !pool->workerActive());
            }));
            EXPECT_EQ(dependantNotes(), 0);
            // The tile stays locked until the ground has settled.
            EXPECT_FALSE(orv::TileLocker::Instance().lockTile(Root, false, true));
            announcing->holdGround(false);
            ground.join();
            EXPECT_EQ(threw, then == Then::Throws);
            tileBefore.open();
            pool->joinWorkerTasks(nullptr);
            std::vector<std::shared_ptr<fdo::bvh>> given(1, announcing->announced.bvh);
            if (then == Then::Failed || then == Then::Throws)
                given.push_back(nullptr);
            EXPECT_EQ(announcing->given(), given);
            if (then == Then::Cancelled) {
                EXPECT_EQ(dependantNotes(), 0);
                EXPECT_EQ(fakes::State(*d.tileSet, Root), State::SffFileMissing);
            } else {
                EXPECT_EQ(dependantNotes(), 1);
                EXPECT_EQ(fakes::State(*d.tileSet, Root), State::SffFileHasContent);
            }
            task.reset();
            EXPECT_TRUE(orv::TileLocker::Instance().lockTile(Root, false, false));
        }
    }
}

// A dependant that waited ahead and starts only once its ground is lost is made once, on no
// ground, as if it had started afterwards; rolled back with a cancelled ground.
TEST_F(TaskTest, ADependantThatStartsOnceItsGroundIsLostIsMadeOnceOnNoGround) {
    auto g = add(L"Ground", fakes::GroundType, nullptr);
    auto d = add(L"_Buildings", fakes::BuildingType, nullptr, 0);
    using Then = AnnouncingGenerator::Then;
    for (Then then : {Then::Failed, Then::Cancelled, Then::Throws}) {
        SCOPED_TRACE(int(then));
        orv::File::Remove(fakes::TileFile(*d.tileSet, Root));
        auto notesOf = std::make_shared<fakes::View>();
        auto announcing = std::make_shared<AnnouncingGenerator>();
        announcing->then = then;
        auto pool = std::make_shared<orv::WorkerPool>(1);
        svtest::Gate tileBefore;
        ASSERT_TRUE(pool->launchWorker(std::make_shared<GatedTask>(tileBefore), true, nullptr));
        auto task = rootTask(announcing, GroundAndDependants(g, d, 1), notesOf, *pool, false);
        try {
            task->run(-1);
        } catch (const AnnouncingGenerator::Broken&) {
        }
        EXPECT_EQ(pool->tasksWaiting(), 1);
        EXPECT_TRUE(announcing->given().empty());
        tileBefore.open();
        pool->joinWorkerTasks(nullptr);
        const auto notes = notesOf->notes();
        const auto dependantNotes =
            std::count_if(notes.begin(), notes.end(),
                          [](const fakes::Notification& n) { return n.prefix == L"_Buildings"; });
        if (then == Then::Cancelled) {
            EXPECT_TRUE(announcing->given().empty());
            EXPECT_EQ(dependantNotes, 0);
            EXPECT_EQ(fakes::State(*d.tileSet, Root), State::SffFileMissing);
        } else {
            EXPECT_EQ(announcing->given(), std::vector<std::shared_ptr<fdo::bvh>>(1, nullptr));
            EXPECT_EQ(dependantNotes, 1);
            EXPECT_EQ(fakes::State(*d.tileSet, Root), State::SffFileHasContent);
        }
    }
}

// A dependant whose tile the ground's thread finishes and whose report then throws is logged
// there, whatever it throws; the ground's task goes on to its end and lets the tile go.
TEST_F(TaskTest, AFinishingDependantThatThrowsOnTheGroundsThreadIsLogged) {
    enum class Throw { Standard, Fdo, Other };
    class ThrowingView : public fakes::View {
    public:
        explicit ThrowingView(Throw what) : m_what(what) {}
        void onTileGenerated(const std::shared_ptr<const orv::TileSetInfo>& ts, const TileCoords& t,
                             const orv::BBox<3, double>& box, bool leaf, bool subdivided) override {
            fakes::View::onTileGenerated(ts, t, box, leaf, subdivided);
            if (ts->namePrefix != L"_Buildings")
                return;
            if (m_what == Throw::Standard)
                throw std::runtime_error("the view is gone");
            if (m_what == Throw::Fdo)
                throw FdoException::Create(L"the view's class is gone");
            throw 42;
        }

    private:
        Throw m_what;
    };
    auto g = add(L"Ground", fakes::GroundType, nullptr);
    auto d = add(L"_Buildings", fakes::BuildingType, nullptr, 0);
    for (Throw what : {Throw::Standard, Throw::Fdo, Throw::Other}) {
        SCOPED_TRACE(int(what));
        auto throwing = std::make_shared<ThrowingView>(what);
        auto announcing = std::make_shared<AnnouncingGenerator>();
        announcing->awaitDependants = 1;
        announcing->holdGround(true);
        auto pool = std::make_shared<orv::WorkerPool>(1);
        auto task = rootTask(announcing, GroundAndDependants(g, d, 1), throwing, *pool, false);
        svtest::LogCapture log;
        std::thread ground([&] { task->run(-1); });
        EXPECT_TRUE(svtest::Eventually(
            [&] { return announcing->given().size() == 1 && !pool->workerActive(); }));
        announcing->holdGround(false);
        ground.join();
        pool->joinWorkerTasks(nullptr);
        const std::string prefix = "A tile made on its ground's content could not be finished";
        const std::vector<std::string> logged = what == Throw::Fdo ? log.errors() : log.warnings();
        EXPECT_EQ((what == Throw::Fdo ? log.warnings() : log.errors()).size(), 0u);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].find(prefix), 0u);
        if (what == Throw::Standard) {
            EXPECT_NE(logged[0].find("the view is gone"), std::string::npos);
        } else if (what == Throw::Fdo) {
            EXPECT_NE(logged[0].find("the view's class is gone"), std::string::npos);
        }
        EXPECT_EQ(throwing->notes().size(), 2u);
        EXPECT_EQ(fakes::State(*g.tileSet, Root), State::SffFileHasContent);
    }
}

} // namespace

} // namespace tile_updater_test
