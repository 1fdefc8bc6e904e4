// The leaf tile generator over a small model: tiles outside the tile set, names and folders,
// a missing cache folder, tiles made on several threads at once, cancellation, and the listener
// that hears of a tile's content before its file is complete.

#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "GenerationModel.h"
#include "SffWalk.h"
#include "svcore/sff/SFF2BVH.h"
#include "svgenerator/TileGenerateTask.h"
#include "svgenerator/TileGenerator.h"
#include "svgenerator/TileModelListener.h"
#include "svtest/LogCapture.h"

namespace tile_generator_test {

using namespace gentest;
using orv::TileCoords;
using orv::TileSetInfo;

namespace {

namespace fs = std::filesystem;

const Vec3d kOrigin(kX0, kY0, 0);

class TileGeneratorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_model = new Model(Box2d(Vec2d(kX0, kY0), Vec2d(kX0 + 400, kY0 + 400)));
        // One building in each quarter.
        s_model->squares(L"Buildings",
                         {Vec2d(kX0 + 100, kY0 + 100), Vec2d(kX0 + 300, kY0 + 100),
                          Vec2d(kX0 + 100, kY0 + 300), Vec2d(kX0 + 300, kY0 + 300)},
                         20, 6);
    }
    static void TearDownTestSuite() {
        delete s_model;
        s_model = nullptr;
    }
    std::shared_ptr<TileSetInfo> tileSet() {
        auto ts = s_model->tileSet({L"Buildings"}, 400, kOrigin);
        ts->cacheFolder = orv::A2W_SLOW(cache.c_str());
        ts->namePrefix = L"_Buildings";
        fs::create_directories(cache);
        return ts;
    }
    std::string tileFile(const std::string& prefix, int level, int row, int column) const {
        const std::string l = std::to_string(level), r = std::to_string(row),
                          c = std::to_string(column);
        return cache + "/" + l + "/" + r + "/" + prefix + "_" + l + "_" + r + "_" + c + ".sff";
    }
    static Model* s_model;
    svtest::TempDir dir{"tilegen"};
    std::string cache = dir.path() + "/TileCache";
};
Model* TileGeneratorTest::s_model = nullptr;

} // namespace

TEST_F(TileGeneratorTest, TilesOutsideOrOnTheEdgeMakeNothing) {
    orv::TileGenerator generator(s_model->context);
    auto ts = tileSet();
    // Level 0 column 1 lies wholly east of the extent; with the extent cut to x < 200, column 1
    // of level 1 touches it only along its west edge.
    for (int narrow = 0; narrow < 2; ++narrow) {
        if (narrow)
            ts->extent.maximum()[0] = kX0 + 200;
        const TileCoords tile = narrow ? TileCoords(1, 0, 1) : TileCoords(0, 0, 1);
        orv::BBox<3, double> box(Vec3d(1, 1, 1), Vec3d(2, 2, 2));
        EXPECT_TRUE(generator.GenerateOneTile(ts.get(), tile, box, TileSetInfo::LOD_Medium, L"",
                                              nullptr, nullptr, nullptr));
        EXPECT_EQ(box.minimum(), Vec3d(1, 1, 1)); // left as it came
        EXPECT_TRUE(fs::is_empty(cache));
    }
}

TEST_F(TileGeneratorTest, MissingCacheFolderIsAWarningAndFalse) {
    orv::TileGenerator generator(s_model->context);
    auto ts = tileSet();
    ts->cacheFolder += L"/gone";
    svtest::LogCapture log;
    orv::BBox<3, double> box;
    EXPECT_FALSE(generator.GenerateOneTile(ts.get(), TileCoords(0, 0, 0), box,
                                           TileSetInfo::LOD_Medium, L"", nullptr, nullptr,
                                           nullptr));
    ASSERT_EQ(log.warnings().size(), 1u);
    EXPECT_EQ(log.warnings()[0], "exception during generation of Townweave tile: Failed to create "
                                 "destination directory: " +
                                     cache + "/gone/0/");
}

TEST_F(TileGeneratorTest, FourTilesOnFourThreadsAndANamedTile) {
    orv::TileGenerator generator(s_model->context);
    auto ts = tileSet();
    std::vector<std::thread> threads;
    std::vector<orv::BBox<3, double>> boxes(4);
    std::vector<int> made(4, 0);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            made[i] =
                generator.GenerateOneTile(ts.get(), TileCoords(1, i / 2, i % 2), boxes[i],
                                          TileSetInfo::LOD_Medium, L"", nullptr, nullptr, nullptr);
        });
    for (std::thread& t : threads)
        t.join();
    // Existing folders are reused; a name replaces the prefix.
    orv::BBox<3, double> box;
    EXPECT_TRUE(generator.GenerateOneTile(ts.get(), TileCoords(1, 0, 0), box,
                                          TileSetInfo::LOD_Medium, L"", L"Other", nullptr,
                                          nullptr));
    // The five files in one run of the walker.
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(tileFile("_Buildings", 1, i / 2, i % 2));
    files.push_back(tileFile("Other", 1, 0, 0));
    const std::vector<Walk> walks = WalkSffs(files);
    EXPECT_TRUE(walks[4].ok);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(made[i]);
        const Walk& w = walks[i];
        ASSERT_TRUE(w.ok);
        // One building: the first object group, with its walls and roof.
        EXPECT_EQ(w.lines.at(1).substr(0, 5), "B 66 ");
        EXPECT_EQ(w.count("B 67 "), 2);
        // The building's box, relative to the origin: 20 m square around its centre.
        ASSERT_TRUE(boxes[i].isValid());
        EXPECT_NEAR(boxes[i].minimum()[0], 90 + 200 * (i % 2), 1e-6);
        EXPECT_NEAR(boxes[i].maximum()[1], 110 + 200 * (i / 2), 1e-6);
    }
}

TEST_F(TileGeneratorTest, RaisedCancelFlagEndsTheModelEarly) {
    orv::TileGenerator generator(s_model->context);
    auto ts = tileSet();
    generator.setCancelFlag(true);
    EXPECT_TRUE(generator.getCancelFlag());
    orv::BBox<3, double> box;
    generator.GenerateOneTile(ts.get(), TileCoords(0, 0, 0), box, TileSetInfo::LOD_Medium, L"",
                              nullptr, nullptr, nullptr);
    const Walk w = WalkSff(tileFile("_Buildings", 0, 0, 0));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.count("B 67 "), 0); // no mesh made
    generator.setCancelFlag(false);
    EXPECT_FALSE(generator.getCancelFlag());
}

// A tile whose file cannot be written the first time is retried by the next task, which
// makes it.
TEST_F(TileGeneratorTest, FailedTileIsRetried) {
    auto generator = std::make_shared<orv::TileGenerator>(s_model->context);
    std::shared_ptr<const TileSetInfo> ts = tileSet();
    const std::string file = tileFile("_Buildings", 0, 0, 0);
    fs::create_directories(file); // an empty folder where the tile file goes
    auto failures = std::make_shared<orv::TileFailureLog>();
    orv::TileGenerateTask::Request request;
    request.tileSet = ts;
    svtest::LogCapture log;
    orv::TileGenerateTask(TileCoords(0, 0, 0), generator, nullptr, nullptr, {request}, nullptr,
                          failures)
        .run(0);
    EXPECT_EQ(failures->failures(orv::A2W_SLOW(file.c_str())), 1);
    EXPECT_FALSE(fs::exists(file)); // gone, so that the tile reads as missing again
    ASSERT_EQ(log.warnings().size(), 1u);
    orv::TileGenerateTask(TileCoords(0, 0, 0), generator, nullptr, nullptr, {request}, nullptr,
                          failures)
        .run(0);
    EXPECT_EQ(failures->failures(orv::A2W_SLOW(file.c_str())), 0);
    const Walk w = WalkSff(file);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.count("B 67 "), 8); // four buildings, walls and roofs
}

namespace {

// Remembers what the generator told it, and whether the tile file was complete by then.
class Listener : public orv::ITileModelListener {
public:
    Listener(bool picks, std::string file) : m_picks(picks), m_file(std::move(file)) {}
    bool wantsPicking() const override { return m_picks; }
    void modelComplete(const orv::BVHCacheEntry& picking) override {
        ++calls;
        heard = picking;
        fileReadable = WalkSff(m_file).ok;
    }
    int calls = 0;
    orv::BVHCacheEntry heard;
    bool fileReadable = true;

private:
    bool m_picks;
    std::string m_file;
};

} // namespace

// The listener of the generating thread hears of the tile's content before the file is
// completed, with the picking structure a read of the file gives when it asks for it; a
// cancelled tile is not announced.
TEST_F(TileGeneratorTest, ListenerHearsOfTheContentBeforeTheFileIsComplete) {
    orv::TileGenerator generator(s_model->context);
    auto ts = tileSet();
    const std::string file = tileFile("_Buildings", 0, 0, 0);
    for (bool picks : {true, false}) {
        SCOPED_TRACE(picks);
        Listener listener(picks, file);
        orv::BBox<3, double> box;
        {
            orv::ScopedTileModelListener heard(&listener);
            EXPECT_TRUE(generator.GenerateOneTile(ts.get(), TileCoords(0, 0, 0), box,
                                                  TileSetInfo::LOD_Medium, L"", nullptr, nullptr,
                                                  nullptr));
        }
        EXPECT_EQ(listener.calls, 1);
        EXPECT_FALSE(listener.fileReadable);
        const orv::SFF2BVH read(orv::A2W_SLOW(file.c_str()));
        ASSERT_TRUE(read.valid());
        if (!picks) {
            EXPECT_FALSE(listener.heard.bvh);
            EXPECT_FALSE(listener.heard.intersector);
            continue;
        }
        ASSERT_TRUE(listener.heard.bvh && listener.heard.intersector);
        const fdo::bvh &a = *listener.heard.bvh, &b = *read.getBVH();
        EXPECT_GE(b.primitiveCount(), 4 * 10); // four buildings: four walls and a roof at least
        ASSERT_EQ(a.primitiveCount(), b.primitiveCount());
        ASSERT_EQ(a.nodeCount(), b.nodeCount());
        EXPECT_EQ(std::memcmp(a.nodes(), b.nodes(), sizeof(fdo::bvh_node) * a.nodeCount()), 0);
    }
    Listener cancelled(true, file);
    generator.setCancelFlag(true);
    orv::BBox<3, double> box;
    {
        orv::ScopedTileModelListener heard(&cancelled);
        generator.GenerateOneTile(ts.get(), TileCoords(0, 0, 0), box, TileSetInfo::LOD_Medium, L"",
                                  nullptr, nullptr, nullptr);
    }
    generator.setCancelFlag(false);
    EXPECT_EQ(cancelled.calls, 0);
    EXPECT_EQ(orv::ITileModelListener::Current(), nullptr);
}

} // namespace tile_generator_test
