/*
 * Checks how a scene dump, made of the eye, the view direction and a list of typed tiles, is
 * written as plain text and read back. The tests share a fixture with a temporary folder, where
 * they save or place a file and then compare its text or load it into a Dump. Failures show up as
 * log warnings, so the log capture has to exist before the call whose warning is counted.
 */
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/DrawContext.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "svvisual/VisualizationUtils/ViewInfo.h"
#include "svvisual/VisualizationUtils/VisDebugTools.h"

namespace vis_debug_tools_test {

using orv::TileCoords;
using orv::TileID;
using orv::TileSetInfo;
using orv::VisDebugTools;
using Dump = orv::VisDebugTools::SceneDump;

namespace {

// A file that cannot be opened gives an empty string, so a dump that was not written shows up as a
// text mismatch.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int Warnings(svtest::LogCapture& log, const std::string& text) {
    int n = 0;
    for (const auto& e : log.entries())
        if (e.level == log4cplus::WARN_LOG_LEVEL && e.message == text)
            ++n;
    return n;
}

class SceneDumpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }
    std::wstring Path(const char* name) const { return dir.wsub(name); }
    std::string NarrowPath(const char* name) const { return dir.sub(name); }
    svtest::TempDir dir{"svvisual-dump"};
};

} // namespace

TEST_F(SceneDumpTest, RoundTripAndAppendingLoads) {
    Dump dump;
    dump.viewPosition = {1.5f, -2.25f, 1000.125f};
    dump.viewDirection = {0, 0, -1};
    dump.tiles.push_back({TileCoords(3, 5, 6), TileSetInfo::TileSetType(0x309E)});
    dump.tiles.push_back({TileCoords(0, 0, 0), TileSetInfo::TileSet_None});
    dump.save(Path("d.txt"));
    // Six significant digits, as the stream writes by default.
    EXPECT_EQ(ReadAll(NarrowPath("d.txt")), "1.5 -2.25 1000.12\n0 0 -1\n2\n12446 3 5 6\n0 0 0 0\n");

    Dump back;
    back.load(Path("d.txt"));
    EXPECT_FLOAT_EQ(back.viewPosition.x, 1.5f);
    EXPECT_FLOAT_EQ(back.viewPosition.z, 1000.12f);
    EXPECT_FLOAT_EQ(back.viewDirection.z, -1.0f);
    ASSERT_EQ(back.tiles.size(), 2u);
    EXPECT_EQ(back.tiles[0].coords, TileCoords(3, 5, 6));
    EXPECT_EQ(back.tiles[0].type, 12446);
    // load adds to the tiles already held, 2 + 2 = 4 here, so a caller that wants only the file's
    // tiles starts with an empty Dump.
    back.load(Path("d.txt"));
    EXPECT_EQ(back.tiles.size(), 4u);
}

TEST_F(SceneDumpTest, CountLargerThanTheEntriesStopsAtTheFirstMissingOne) {
    // The file holds one whole entry and half of another, so the count must not be used to reserve
    // memory up front, and the partial entry 5 6 is dropped.
    dir.write("cut.txt", "1 2 3\n0 1 0\n4000000000\n1 2 3 4\n5 6\n");
    Dump dump;
    dump.load(Path("cut.txt"));
    ASSERT_EQ(dump.tiles.size(), 1u);
    EXPECT_EQ(dump.tiles[0].coords, TileCoords(2, 3, 4));
    EXPECT_FLOAT_EQ(dump.viewDirection.y, 1.0f);
}

TEST_F(SceneDumpTest, MissingFilesAreWarned) {
    svtest::LogCapture log;
    Dump dump;
    dump.tiles.push_back({TileCoords(1, 1, 1), 2});
    dump.load(Path("absent.txt"));
    EXPECT_EQ(Warnings(log, "Failed to load scene dump"), 1);
    EXPECT_EQ(dump.tiles.size(), 1u);
    dump.save(Path("no/such/folder/d.txt"));
    EXPECT_EQ(Warnings(log, "failed to dump tile list"), 1);
}

TEST_F(SceneDumpTest, DumpSceneStateSkipsUnknownTileSets) {
    Vesk::Devices::ADrawContext ctx(nullptr);
    ctx.SetViewProjection(Vesk::Objects::ADevMatrix::LookAtMatrix({0, 0, 10}, {0, 0, 0}, {0, 1, 0}),
                          Vesk::Objects::ADevMatrix::ComputeFOVProjection(1.5f, 1.0f, 1.0f, 20.0f));
    orv::ViewInfo view;
    view.update(ctx);

    const int64_t ground = (int64_t(7) << 32) | 2; // set 7 of source 2
    const std::map<int64_t, TileSetInfo::TileSetType> types{
        {ground, TileSetInfo::TileSetType(0x309E)}};
    svtest::LogCapture log;
    testing::internal::CaptureStderr();
    // Both tiles have the same coordinates, so only the id decides: 99 is not in the map, its tile
    // is left out, and the count line says 1, not 2.
    VisDebugTools::DumpSceneState(
        dir.wpath(), {TileID(TileCoords(2, 1, 3), ground), TileID(TileCoords(2, 1, 3), 99)}, view,
        types);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Warnings(log, "Unknown tileSet type"), 1);
    EXPECT_EQ(ReadAll(NarrowPath("sceneDump.txt")), "0 0 10\n0 0 -1\n1\n12446 2 1 3\n");

    // A second dump replaces the file instead of appending to it; without tiles the view lines and
    // a count of 0 remain.
    VisDebugTools::DumpSceneState(dir.wpath(), {}, view, types);
    EXPECT_EQ(ReadAll(NarrowPath("sceneDump.txt")), "0 0 10\n0 0 -1\n0\n");
}

} // namespace vis_debug_tools_test
