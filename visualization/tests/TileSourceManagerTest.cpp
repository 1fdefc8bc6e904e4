/*
 * Checks the registry that maps a layer id to a tile source and its info, through registering,
 * lookup, reverse lookup by info object and unregistering. An id holds one entry at a time, and
 * the entry shares ownership of the source with whoever fetched it. Failed calls return empty
 * pointers or the invalid id, and the tests read the warnings for unknown ids from captured
 * stderr.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "TileCacheFakes.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSourceManager.h"

namespace tile_source_manager_test {

using orv::TileSetInfo;
using orv::TileSourceManager;

namespace {

// Each call makes a new object, so two infos with the same layer are equal in content but differ
// as pointers, which the tests rely on.
std::shared_ptr<const TileSetInfo> Info(int64_t layer) {
    auto info = std::make_shared<TileSetInfo>();
    info->layerId = layer;
    return info;
}

} // namespace

TEST(TileSourceManager, SecondRegistrationOfAnIdWinsAndOneUnregisterRemovesIt) {
    TileSourceManager registry;
    auto first = std::make_shared<svtest::FakeTileSource>();
    auto second = std::make_shared<svtest::FakeTileSource>();
    const auto info1 = Info(7), info2 = Info(7);
    EXPECT_EQ(registry.registerTileSource(first, info1), 7);
    EXPECT_EQ(registry.registerTileSource(second, info2), 7);
    EXPECT_EQ(registry.getTileSource(7), second);
    EXPECT_EQ(registry.getTileSetInfo(7), info2);
    // One call empties the id; the first registration does not come back.
    registry.unregisterTileSource(7);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(registry.getTileSource(7));
    EXPECT_FALSE(registry.getTileSetInfo(7));
    const std::string err = testing::internal::GetCapturedStderr();
    // Position 0 means the output starts with the warning; the text after "Line: " is left open so
    // the number may change.
    EXPECT_EQ(err.find("warning: false unexpected TileSource\n\tFile: "
                       "TileCacheRenderer/LODRenderer/TileSourceManager\n\tLine: "),
              0u)
        << err;
}

TEST(TileSourceManager, FindsTheRegisteredObjectNotAnEqualCopy) {
    TileSourceManager registry;
    const auto info = Info(3);
    registry.registerTileSource(std::make_shared<svtest::FakeTileSource>(), info);
    registry.registerTileSource(std::make_shared<svtest::FakeTileSource>(), Info(9));
    EXPECT_EQ(registry.findTileSource(info), 3);
    // Same layer id, different object: the lookup goes by pointer identity, so the copy is
    // unknown.
    auto copy = std::make_shared<TileSetInfo>(*info);
    EXPECT_EQ(registry.findTileSource(copy), orv::InvalidLayerID());
}

TEST(TileSourceManager, UnregisteringTwiceWarnsOnTheSecondCallOnly) {
    TileSourceManager registry;
    registry.registerTileSource(std::make_shared<svtest::FakeTileSource>(), Info(-5));
    testing::internal::CaptureStderr();
    registry.unregisterTileSource(-5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    registry.unregisterTileSource(-5);
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind with start position 0 can match at the beginning only, which makes this a prefix test.
    EXPECT_EQ(err.rfind("warning: false tried to unregister an unknown tileSourceID. Ignored.\n"
                        "\tFile: TileCacheRenderer/LODRenderer/TileSourceManager\n\tLine: ",
                        0),
              0u)
        << err;
}

TEST(TileSourceManager, ReturnedSourcesOutliveTheirRegistration) {
    TileSourceManager registry;
    auto source = std::make_shared<svtest::FakeTileSource>();
    registry.registerTileSource(source, Info(1));
    std::shared_ptr<orv::ITileSource> held = registry.getTileSource(1);
    // After this and the unregistering, held is the last owner; the call below works on a source
    // the registry has already let go.
    source.reset();
    registry.unregisterTileSource(1);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->getRootTileSize(), 100.0);
}

} // namespace tile_source_manager_test
