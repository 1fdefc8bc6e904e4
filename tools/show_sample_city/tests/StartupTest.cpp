// The program's start-up: views that show tile caches get the tile cache renderer only once
// the program has started up.

#include <gtest/gtest.h>

#include "Startup.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace startup_test {

namespace {

struct Window : orv::IContextWindow {
    void ClientSize(int& w, int& h) const override { w = h = 16; }
    void RequestRepaint() override {}
    void* Surface() const override { return nullptr; }
};

} // namespace

TEST(StartUp, ViewsWithTileCachesGetTheTileCacheRenderer) {
    Window window;
    // As before the program's start-up (another test of this program may have started it).
    orv::VeskGraphicsContext::SetTileRendererFactory(nullptr);
    {
        orv::VeskGraphicsContext before;
        before.Initialize(&window, SV_BIN_DIR L"", 1.0, true);
        EXPECT_FALSE(before.UsesTileCacheRenderer());
        EXPECT_FALSE(before.getViewSync());
    }
    stratavo::StartUp();
    stratavo::StartUp();
    orv::VeskGraphicsContext after;
    after.Initialize(&window, SV_BIN_DIR L"", 1.0, true);
    EXPECT_TRUE(after.UsesTileCacheRenderer());
    EXPECT_TRUE(after.getViewSync());
    // A view without tile caches stays without a renderer.
    orv::VeskGraphicsContext plain;
    plain.Initialize(&window, SV_BIN_DIR L"", 1.0, false);
    EXPECT_FALSE(plain.UsesTileCacheRenderer());
}

} // namespace startup_test
