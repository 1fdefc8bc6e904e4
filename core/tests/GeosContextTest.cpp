#include "svcore/geometry/GeosContext.h"

#include <gtest/gtest.h>

#include <thread>

#include <geos_c.h>

namespace geos_context_test {

// One context per thread: the same one on every call of a thread, another on another thread.
TEST(GeosContext, OnePerThreadKeptForItsLife) {
    GEOSContextHandle_t mine = orv::GeosContext();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(orv::GeosContext(), mine);
    GEOSContextHandle_t other = nullptr;
    bool sameThere = false;
    std::thread([&] {
        other = orv::GeosContext();
        sameThere = orv::GeosContext() == other;
    }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
    EXPECT_TRUE(sameThere);
    // The context works: a point made and measured on it.
    GEOSGeometry* point = GEOSGeom_createPointFromXY_r(mine, 3.0, 4.0);
    ASSERT_NE(point, nullptr);
    double x = 0;
    EXPECT_EQ(GEOSGeomGetX_r(mine, point, &x), 1);
    EXPECT_EQ(x, 3.0);
    GEOSGeom_destroy_r(mine, point);
}

} // namespace geos_context_test
