#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "svtest/LogCapture.h"
#include "svvisual/VisualizationUtils/MathUtils.h"
#include "svvisual/VisualizationUtils/MemQuery.h"

namespace mem_query_test {

using orv::MathUtils;
using orv::MemQuery;

namespace {

constexpr int64_t MiB = 1024 * 1024;
constexpr int64_t GiB = 1024 * MiB;

} // namespace

TEST(MemQuery, CacheBudgetsFromMachineMemory) {
    struct Case {
        int64_t machine;
        int64_t mainBudget;
        int64_t gpuBudget;
    };
    const Case cases[] = {
        {16 * GiB, 512 * MiB, 512 * MiB}, {1 * GiB, 256 * MiB, 512 * MiB},
        {3 * GiB, 402653184, 512 * MiB},  {512 * MiB, 256 * MiB, 384 * MiB},
        {64 * MiB, 256 * MiB, 64 * MiB},  {-1, 256 * MiB, 64 * MiB},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MemQuery::MainCacheBudget(c.machine), c.mainBudget) << c.machine;
        EXPECT_EQ(MemQuery::GPUCacheBudget(c.machine), c.gpuBudget) << c.machine;
    }
}

TEST(MemQuery, SystemMemoryIsThePhysicalTotal) {
    const int64_t bytes = MemQuery::GetSystemMemory();
    // Every machine that builds this has more than 64 MiB and well under a petabyte.
    EXPECT_GT(bytes, 64 * MiB);
    EXPECT_LT(bytes, 1024 * 1024 * GiB);
}

// A machine without a size for its video memory (llvmpipe, shared memory) is a normal one: the
// log says so at INFO, below the warnings a normal run must not print.
TEST(MemQuery, VideoMemoryUnknownIsReportedAsInformation) {
    svtest::LogCapture log;
    const int64_t bytes = MemQuery::GetDedicatedVideoMemory();
    if (bytes == -1) {
        int level = -1;
        for (const auto& e : log.entries())
            if (e.message.find("Detection of GPU RAM failed.") != std::string::npos)
                level = e.level;
        EXPECT_EQ(level, log4cplus::INFO_LOG_LEVEL);
        EXPECT_EQ(MemQuery::GPUCacheBudget(bytes), 64 * MiB);
    } else {
        EXPECT_GT(bytes, 0);
    }
}

TEST(MathUtils, AnglesAndBoxDistance) {
    EXPECT_DOUBLE_EQ(MathUtils::Deg2rad(180.0), MathUtils::Pi);
    EXPECT_DOUBLE_EQ(MathUtils::Rad2deg(MathUtils::Pi), 180.0);
    const Vesk::Objects::SBox3 box({0, 0, 0}, {1, 1, 1});
    EXPECT_DOUBLE_EQ(MathUtils::Point2BoxDistance2({3, 0, 0}, box), 4.0);
    EXPECT_DOUBLE_EQ(MathUtils::Point2BoxDistance2({0.5f, 0.5f, 0.5f}, box), 0.0);
    EXPECT_DOUBLE_EQ(MathUtils::Point2BoxDistance2({1, 1, 1}, box), 0.0);
    EXPECT_DOUBLE_EQ(MathUtils::Point2BoxDistance2({-1, 3, 1.5f}, box), 1.0 + 4.0 + 0.25);
}

} // namespace mem_query_test
