/*
 * Exercises the running totals, budget checks, warnings and text output of orv::WorkloadTracker
 * through its public calls. Each tracker is local to its test and starts from a Budget; register
 * and unregister calls then move the totals that currentWorkload() and the budget queries read
 * back. Expected values build on the calls before them, so reordering or dropping a step changes
 * the later numbers.
 */
#include <cstdlib>
#include <cwchar>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "svvisual/VisualizationUtils/WorkloadTracker.h"

namespace workload_tracker_test {

using orv::WorkloadTracker;

namespace {

// Stops at the File label, so the match does not depend on the path printed after it.
const char* const NotRegistered =
    "warning: numRefs>=0 tried to unregister a resource that has not registered before.\n"
    "\tFile: ";

// The search resumes one character past the last match, so overlapping matches count: "aa" occurs
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

} // namespace

TEST(WorkloadTracker, NamedResourcesCountOnce) {
    WorkloadTracker t{WorkloadTracker::Budget()};
    const std::wstring name = L"roof.dds";
    t.registerGPUMemory(1000, &name);
    t.registerGPUMemory(1000, &name);
    t.registerGPUMemory(1000);
    EXPECT_EQ(t.currentWorkload().gpuMemory, 2000);
    // Two registrations hold the name, so the first withdrawal leaves 2000 and the second drops to
    // the unnamed 1000.
    t.unregisterGPUMemory(1000, &name);
    EXPECT_EQ(t.currentWorkload().gpuMemory, 2000);
    t.unregisterGPUMemory(1000, &name);
    EXPECT_EQ(t.currentWorkload().gpuMemory, 1000);

    // Shapes and textures share their names: the texture under a shape's name adds nothing.
    t.registerShapeRendering(12, 30, &name);
    t.registerTextureRendering(&name);
    EXPECT_EQ(t.currentWorkload().triCount, 12);
    EXPECT_EQ(t.currentWorkload().vertexCount, 30);
    EXPECT_EQ(t.currentWorkload().textureCount, 0);
    // The texture goes first, leaving the shape as the last holder of the name, whose release
    // takes back 12 and 30.
    t.unregisterTextureRendering(&name);
    t.unregisterShapeRendering(12, 30, &name);
    EXPECT_EQ(t.currentWorkload().triCount, 0);
    EXPECT_EQ(t.currentWorkload().vertexCount, 0);

    // Main memory carries into the upper half.
    t.registerMainMemory(4294967295u);
    t.registerMainMemory(1);
    EXPECT_EQ(t.currentWorkload().mainMemory, 4294967296LL);
    t.unregisterMainMemory(1);
    EXPECT_EQ(t.currentWorkload().mainMemory, 4294967295LL);
}

TEST(WorkloadTracker, WithdrawingAnUnknownNameWarnsAndChangesNothing) {
    WorkloadTracker t{WorkloadTracker::Budget()};
    const std::wstring name = L"never";
    t.registerGPUMemory(50);
    testing::internal::CaptureStderr();
    t.unregisterGPUMemory(50, &name);
    t.unregisterTextureRendering(&name);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, NotRegistered), 2) << err;
    EXPECT_EQ(t.currentWorkload().gpuMemory, 50);
    EXPECT_EQ(t.currentWorkload().textureCount, 0);
    // The name is not left owing: its next registration counts.
    t.registerGPUMemory(7, &name);
    // 50 + 7. Had the failed withdrawals left a negative count, this registration would merely
    // have evened it out.
    EXPECT_EQ(t.currentWorkload().gpuMemory, 57);
}

TEST(WorkloadTracker, BudgetIsExceededOnlyAboveIt) {
    WorkloadTracker::Budget budget;
    budget.triCount = 10;
    budget.gpuMemory = 100;
    budget.mainMemory = 5000000000LL;
    WorkloadTracker t(budget);
    t.registerShapeRendering(10, 0);
    EXPECT_FALSE(t.renderBudgetExcceded());
    EXPECT_FALSE(t.workloadExceeded());
    EXPECT_EQ(t.availableTriangles(), 0);
    t.registerShapeRendering(1, 0);
    EXPECT_TRUE(t.renderBudgetExcceded());
    EXPECT_TRUE(t.workloadExceeded());
    EXPECT_EQ(t.availableTriangles(), -1);
    // Takes back 10 + 1 in one call; otherwise the render budget would still be exceeded in the
    // GPU memory checks below.
    t.unregisterShapeRendering(11, 0);

    t.registerGPUMemory(101);
    EXPECT_TRUE(t.gpuMemoryExceeded());
    EXPECT_FALSE(t.renderBudgetExcceded());
    EXPECT_EQ(t.availableGPUMemory(), -1);
    // Clears the GPU excess so that the last workloadExceeded() check depends on main memory
    // alone.
    t.unregisterGPUMemory(101);

    // Each amount fits in 32 unsigned bits, but their sum does not.
    t.registerMainMemory(4000000000u);
    t.registerMainMemory(1000000000u);
    EXPECT_FALSE(t.mainMemoryExceeded()); // equal to the budget
    t.registerMainMemory(1);
    EXPECT_TRUE(t.mainMemoryExceeded());
    EXPECT_TRUE(t.workloadExceeded());
    // 5000000000 - 5000000001 = -1 fits in 32 bits.
    EXPECT_EQ(t.availableMainMemory(), -1);
    // The budget never set these two limits and nothing was counted against them, so 0 shows that
    // they start at zero.
    EXPECT_EQ(t.availableTextures(), 0);
    EXPECT_EQ(t.availableVertices(), 0);
}

TEST(WorkloadTracker, TextFormOfTheDefaultBudget) {
    std::wostringstream out;
    out << WorkloadTracker::Budget::Default();
    EXPECT_EQ(out.str(), L"\ttriCount    = 3000000\n"
                         L"\tvertexCount = 3000000\n"
                         L"\ttextureCount = 300\n"
                         L"\tgpuMemory   = 268435456\n"
                         L"\tmainMemory  = 536870912\n");
}

// Once stderr is wide-oriented, narrow writes to it may fail, yet the warning must still appear.
// _Exit ends the child with code 0 without running destructors.
TEST(WorkloadTracker, WarningReachesStderrAfterWideOutput) {
    // A child process: the stream's orientation cannot be undone.
    EXPECT_EXIT(
        {
            std::fwide(stderr, 1);
            std::fwprintf(stderr, L"wide first\n");
            WorkloadTracker t{WorkloadTracker::Budget()};
            const std::wstring name = L"never";
            t.unregisterGPUMemory(50, &name);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "numRefs>=0");
}

} // namespace workload_tracker_test
